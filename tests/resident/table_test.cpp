// The resident table file: what the writer refuses, what the reader refuses,
// and that a table comes back as written.
#include <gtest/gtest.h>

#include <string>

#include "resident/table.h"

namespace lowscan::tool {
namespace {

// Holds both step forms and two modes, so the tests can edit a lone field and meet a lone fault.
// The first mode's steps take 3 + 3 + 6 + 3 + 6 = 21 bytes in the file and the second's take 3.
// The byte offsets used below rest on these sizes and on the nine letters of the monitor name, so
// a change here moves them.
ResidentTable SmallTable() {
  ResidentTable t;
  t.monitor = "arcade_15";
  t.card = {0x1039, 0x6326, 0x0A};
  t.modes.push_back({0x13,
                     {ReplayStep::write(0x3C4, 0x05), ReplayStep::write(0x3C5, 0x86), ReplayStep::statusReads(1),
                      ReplayStep::write(0x3C0, 0x31), ReplayStep::statusReads(524288)}});
  // Neither mode names a kind, so both keep the default, which is written as a zero byte.
  t.modes.push_back({0x101, {ReplayStep::write(0x3D4, 0x11)}});
  return t;
}

std::string Encode(const ResidentTable& t) {
  std::string bytes, error;
  // A fatal ASSERT can't be used in a function that returns a value, so a refusal is reported here
  // and the caller goes on with whatever bytes holds.
  EXPECT_TRUE(encodeResidentTable(t, bytes, error)) << error;
  return bytes;
}

// Size and checksum made right again after an edit, so that what the reader
// meets past them is the fault under test.
std::string Reseal(std::string bytes) {
  // The size and the checksum sit in bytes 6 to 9, low byte first. The checksum starts at byte 10,
  // so writing these fields doesn't alter it. The input must have at least 10 bytes, or the length
  // given to crc16 would wrap round.
  bytes[6] = static_cast<char>(bytes.size() & 0xFF);
  bytes[7] = static_cast<char>(bytes.size() >> 8);
  const uint16_t crc = crc16(reinterpret_cast<const uint8_t*>(bytes.data()) + 10, bytes.size() - 10);
  bytes[8] = static_cast<char>(crc & 0xFF);
  bytes[9] = static_cast<char>(crc >> 8);
  return bytes;
}

TEST(ResidentTable, Crc16IsTheCcittFalseCheckValue) {
  const std::string check = "123456789";
  // An initial value of 0 with the same polynomial would give 31C3h, so this also pins the FFFFh
  // start.
  EXPECT_EQ(crc16(reinterpret_cast<const uint8_t*>(check.data()), check.size()), 0x29B1);
}

TEST(ResidentTable, ComesBackAsWrittenAndIsLaidOutLittleEndian) {
  const std::string bytes = Encode(SmallTable());
  ResidentTable back;
  std::string error;
  ASSERT_TRUE(decodeResidentTable(bytes, back, error)) << error;
  EXPECT_EQ(back, SmallTable());
  ASSERT_NE(back.find(0x101), nullptr);
  EXPECT_EQ(back.find(0x103), nullptr);

  // What LOWTSR reads by offset: the header, the card, the mode record, the steps.
  EXPECT_EQ(bytes.substr(0, 6), std::string("LSRT\x02\x00", 6));
  // The casts to uint8_t keep a byte of 80h or more from being sign-extended where char is signed.
  EXPECT_EQ(static_cast<uint8_t>(bytes[6]) | static_cast<uint8_t>(bytes[7]) << 8, bytes.size());
  EXPECT_EQ(bytes.substr(10, 6), std::string("\x39\x10\x26\x63\x0A\x09", 6));
  // Byte 15 holds the name's length, 9, so the name fills bytes 16 to 24 and the mode count starts
  // at 25.
  const size_t modes = 16 + 9;  // header, card, monitor length, "arcade_15"
  EXPECT_EQ(bytes.substr(modes, 2), std::string("\x02\x00", 2));
  EXPECT_EQ(bytes.substr(modes + 2, 5), std::string("\x13\x00\x00\x15\x00", 5));  // 13h, a mode set, 4 * 3 + 2 * 6 bytes
  EXPECT_EQ(bytes.substr(modes + 7, 3), std::string("\xC4\x03\x05", 3));
  // A run of reads has FFFFh where a write has its port, then a 32-bit count. It follows two
  // writes of 3 bytes, hence the 6. The explicit string lengths keep the zero bytes, at which a
  // plain literal would end.
  EXPECT_EQ(bytes.substr(modes + 7 + 6, 6), std::string("\xFF\xFF\x01\x00\x00\x00", 6));
  // 524288 is 80000h, which needs more than 16 bits: 00 00 08 00.
  EXPECT_EQ(bytes.substr(modes + 7 + 15, 6), std::string("\xFF\xFF\x00\x00\x08\x00", 6));

  // The prompt is a kind of its own, for mode 03h.
  ResidentTable prompt = SmallTable();
  prompt.modes.push_back({0x03, {ReplayStep::write(0x3D4, 0x09)}, ResidentMode::Kind::Prompt});
  ASSERT_TRUE(decodeResidentTable(Encode(prompt), back, error)) << error;
  EXPECT_EQ(back, prompt);
}

TEST(ResidentTable, WriterRefusesWhatTheFormatCannotHold) {
  struct Case {
    const char* name;
    void (*edit)(ResidentTable&);
    const char* reason;
  };
  // Each edit adds one fault to a fresh table. Port FFFFh is the mark of a read run, so such a
  // write would read back as one. The long run is one read past the limit. In the last case 32768
  // / 3 gives 10922 steps, or 32766 bytes: the steps alone would fit, and the header and mode
  // records push the table over.
  const Case cases[] = {
      {"monitor text", [](ResidentTable& t) { t.monitor.assign(256, 'x'); }, "longer than 255"},
      {"mode number", [](ResidentTable& t) { t.modes[1].biosMode = 0x200; }, "200h is past 1FFh"},
      {"mode twice", [](ResidentTable& t) { t.modes[1].biosMode = 0x13; }, "13h is in the table twice"},
      {"no modes", [](ResidentTable& t) { t.modes.clear(); }, "no BIOS modes in the table"},
      {"port FFFFh", [](ResidentTable& t) { t.modes[0].steps.push_back(ReplayStep::write(0xFFFF, 0)); },
       "port FFFFh, outside the VGA ports 3C0h-3DFh"},
      {"CMOS index", [](ResidentTable& t) { t.modes[1].steps.push_back(ReplayStep::write(0x70, 0x0F)); },
       "BIOS mode 101h: a write to port 70h, outside"},
      {"no reads", [](ResidentTable& t) { t.modes[0].steps.push_back(ReplayStep::statusReads(0)); },
       "no Input Status 1 reads"},
      {"long run", [](ResidentTable& t) { t.modes[0].steps.push_back(ReplayStep::statusReads(524289)); },
       "a run of 524289 Input Status 1 reads, more than the 524288 of the settle delay"},
      {"prompt for 13h", [](ResidentTable& t) { t.modes[0].kind = ResidentMode::Kind::Prompt; },
       "a text prompt for BIOS mode 13h, not 3h"},
      {"too large",
       [](ResidentTable& t) { t.modes[0].steps.assign(RESIDENT_TABLE_MAX_BYTES / 3, ReplayStep::write(0x3D4, 1)); },
       "larger than 32768 bytes"},
  };
  for (const Case& c : cases) {
    ResidentTable t = SmallTable();
    c.edit(t);
    // The preset text shows that a refused table leaves the caller's output as it was.
    std::string bytes = "untouched", error;
    EXPECT_FALSE(encodeResidentTable(t, bytes, error)) << c.name;
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.name << ": " << error;
    EXPECT_EQ(bytes, "untouched") << c.name;
  }
}

TEST(ResidentTable, ReaderRefusesDamagedAndMalformedFiles) {
  const std::string good = Encode(SmallTable());
  // This comes to 32. Counting back from it, the mode count is at steps - 7, the mode number at -
  // 5, the kind at - 3 and the byte length at - 2. The second mode's record starts at steps + 21.
  const size_t steps = 16 + 9 + 2 + 5;  // the first mode's first step
  struct Case {
    const char* name;
    std::string bytes;
    const char* reason;
  };
  // The bytes of the first mode's steps at, replaced by what.
  auto edited = [&good](size_t at, const std::string& with) {
    std::string bytes = good;
    // Replacing as many bytes as are put in keeps the later offsets valid.
    bytes.replace(at, with.size(), with);
    return Reseal(bytes);
  };
  std::string flipped = good;
  // Changes the value of the first write from 05h to 04h and is left unsealed, so the old checksum
  // no longer matches.
  flipped[steps + 2] ^= 0x01;
  std::string version = good;
  version[4] = 1;
  // Steps + 15 is the run of 524288 reads, and its count follows 2 bytes later. A length of 14h,
  // 20 bytes, stops 5 bytes into that 6-byte step. Cutting at steps - 7 drops the count and the
  // modes: a new count of 0 leaves none, while 9 promises modes that don't follow.
  const Case cases[] = {
      {"empty", "", "not a lowscan resident table"},
      {"magic", "LSRX" + good.substr(4), "not a lowscan resident table"},
      {"version", Reseal(version), "version 1, this program reads version 2"},
      {"truncated", good.substr(0, good.size() - 1), "the file has"},
      {"flipped bit", flipped, "checksum mismatch"},
      {"run of no reads", edited(steps + 15 + 2, std::string(4, '\0')), "no Input Status 1 reads"},
      // What a CRC cannot stop: a crafted table, sealed right.
      {"run of FFFFFFFFh reads", edited(steps + 15 + 2, std::string(4, '\xFF')),
       "BIOS mode 13h: a run of 4294967295 Input Status 1 reads, more than the 524288"},
      {"out 70h", edited(steps, std::string("\x70\x00", 2)), "a write to port 70h, outside the VGA ports"},
      {"out 3BFh", edited(steps, std::string("\xBF\x03", 2)), "a write to port 3BFh, outside"},
      {"out 3E0h", edited(steps, std::string("\xE0\x03", 2)), "a write to port 3E0h, outside"},
      {"no modes", Reseal(good.substr(0, steps - 7) + std::string("\x00\x00", 2)), "no BIOS modes in the table"},
      {"mode twice", edited(steps + 21, std::string("\x13\x00", 2)), "13h is in the table twice"},
      {"unknown kind", edited(steps - 3, std::string("\x02", 1)), "13h is of an unknown kind"},
      {"length inside a step", edited(steps - 2, std::string("\x14", 1)), "end inside a step"},
      {"bytes after", Reseal(good + "x"), "bytes after the last mode"},
      {"too large", Reseal(good + std::string(RESIDENT_TABLE_MAX_BYTES, 'x')), "larger than the 32768 bytes"},
      {"count past the end", Reseal(good.substr(0, steps - 7) + std::string("\x09\x00", 2)), "ends early"},
  };
  for (const Case& c : cases) {
    ResidentTable t = SmallTable();
    // The monitor name marks the output table, so a reader that filled it in before finding the
    // fault would be caught below.
    t.monitor = "untouched";
    std::string error;
    EXPECT_FALSE(decodeResidentTable(c.bytes, t, error)) << c.name;
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.name << ": " << error;
    EXPECT_EQ(t.monitor, "untouched") << c.name;
  }
}

}  // namespace
}  // namespace lowscan::tool
