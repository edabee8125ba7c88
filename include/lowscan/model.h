// The simulated SiS 6326: a Platform that behaves as the chip behind the VGA
// ports, with a PCI BIOS on interrupt 1Ah, an interrupt mask and a beam.
//
// It is the hardware, not a mirror of the driver: it decodes its registers
// with its own code and never calls into the driver. Tests and tools read its
// state directly (no port traffic, nothing in the transcript) and through a
// decoded view of the timing it would put on the wire.
//
//   lowscan::SiS6326Model chip;            // locked chip, BIOS with the device
//   lowscan::setPlatform(&chip);
//   detectSiS6326();                       // unlocks SR05
//   chip.seq(0x05) == 0xA1;
//   chip.transcript().back();              // {In, 0x3C5, 0xA1}
//   lowscan::setPlatform(nullptr);
#ifndef LOWSCAN_MODEL_H
#define LOWSCAN_MODEL_H

#include <cstdint>
#include <string>
#include <vector>

#include "lowscan/platform.h"

namespace lowscan {

// One event on the bus, as the chip and the processor saw it. Identical
// consecutive events are folded into one entry whose count says how often.
//
// A read of the line counter is six accesses, always in this order:
//   out 3D4 20, in 3D5 (latches), out 3D4 1C, in 3D5 (bits 7:0),
//   out 3D4 1D, in 3D5 (bits 10:8 in 2:0)
// and a program watching the beam makes thousands of them in a row, each with
// another line. Such a run is one LineRead entry: the index port, the first and
// the last line read, and the count of reads.
struct ModelEvent {
  enum class Kind { In, Out, Interrupt, Mask, Unmask, LineRead };
  Kind kind = Kind::In;
  uint16_t port = 0;      // In, Out; LineRead: the CRTC index port
  uint8_t value = 0;      // In: the byte read; Out: the byte written
  int vector = 0;         // Interrupt
  RealModeRegs before{};  // Interrupt: registers as passed
  RealModeRegs after{};   // Interrupt: registers as returned
  int firstLine = 0;      // LineRead
  int lastLine = 0;       // LineRead
  uint64_t count = 1;

  bool sameAs(const ModelEvent& other) const;  // equal but for count
  // "out 3D4 11", "in 3DA 09 x524288", "int 1A ...", "mask", "line 3D4 247",
  // "lines 3D4 247..246 x3012"
  std::string str() const;
};

// Timing as the chip generates it from its registers, decoded by the model.
struct ModelTiming {
  double pixelClockMHz = 0;  // dot clock: source / (SR01 bit 3 ? 2 : 1); 0 when undecodable
  int charWidth = 8;         // 8 or 9 (SR01 bit 0)
  // horizontal, pixels from the start of the line
  int hTotal = 0, hDispEnd = 0, hBlankStart = 0, hBlankEnd = 0, hSyncStart = 0, hSyncEnd = 0;
  int hSkew = 0;
  // vertical, lines from the start of the field
  int vTotal = 0, vDispEnd = 0, vBlankStart = 0, vBlankEnd = 0, vSyncStart = 0, vSyncEnd = 0;
  bool interlaced = false;        // SR06 bit 5
  bool hSyncNegative = false;     // Misc Output bit 6
  bool vSyncNegative = false;     // Misc Output bit 7
  bool signalGenerated = false;   // CR17 bit 7
  double lineRateKHz = 0;         // pixelClockMHz * 1000 / hTotal
  double fieldRateHz = 0;         // line rate / vTotal
  uint32_t startAddress = 0;      // bytes
  int addressShift = 0;           // 0, 1, 2
  int pitchBytes = 0;             // bytes per line as programmed (CR13, SR0A 7:4)
  int bytesPerPixel = 1;          // 1, 2, 3
  bool flipEnabled = false;       // SR2F bit 4
  uint32_t flipAddress = 0;       // bytes
};

class SiS6326Model final : public Platform {
 public:
  enum class Lock { Unlocked, Locked, NeverUnlocks };
  enum class Bios { Absent, NoDevice, DevicePresent };
  enum class BeamClock { Stepping, Timed };

  struct Config {
    Lock lock = Lock::Locked;
    Bios bios = Bios::DevicePresent;
    BeamClock beam = BeamClock::Timed;
    int steppingTotal = 0;          // lines before the stepping counter wraps; 0: the
                                    // programmed vertical total (CR06/CR07)
    double accessCostUs = 1.0;      // simulated time per port access (timed beam)
    bool transcript = true;
  };

  SiS6326Model();
  explicit SiS6326Model(const Config& config);

  // Platform
  void outportb(uint16_t port, uint8_t value) override;
  uint8_t inportb(uint16_t port) override;
  int realModeInterrupt(int vector, RealModeRegs& regs) override;
  void maskInterrupts() override;
  void unmaskInterrupts() override;

