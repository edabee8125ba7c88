// Programming the video clock synthesizer and reading both clocks back.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "clock/clock.h"
#include "sis6326.h"
#include "support/chip_test.h"

namespace lowscan {
namespace {

using test::ChipTest;

// Drives the clock code against the simulated chip in two directions. Going out, SetInternalClock
// packs five parameters into SR01, SR13, SR2A and SR2B, and the tests compare registers, bus
// transcript and the chip's own decoded pixel clock. Coming back, GetVCLK and GetMCLK fill a
// ClockInfo, with the frequency as fref * numerator / denominator * divider / postscaler. SR13,
// SR2A and SR2B are banked by the low two bits of SR38, so what a read returns depends on the set
// selected. SetInternalClock ends in a long polling delay, so the tests that loop over it switch
// the transcript off.
constexpr auto* lines = &test::splitLines;

// "in 3DA 09 x524288" -> 524288; an unfolded event counts once.
uint64_t foldedCount(const std::string& event) {
  // Takes the last " x" as the fold marker. In "in 3DA 09 x524288" it sits at offset 9, so the
  // digits start two characters later, at 11.
  const auto x = event.rfind(" x");
  return x == std::string::npos ? 1 : std::stoull(event.substr(x + 2));
}

// rfind with position 0 can match only at the start of the string, so this is a prefix test; the
// value read and any fold count after it are ignored.
bool isStatusRead(const std::string& event) { return event.rfind("in 3DA ", 0) == 0; }

// The five bytes stand in the argument order of SetInternalClock. The dot clock is the synthesizer
// output after the sequencer division: 14.31818 * 82 / 31 * 2 / 3 is about 25.249, and seqdivider
// 2 brings it to 12.6246.
struct ClockParams {
  uint8_t denominator, postscaler, divider, numerator, seqdivider;
  double dotclock;  // MHz, as the catalogue lists it (reference 14.31818)
};

// The distinct clock parameter sets of the mode catalogue.
const ClockParams kCatalogueClocks[] = {
    {31, 3, 2, 82, 2, 12.6246},  {14, 8, 2, 79, 2, 10.0994},  {31, 6, 2, 123, 2, 9.4685},
    {25, 8, 2, 118, 2, 8.4477},  {17, 6, 1, 116, 2, 8.1417},  {30, 8, 2, 127, 2, 7.5767},
    {23, 6, 2, 73, 2, 7.5741},   {27, 6, 2, 86, 2, 7.601},    {22, 8, 2, 90, 2, 7.3218},
    {22, 8, 2, 86, 2, 6.9964},   {31, 8, 2, 115, 2, 6.6395},  {22, 8, 2, 81, 2, 6.5896},
    {31, 6, 2, 82, 2, 6.3123},   {17, 6, 1, 86, 2, 6.0361},   {19, 8, 1, 126, 2, 5.9345},
    {23, 8, 2, 73, 2, 5.6806},   {29, 8, 2, 90, 2, 5.5545},   {30, 8, 2, 91, 2, 5.429},
    {21, 8, 1, 121, 2, 5.1562},  {30, 6, 1, 127, 2, 5.0511},  {30, 8, 2, 85, 2, 5.071},
    {28, 8, 2, 79, 2, 5.0497},   {27, 6, 1, 109, 2, 4.8169},  {21, 8, 1, 113, 2, 4.8153},
    {31, 2, 2, 69, 2, 15.9347},  {20, 6, 2, 128, 2, 15.2727}, {16, 8, 2, 128, 2, 14.3182},
    {23, 4, 2, 86, 2, 13.3844},  {14, 8, 2, 97, 2, 12.4006},  {23, 6, 2, 110, 2, 11.413},
};

class ClockTest : public ChipTest {};

// A round trip per parameter set: program it, read it back with GetVCLK, then compare the
// frequency both with the catalogue and with the chip model, so that an encoder and a decoder
// sharing the same mistake would still be caught by the chip's figure.
TEST_F(ClockTest, EveryCatalogueClockReadsBackAsProgrammed) {
  chip.setTranscriptEnabled(false);  // 30 settle delays
  for (const ClockParams& p : kCatalogueClocks) {
    // The int casts matter: a uint8_t would be streamed as a character, not as a number.
    SCOPED_TRACE(testing::Message() << "denominator " << int(p.denominator) << " postscaler "
                                    << int(p.postscaler) << " numerator " << int(p.numerator));
    chip.setSeq(0x38, 0x02);  // a fixed clock's set selected beforehand
    // An ASSERT, since reading back a clock that was refused would only add misleading failures.
    ASSERT_EQ(SetInternalClock(p.denominator, p.postscaler, p.divider, p.numerator, p.seqdivider), 0);

    ClockInfo info{};
    GetVCLK(&info);
    EXPECT_EQ(info.denominator, p.denominator);
    EXPECT_EQ(info.postscaler, p.postscaler);
    EXPECT_EQ(info.divider, p.divider);
    EXPECT_EQ(info.numerator, p.numerator);
    // clocksel is the frequency of the source chosen in Misc Output and fref the synthesizer's
    // reference. They agree here because the internal synthesizer is the source; for the fixed
    // clocks they differ.
    EXPECT_EQ(info.clocksel, 14.318);
    EXPECT_EQ(info.fref, 14.318);
    EXPECT_EQ(GetSeqDivider(), p.seqdivider);
    // Set 0 must still be selected after the readback, although the loop put set 2 in SR38 before
    // programming.
    EXPECT_EQ(chip.seq(0x38) & 0x03, 0);
    // The driver's reference is 14.318 MHz, the catalogue's 14.31818 MHz, and
    // the catalogue rounds to four decimals.
    EXPECT_NEAR(info.mhz / p.seqdivider, p.dotclock, 3e-4);
    // The chip's own decoding of what was programmed.
    EXPECT_NEAR(chip.timing().pixelClockMHz, p.dotclock, 1e-4);
  }
}

// One parameter set with the register bytes it must give. SR2A holds numerator - 1, with bit 7 for
// the doubler; SR2B holds denominator - 1 in bits 4:0 and the divisor code in bits 6:5; SR13 bit 6
// marks divisors 6 and 8. For the 640x480 clock, 82 gives 0x51 and the doubler makes it 0xD1,
// while 31 gives 0x1E and code 2 for divisor 3 adds 0x40, making 0x5E. sr13Before is there because
// the other SR13 bits must survive.
struct EncodeCase {
  const char* name;
  uint8_t denominator, postscaler, divider, numerator, seqdivider;
  uint8_t sr13Before;
  uint8_t sr01, sr2a, sr2b, sr13;
};

// SR01 starts at 0xFF in every case: the whole register is written.
const EncodeCase kEncodings[] = {
    {"640x480 clock", 31, 3, 2, 82, 2, 0xFF, 0x09, 0xD1, 0x5E, 0xBF},
    {"512x480 clock", 14, 8, 2, 79, 2, 0x00, 0x09, 0xCE, 0x6D, 0x40},
    {"divisor 1", 1, 1, 1, 1, 1, 0x40, 0x01, 0x00, 0x00, 0x00},
    {"divisor 2", 2, 2, 1, 2, 1, 0x00, 0x01, 0x01, 0x21, 0x00},
    {"divisor 3", 3, 3, 2, 3, 2, 0x00, 0x09, 0x82, 0x42, 0x00},
    {"divisor 4, fields full", 32, 4, 2, 128, 2, 0xC0, 0x09, 0xFF, 0x7F, 0x80},
    {"divisor 6", 5, 6, 1, 7, 2, 0x80, 0x09, 0x06, 0x44, 0xC0},
    {"divisor 8", 5, 8, 1, 7, 2, 0x3F, 0x09, 0x06, 0x64, 0x7F},
    {"divisor 0 names none", 5, 0, 1, 7, 2, 0x40, 0x09, 0x06, 0x04, 0x00},
    {"divisor 5 names none", 5, 5, 1, 7, 2, 0x40, 0x09, 0x06, 0x04, 0x00},
    {"divisor 7 names none", 5, 7, 1, 7, 2, 0x40, 0x09, 0x06, 0x04, 0x00},
    {"divisor 9 past the table", 5, 9, 1, 7, 2, 0x40, 0x09, 0x06, 0x04, 0x00},
    {"divisor 255 past the table", 5, 255, 1, 7, 2, 0x40, 0x09, 0x06, 0x04, 0x00},
    {"zero numerator and denominator wrap", 0, 1, 1, 0, 2, 0x00, 0x09, 0x7F, 0x1F, 0x00},
    {"any divider but 1 doubles", 1, 1, 0, 1, 2, 0x00, 0x09, 0x80, 0x00, 0x00},
    {"divider 3 doubles", 1, 1, 3, 1, 2, 0x00, 0x09, 0x80, 0x00, 0x00},
    {"seqdivider 0 is not halved", 1, 1, 1, 1, 0, 0x00, 0x01, 0x00, 0x00, 0x00},
    {"seqdivider 3 is not halved", 1, 1, 1, 1, 3, 0x00, 0x01, 0x00, 0x00, 0x00},
};

// Checks the bytes themselves, which a round trip can't do: inputs outside the encodable range
// have no faithful readback. A postscaler without a code falls back to code 0 with the high bit
// clear, and a numerator or denominator of 0 wraps to a full field, 0x7F or 0x1F.
TEST_F(ClockTest, FieldEncodings) {
  chip.setTranscriptEnabled(false);
  for (const EncodeCase& c : kEncodings) {
    SCOPED_TRACE(c.name);
    chip.setSeq(0x01, 0xFF);
    chip.setSeq(0x13, c.sr13Before);
    chip.setSeq(0x38, 0x00);
    // Starting from all ones shows that SR2B is written whole: bit 7 belongs to none of the fields
    // and must come out clear, as in the 0x00 expected for divisor 1.
    chip.setSeq(0x2B, 0xFF);
    SetInternalClock(c.denominator, c.postscaler, c.divider, c.numerator, c.seqdivider);
    EXPECT_EQ(chip.seq(0x01), c.sr01);
    EXPECT_EQ(chip.seq(0x2A), c.sr2a);
    EXPECT_EQ(chip.seq(0x2B), c.sr2b);
    EXPECT_EQ(chip.seq(0x13), c.sr13);
  }
}

// The arguments reduce to 31, 3, 2, 82, 2, so the expected bytes are those of the 640x480 clock.
// Without the reduction, postscaler 0x103 would be 259, far past the divisor table, and divider
// 0x102 or seqdivider 0x202 would not compare equal to 2.
TEST_F(ClockTest, OnlyTheLowByteOfEachParameterCounts) {
  chip.setTranscriptEnabled(false);
  int denominator = 0x11F, postscaler = 0x103, divider = 0x102, numerator = 0x152, seqdivider = 0x202;
  SetInternalClock(denominator, postscaler, divider, numerator, seqdivider);  // as 1F 03 02 52 02
  EXPECT_EQ(chip.seq(0x01), 0x09);
  EXPECT_EQ(chip.seq(0x2A), 0xD1);
  EXPECT_EQ(chip.seq(0x2B), 0x5E);
}

// Fixes the sequence of port accesses. The source and the register set are chosen first, because
// SR13, SR2A and SR2B go to whichever set SR38 selects; writing them earlier would load set 2
// here. The settle delay has to come last, after the final synthesizer write.
TEST_F(ClockTest, ProgrammingAccessOrderThenSettleDelay) {
  chip.setMisc(0x23);        // 25 MHz source, other bits to be kept
  chip.setSeq(0x13, 0xD5);   // set 0's SR13: VCLK high bit set, to be cleared for divisor 3
  chip.setSeq(0x38, 0xA6);   // set 2 selected, bits 7:2 to be kept
  chip.clearTranscript();

  SetInternalClock(31, 3, 2, 82, 2);

  const std::vector<std::string> expected = {
      "in 3CC 23",  "out 3C2 2F",                             // internal synthesizer
      "out 3C4 38", "in 3C5 A6",  "out 3C4 38", "out 3C5 A4",  // register set 0
      "out 3C4 01", "out 3C5 09",                             // dot clock halved
      "out 3C4 2A", "out 3C5 D1",                             //
      "out 3C4 13", "in 3C5 D5",  "out 3C4 13", "out 3C5 95",  //
      "out 3C4 2B", "out 3C5 5E",
  };
  const std::vector<std::string> got = lines(trace());
  // Guards the next line, which would run past the end of got if the transcript were shorter than
  // expected.
  ASSERT_GT(got.size(), expected.size());
  EXPECT_EQ(std::vector<std::string>(got.begin(), got.begin() + expected.size()), expected);

  // Everything after the SR2B write is one run of Input Status 1 reads.
  uint64_t reads = 0;
  // Sums over all the remaining events, because one run of reads may be folded into several
  // entries when the status value changes along the way. An access to another port anywhere in the
  // tail stops the test.
  for (size_t i = expected.size(); i < got.size(); ++i) {
    ASSERT_TRUE(isStatusRead(got[i])) << got[i];
    reads += foldedCount(got[i]);
  }
  EXPECT_EQ(reads, 524288u);
  // 0x23 with bits 3:2 set is 0x2F, so the other Misc Output bits are unchanged.
  EXPECT_EQ(chip.misc(), 0x2F);
  EXPECT_EQ(chip.seq(0x38), 0xA4);
}

// RegisterSelect is a read-modify-write of SR38. Going from 0x01 to 0x02 with code 2 shows that
// the old selection is cleared first, not merely ORed over, which would give 0x03. Codes 255 and
// -1 both reduce to 3. The index is written again before the data write, and the transcript pins
// that.
TEST_F(ClockTest, RegisterSelectWritesTheLowTwoBitsOfAnyCode) {
  const struct {
    int code;
    uint8_t before, after;
  } cases[] = {{0, 0xFF, 0xFC}, {1, 0xFC, 0xFD}, {2, 0x01, 0x02}, {255, 0x80, 0x83}, {-1, 0x00, 0x03}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    chip.setSeq(0x38, c.before);
    chip.clearTranscript();
    RegisterSelect(c.code);
    EXPECT_EQ(chip.seq(0x38), c.after);
    char expected[64];
    snprintf(expected, sizeof expected, "out 3C4 38\nin 3C5 %02X\nout 3C4 38\nout 3C5 %02X\n", c.before,
             c.after);
    EXPECT_EQ(trace(), expected);
  }
}

// ------------------------------------------------------------------ readback

TEST_F(ClockTest, VclkOfTheInternalSynthesizer) {
  // Bits 3:2 of 0xCF are both set, which names the internal synthesizer and so set 0. SR2A 0xCE is
  // 78 + 1 = 79 with the doubler; SR2B 0x6D is 13 + 1 = 14 with code 3; SR13 bit 6 turns code 3
  // from divisor 4 into 8. That makes 14.318 * 79 / 14 * 2 / 8 = 20.1986 MHz.
  chip.setMisc(0xCF);
  chip.setSeq(0x38, 0x00);
  chip.setSeq(0x2A, 0xCE);
  chip.setSeq(0x2B, 0x6D);
  chip.setSeq(0x13, 0x40);
  chip.clearTranscript();

  ClockInfo info{};
  GetVCLK(&info);
  EXPECT_EQ(info.numerator, 79u);
  EXPECT_EQ(info.denominator, 14u);
  EXPECT_EQ(info.divider, 2u);
  EXPECT_EQ(info.postscaler, 8u);
  EXPECT_EQ(info.clocksel, 14.318);
  EXPECT_NEAR(info.mhz, 20.1986, 1e-4);
  // SR38 isn't written again after the reads, as set 0 was already selected. The next test covers
  // the case where a different set has to be restored.
  EXPECT_EQ(trace(),
            "in 3CC CF\n"
            "out 3C4 38\nin 3C5 00\nout 3C4 38\nout 3C5 00\n"
            "out 3C4 13\nin 3C5 40\n"
            "out 3C4 2B\nin 3C5 6D\n"
            "out 3C4 2A\nin 3C5 CE\n");
}

// Misc Output bits 3:2 pick the source: 0 gives code 1, 1 gives code 2, 3 gives code 0, and 2
// gives 255 with a console message. The reported frequency comes from the selected set's fields
// and fref, not from clocksel, so even the unknown source with clocksel 0.0 has a nonzero mhz.
TEST_F(ClockTest, VclkSourceFromMiscOutput) {
  // Each register set holds its own clock; the set selected before the call
  // is never the one that must be read. SR38 selects the source's set for
  // the reads, then goes back as found.
  const uint8_t sets[3][2] = {{0x51, 0x1E}, {0x32, 0x3C}, {0x5A, 0x56}};
  const struct {
    uint8_t misc;
    int code;
    double clocksel;
    uint8_t sr38Before, sr38Selected;
    uint32_t numerator, denominator, postscaler;  // of the set read
    double mhz;
    const char* console;
  } cases[] = {
      {0x00, 1, 25.175, 0xFE, 0xFD, 51, 29, 2, 14.318 * 51 / 29 / 2, ""},
      {0xF7, 2, 28.322, 0xFD, 0xFE, 91, 23, 3, 14.318 * 91 / 23 / 3, ""},
      // Set 3 reads as set 0 on this chip.
      {0x08, 255, 0.0, 0xFD, 0xFF, 82, 31, 1, 14.318 * 82 / 31, "unknown clock\n"},
      {0x0C, 0, 14.318, 0xFD, 0xFC, 82, 31, 1, 14.318 * 82 / 31, ""},
  };
  // Gives each set its own numbers, so reading the wrong one shows up in the fields. Set 1, for
  // example, decodes 0x32 as 51 and 0x3C as denominator 29 with divisor 2.
  for (int s = 0; s < 3; ++s) {
    chip.setSeq(0x38, s);
    chip.setSeq(0x2A, sets[s][0]);
    chip.setSeq(0x2B, sets[s][1]);
    chip.setSeq(0x13, 0x00);  // SR13 is banked with them
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "misc " << std::hex << int(c.misc));
    chip.setMisc(c.misc);
    chip.setSeq(0x38, c.sr38Before);

    testing::internal::CaptureStdout();
    EXPECT_EQ(GetClockRegisterSelection(), c.code);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.console);
    EXPECT_EQ(GetClockSel(c.code), c.clocksel);

