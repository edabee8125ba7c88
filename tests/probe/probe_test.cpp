// The read-only chip probe on the simulated chip: its dump loads into a second
// chip that probes the same, it leaves every register as it found it and
// writes nothing but index registers and the lock, and bad dump files are
// refused with file, line and reason.
#include <gtest/gtest.h>

#ifdef LOWSCAN_CHIP_PROBE

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "dump.h"
#include "lowscan/model.h"
#include "probe.h"

namespace lowscan::probe {
namespace {

class ModelClock final : public Clock {
 public:
  explicit ModelClock(const SiS6326Model& chip) : chip_(chip) {}
  double nowUs() override { return chip_.timeUs(); }

 private:
  const SiS6326Model& chip_;
};

std::string probeText(SiS6326Model& chip) {
  ModelClock clock(chip);
  ChipDump dump;
  std::string error;
  EXPECT_TRUE(probeChip(chip, clock, ProbeOptions{}, dump, error)) << error;
  return dumpText(dump);
}

// Every register the chip holds, read directly (no bus traffic): all three
// clock register sets, the indices, the flip-flop and the lock.
struct State {
  std::vector<int> values;
  explicit State(SiS6326Model& chip) {
    const uint8_t sr38 = chip.seq(0x38);
    for (int i = 0; i < 256; ++i) values.push_back(chip.seq(uint8_t(i)));
    for (uint8_t set = 0; set < 3; ++set) {
      chip.setSeq(0x38, uint8_t((sr38 & 0xFC) | set));
      for (uint8_t r : {0x13, 0x2A, 0x2B}) values.push_back(chip.seq(r));
    }
    chip.setSeq(0x38, sr38);
    // CR1B-CR1D show the counters as of the last CR20 read, which move with the beam.
    for (int i = 0; i < 256; ++i) values.push_back(i >= 0x1B && i <= 0x1D ? 0 : chip.crtc(uint8_t(i)));
    for (int i = 0; i < 256; ++i) values.push_back(chip.graphics(uint8_t(i)));
    for (int i = 0; i < 32; ++i) values.push_back(chip.attr(uint8_t(i)));
    values.insert(values.end(), {chip.misc(), chip.port3C3(), chip.seqIndex(), chip.crtcIndex(),
                                 chip.graphicsIndex(), chip.attrIndexByte(), chip.attrFlipFlopData(),
                                 chip.extendedUnlocked()});
  }
};

SiS6326Model::Config locked() {
  SiS6326Model::Config c;  // locked, timed beam: as a program finds the card
  c.transcript = true;
  return c;
}

// A chip that is not at power-on: clock set 2 addressed with values of its
// own, odd indices, the CRTC where Misc Output says. The attribute flip-flop
// is at "index": no program can read which state it is in.
void arrange(SiS6326Model& chip, uint8_t misc) {
  chip.setMisc(misc);
  chip.setSeq(0x38, 0x02);
  chip.setSeq(0x13, 0x40);
  chip.setSeq(0x2A, 0x55);
  chip.setSeq(0x2B, 0x66);
  chip.setSeq(0x2F, 0xD4);
  chip.setCrtc(0x13, 0xA0);
  chip.outportb(0x3C4, 0x11);
  chip.outportb(misc & 1 ? 0x3D4 : 0x3B4, 0x17);
  chip.outportb(0x3CE, 0x06);
  chip.outportb(0x3C0, 0x31);
  chip.inportb(misc & 1 ? 0x3DA : 0x3BA);
}

TEST(ChipProbe, ADumpLoadedIntoASecondChipProbesTheSame) {
  for (uint8_t misc : {uint8_t(0), uint8_t(0xE3), uint8_t(0x62)}) {
    SCOPED_TRACE(int(misc));
    SiS6326Model first(locked());
    if (misc) arrange(first, misc);  // 0: the fresh chip
    const double start = first.timeUs();
    const std::string text = probeText(first);
    ChipDump read;
    std::string error;
    ASSERT_TRUE(readDump(text, "chip.txt", read, error)) << error;
    SiS6326Model second(locked());
    second.load(read.regs);
    second.advanceUs(start);  // the beam where the first one's was
    EXPECT_EQ(probeText(second), text);
  }
}

TEST(ChipProbe, LeavesEveryRegisterAsFoundAndWritesOnlyIndicesAndTheLock) {
  struct Case {
    const char* what;
    SiS6326Model::Lock lock;
    uint8_t misc;
  };
  const Case cases[] = {{"fresh, locked", SiS6326Model::Lock::Locked, 0},
                        {"unlocked, clock set 2, odd indices", SiS6326Model::Lock::Unlocked, 0xE3},
                        {"CRTC at 3Bx", SiS6326Model::Lock::Locked, 0x62}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SiS6326Model::Config config = locked();
    config.lock = c.lock;
    SiS6326Model chip(config);
    if (c.misc) arrange(chip, c.misc);
    chip.clearTranscript();
    const State before(chip);
    const std::string text = probeText(chip);
    const State after(chip);
    ASSERT_EQ(after.values.size(), before.values.size());
    for (size_t i = 0; i < before.values.size(); ++i) EXPECT_EQ(after.values[i], before.values[i]) << "entry " << i;

    // Writes: index ports, SR05, SR38 (to read clock sets 1 and 2, then as
    // found) and the attribute index, nothing else.
    const uint16_t crtc = (chip.misc() & 1) ? 0x3D4 : 0x3B4;
    uint8_t seqIndex = 0;
    std::vector<uint8_t> sr38;
    for (const ModelEvent& e : chip.transcript()) {
      if (e.kind == ModelEvent::Kind::Out && e.port == 0x3C4) seqIndex = e.value;
      if (e.kind != ModelEvent::Kind::Out || e.port == 0x3C4 || e.port == crtc || e.port == 0x3CE ||
          e.port == 0x3C0)
        continue;
      if (e.port == 0x3C5 && seqIndex == 0x38) sr38.push_back(e.value);
      EXPECT_TRUE(e.port == 0x3C5 && (seqIndex == 0x05 || seqIndex == 0x38)) << e.str();
    }
    const uint8_t found = chip.seq(0x38);
    EXPECT_EQ(sr38, (std::vector<uint8_t>{uint8_t((found & 0xFC) | 1), uint8_t((found & 0xFC) | 2), found}));
    // The registers in the dump are the chip's own.
    char row[64];
    std::snprintf(row, sizeof row, "cr 10 %02X %02X %02X %02X", chip.crtc(0x10), chip.crtc(0x11), chip.crtc(0x12),
                  chip.crtc(0x13));
    EXPECT_NE(text.find(row), std::string::npos) << text;
    std::snprintf(row, sizeof row, "lock %02X\n", c.lock == SiS6326Model::Lock::Unlocked ? 0xA1 : 0x21);
    EXPECT_NE(text.find(row), std::string::npos);
  }
}

TEST(ChipProbe, MeasuresTheLineCounterAndTheVerticalSync) {
  SiS6326Model chip(locked());
  ModelClock clock(chip);
  ChipDump dump;
  std::string error;
  ASSERT_TRUE(probeChip(chip, clock, ProbeOptions{}, dump, error));
  EXPECT_EQ(dump.samples, 1000);
  EXPECT_GT(dump.changes, 100);  // 1000 reads of six accesses span about 190 lines
  EXPECT_LT(dump.maxLine, 525);
  ASSERT_EQ(dump.vsyncUs.size(), 100u);
  // Clock set 1 as the BIOS leaves it: 14.31818 x 28 / 2 / 8 MHz, 59.66 Hz;
  // each edge is seen within one poll (seven port accesses, 7 us).
  for (double us : dump.vsyncUs) EXPECT_NEAR(us, 800 * 525 / (14.31818 * 28 / 2 / 8), 7.0);

  // A CRTC held in reset shows no retrace: the timing gives up at its limit.
  SiS6326Model held(locked());
  held.setCrtc(0x17, 0x63);
  ModelClock heldClock(held);
  ProbeOptions quick;
  quick.limitUs = 50000;
  ASSERT_TRUE(probeChip(held, heldClock, quick, dump, error));
  EXPECT_TRUE(dump.vsyncUs.empty());
  EXPECT_EQ(dump.changes, 0);
  EXPECT_EQ(dump.sync.fields, 0);
  EXPECT_EQ(dump.sync.lineRateKHz, 0.0);
}

// The clock sets: 1 and 2 read with SR38 selecting each, whatever set SR38
// addresses as found, and SR38 put back; the ROM's version and date; the
// revision from configuration dword 08h.
TEST(ChipProbe, ReadsClockSetsRomAndRevision) {
  for (uint8_t sr38 : {uint8_t(0x00), uint8_t(0xA6), uint8_t(0x5F)}) {
    SCOPED_TRACE(int(sr38));
    SiS6326Model chip(locked());
    const uint8_t sets[3][3] = {{0x40, 0x11, 0x22}, {0x00, 0x33, 0x44}, {0x40, 0x55, 0x66}};
    for (uint8_t set = 0; set < 3; ++set) {
      chip.setSeq(0x38, set);
      chip.setSeq(0x13, sets[set][0]);
      chip.setSeq(0x2A, sets[set][1]);
      chip.setSeq(0x2B, sets[set][2]);
    }
    chip.setSeq(0x38, sr38);
    ModelClock clock(chip);
    ProbeOptions quick;
    quick.fields = 2;
    ChipDump dump;
    std::string error;
    ASSERT_TRUE(probeChip(chip, clock, quick, dump, error)) << error;
    for (int set = 1; set <= 2; ++set) {
      EXPECT_TRUE(dump.regs.clockSetRead[set]);
      for (int r = 0; r < 3; ++r) EXPECT_EQ(dump.regs.clockSet[set][r], sets[set][r]) << set << " " << r;
    }
    EXPECT_EQ(dump.regs.seq[0x2A], sets[(sr38 & 3) % 3][1]) << "the rows: the set SR38 addresses";
    EXPECT_EQ(chip.seq(0x38), sr38);
    EXPECT_EQ(dump.pciRevision, 0xC3);
    EXPECT_EQ(dump.videoRomBytes, 32768u);
    EXPECT_EQ(dump.biosVersion, "SiS 6326 Video BIOS (simulated) Version 1.06");
    EXPECT_EQ(dump.biosDate, "03/12/98");
  }
}

// A platform without the ROM (the Linux one, say) leaves the BIOS lines at none.
TEST(ChipProbe, NoRomNoBiosVersion) {
  struct NoRom final : Platform {
    SiS6326Model chip{locked()};
    void outportb(uint16_t port, uint8_t value) override { chip.outportb(port, value); }
    uint8_t inportb(uint16_t port) override { return chip.inportb(port); }
    int realModeInterrupt(int vector, RealModeRegs& regs) override { return chip.realModeInterrupt(vector, regs); }
    bool maskInterrupts() override { return chip.maskInterrupts(); }
    void restoreInterrupts(bool enabled) override { chip.restoreInterrupts(enabled); }
  } bus;
  ModelClock clock(bus.chip);
  ProbeOptions quick;
  quick.fields = 2;
  ChipDump dump;
  std::string error;
  ASSERT_TRUE(probeChip(bus, clock, quick, dump, error)) << error;
  EXPECT_EQ(dump.videoRomBytes, 0u);
  const std::string text = dumpText(dump);
  EXPECT_NE(text.find("video-rom none\nbios-version none\nbios-date none\n"), std::string::npos) << text;
}

// The sync timed over 100 fields gives the model's own timing back: a
// progressive 31 kHz mode (the power-on one, on clock set 1) and an
// interlaced 15 kHz one (640x480i as a mode set leaves it, on the internal
// VCLK), whose odd fields begin their sync half a line late. The model's
// interlaced fields each have the programmed total (2N lines a frame).
TEST(ChipProbe, SyncTimingMatchesTheModelsOwnTiming) {
  struct Case {
    const char* what;
    bool interlaced;
    int set;
  };
  for (const Case& c : {Case{"progressive 31 kHz", false, 1}, Case{"interlaced 15 kHz", true, 0}}) {
    SCOPED_TRACE(c.what);
    SiS6326Model::Config config = locked();
    config.transcript = false;
    SiS6326Model chip(config);
    if (c.interlaced) {
      const uint8_t index[15] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07,
                                 0x08, 0x09, 0x10, 0x11, 0x12, 0x15, 0x16};
      const uint8_t value[15] = {0x5F, 0x4F, 0x51, 0x83, 0x54, 0x9B, 0x05, 0x11,
                                 0x00, 0x40, 0xF7, 0x09, 0xEF, 0xF2, 0x05};
      for (int i = 0; i < 15; ++i) chip.setCrtc(index[i], value[i]);
      chip.setMisc(0xEF);        // internal VCLK
      chip.setSeq(0x01, 0x09);   // dot clock halved
      chip.setSeq(0x13, 0x00);   // set 0: 14.31818 x 82/31 x 2/3
      chip.setSeq(0x2A, 0xD1);
      chip.setSeq(0x2B, 0x5E);
      chip.setSeq(0x06, 0x22);   // interlaced
    }
    const ModelTiming t = chip.timing();
    ModelClock clock(chip);
    ChipDump dump;
    std::string error;
    ASSERT_TRUE(probeChip(chip, clock, ProbeOptions{}, dump, error)) << error;
    const SyncFigures& f = dump.sync;
    ASSERT_EQ(f.fields, 100);
    EXPECT_EQ(f.latches.size(), 101u);
    EXPECT_NEAR(f.meanUs, 1e6 / t.fieldRateHz, 0.1);
    EXPECT_NEAR(f.fieldRateHz / t.fieldRateHz, 1, 1e-5);
    EXPECT_NEAR(f.lineRateKHz / t.lineRateKHz, 1, 1e-5);
    EXPECT_NEAR(f.linesPerField, t.vTotal, 0.01);
    EXPECT_NEAR(f.linesPerFrame, c.interlaced ? 2 * t.vTotal : t.vTotal, 0.02);
    EXPECT_EQ(f.fieldLinesMin, t.vTotal);
    EXPECT_EQ(f.fieldLinesMax, t.vTotal);
    EXPECT_NEAR(f.halfLineOffset, c.interlaced ? 0.5 : 0.0, 0.05);
    // Interlaced, the gaps alternate half a line longer and shorter.
    const double lineUs = 1000 / t.lineRateKHz;
    EXPECT_NEAR(f.maxUs - f.minUs, c.interlaced ? lineUs : 0, 8.0);
    for (const SyncLatch& l : f.latches) EXPECT_EQ(l.line, t.vSyncStart);
    EXPECT_NEAR(f.dotClockMeasuredMHz / t.pixelClockMHz, 1, 1e-5);
    EXPECT_NEAR(f.dotClockRegistersMHz, t.pixelClockMHz, 1e-9);
    EXPECT_EQ(f.dotClockSet, c.set);
  }
}

// Version 2 round-trips through its text, and so does version 1, which has
// none of the new lines; a version 1 file with one of them is refused.
TEST(ChipDumpFile, RoundTripInBothVersions) {
  SiS6326Model chip(locked());
  chip.setSeq(0x06, 0x22);  // interlaced: a half-line offset to keep
  ModelClock clock(chip);
  ProbeOptions some;
  some.fields = 6;
  ChipDump dump;
  std::string error;
  ASSERT_TRUE(probeChip(chip, clock, some, dump, error)) << error;
  for (int version : {2, 1}) {
    SCOPED_TRACE(version);
    dump.version = version;
    const std::string text = dumpText(dump);
    EXPECT_EQ(text.rfind("lowscan chip dump " + std::to_string(version) + "\n", 0), 0u);
    EXPECT_EQ(text.find("vsync fields") != std::string::npos, version == 2);
    EXPECT_EQ(text.find("clock-set 2") != std::string::npos, version == 2);
    ChipDump read;
    ASSERT_TRUE(readDump(text, "chip.txt", read, error)) << error;
    EXPECT_EQ(read.version, version);
    EXPECT_EQ(dumpText(read), text);
    EXPECT_EQ(std::memcmp(read.regs.seq, dump.regs.seq, sizeof dump.regs.seq), 0);
    EXPECT_EQ(read.regs.clockSetRead[2], version == 2);
    // Both load into the model as the same card, the sets of a version 2
    // dump included.
    SiS6326Model loaded(locked());
    loaded.load(read.regs);
    EXPECT_EQ(loaded.timing().pixelClockMHz, chip.timing().pixelClockMHz);
  }
  dump.version = 2;
  const std::string two = dumpText(dump);
  std::string one = two;
  one.replace(0, std::string("lowscan chip dump 2").size(), "lowscan chip dump 1");
  ChipDump read;
  EXPECT_FALSE(readDump(one, "chip.txt", read, error));
  EXPECT_EQ(error, "chip.txt:12: \"pci-revision\" is a line of version 2, in a version 1 dump");
}

TEST(ChipProbe, WithoutTheBiosOrTheChipNoPortIsTouched) {
  for (auto bios : {SiS6326Model::Bios::Absent, SiS6326Model::Bios::NoDevice}) {
    SiS6326Model::Config config = locked();
    config.bios = bios;
    SiS6326Model chip(config);
    ModelClock clock(chip);
    ChipDump dump;
    std::string error;
    EXPECT_FALSE(probeChip(chip, clock, ProbeOptions{}, dump, error));
    EXPECT_NE(error.find("no port was touched"), std::string::npos) << error;
    EXPECT_EQ(chip.portAccesses(), 0u);
  }
  // Where only 3C0h-3DFh are open, a CRTC at 3Bx is refused after Misc Output alone.
  SiS6326Model chip(locked());
  chip.setMisc(0x62);
  ModelClock clock(chip);
  ProbeOptions colourOnly;
  colourOnly.monoPorts = false;
  ChipDump dump;
  std::string error;
  EXPECT_FALSE(probeChip(chip, clock, colourOnly, dump, error));
  EXPECT_EQ(chip.portAccesses(), 1u);
}

// A valid dump, from a fresh chip, to break one line at a time.
std::string goodDump() {
  SiS6326Model chip(locked());
  return probeText(chip);
}

std::string replaceLine(const std::string& text, const std::string& start, const std::string& with) {
  const size_t at = text.find("\n" + start);
  if (at == std::string::npos) return text;
  const size_t end = text.find('\n', at + 1);
  return text.substr(0, at + 1) + with + text.substr(end);
}

int lineOf(const std::string& text, const std::string& start) {
  const size_t at = text.find("\n" + start);
  int line = 2;
  for (size_t i = 0; i < at; ++i) line += text[i] == '\n';
  return line;
}

TEST(ChipDumpFile, BadFilesAreRefusedWithFileLineAndReason) {
  const std::string good = goodDump();
  const int sr20 = lineOf(good, "sr 20"), misc = lineOf(good, "misc"), end = lineOf(good, "end");
  struct Case {
    const char* what;
    std::string text;
    std::string error;
  };
  const Case cases[] = {
      {"empty", "", "chip.txt:1: empty: not a chip dump"},
      {"missing header", good.substr(good.find('\n') + 1),
       "chip.txt:2: not a chip dump: the first line must be \"lowscan chip dump 2\""},
      {"unknown version", "# a comment first\nlowscan chip dump 7\n" + good,
       "chip.txt:2: unknown dump version 7 (this program reads versions 1 to 2)"},
      {"a latch out of range", replaceLine(good, "vsync-latch", "vsync-latch 490:0 490:512"),
       "chip.txt:" + std::to_string(lineOf(good, "vsync-latch")) +
           ": \"490:512\" is not a latched line:character (0-2047:0-511)"},
      {"a clock set twice", replaceLine(good, "clock-set 2", "clock-set 1 40 1B E1"),
       "chip.txt:" + std::to_string(lineOf(good, "clock-set 2")) + ": clock-set 1 given twice"},
      {"a figure that is no number", replaceLine(good, "line-rate-khz", "line-rate-khz fast"),
       "chip.txt:" + std::to_string(lineOf(good, "line-rate-khz")) + ": line-rate-khz takes one number"},
      {"bad hex", replaceLine(good, "sr 20", "sr 20 00 00 00 00 00 00 00 4G BA 2C 6C 3E 00 00 00 C4"),
       "chip.txt:" + std::to_string(sr20) + ": \"4G\" is not a hex byte (two digits, 00-FF)"},
      {"short hex", replaceLine(good, "misc", "misc E"),
       "chip.txt:" + std::to_string(misc) + ": \"E\" is not a hex byte (two digits, 00-FF)"},
      {"index out of range", replaceLine(good, "sr 20", "sr 38 00 00 00 00 00 00 00 00 00"),
       "chip.txt:" + std::to_string(sr20) + ": SR40 is out of range (SR00-SR3F)"},
      {"attribute index out of range", replaceLine(good, "ar 10", "ar 15 00"),
       "chip.txt:" + std::to_string(lineOf(good, "ar 10")) + ": AR15 is out of range (AR00-AR14)"},
      {"register given twice", replaceLine(good, "sr 20", "sr 1F 00"),
       "chip.txt:" + std::to_string(sr20) + ": SR1F given twice (first on line " +
           std::to_string(lineOf(good, "sr 10")) + ")"},
      {"misc given twice", replaceLine(good, "lock", "misc E3"),
       "chip.txt:" + std::to_string(misc) + ": misc given twice (first on line " +
           std::to_string(lineOf(good, "lock")) + ")"},
      {"truncated", good.substr(0, good.find("\ncr 20") + 1),
       "chip.txt:" + std::to_string(lineOf(good, "cr 20") - 1) +
           ": truncated: the dump ends before its \"end\" line"},
      {"a row missing", replaceLine(good, "cr 30", "# no cr 30 row"),
       "chip.txt:" + std::to_string(end) + ": CR30 missing"},
      {"unknown line", replaceLine(good, "platform", "colour blue"),
       "chip.txt:3: unknown line \"colour\""},
      {"no platform line", replaceLine(good, "platform", "# where was it probed?"),
       "chip.txt:" + std::to_string(end) + ": platform missing"},
      {"a line after the end", good + "# a comment may follow\nsr 00 03\n",
       "chip.txt:" + std::to_string(end + 2) + ": a line after \"end\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ChipDump dump;
    std::string error;
    EXPECT_FALSE(readDump(c.text, "chip.txt", dump, error));
    EXPECT_EQ(error, c.error);
  }
  ChipDump dump;
  std::string error;
  EXPECT_TRUE(readDump(good, "chip.txt", dump, error)) << error;
}

#if defined(LOWPROBE_PATH) || defined(LOWSCAN_SIM_PATH)
std::string run(const std::string& command, int& status) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  char buf[4096];
  for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  status = pclose(p);
  return out;
}

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// lowprobe WORDS (shell words) with its streams: status, out, err.
struct Probed {
  int status;
  std::string out, err;
};
Probed lowprobe(const std::string& words, const std::string& before = "") {
  // Tests run at once: a name of this process's own.
  const std::string err = testing::TempDir() + "lowprobe-" + std::to_string(getpid()) + ".err";
  int status = 0;
  Probed p;
  p.out = run(before + "'" + LOWPROBE_PATH + "' " + words + " 2>'" + err + "'", status);
  p.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  p.err = slurp(err);
  std::remove(err.c_str());
  return p;
}

TEST(Lowprobe, WritesTheDumpToStandardOutputOrAFile) {
  const Probed plain = lowprobe("");
  EXPECT_EQ(plain.status, 0);
  EXPECT_EQ(plain.out, goodDump());
  EXPECT_EQ(lowprobe("-o -").out, plain.out) << "'-' is standard output";
  const std::string file = testing::TempDir() + "lowprobe_dump" + std::to_string(getpid());
  for (const std::string& words : {"-o '" + file + "'", "--output='" + file + "'", "-o'" + file + "'"}) {
    std::remove(file.c_str());
    const Probed p = lowprobe(words);
    EXPECT_EQ(p.status, 0) << words;
    EXPECT_EQ(p.out, "");
    EXPECT_EQ(slurp(file), plain.out);
  }
  std::remove(file.c_str());
}

// The shared scanner's answers: help as DOS asks for it, the version, and
// one line with a hint for every fault, before anything is probed.
TEST(Lowprobe, TakesItsOptionsAsTheOtherToolsDo) {
  const std::string hint = "Try 'lowprobe --help' for more information.\n";
  struct Case {
    std::string words;
    int status;
    std::string outStart, err;
  } cases[] = {
      {"'/?'", 0, "Usage: lowprobe [OPTION]...\n", ""},
      {"-h", 0, "Usage: lowprobe [OPTION]...\n", ""},
      {"--version", 0, "lowprobe ", ""},
      {"--bogus", 2, "", "lowprobe: unknown or ambiguous option '--bogus'\n" + hint},
      {"--size 320x240", 2, "", "lowprobe: unknown or ambiguous option '--size'\n" + hint},
      {"-o", 2, "", "lowprobe: option '-o' needs a value\n" + hint},
      {"extra", 2, "", "lowprobe: unexpected argument 'extra'\n" + hint},
      {"--chip '" + testing::TempDir() + "'", 2, "",
       "lowprobe: --chip: cannot read '" + testing::TempDir() + "': it is a directory, not a regular file\n" + hint},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.words);
    const Probed p = lowprobe(c.words);
    EXPECT_EQ(p.status, c.status);
    EXPECT_EQ(p.out.substr(0, c.outStart.size()), c.outStart);
    if (c.outStart.empty()) {
      EXPECT_EQ(p.out, "");
    }
    EXPECT_EQ(p.err, c.err);
  }
}

