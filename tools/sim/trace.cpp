#include "sim/trace.h"

#include <cstdio>

#include "lowscan/vga.h"

namespace lowscan::tool {

namespace {

using Kind = ModelEvent::Kind;
using namespace vga;

// The indexed register files: index port, data port and the name's prefix.
struct IndexedFile {
  uint16_t index, data;
  const char* prefix;
};
constexpr IndexedFile FILES[] = {
    {SEQ_INDEX, SEQ_DATA, "SR"},
    {CRTC_INDEX, CRTC_DATA, "CR"},
    {GFX_INDEX, GFX_DATA, "GR"},
};
constexpr const IndexedFile& CRTC = FILES[1];

std::string hex2(unsigned v) {
  char s[8];
  std::snprintf(s, sizeof s, "%02X", v & 0xFFu);
  return s;
}

std::string times(const ModelEvent& e) { return e.count > 1 ? " x" + std::to_string(e.count) : ""; }

// "NAME = VV" for a write, "NAME reads VV" for a read.
std::string access(const std::string& name, const ModelEvent& e) {
  return name + (e.kind == Kind::Out ? " = " : " reads ") + hex2(e.value) + times(e);
}

const IndexedFile* fileOfIndexPort(uint16_t port) {
  for (const IndexedFile& f : FILES)
    if (f.index == port) return &f;
  return nullptr;
}

const IndexedFile* fileOfDataPort(uint16_t port) {
  for (const IndexedFile& f : FILES)
    if (f.data == port) return &f;
  return nullptr;
}

class Namer {
 public:
  std::string run(const std::vector<ModelEvent>& events) {
    std::string text;
    for (size_t i = 0; i < events.size(); ++i) {
      const ModelEvent& e = events[i];
      const ModelEvent* next = i + 1 < events.size() ? &events[i + 1] : nullptr;
      text += line(e, next, i);
      text += '\n';
    }
    return text;
  }

 private:
  uint8_t index_[3]{};      // per indexed file, as last written
  uint8_t attrIndex_ = 0;   // the whole byte last written as the attribute index
  bool attrData_ = false;   // the next write to 3C0 is data

  uint8_t& indexOf(const IndexedFile& f) { return index_[&f - FILES]; }

  std::string name(const IndexedFile& f) { return f.prefix + hex2(indexOf(f)); }

  std::string attrName() const { return "AR" + hex2(ATTR_INDEX.get(attrIndex_)); }

  // The line for e; an index write takes the data access after it along
  // (i moves past it).
  std::string line(const ModelEvent& e, const ModelEvent* next, size_t& i) {
    if (e.kind == Kind::LineRead) {
      const std::string reads = e.count > 1 ? "lines " + std::to_string(e.firstLine) + ".." +
                                                  std::to_string(e.lastLine)
                                            : "line " + std::to_string(e.firstLine);
      indexOf(CRTC) = CR1D_LINE_COUNTER_HIGH;  // the last index a line-counter read writes
      return "CR20 CR1C CR1D: " + reads + times(e);
    }
    if (e.kind != Kind::In && e.kind != Kind::Out) return e.str();
    const bool out = e.kind == Kind::Out;
    if (const IndexedFile* f = fileOfIndexPort(e.port)) {
      if (!out) return f->prefix + std::string(" index reads ") + hex2(e.value) + times(e);
      indexOf(*f) = e.value;
      if (e.count == 1 && next && (next->kind == Kind::In || next->kind == Kind::Out) &&
          next->port == f->data) {
        ++i;
        return access(name(*f), *next);
      }
      return f->prefix + std::string(" index ") + hex2(e.value) + times(e);
    }
    if (const IndexedFile* f = fileOfDataPort(e.port)) return access(name(*f), e);
    switch (e.port) {
      case ATTR_INDEX_DATA:
        if (!out) return "AR index reads " + hex2(e.value) + times(e);
        if (!attrData_ && e.count == 1) {
          attrIndex_ = e.value;
          attrData_ = true;
          if (next && next->kind == Kind::Out && next->port == ATTR_INDEX_DATA && next->count == 1) {
            ++i;
            attrData_ = false;
            return access(attrName(), *next);
          }
          return "AR index " + hex2(e.value);
        }
        if (e.count == 1) {
          attrData_ = false;
          return access(attrName(), e);
        }
        // The same byte written again and again: index and data by turns.
        if (!attrData_) attrIndex_ = e.value;
        if (e.count % 2) attrData_ = !attrData_;
        return "AR index/data " + hex2(e.value) + times(e);
      case ATTR_DATA_READ:
        return out ? e.str() : access(attrName(), e);
      case MISC_WRITE:
        return out ? access("Misc", e) : e.str();
      case MISC_READ:
        return out ? e.str() : access("Misc", e);
      case INPUT_STATUS_1:
        if (out) return e.str();
        attrData_ = false;  // the read resets the attribute flip-flop
        return access("Input Status 1", e);
      default:
        return e.str();
    }
  }
};

}  // namespace

std::string namedTranscript(const std::vector<ModelEvent>& events) { return Namer().run(events); }

std::string rawTranscript(const std::vector<ModelEvent>& events) {
  std::string text;
  for (const ModelEvent& e : events) {
    text += e.str();
    text += '\n';
  }
  return text;
}

}  // namespace lowscan::tool
