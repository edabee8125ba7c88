// The transcript: every bus event of the simulated chip in order, identical
// neighbours folded into one entry with a count.
//
//   out 3D4 11
//   in 3C5 A1
//   in 3DA 09 x524288
//   int 1A eax=0000B101->00000001 ebx=00000000->00000210 ecx=00000000->00000000
//          edx=00000000->20494350 esi=00000000->00000000 edi=00000000->000FA5C0
//          flags=0002->0002                                  (one line)
//   mask
//   unmask
//   mask kept                  (a restore for a caller that had them masked)
//   line 3D4 247
//   lines 3D4 247..246 x3012
//
// Ports print with three hex digits (four when they need them), bytes with
// two, the interrupt vector with two, registers with eight and flags with four;
// " xN" follows only when an entry stands for more than one event. Lines are
// decimal, from the first read of a run to the last.
#include <cinttypes>
#include <cstdio>

#include "chip.h"
#include "lowscan/model.h"
#include "registers.h"
#include "transcript.h"

namespace lowscan {

namespace {

bool sameRegs(const RealModeRegs& a, const RealModeRegs& b) {
  return a.edi == b.edi && a.esi == b.esi && a.ebp == b.ebp && a.reserved == b.reserved &&
         a.ebx == b.ebx && a.edx == b.edx && a.ecx == b.ecx && a.eax == b.eax &&
         a.flags == b.flags && a.es == b.es && a.ds == b.ds && a.fs == b.fs && a.gs == b.gs &&
         a.ip == b.ip && a.cs == b.cs && a.sp == b.sp && a.ss == b.ss;
}

}  // namespace

bool ModelEvent::sameAs(const ModelEvent& other) const {
  return kind == other.kind && port == other.port && value == other.value &&
         vector == other.vector && firstLine == other.firstLine && lastLine == other.lastLine && sameRegs(before, other.before) && sameRegs(after, other.after);
}

std::string ModelEvent::str() const {
  char text[256];
  switch (kind) {
    case Kind::In:
      std::snprintf(text, sizeof text, "in %03X %02X", unsigned(port), unsigned(value));
      break;
    case Kind::Out:
      std::snprintf(text, sizeof text, "out %03X %02X", unsigned(port), unsigned(value));
      break;
    case Kind::Interrupt:
      std::snprintf(text, sizeof text,
                    "int %02X eax=%08" PRIX32 "->%08" PRIX32 " ebx=%08" PRIX32 "->%08" PRIX32
                    " ecx=%08" PRIX32 "->%08" PRIX32 " edx=%08" PRIX32 "->%08" PRIX32
                    " esi=%08" PRIX32 "->%08" PRIX32 " edi=%08" PRIX32 "->%08" PRIX32
                    " flags=%04X->%04X",
                    unsigned(vector) & 0xFFu, before.eax, after.eax, before.ebx, after.ebx,
                    before.ecx, after.ecx, before.edx, after.edx, before.esi, after.esi,
                    before.edi, after.edi, unsigned(before.flags), unsigned(after.flags));
      break;
    case Kind::Mask:
      std::snprintf(text, sizeof text, "mask");
      break;
    case Kind::Unmask:
      std::snprintf(text, sizeof text, "unmask");
      break;
    case Kind::MaskKept:
      std::snprintf(text, sizeof text, "mask kept");
      break;
    case Kind::LineRead:
      if (count > 1)
        std::snprintf(text, sizeof text, "lines %03X %d..%d", unsigned(port), firstLine, lastLine);
      else
        std::snprintf(text, sizeof text, "line %03X %d", unsigned(port), firstLine);
      break;
  }
  std::string s(text);
  if (count > 1) s += " x" + std::to_string(count);
  return s;
}

namespace sim {

void foldLineRead(std::vector<ModelEvent>& events) {
  constexpr size_t READ = 6;
  const size_t n = events.size();
  if (n < READ) return;
  const ModelEvent* e = &events[n - READ];
  const uint16_t index = PORT_CRTC_INDEX;
  const uint8_t order[3] = {CR20_LINE_LATCH, CR1C_LINE_LOW, CR1D_LINE_HIGH};
  for (size_t i = 0; i < READ; ++i) {
    const bool out = i % 2 == 0;
    if (e[i].count != 1 || e[i].kind != (out ? ModelEvent::Kind::Out : ModelEvent::Kind::In) ||
        e[i].port != (out ? index : PORT_CRTC_DATA) || (out && e[i].value != order[i / 2]))
      return;
  }
  const int line = int(e[3].value | CR1D_LINE_10_8.get(e[5].value) << 8);
  events.resize(n - READ);
  if (!events.empty() && events.back().kind == ModelEvent::Kind::LineRead &&
      events.back().port == index) {
    events.back().lastLine = line;
    ++events.back().count;
    return;
  }
  ModelEvent& run = events.emplace_back();
  run.kind = ModelEvent::Kind::LineRead;
  run.port = index;
  run.firstLine = run.lastLine = line;
}

}  // namespace sim

void SiS6326Model::Chip::record(const ModelEvent& e) {
  if (!config.transcript) return;
  if (!events.empty() && events.back().sameAs(e)) {
    events.back().count += e.count;
    return;
  }
  events.push_back(e);
}

const std::vector<ModelEvent>& SiS6326Model::transcript() const { return chip_->events; }

void SiS6326Model::clearTranscript() { chip_->events.clear(); }

void SiS6326Model::setTranscriptEnabled(bool on) { chip_->config.transcript = on; }

std::string SiS6326Model::transcriptText() const {
  std::string text;
  for (const ModelEvent& e : chip_->events) {
    text += e.str();
    text += '\n';
  }
  return text;
}

}  // namespace lowscan