    // A second capture, because GetVCLK must print the message for an unknown source once itself,
    // and print nothing for the others.
    testing::internal::CaptureStdout();
    ClockInfo info{};
    GetVCLK(&info);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.console);

    EXPECT_EQ(info.clocksel, c.clocksel);
    EXPECT_EQ(info.fref, 14.318);
    EXPECT_EQ(chip.seq(0x38), c.sr38Before);
    char select[64], back[32];
    snprintf(select, sizeof select, "out 3C4 38\nin 3C5 %02X\nout 3C4 38\nout 3C5 %02X\n", c.sr38Before,
             c.sr38Selected);
    snprintf(back, sizeof back, "out 3C4 38\nout 3C5 %02X\n", c.sr38Before);
    const std::string bus = trace();
    // The selection is searched for anywhere in the traffic, since other accesses come before it;
    // the restore must be the very last thing on the bus.
    EXPECT_NE(bus.find(select), std::string::npos) << bus;
    EXPECT_EQ(bus.substr(bus.size() - std::strlen(back)), back) << bus;
    chip.clearTranscript();
    EXPECT_EQ(info.numerator, c.numerator);
    EXPECT_EQ(info.denominator, c.denominator);
    EXPECT_EQ(info.divider, 1u);
    EXPECT_EQ(info.postscaler, c.postscaler);
    EXPECT_NEAR(info.mhz, c.mhz, 1e-9);
  }
}