// -o goes through the one writer: a FIFO or folder is refused before the
// probe, and a write cut short by a file-size limit keeps the old dump whole.
TEST(Lowprobe, TheDumpFileIsReplacedWholeOrNotAtAll) {
  const std::string dir = testing::TempDir() + "lowprobe-files-" + std::to_string(getpid());
  std::system(("rm -rf '" + dir + "' && mkdir -p '" + dir + "/folder' && mkfifo '" + dir + "/fifo'").c_str());
  for (const char* name : {"fifo", "folder"}) {
    const std::string path = dir + "/" + name;
    const Probed p = lowprobe("-o '" + path + "'");
    EXPECT_EQ(p.status, 2) << name;
    EXPECT_EQ(p.err, "lowprobe: cannot write '" + path + "': it is a " +
                         (name == std::string("fifo") ? "FIFO" : "directory") +
                         ", not a regular file\nTry 'lowprobe --help' for more information.\n");
  }
  const std::string file = dir + "/dump.txt";
  std::ofstream(file) << "old dump\n";
  // 512-byte blocks in the shell popen runs: a dump is several times that.
  const Probed cut = lowprobe("-o '" + file + "'", "ulimit -f 1; ");
  EXPECT_EQ(cut.status, 1);
  EXPECT_EQ(cut.err, "lowprobe: cannot write '" + file + "': File too large\n");
  EXPECT_EQ(slurp(file), "old dump\n");
  int status = 0;
  EXPECT_EQ(run("ls -A '" + dir + "'", status), "dump.txt\nfifo\nfolder\n") << "no temporary file left";
  std::system(("rm -rf '" + dir + "'").c_str());
}

