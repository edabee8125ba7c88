/*
 * Copies the chip's registers into a snapshot and lists what changed between two snapshots as one
 * line of text. Taking one briefly switches the chip's clock register set; comparing works on the
 * two copies alone, so the chip may have moved on by then.
 */
#include "support/register_file.h"

#include <cstdio>

namespace lowscan::test {

namespace {
constexpr uint8_t SR2A = 0x2A, SR2B = 0x2B, SR38 = 0x38, CR1B = 0x1B, CR1C = 0x1C, CR1D = 0x1D;

void compare(std::string& out, const char* name, int index, uint8_t a, uint8_t b) {
  if (a == b) return;
  char line[40];
  std::snprintf(line, sizeof line, "%s%s%02X %02X -> %02X", out.empty() ? "" : ", ", name, index, a, b);
  out += line;
}
}  // namespace

RegisterFile registerFile(SiS6326Model& chip) {
  RegisterFile f;
  f.misc = chip.misc();
  for (int i = 0; i < 256; ++i) {
    f.seq[i] = chip.seq(uint8_t(i));
    f.crtc[i] = (i == CR1B || i == CR1C || i == CR1D) ? 0 : chip.crtc(uint8_t(i));  // the latched counters
    f.graphics[i] = chip.graphics(uint8_t(i));
  }
  for (int i = 0; i < 32; ++i) f.attr[i] = chip.attr(uint8_t(i));
  // The other clock register sets are reached by selecting them; SR38 is put back.
  const uint8_t sr38 = chip.seq(SR38);
  for (int set = 0; set < 4; ++set) {
    // Only the two select bits change: with SR38 at C6 the four sets are reached as C4, C5, C6 and
    // C7.
    chip.setSeq(SR38, uint8_t((sr38 & ~3) | set));
    f.clock[set][0] = chip.seq(SR2A);
    f.clock[set][1] = chip.seq(SR2B);
  }
  // Without this the chip would stay on set 3; f.seq already holds the original value.
  chip.setSeq(SR38, sr38);
  f.unlocked = chip.extendedUnlocked();
  return f;
}

std::string differences(const RegisterFile& a, const RegisterFile& b) {
  std::string out;
  compare(out, "misc", 0, a.misc, b.misc);
  for (int i = 0; i < 256; ++i) {
    // These two show the selected set only; they are compared per set below, and a changed
    // selection shows as SR38.
    if (i != SR2A && i != SR2B) compare(out, "SR", i, a.seq[i], b.seq[i]);
    compare(out, "CR", i, a.crtc[i], b.crtc[i]);
    compare(out, "GR", i, a.graphics[i], b.graphics[i]);
  }
  for (int i = 0; i < 32; ++i) compare(out, "AR", i, a.attr[i], b.attr[i]);
  for (int set = 0; set < 4; ++set) {
    char name[16];
    std::snprintf(name, sizeof name, "clock%d SR", set);
    compare(out, name, SR2A, a.clock[set][0], b.clock[set][0]);
    compare(out, name, SR2B, a.clock[set][1], b.clock[set][1]);
  }
  if (a.unlocked != b.unlocked) out += std::string(out.empty() ? "" : ", ") + (b.unlocked ? "unlocked" : "locked");
  return out;
}

}  // namespace lowscan::test
