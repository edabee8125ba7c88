// X11 modelines into timing records: the forms a user pastes, and a refusal
// naming the field and the reason for each way a line can be wrong.
#include <gtest/gtest.h>

#include <string>

#include "sis6326_timing.h"

namespace {

// Values go in by position, so this leans on the order of the fields in SiS6326Timing; a field
// moved there would shift the numbers here. The closing 0 is doublescan, which has no parameter: a
// case that wants it sets the field afterwards.
SiS6326Timing Record(double clock, int hd, int hss, int hse, int ht, int vd, int vss, int vse, int vt,
                      int interlace, int hneg, int vneg) {
  return {clock, hd, hss, hse, ht, vd, vss, vse, vt, interlace, hneg, vneg, 0};
}

// Compares field by field with EXPECT, so one failing case reports each field that differs instead
// of stopping at the first. The clock is compared exactly, not nearly: the parser must arrive at
// the same double as the literal in the test, for "6.70" as for "6.7".
void ExpectSame(const SiS6326Timing& a, const SiS6326Timing& b) {
  EXPECT_EQ(a.pixel_clock, b.pixel_clock);
  EXPECT_EQ(a.h_display, b.h_display);
  EXPECT_EQ(a.h_sync_start, b.h_sync_start);
  EXPECT_EQ(a.h_sync_end, b.h_sync_end);
  EXPECT_EQ(a.h_total, b.h_total);
  EXPECT_EQ(a.v_display, b.v_display);
  EXPECT_EQ(a.v_sync_start, b.v_sync_start);
  EXPECT_EQ(a.v_sync_end, b.v_sync_end);
  EXPECT_EQ(a.v_total, b.v_total);
  EXPECT_EQ(a.interlace, b.interlace);
  EXPECT_EQ(a.hsync_negative, b.hsync_negative);
  EXPECT_EQ(a.vsync_negative, b.vsync_negative);
  EXPECT_EQ(a.doublescan, b.doublescan);
}

TEST(Modeline, ValidForms) {
  // The record several spellings below must all reach: with or without the keyword, the name or
  // the polarity flags. Its last two ones are the negative syncs that a line without flags gets
  // too.
  const SiS6326Timing plain = Record(6.7, 320, 336, 368, 424, 240, 244, 247, 263, 0, 1, 1);
  SiS6326Timing doubled = Record(12.6, 320, 336, 384, 400, 240, 245, 246, 262, 0, 1, 1);
  doubled.doublescan = 1;
  struct Case {
    const char* text;
    SiS6326Timing expected;
  };
  // The case with 320 320 368 368 marks the edge of what is accepted: a sync may start right at
  // the display end, and the total may equal the sync end. Only the sync itself needs a width, as
  // the refusals further down show.
  const Case cases[] = {
      {"Modeline \"320x240\" 6.7 320 336 368 424 240 244 247 263 -HSync -VSync", plain},
      {"6.7 320 336 368 424 240 244 247 263 -HSync -VSync", plain},
      {"Modeline 6.7 320 336 368 424 240 244 247 263", plain},  // polarity not given: negative
      {"\"arcade 320\" 6.7 320 336 368 424 240 244 247 263", plain},
      {"  modeline   320x240\t6.70 320 336 368 424 240 244 247 263 -hsync -vsync  ", plain},
      {"MODELINE \"x\" 6.7 320 336 368 424 240 244 247 263 +HSync +vsync",
       Record(6.7, 320, 336, 368, 424, 240, 244, 247, 263, 0, 0, 0)},
      {"12.5 640 664 724 800 480 488 494 525 interlace +hsync -VSYNC",
       Record(12.5, 640, 664, 724, 800, 480, 488, 494, 525, 1, 0, 1)},
      {"6.7 320 336 368 424 240 244 247 263 -HSync -HSync", plain},  // repeated, not contradicted
      {"6.7 320 320 368 368 240 240 247 247", Record(6.7, 320, 320, 368, 368, 240, 240, 247, 247, 0, 1, 1)},
      {"12.6 320 336 384 400 240 245 246 262 doublescan", doubled},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    SiS6326Timing t{};
    char why[SIS6326_TIMING_ERROR_SIZE] = "";
    // ASSERT, because the record of a refused line holds nothing worth comparing. It also ends the
    // whole test, so the cases after a refused one do not run.
    ASSERT_EQ(SiS6326_ParseModeline(c.text, &t, why, sizeof why), 1) << why;
    ExpectSame(t, c.expected);
  }
}

// The name, as --modeline writes it back: quoted or a bare word before the
// nine numbers, never a mistyped clock; cut to the buffer.
TEST(Modeline, NameIsTheModelinesOwn) {
  struct Case {
    const char* text;
    int found;
    const char* name;
    size_t size;
  };
  // Counting words tells a name from a clock: "arcade" stands before nine numbers and is a name,
  // while "six" has only eight after it and so takes the clock's own place. The size of 4 in the
  // fourth case leaves room for "lon" and the terminator.
  const Case cases[] = {
      {"Modeline \"384x224\" 7.8 384 400 432 496 224 235 238 264", 1, "384x224", 64},
      {"arcade 6.7 320 336 368 424 240 244 247 263", 1, "arcade", 64},
      {"\"a b\" 6.7 320 336 368 424 240 244 247 263", 1, "a b", 64},
      {"\"long name\" 6.7 320 336 368 424 240 244 247 263", 1, "lon", 4},
      {"6.7 320 336 368 424 240 244 247 263", 0, "", 64},
      {"six 320 336 368 424 240 244 247 263", 0, "", 64},  // a mistyped clock, not a name
      {"\"open 6.7 320 336 368 424 240 244 247 263", 0, "", 64},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Starts out as "x" so that the cases with no name prove the buffer is emptied, not merely
    // left untouched.
    char name[64] = "x";
    EXPECT_EQ(SiS6326_ModelineName(c.text, name, c.size), c.found);
    EXPECT_STREQ(name, c.name);
  }
}

TEST(Modeline, EachErrorNamesTheFieldAndTheReason) {
  struct Case {
    const char* text;
    const char* error;
  };
  // Most lines spoil one thing in an otherwise good modeline, so the error can only come from that
  // field. The words nan, inf and 0x6 are there because the C library's strtod accepts them as
  // numbers, and the parser must not. A sync end equal to its start (336 336) is refused, though
  // other neighbouring fields may be equal.
  const Case cases[] = {
      {"", "pixel clock: missing"},
      {"Modeline \"320x240\"", "pixel clock: missing"},
      {"Modeline \"320x240 6.7 320", "name \"320x240 6.7 320: no closing quote"},
      {"6.7 320 336 368 424 240 244 247", "vertical total: missing"},
      {"six 320 336 368 424 240 244 247 263", "pixel clock 'six': not a number"},
      {"\"n\" six 320 336 368 424 240 244 247 263", "pixel clock 'six': not a number"},
      {"nan 320 336 368 424 240 244 247 263", "pixel clock 'nan': not a number"},
      {"\"n\" inf 320 336 368 424 240 244 247 263", "pixel clock 'inf': not a number"},
      {"0x6 320 336 368 424 240 244 247 263", "pixel clock '0x6': not a number"},
      {"6.7 320 336 36a 424 240 244 247 263", "horizontal sync end '36a': not a number"},
      {"6.7 320 336 368 424.5 240 244 247 263", "horizontal total '424.5': not a whole number"},
      {"6.7 320 336 368 424 240 244 247 70000", "vertical total '70000': beyond 65535"},
      {"0 320 336 368 424 240 244 247 263", "pixel clock 0: must be above 0 MHz"},
      {"6.7 0 336 368 424 240 244 247 263", "horizontal display end 0: must be above 0"},
      {"6.7 320 300 368 424 240 244 247 263", "horizontal sync start 300: before the display end 320"},
      {"6.7 320 336 336 424 240 244 247 263", "horizontal sync end 336: not after the sync start 336"},
      {"6.7 320 336 368 360 240 244 247 263", "horizontal total 360: before the sync end 368"},
      {"6.7 320 336 368 424 240 230 247 263", "vertical sync start 230: before the display end 240"},
      {"6.7 320 336 368 424 240 244 243 263", "vertical sync end 243: not after the sync start 244"},
      {"6.7 320 336 368 424 240 244 247 246", "vertical total 246: before the sync end 247"},
      {"6.7 320 336 368 424 480 488 494 525 Interlace DoubleScan",
       "flags Interlace and DoubleScan: the chip scans a line twice only progressively"},
      {"6.7 320 336 368 424 240 244 247 263 +HSync -hsync", "flag -hsync: contradicts the +HSync before it"},
      {"6.7 320 336 368 424 240 244 247 263 Composite",
       "flag Composite: unknown (known: Interlace, DoubleScan, +HSync, -HSync, +VSync, -VSync)"},
      {"6.7 320 336 368 424 240 244 247 263 5",
       "flag 5: unknown (known: Interlace, DoubleScan, +HSync, -HSync, +VSync, -VSync)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Filled with values no case contains as a whole, so a parser that stored some fields before
    // finding the error would be caught by the comparison with the copy.
    SiS6326Timing t = Record(1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 0);
    const SiS6326Timing before = t;
    char why[SIS6326_TIMING_ERROR_SIZE] = "";
    EXPECT_EQ(SiS6326_ParseModeline(c.text, &t, why, sizeof why), 0);
    EXPECT_EQ(std::string(why), c.error);
    ExpectSame(t, before);  // a refused line leaves the record alone
  }
}

// "6.7 320" stops short of the horizontal sync start, so the message begins with "horizontal".
// Eight bytes hold seven letters and the terminator, which gives "horizon". With a null buffer of
// size 0 the answer is still 0, and a null line is refused in the same way as a bad one.
TEST(Modeline, RefusalFitsAnyBufferAndNoBufferAtAll) {
  SiS6326Timing t{};
  char small[8];
  EXPECT_EQ(SiS6326_ParseModeline("6.7 320", &t, small, sizeof small), 0);
  EXPECT_EQ(std::string(small), "horizon");
  EXPECT_EQ(SiS6326_ParseModeline("6.7 320", &t, nullptr, 0), 0);
  EXPECT_EQ(SiS6326_ParseModeline(nullptr, &t, small, sizeof small), 0);
}

}  // namespace