// --chip: the card a dump keeps is the one probed; a dump not there yet is
// a card at power-on.
TEST(Lowprobe, ProbesTheCardAChipFileKeeps) {
  SiS6326Model card(locked());
  card.setCrtc(0x13, 0xA0);
  const std::string tag = std::to_string(getpid());
  const std::string kept = testing::TempDir() + "kept_chip" + tag, none = testing::TempDir() + "no_chip" + tag;
  std::ofstream(kept, std::ios::binary) << probeText(card);
  std::remove(none.c_str());
  const Probed p = lowprobe("--chip '" + kept + "'");
  EXPECT_EQ(p.status, 0) << p.err;
  EXPECT_EQ(p.out, slurp(kept));
  EXPECT_EQ(lowprobe("--chip '" + none + "'").out, goodDump());
  std::remove(kept.c_str());
}
#endif

#ifdef LOWSCAN_SIM_PATH
std::string writeTemp(const std::string& name, const std::string& text) {
  const std::string path = testing::TempDir() + name;
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

std::string sim(const std::string& words, int& status) {
  return run(std::string("'") + LOWSCAN_SIM_PATH + "' " + words, status);
}

// lowscan-sim --chip starts the chip from a dump: a fresh chip's dump runs as
// the power-on chip does, and a card's own state shows in the run.
TEST(SimChip, StartsTheChipFromADump) {
  int status = 0;
  const std::string plain = sim("", status);
  ASSERT_EQ(status, 0);
  const std::string fresh = writeTemp("fresh_chip.txt", goodDump());
  EXPECT_EQ(sim("--chip '" + fresh + "'", status), plain);
  EXPECT_EQ(status, 0);
  // The same card in a version 1 dump, as earlier probes wrote it.
  ChipDump old;
  std::string error;
  ASSERT_TRUE(readDump(goodDump(), "chip.txt", old, error)) << error;
  old.version = 1;
  const std::string one = writeTemp("fresh_chip1.txt", dumpText(old));
  EXPECT_EQ(sim("--chip '" + one + "'", status), plain);
  EXPECT_EQ(status, 0);
  std::remove(one.c_str());

  // A host at 16 bits per pixel, start address 0x400 units (0x1000 bytes), pitch 1280.
  SiS6326Model card(locked());
  card.setSeq(0x06, 0x0A);
  card.setCrtc(0x0C, 0x04);
  card.setCrtc(0x13, 0xA0);
  const std::string path = writeTemp("card_chip.txt", probeText(card));
  const std::string out = sim("--chip '" + path + "'", status);
  EXPECT_EQ(status, 0);
  EXPECT_NE(out.find("sis6326: 2 byte(s) per pixel\n"), std::string::npos) << out;
  EXPECT_NE(out.find("sis6326: Line Offset 2560\n"), std::string::npos) << out;  // interlace doubled it
  EXPECT_NE(out.find("start address  0x00001000, as the host set it"), std::string::npos) << out;
  std::remove(fresh.c_str());
  std::remove(path.c_str());
}

TEST(SimChip, ABadDumpRunsNothing) {
  const std::string path = writeTemp("bad_chip.txt", "lowscan chip dump 3\n");
  const std::string err = testing::TempDir() + "bad_chip.err";
  int status = 0;
  EXPECT_EQ(sim("--chip '" + path + "' 2>'" + err + "'", status), "");
  EXPECT_EQ(WEXITSTATUS(status), 2);
  std::ifstream in(err);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), "lowscan-sim: " + path + ":1: unknown dump version 3 (this program reads versions 1 to 2)\n");
  std::remove(path.c_str());
  std::remove(err.c_str());
}
#endif

}  // namespace
}  // namespace lowscan::probe

#else

TEST(ChipProbe, NeedsTheProbeLibrary) { GTEST_SKIP() << "built without the tools"; }

#endif
