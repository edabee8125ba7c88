// The simulated SiS 6326: a Platform that behaves as the chip behind the VGA
// ports, with a PCI BIOS on interrupt 1Ah, a video BIOS on interrupt 10h
// (standard mode 03h and a few VESA modes), 4 MiB of display memory, the DAC,
// an interrupt mask, a beam and a scan-out of what the monitor shows.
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
#include "lowscan/scanout.h"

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
  // Mask: interrupts masked. Unmask: a restore that enables them again;
  // MaskKept: a restore that leaves them masked, as the caller had them.
  enum class Kind { In, Out, Interrupt, Mask, Unmask, MaskKept, LineRead };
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
  // "out 3D4 11", "in 3DA 09 x524288", "int 1A ...", "mask", "unmask",
  // "mask kept", "line 3D4 247",
  // "lines 3D4 247..246 x3012"
  std::string str() const;
};

// Timing as the chip generates it from its registers, decoded by the model.
struct ModelTiming {
  double pixelClockMHz = 0;  // dot clock: the clock set Misc Output selects / (SR01 bit 3 ? 2 : 1);
                             // 0 when undecodable
  int charWidth = 8;         // 8 or 9 (SR01 bit 0)
  // horizontal, pixels from the start of the line, in whole characters
  int hTotal = 0, hDispEnd = 0, hBlankStart = 0, hBlankEnd = 0, hSyncStart = 0, hSyncEnd = 0;
  int hSkew = 0;
  // vertical, lines from the start of the field
  int vTotal = 0, vDispEnd = 0, vBlankStart = 0, vBlankEnd = 0, vSyncStart = 0, vSyncEnd = 0;
  bool interlaced = false;        // SR06 bit 5
  // CR09 bit 7: the beam's lines are counted as ever, and the scan-out shows
  // each line of memory on two of them.
  bool scanDoubled = false;
  bool hSyncNegative = false;     // Misc Output bit 6
  bool vSyncNegative = false;     // Misc Output bit 7
  bool signalGenerated = false;   // CR17 bit 7
  double lineRateKHz = 0;         // pixelClockMHz * 1000 / hTotal
  double fieldRateHz = 0;         // line rate / vTotal
  uint32_t startAddress = 0;      // bytes
  int addressShift = 0;           // 2 in enhanced modes (SR06 bit 1), else 0, 1, 2 by CR14/CR17
  int pitchBytes = 0;             // bytes per line as programmed (CR13, SR0A 7:4)
  int bytesPerPixel = 1;          // 1, 2, 3
  bool enhancedMode = false;      // SR06 bit 1
  bool flipEnabled = false;       // SR2F bit 4
  uint32_t flipAddress = 0;       // bytes
  bool colourIo = true;           // Misc Output bit 0: CRTC at 3Dx (else 3Bx)
  bool dramOneCycleWrite = false; // SR34 bit 7 set: one-cycle writes (clear: two-cycle)
  double memoryClockMHz = 0;      // MCLK from SR28, SR29 (5-bit denominator), SR13 bit 7
};

// The registers a chip dump gives, as the chip's ports read them with the
// extended registers unlocked. The clock registers SR13, SR2A and SR2B in seq
// are those of the set SR38 addresses; clockSet holds the sets a probe read
// one by one (SR38 = 1, 2), where clockSetRead says so.
struct ModelRegisters {
  uint8_t misc = 0;
  bool unlocked = false;  // SR05 as found
  uint8_t seq[0x40]{};    // SR00-SR3F (SR05 is taken from unlocked)
  uint8_t clockSet[3][3]{};  // SR13, SR2A, SR2B of clock register sets 0, 1, 2
  bool clockSetRead[3]{};
  uint8_t crtc[0x40]{};   // CR00-CR3F (CR1C, CR1D: the latched line counter)
  uint8_t gfx[0x09]{};    // GR00-GR08
  uint8_t attr[0x15]{};   // AR00-AR14
  // The index registers as found.
  uint8_t seqIndex = 0, crtcIndex = 0, gfxIndex = 0, attrIndex = 0x20;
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

  // Display memory the model assumes: 20 bits of 4-byte units reach all of it.
  static constexpr uint32_t DISPLAY_MEMORY_BYTES = 4u << 20;

  SiS6326Model();
  explicit SiS6326Model(const Config& config);
  ~SiS6326Model() override;
  SiS6326Model(SiS6326Model&&) noexcept;
  SiS6326Model& operator=(SiS6326Model&&) noexcept;