// The divisor is looked up from SR2B bits 6:5 together with SR13 bit 6. With 16 / 4 doubled the
// undivided clock is 114.544 MHz, so divisor 8 gives 14.318. With the high bit set, codes 0 and 1
// name no divisor, and the result must be 0.0 rather than a division by zero.
TEST_F(ClockTest, VclkPostScalerDecoding) {
  const struct {
    uint8_t sr13, sr2b;
    uint32_t postscaler;
  } cases[] = {
      {0x00, 0x00, 1}, {0x00, 0x20, 2}, {0x00, 0x40, 3}, {0x00, 0x60, 4},
      {0x40, 0x00, 0}, {0x40, 0x20, 0}, {0x40, 0x40, 6}, {0x40, 0x60, 8},
      {0xBF, 0x80, 1},  // MCLK high bit and SR2B bit 7 play no part
  };
  chip.setMisc(0x0C);
  chip.setSeq(0x2A, 0x80 | 15);  // 16, doubled
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << int(c.sr13) << " " << int(c.sr2b));
    chip.setSeq(0x13, c.sr13);
    chip.setSeq(0x2B, c.sr2b | 3);  // denominator 4
    ClockInfo info{};
    GetVCLK(&info);
    EXPECT_EQ(info.postscaler, c.postscaler);
    // A code that names no divisor gives no clock.
    const double expected = c.postscaler ? 14.318 * (16.0 / 4.0) * (2.0 / c.postscaler) : 0.0;
    EXPECT_DOUBLE_EQ(info.mhz, expected);
  }
}

