// Port traffic of the register access layer, checked on the simulated chip.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hw/hw.h"
#include "support/chip_test.h"

namespace lowscan {
namespace {

using RegistersTest = test::ChipTest;

// Port 0x103C4 must reach the bus as 3C4 and value 0x1AB as AB: the port keeps its low 16 bits,
// the value its low 8. The write leaves AB as the sequencer index, so the read of 3C5 that follows
// returns chip.seq(0xAB).
TEST_F(RegistersTest, PortIoCutsPortAndByteAndZeroExtends) {
  _out(0x103C4, 0x1AB);
  EXPECT_EQ(takeTrace(), "out 3C4 AB\n");
  EXPECT_EQ(_in(0x3C5), chip.seq(0xAB));
  takeTrace();
  // A byte widened with its sign would come back as -1; 255 shows the zero extension.
  EXPECT_EQ(_in(0x2F0), 255);  // nothing decodes this port: the bus floats high
}

// run is a plain function pointer, so the lambdas capture nothing and the Get cases check their
// value inside. A null traffic marks the attribute cases, whose trace holds a value that cannot be
// written down beforehand.
struct Access {
  const char* name;
  void (*run)();
  const char* traffic;
};

// The order of the cases counts: SetCrtcData(0x113, 0x1A0) puts A0 into CR13 over the 0x50 set up
// here, and GetCrtcData then expects that A0.
TEST_F(RegistersTest, EachRegisterFileAccessMakesExactlyItsTraffic) {
  chip.setSeq(0x2B, 0x6D);
  chip.setCrtc(0x13, 0x50);
  chip.setAttr(0x10, 0x41);
  const Access cases[] = {
      {"SetSeqData", [] { SetSeqData(0x01, 0x09); }, "out 3C4 01\nout 3C5 09\n"},
      {"GetSeqData", [] { EXPECT_EQ(GetSeqData(0x2B), 0x6D); }, "out 3C4 2B\nin 3C5 6D\n"},
      {"SetExtData", [] { SetExtData(0x01, 0x09); }, "out 3C4 01\nout 3C5 09\n"},
      {"GetExtData", [] { EXPECT_EQ(GetExtData(0x2B), 0x6D); }, "out 3C4 2B\nin 3C5 6D\n"},
      {"SetCrtcData", [] { SetCrtcData(0x113, 0x1A0); }, "out 3D4 13\nout 3D5 A0\n"},
      {"GetCrtcData", [] { EXPECT_EQ(GetCrtcData(0x13), 0xA0); }, "out 3D4 13\nin 3D5 A0\n"},
      {"SetAtrbData", [] { SetAtrbData(0x10, 0x41); }, nullptr},
      {"GetAtrbData", [] { EXPECT_EQ(GetAtrbData(0x10), 0x41); }, nullptr},
  };
  for (const Access& a : cases) {
    SCOPED_TRACE(a.name);
    a.run();
    std::string t = takeTrace();
    if (a.traffic) {
      EXPECT_EQ(t, a.traffic);
    } else {
      // attribute accesses begin with a read of Input Status 1 (its value follows the beam)
      ASSERT_EQ(t.rfind("in 3DA ", 0), 0u) << t;
      std::string rest = t.substr(t.find('\n') + 1);
      // The index goes out as 30, which is 0x10 with bit 5 (0x20) set. A write sends its data to
      // 3C0 again, a read takes it from 3C1. The status read before them makes the chip take the
      // next write to 3C0 as an index.
      EXPECT_EQ(rest, std::string(a.name) == "SetAtrbData" ? "out 3C0 30\nout 3C0 41\n"
                                                           : "out 3C0 30\nin 3C1 41\n");
    }
  }
  EXPECT_EQ(chip.attrIndexByte(), 0x30);  // palette address source kept set
}

TEST(BitMov, CopiesOneBitAndKeepsTheRest) {
  struct Case {
    uint32_t target;
    int targetBit;
    uint32_t source;
    int sourceBit;
    uint32_t result;
  };
  // 0x3FF with bit 9 taken from bit 7 of 0x7F, which is 0, becomes 0x1FF; 0x0F with bit 8 taken
  // from bit 2 of 0x04, which is 1, becomes 0x10F. The last two rows pair bits 0 and 31, the ends
  // of the word.
  const Case cases[] = {
      {0xFF, 3, 0, 0, 0xF7},        {0, 9, 0x80, 7, 0x200},           {0x3FF, 9, 0x7F, 7, 0x1FF},
      {0x0F, 8, 0x04, 2, 0x10F},    {0, 31, 1, 0, 0x80000000u},       {0xFFFFFFFFu, 0, 0x7FFFFFFF, 31, 0xFFFFFFFEu},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(BitMov(c.target, c.targetBit, c.source, c.sourceBit), c.result)
        << std::hex << c.target << " bit " << std::dec << c.targetBit << " from " << std::hex
        << c.source << " bit " << std::dec << c.sourceBit;
  }
}

TEST_F(RegistersTest, ReadyVgaRegsLiftsTheWriteProtectEvenWhenAlreadyClear) {
  // Bit 7 of CR11 is the write protect: set in 0x8C, clear in 0x0C. Both values must give the same
  // four accesses, so the write back is not skipped when there is nothing to clear.
  for (uint8_t cr11 : {uint8_t{0x8C}, uint8_t{0x0C}}) {
    chip.setCrtc(0x11, cr11);
    readyVgaRegs();
    char expected[80];
    snprintf(expected, sizeof expected, "out 3D4 11\nin 3D5 %02X\nout 3D4 11\nout 3D5 0C\n", cr11);
    EXPECT_EQ(takeTrace(), expected);
    EXPECT_EQ(chip.crtc(0x11), 0x0C);
  }
}

TEST_F(RegistersTest, OutRegChoosesTheSequenceByPort) {
  struct Case {
    RegisterSetting setting;
    const char* traffic;  // after an optional leading "in 3DA" line
    bool readsStatus;
  };
  // 3C2 and 3C3 take the value alone, so their index 0x55 must not show up. 3C1 gets no special
  // treatment: index to the port, data to the port after it, which is 3C2.
  const Case cases[] = {
      {{0x3D4, 0x11, 0x09}, "out 3D4 11\nout 3D5 09\n", false},
      {{0x3C4, 0x2B, 0x6D}, "out 3C4 2B\nout 3C5 6D\n", false},
      {{0x3CE, 0x05, 0x40}, "out 3CE 05\nout 3CF 40\n", false},
      {{0x3C2, 0x55, 0xE3}, "out 3C2 E3\n", false},
      {{0x3C3, 0x55, 0x01}, "out 3C3 01\n", false},
      {{0x3C0, 0x10, 0x01}, "out 3C0 30\nout 3C0 01\n", true},
      {{0x3C1, 0x05, 0x07}, "out 3C1 05\nout 3C2 07\n", false},
      {{0x103D4, 0x0C, 0x12}, "out 3D4 0C\nout 3D5 12\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.traffic);
    outReg(c.setting);
    std::string t = takeTrace();
    if (c.readsStatus) {
      ASSERT_EQ(t.rfind("in 3DA ", 0), 0u) << t;
      t = t.substr(t.find('\n') + 1);
    }
    EXPECT_EQ(t, c.traffic);
  }
  // The 3C2 row wrote E3, but the later 3C1 row sent its data byte 07 to 3C2, so 07 is what
  // remains.
  EXPECT_EQ(chip.misc(), 0x07);
  EXPECT_EQ(chip.port3C3(), 0x01);
  EXPECT_EQ(chip.graphics(0x05), 0x40);
  EXPECT_EQ(chip.attr(0x10), 0x01);
}

TEST_F(RegistersTest, OutRegArrayWritesTheCountedEntriesAfterLiftingProtection) {
  chip.setCrtc(0x11, 0x8C);
  std::vector<RegisterSetting> table;
  // Entry i writes i + 1 to CRTC index 0x30 + i, so each register tells which entry reached it.
  // The table is longer than the count passed below, which makes an overrun visible.
  for (uint8_t i = 0; i < 17; ++i) table.push_back({0x3D4, static_cast<uint8_t>(0x30 + i), static_cast<uint8_t>(i + 1)});

  // A count of zero still lifts the protection.
  outRegArray(table.data(), 0);
  EXPECT_EQ(takeTrace(), "out 3D4 11\nin 3D5 8C\nout 3D4 11\nout 3D5 0C\n");

  outRegArray(table.data(), 15);
  // CR11 now reads 0C, since the call with a count of zero already cleared bit 7.
  std::string expected = "out 3D4 11\nin 3D5 0C\nout 3D4 11\nout 3D5 0C\n";
  for (int i = 0; i < 15; ++i) {
    char line[40];
    snprintf(line, sizeof line, "out 3D4 %02X\nout 3D5 %02X\n", 0x30 + i, i + 1);
    expected += line;
  }
  EXPECT_EQ(takeTrace(), expected);
  // Entry 14, the last one counted, writes 15 to index 0x30 + 14 = 0x3E.
  EXPECT_EQ(chip.crtc(0x3E), 15);
  EXPECT_EQ(chip.crtc(0x3F), 0);  // entries 15 and 16 untouched
  EXPECT_EQ(chip.crtc(0x40), 0);
}

TEST_F(RegistersTest, OutRegArrayTableEntriesLandBehindTheLiftedProtection) {
  chip.setCrtc(0x11, 0x8C);
  chip.setCrtc(0x00, 0x00);
  chip.setCrtc(0x01, 0x00);
  // The middle entry writes 0x89, which has bit 7 set, so the order of the table decides which of
  // CR00 and CR01 gets through.
  const RegisterSetting table[] = {{0x3D4, 0x00, 0x5F}, {0x3D4, 0x11, 0x89}, {0x3D4, 0x01, 0x4F}};
  outRegArray(table, 3);
  EXPECT_EQ(chip.crtc(0x00), 0x5F);  // written while unprotected
  EXPECT_EQ(chip.crtc(0x11), 0x89);  // the table protects CR00-CR07 again
  EXPECT_EQ(chip.crtc(0x01), 0x00);  // so this one is refused by the chip
}

}  // namespace
}  // namespace lowscan
