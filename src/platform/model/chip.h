// The inside of the simulated SiS 6326: register files, latches, the beam and
// the bus record. Only the model's own sources see this header; tests and
// tools go through lowscan/model.h.
#ifndef LOWSCAN_PLATFORM_MODEL_CHIP_H
#define LOWSCAN_PLATFORM_MODEL_CHIP_H

#include <cstdint>
#include <vector>

#include "lowscan/model.h"
#include "registers.h"

namespace lowscan {

struct SiS6326Model::Chip {
  explicit Chip(const Config& c) : config(c) {}

  // A stretch of counter positions [start, start + length), taken modulo the
  // total the counter wraps at: how the chip's blank and sync comparators see it.
  struct Window {
    int start = 0;
    int length = 0;
    bool contains(int position, int total) const {
      int d = position - start;
      if (d < 0) d += total;
      return d >= 0 && d < length;
    }
  };
  // The beam timing decoded from the registers; rebuilt only after a write
  // to a register that feeds it, so the per-access path is plain arithmetic.
  struct BeamTiming {
    double pixelsPerUs = 0;       // dot clock, MHz; 0 when no clock drives the beam
    double pixelsPerAccess = 0;   // pixelsPerUs * accessCostUs
    double lineLength = 1;        // pixels per line
    double halfLine = 0;
    int lines = 1;                // lines per field (the stepping total on the stepping beam)
    bool interlaced = false;
    bool held = false;            // CR17 bit 7 clear: the CRTC is held in reset
    double hBlankStart = 0;       // pixels
    double hBlankLength = 0;      // pixels; lineLength when the blank never ends
    Window vBlank, vSync;         // lines
  };

  Config config;
  // Register files, kept by value: no allocation on the bus path.
  uint8_t seq[256]{};
  uint8_t clockSets[sim::CLOCK_SETS][sim::CLOCK_SET_REGISTERS]{};  // SR13, SR2A, SR2B of each set
  uint8_t crtc[256]{};
  uint8_t attr[32]{};
  uint8_t gfx[256]{};
  uint8_t misc = 0;
  uint8_t port3c3 = 0;
  uint8_t seqIndex = 0;
  uint8_t crtcIndex = 0;
  uint8_t gfxIndex = 0;
  uint8_t attrIndex = 0;  // the whole byte last written as an index
  bool attrData = false;
  bool unlocked = false;
  bool masked = false;
  uint64_t masks = 0, unmasks = 0;
  uint64_t accesses = 0, accessesMasked = 0;
  std::vector<ModelEvent> events;
  // beam
  int line = 0;            // line of the current field
  double pixel = 0;        // timed beam: pixel within the line
  int field = 0;           // timed beam, interlaced: 0 even, 1 odd
  int latchedLine = 0;     // what CR1C/CR1D present
  int latchedColumn = 0;   // the character counter CR1B/CR1D present (timed beam)
  double advancedUs = 0;   // time let pass by advanceUs; port accesses add their own
  bool timingDirty = true;
  BeamTiming beam;
  // Timed beam: pixel is exact as of access number anchor; line, field and
  // status (Input Status 1) hold until access number eventAt, when the beam
  // reaches the next blank, sync or line edge. In between an access costs no
  // beam arithmetic at all.
  uint64_t anchor = 0;
  uint64_t eventAt = 0;
  uint8_t status = 0;
  // Display memory, the linear frame buffer: taken from the host only when
  // first used, so that a model that never draws costs nothing; empty reads
  // as zeros.
  std::vector<uint8_t> memory;
  // Whether the CRTC shows the flip address: a write of SR32 with flipping
  // enabled latches it, a write of the start address goes back to that.
  bool showFlip = false;
  // The DAC: 256 entries of three 6-bit values, the pixel mask, and the
  // index and component the next 3C9h access uses.
  uint8_t dac[256][3]{};
  uint8_t dacMask = 0xFF;
  uint8_t dacWriteIndex = 0, dacReadIndex = 0;
  uint8_t dacWriteComponent = 0, dacReadComponent = 0;
  bool dacReading = false;  // 3C7h read: the last index written was the read index
  // Real-mode memory (the first MiB), where a BIOS call finds its ES:DI
  // buffer; taken from the host when first used.
  std::vector<uint8_t> realMemory;
  uint16_t videoMode = 0;  // the mode the video BIOS last set (power-on: 101h)

  // model.cpp: power-on state, register files
  void powerOn();
  void load(const ModelRegisters& r);
  int clockSet() const;                         // the set SR13/SR2A/SR2B address now
  uint8_t seqValue(uint8_t index) const;        // as the chip holds it, lock aside
  void storeSeq(uint8_t index, uint8_t value);  // lock register and clock sets included
  uint8_t crtcValue(uint8_t index) const;       // the line counter registers included
  void storeCrtc(uint8_t index, uint8_t value);
  void storeMisc(uint8_t value);

  // bus.cpp: the one read and the one write entry point
  uint8_t in(uint16_t port);
  void out(uint16_t port, uint8_t value);
  void recordPort(ModelEvent::Kind kind, uint16_t port, uint8_t value);
  void tick();
  uint8_t inputStatus1() const;
  uint16_t decodePort(uint16_t port) const;  // the CRTC group at the address Misc selects
  void writeCrtcPort(uint8_t value);         // write protection of CR00-CR07
  uint8_t readCrtcPort();                    // CR20 latches the line counter
  void latchLine();

  // display.cpp: display memory, the DAC, real-mode memory, the scan-out
  uint8_t* displayMemory();  // allocated on first use
  void resetDisplay();       // power-on: memory released, the BIOS palette in the DAC
  void loadBiosPalette();
  uint8_t dacIn(uint16_t port);
  void dacOut(uint16_t port, uint8_t value);
  uint8_t* realMemoryAt(uint32_t linear, uint32_t bytes);  // null past the first MiB
  ModelFrame scanOut(const ScanoutOptions& options) const;

  // video_bios.cpp: interrupt 10h
  void videoBios(RealModeRegs& regs);
  void loadPowerOnRegisters();  // model.cpp: the register part of powerOn

  // transcript.cpp
  void record(const ModelEvent& e);

  // beam.cpp
  void advancePixels(double pixels);
  void advanceLines(long long lines);
  void syncPixel();  // timed beam: bring pixel up to the current access
  void beamEvent();  // timed beam: move line, recompute status and eventAt
  void refreshBeamTiming();
  void setLineCounter(int target);
  void advanceUs(double us);
  double synthesizerMHz(int set) const;
  double dotClockMHz() const;
  double memoryClockMHz() const;
  unsigned addressShift() const;
  ModelTiming timing() const;
};

}  // namespace lowscan

#endif