// MCLK has the same field layout in SR28 and SR29, but its high divisor bit is SR13 bit 7. For
// SR29 0x33, the low five bits are 19, so the denominator is 20, and code 1 is divisor 2: 14.318 *
// 32 / 20 / 2 = 11.4544. No SR38 access may appear in the trace.
TEST_F(ClockTest, MclkReadback) {
  const struct {
    uint8_t sr13, sr28, sr29;
    uint32_t numerator, denominator, divider, postscaler;
    double mhz;
  } cases[] = {
      {0x00, 0x1F, 0x23, 32, 4, 1, 2, 57.272},
      {0x00, 0x1F, 0x33, 32, 20, 1, 2, 11.4544},   // SR29 bit 4 is the denominator's fifth bit
      {0x40, 0x9F, 0x2F, 32, 16, 2, 2, 28.636},    // VCLK high bit ignored
      {0x00, 0x1F, 0xBF, 32, 32, 1, 2, 7.159},     // five-bit field full; bit 7 (VCO gain) ignored
      {0x80, 0x7F, 0x60, 128, 1, 1, 8, 229.088},
      {0x80, 0x00, 0x40, 1, 1, 1, 6, 14.318 / 6},
      {0x80, 0x00, 0x00, 1, 1, 1, 0, 0.0},         // names no divisor
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << int(c.sr13) << " " << int(c.sr28) << " " << int(c.sr29));
    chip.setSeq(0x13, c.sr13);
    chip.setSeq(0x28, c.sr28);
    chip.setSeq(0x29, c.sr29);
    chip.clearTranscript();
    ClockInfo info{};
    GetMCLK(&info);
    EXPECT_EQ(info.numerator, c.numerator);
    EXPECT_EQ(info.denominator, c.denominator);
    EXPECT_EQ(info.divider, c.divider);
    EXPECT_EQ(info.postscaler, c.postscaler);
    EXPECT_EQ(info.clocksel, 14.318);
    EXPECT_EQ(info.fref, 14.318);
    EXPECT_NEAR(info.mhz, c.mhz, 1e-9);
    char expected[128];
    snprintf(expected, sizeof expected,
             "out 3C4 13\nin 3C5 %02X\nout 3C4 29\nin 3C5 %02X\nout 3C4 28\nin 3C5 %02X\n", c.sr13,
             c.sr29, c.sr28);
    EXPECT_EQ(trace(), expected);  // reads only
  }
}

