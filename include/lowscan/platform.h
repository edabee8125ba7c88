// The seam between the driver and the machine it runs on.
//
// Every port access, real-mode interrupt and interrupt mask/unmask the driver
// makes goes through the installed Platform. A build installs its default
// (the simulated SiS 6326 on every non-DOS build); a test or tool may install
// its own and restore the default with setPlatform(nullptr).
#ifndef LOWSCAN_PLATFORM_H
#define LOWSCAN_PLATFORM_H

#include <cstdint>

namespace lowscan {

// The DPMI real-mode call structure (function 0300h), fields in this order.
struct RealModeRegs {
  uint32_t edi, esi, ebp, reserved, ebx, edx, ecx, eax;
  uint16_t flags, es, ds, fs, gs, ip, cs, sp, ss;
};

class Platform {
 public:
  virtual ~Platform() = default;
  virtual void outportb(uint16_t port, uint8_t value) = 0;
  virtual uint8_t inportb(uint16_t port) = 0;
  // Issues real-mode interrupt `vector` with regs loaded, as DPMI function
  // 0300h does. Returns 0 when the interrupt ran: regs then hold what the
  // handler left in them (a BIOS's status, carry flag and results included;
  // a handler that is absent or fails still returns 0 and says so in regs).
  // Returns -1 when the interrupt could not be issued at all (the call
  // failed, or this platform cannot serve it): regs are then left
  // exactly as passed in. A caller can therefore judge the outcome from regs
  // alone, as the PCI BIOS detection does, provided what it loaded does not
  // itself read as success.
  virtual int realModeInterrupt(int vector, RealModeRegs& regs) = 0;
  // The processor's maskable interrupts off. Returns the state they were
  // in before, true when they were enabled, for restoreInterrupts().
  virtual bool maskInterrupts() = 0;
  // Back to the state a maskInterrupts() call returned: enabled again only
  // when they were enabled then, so a caller that runs with interrupts
  // masked (an interrupt handler, a critical section) keeps them masked.
  virtual void restoreInterrupts(bool enabled) = 0;

  // Display memory: the card's linear frame buffer, for the tools built on
  // the driver (the driver itself never touches it). mapDisplayMemory()
  // makes it reachable and returns how many bytes of it are, 0 when this
  // platform has none or it cannot be mapped; a second call returns the
  // same without mapping again. The copies then move bytes at an offset
  // into display memory and refuse (false, nothing copied) a range that is
  // not wholly inside it, or any range while nothing is mapped. A platform
  // that offers no display memory keeps these defaults.
  virtual uint32_t mapDisplayMemory() { return 0; }
  virtual bool writeDisplayMemory(uint32_t offset, const uint8_t* data, uint32_t size) {
    (void)offset, (void)data, (void)size;
    return false;
  }
  virtual bool readDisplayMemory(uint32_t offset, uint8_t* data, uint32_t size) {
    (void)offset, (void)data, (void)size;
    return false;
  }

  // A buffer in real-mode memory for the BIOS calls that pass data at ES:DI
  // (the VESA BIOS's information blocks): realModeBuffer() returns its size
  // in bytes and its segment (the buffer starts at offset 0), 0 when this
  // platform has none. The copies move bytes in and out of it at an offset
  // and refuse (false, nothing copied) a range that is not wholly inside it.
  virtual uint32_t realModeBuffer(uint16_t& segment) {
    segment = 0;
    return 0;
  }
  virtual bool writeRealModeBuffer(uint32_t offset, const uint8_t* data, uint32_t size) {
    (void)offset, (void)data, (void)size;
    return false;
  }
  virtual bool readRealModeBuffer(uint32_t offset, uint8_t* data, uint32_t size) {
    (void)offset, (void)data, (void)size;
    return false;
  }

  // The video BIOS ROM, which a PC shows in real-mode memory from C000:0000
  // (VIDEO_ROM_ADDRESS, up to VIDEO_ROM_WINDOW bytes): copies size bytes at
  // offset into it. A platform that cannot read it keeps this default and
  // refuses (false, nothing copied), as every platform does for a range
  // past the window.
  virtual bool readVideoRom(uint32_t offset, uint8_t* data, uint32_t size) {
    (void)offset, (void)data, (void)size;
    return false;
  }
};

inline constexpr uint32_t VIDEO_ROM_ADDRESS = 0xC0000;
inline constexpr uint32_t VIDEO_ROM_WINDOW = 0x10000;  // C0000h-CFFFFh

// A platform in front of another one that passes every call on to it: the
// base of a decorator (a recorder, a checker, a counter), which overrides
// the calls it watches and calls the same function here to pass them on.
// A call added to Platform is added here too, so no decorator misses it.
//
//   class Counter final : public ForwardingPlatform {
//    public:
//     using ForwardingPlatform::ForwardingPlatform;
//     void outportb(uint16_t port, uint8_t value) override {
//       ++writes;
//       ForwardingPlatform::outportb(port, value);
//     }
//     int writes = 0;
//   };
class ForwardingPlatform : public Platform {
 public:
  explicit ForwardingPlatform(Platform& inner) : inner_(inner) {}

  void outportb(uint16_t port, uint8_t value) override { inner_.outportb(port, value); }
  uint8_t inportb(uint16_t port) override { return inner_.inportb(port); }
  int realModeInterrupt(int vector, RealModeRegs& regs) override { return inner_.realModeInterrupt(vector, regs); }
  bool maskInterrupts() override { return inner_.maskInterrupts(); }
  void restoreInterrupts(bool enabled) override { inner_.restoreInterrupts(enabled); }
  uint32_t mapDisplayMemory() override { return inner_.mapDisplayMemory(); }
  bool writeDisplayMemory(uint32_t offset, const uint8_t* data, uint32_t size) override {
    return inner_.writeDisplayMemory(offset, data, size);
  }
  bool readDisplayMemory(uint32_t offset, uint8_t* data, uint32_t size) override {
    return inner_.readDisplayMemory(offset, data, size);
  }
  uint32_t realModeBuffer(uint16_t& segment) override { return inner_.realModeBuffer(segment); }
  bool writeRealModeBuffer(uint32_t offset, const uint8_t* data, uint32_t size) override {
    return inner_.writeRealModeBuffer(offset, data, size);
  }
  bool readRealModeBuffer(uint32_t offset, uint8_t* data, uint32_t size) override {
    return inner_.readRealModeBuffer(offset, data, size);
  }
  bool readVideoRom(uint32_t offset, uint8_t* data, uint32_t size) override {
    return inner_.readVideoRom(offset, data, size);
  }

 protected:
  Platform& inner() const { return inner_; }

 private:
  Platform& inner_;
};

// Whether [offset, offset + size) lies inside a memory of `total` bytes.
constexpr bool insideDisplayMemory(uint32_t offset, uint32_t size, uint32_t total) {
  return offset <= total && size <= total - offset;
}

// Installs a platform and returns the previous one; nullptr restores the build's default.
Platform* setPlatform(Platform* platform);

// The platform in force now (never null).
Platform& platform();

// The build's default platform.
Platform& defaultPlatform();

}  // namespace lowscan

#endif