  // Back to the power-on state (the configuration stays; transcript cleared).
  void powerOn();

  // Direct register access for tests and tools: no bus traffic, no transcript,
  // no lock or write protection. Indices are the register file's own.
  uint8_t seq(uint8_t index) const;
  void setSeq(uint8_t index, uint8_t value);
  uint8_t crtc(uint8_t index) const;
  void setCrtc(uint8_t index, uint8_t value);
  uint8_t attr(uint8_t index) const;
  void setAttr(uint8_t index, uint8_t value);
  uint8_t graphics(uint8_t index) const;
  void setGraphics(uint8_t index, uint8_t value);
  uint8_t misc() const;
  void setMisc(uint8_t value);
  uint8_t port3C3() const;
  bool extendedUnlocked() const;
  bool attrFlipFlopData() const;   // true: the next 0x3C0 write is data
  uint8_t attrIndexByte() const;   // last index byte written to 0x3C0 (bit 5 kept)

  bool interruptsMasked() const;
  uint64_t maskCount() const;
  uint64_t unmaskCount() const;

  // Bus activity.
  const std::vector<ModelEvent>& transcript() const;
  void clearTranscript();
  void setTranscriptEnabled(bool on);
  uint64_t portAccesses() const;          // every inportb/outportb since power-on
  uint64_t portAccessesMasked() const;    // of those, made while interrupts were masked
  std::string transcriptText() const;     // one folded event per line

  // Beam.
  int lineCounter() const;        // the 11-bit counter CR1C/CR1D present (as of the last latch)
  double timeUs() const;          // simulated time (timed beam)
  void setLineCounter(int line);  // stepping beam: place the counter
  void advanceUs(double us);      // timed beam: let time pass without bus traffic
  // Reads Input Status 1 through the bus (one port access, as a program
  // watching the beam makes it): whether vertical retrace is on.
  bool readVerticalRetrace();

  // What the chip puts on the wire, decoded from its registers.
  ModelTiming timing() const;

 private:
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

  Config config_;
  // Register files, kept by value: no allocation on the bus path.
  uint8_t seq_[256]{};
  uint8_t vclk_[3][2]{};  // SR2A, SR2B of the three clock register sets
  uint8_t crtc_[256]{};
  uint8_t attr_[32]{};
  uint8_t gfx_[256]{};
  uint8_t misc_ = 0;
  uint8_t port3c3_ = 0;
  uint8_t seqIndex_ = 0;
  uint8_t crtcIndex_ = 0;
  uint8_t gfxIndex_ = 0;
  uint8_t attrIndex_ = 0;  // the whole byte last written as an index
  bool attrData_ = false;
  bool unlocked_ = false;
  bool masked_ = false;
  uint64_t masks_ = 0, unmasks_ = 0;
  uint64_t accesses_ = 0, accessesMasked_ = 0;
  std::vector<ModelEvent> events_;
  // beam
  int line_ = 0;          // line of the current field
  double pixel_ = 0;      // timed beam: pixel within the line
  int field_ = 0;         // timed beam, interlaced: 0 even, 1 odd
  int latchedLine_ = 0;   // what CR1C/CR1D present
  double advancedUs_ = 0;  // time let pass by advanceUs; port accesses add their own
  bool timingDirty_ = true;
  BeamTiming beam_;
  // Timed beam: pixel_ is exact as of access number anchor_; line_, field_
  // and status_ (Input Status 1) hold until access number eventAt_, when the
  // beam reaches the next blank, sync or line edge. In between an access
  // costs no beam arithmetic at all.
  uint64_t anchor_ = 0;
  uint64_t eventAt_ = 0;
  uint8_t status_ = 0;

  void record(const ModelEvent& e);
  // The bus path, defined with the bus entry points that alone call them.
  inline void recordPort(ModelEvent::Kind kind, uint16_t port, uint8_t value);
  inline void tick();
  inline uint8_t inputStatus1() const;
  void advancePixels(double pixels);
  void advanceLines(long long lines);
  void syncPixel();  // timed beam: bring pixel_ up to the current access
  void beamEvent();  // timed beam: move line_, recompute status_ and eventAt_
  void latchLine();
  void refreshBeamTiming();
  double dotClockMHz() const;
  int clockSet() const;                            // the set SR2A/SR2B address now
  uint8_t seqValue(uint8_t index) const;           // as the chip holds it, lock aside
  void storeSeq(uint8_t index, uint8_t value);     // lock register and clock sets included
  uint8_t crtcValue(uint8_t index) const;          // the line counter registers included
  void storeCrtc(uint8_t index, uint8_t value);
  void writeCrtcPort(uint8_t value);               // write protection of CR00-CR07
  uint8_t readCrtcPort();                          // CR20 latches the line counter
};

}  // namespace lowscan

#endif