// The comparison is exact, so the grouping matters: both ratios are formed first, then fref is
// multiplied by one and then by the other. Another order could differ in the last bit.
TEST_F(ClockTest, CalcClkEvaluatesInTheStatedOrder) {
  ClockInfo info{};
  info.fref = 14.318;
  info.numerator = 82;
  info.denominator = 31;
  info.divider = 2;
  info.postscaler = 3;
  const double ratio = 82.0 / 31.0, scale = 2.0 / 3.0;
  EXPECT_EQ(CalcCLK(&info), 14.318 * ratio * scale);
  EXPECT_NEAR(CalcCLK(&info), 25.2489, 1e-4);

  info.postscaler = 0;
  EXPECT_EQ(CalcCLK(&info), 0.0);
  // Puts the postscaler back, so the zero that follows can only come from the denominator.
  info.postscaler = 3;
  info.denominator = 0;  // only a hand-filled record can hold this
  EXPECT_EQ(CalcCLK(&info), 0.0);
}

// SR01 bit 3 alone decides the divisor: 0xF7, with every other bit set, still gives 1, and 0x08
// gives 2.
TEST_F(ClockTest, ClockSelAndSeqDivider) {
  EXPECT_EQ(GetClockSel(0), 14.318);
  EXPECT_EQ(GetClockSel(1), 25.175);
  EXPECT_EQ(GetClockSel(2), 28.322);
  for (int code : {3, -1, 255, 4}) EXPECT_EQ(GetClockSel(code), 0.0) << code;

  const struct {
    uint8_t sr01;
    int divisor;
  } cases[] = {{0x01, 1}, {0x09, 2}, {0x08, 2}, {0xF7, 1}};
  for (const auto& c : cases) {
    chip.setSeq(0x01, c.sr01);
    EXPECT_EQ(GetSeqDivider(), c.divisor) << int(c.sr01);
  }
}

// PostScalarTable maps a divisor to its two-bit code, and post_scale_table maps high bit * 4 +
// code back. Divisors 3 and 6 share code 2, and 4 and 8 share code 3, so only the high bit
// separates them: 6 is entry 6 and 3 is entry 2.
TEST_F(ClockTest, PostScalerTablesAreInverses) {
  for (int divisor : {1, 2, 3, 4, 6, 8}) {
    const int high = divisor == 6 || divisor == 8;
    EXPECT_EQ(post_scale_table[high * 4 + PostScalarTable[divisor]], divisor);
  }
}

}  // namespace
}  // namespace lowscan