  // Platform
  void outportb(uint16_t port, uint8_t value) override;
  uint8_t inportb(uint16_t port) override;
  int realModeInterrupt(int vector, RealModeRegs& regs) override;
  bool maskInterrupts() override;
  void restoreInterrupts(bool enabled) override;

  // Back to the power-on state (the configuration stays; transcript cleared).
  void powerOn();
  // The power-on state with a dump's registers on top: a card as its owner
  // probed it. The lock follows regs.unlocked (a chip configured never to
  // unlock stays locked); the beam starts at line 0, time 0.
  void load(const ModelRegisters& regs);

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
  uint8_t seqIndex() const;
  uint8_t crtcIndex() const;
  uint8_t graphicsIndex() const;

  // The processor's interrupt state as the masks and restores left it; a
  // test masks first to play a caller that runs with interrupts masked.
  bool interruptsMasked() const;
  uint64_t maskCount() const;
  uint64_t unmaskCount() const;  // restores that enabled interrupts again

  // Bus activity.
  const std::vector<ModelEvent>& transcript() const;
  void clearTranscript();
  void setTranscriptEnabled(bool on);
  uint64_t portAccesses() const;          // every inportb/outportb since power-on
  uint64_t portAccessesMasked() const;    // of those, made while interrupts were masked
  std::string transcriptText() const;     // one folded event per line

  // Beam.
  int lineCounter() const;        // the 11-bit counter CR1C/CR1D present (as of the last latch)
  int columnCounter() const;      // the 9-bit character counter CR1B/CR1D present (timed beam)
  double timeUs() const;          // simulated time (timed beam)
  void setLineCounter(int line);  // stepping beam: place the counter
  void advanceUs(double us);      // timed beam: let time pass without bus traffic
  // Reads Input Status 1 through the bus (one port access, as a program
  // watching the beam makes it): whether vertical retrace is on.
  bool readVerticalRetrace();

  // What the chip puts on the wire, decoded from its registers.
  ModelTiming timing() const;

  // Display memory: DISPLAY_MEMORY_BYTES of linear frame buffer, which the
  // PCI configuration space places at LINEAR_FRAME_BUFFER (BAR0) and the
  // video BIOS reports. Through the platform calls, as a tool reaches the
  // real card's, or directly.
  static constexpr uint32_t LINEAR_FRAME_BUFFER = 0xE0000000;
  uint32_t mapDisplayMemory() override;
  bool writeDisplayMemory(uint32_t offset, const uint8_t* data, uint32_t size) override;
  bool readDisplayMemory(uint32_t offset, uint8_t* data, uint32_t size) override;

  // The DAC as stored: entry index, component 0 red, 1 green, 2 blue (six
  // bits each), and the pixel mask (3C6h).
  uint8_t dac(uint8_t index, int component) const;
  uint8_t dacMask() const;

  // Real-mode memory, the first MiB, where the video BIOS reads and writes
  // the buffers that ES:DI point at. False past its end.
  bool writeRealMemory(uint32_t linear, const uint8_t* data, uint32_t size);
  bool readRealMemory(uint32_t linear, uint8_t* data, uint32_t size) const;

  // The platform's BIOS data buffer: 4 KiB of that memory at 9000:0000.
  static constexpr uint16_t REAL_MODE_BUFFER_SEGMENT = 0x9000;
  // The video BIOS ROM at C0000h, VIDEO_ROM_BYTES of it: the option ROM
  // header (55h AAh, its length in 512-byte blocks), and the sign-on text
  // with the BIOS version and date.
  static constexpr uint32_t VIDEO_ROM_BYTES = 32u << 10;
  bool readVideoRom(uint32_t offset, uint8_t* data, uint32_t size) override;

  uint32_t realModeBuffer(uint16_t& segment) override;
  bool writeRealModeBuffer(uint32_t offset, const uint8_t* data, uint32_t size) override;
  bool readRealModeBuffer(uint32_t offset, uint8_t* data, uint32_t size) override;

  // One frame as the monitor shows it (lowscan/scanout.h).
  ModelFrame scanOut(const ScanoutOptions& options = {}) const;

 private:
  struct Chip;  // platform/model/chip.h
  Chip* chip_;   // owned; null only in a model moved from
};

}  // namespace lowscan

#endif
