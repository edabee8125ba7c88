// The registers lowmode changes, saved before its first write and written
// back by --restore, so that a screen that went dark gets its mode back.
//
// Which registers a mode set changes is learnt from a rehearsal of the same
// set on the simulated chip loaded with the card's own registers (a chip the
// set finds elsewhere than at power-on writes more: interlace and the pitch
// change only where the interlace bit does): every register the driver wrote
// there, in the order it first wrote it, and every register a BIOS mode set
// there changed. Those are read from the chip with the chip probe's register
// reads (probe/chip.h), kept in a small text file (written atomically), and
// written back in an order the chip accepts: the BIOS mode first where one
// was set over it, the CRTC protection lifted, CR11 late, each clock
// register in the clock register set it belongs to, SR2F last.
//
//   lowmode-state 1
//   bios-mode 3       (the BIOS mode before lowmode set a VESA mode; optional)
//   sr 05 21          (the lock as found: 21 locked, A1 unlocked)
//   misc E3
//   sr 01 01
//   clock 0 2A 6C     (SR2A of clock register set 0)
//   cr 11 8C
//   gr 06 05          (the graphics and attribute controllers: what a BIOS
//   ar 10 41           mode set changes besides)
//   layout start 4096 pixel 1 pitch 640 sync 247 offset 16 8 shown 9232
//                     (the driver's saved mode state after lowmode's last set)
//
// The file is read as strictly as a chip dump: the header first, then only
// these lines, each register one the chip has (SR00-SR3F, CR00-CR3F, the
// clock registers SR13, SR2A, SR2B of sets 0-3, GR00-GR08, AR00-AR14) and
// given once, the lock present and 21 or A1.
#ifndef LOWSCAN_TOOLS_CHIPSTATE_CHIP_STATE_H
#define LOWSCAN_TOOLS_CHIPSTATE_CHIP_STATE_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <optional>

#include "files/file_error.h"
#include "lowscan/model.h"
#include "lowscan/driver.h"

namespace lowscan::tool {

struct RegisterRef {
  enum class File : uint8_t { Misc, Sequencer, Crtc, Clock, Graphics, Attribute };
  File file = File::Misc;
  uint8_t index = 0;
  uint8_t set = 0;  // Clock: the clock register set SR38 selects
  bool operator==(const RegisterRef&) const = default;
};

struct SavedRegister {
  RegisterRef ref;
  uint8_t value = 0;
  bool operator==(const SavedRegister&) const = default;
};

// Every register written on the bus in the transcript, once, in the order of
// its first write. clockSet: the clock register set selected when it began.
// The lock register is left out: saving and restoring handle it themselves.
std::vector<RegisterRef> registersWritten(const std::vector<ModelEvent>& transcript, uint8_t clockSet);

// The lock as found (a read of SR05, nothing written): true when locked.
bool extendedRegistersLocked();
// Locks them again, as a chip found locked is left when nothing was set.
void lockExtendedRegisters();
// Reads the registers from the chip on the installed platform, whose
// extended registers must be unlocked. A clock register of a set other than
// the selected one is read with its set selected, and SR38 is put back.
// The lock is saved first, as found (locked: SR05 reads 21).
std::vector<SavedRegister> readRegisters(const std::vector<RegisterRef>& refs, bool locked);

// Writes saved registers back on an unlocked chip, SR2F (flipping) last as
// found, or flipping disabled when SR2F is not among them, then locks the
// extended registers again when they were found locked.
void writeRegisters(const std::vector<SavedRegister>& saved);

// The largest state file read: one holds a few dozen registers.
inline constexpr size_t STATE_MAX_BYTES = 16u << 10;

// The card's registers as the probe reads them, on an unlocked chip: Misc
// Output, SR00-SR3F, CR00-CR3F, GR00-GR08, AR00-AR14, and SR13, SR2A and
// SR2B of every clock register set (each read with its set selected, SR38
// put back).
struct CardRegisters {
  static constexpr int CLOCK_SETS = 4, CLOCK_REGISTERS = 3;
  ModelRegisters regs;
  uint8_t clock[CLOCK_SETS][CLOCK_REGISTERS]{};  // SR13, SR2A, SR2B
};
CardRegisters readCard();
// A model of the card to rehearse on: its registers, its clock sets.
void loadCard(SiS6326Model& model, const CardRegisters& card);

// The registers a state file holds that differ between two states of a
// model (the clock registers of every set, the graphics and attribute
// controllers), in file order.
std::vector<RegisterRef> registersChanged(SiS6326Model& before, SiS6326Model& after);

// What the state file keeps while a mode lowmode set is in force.
struct ChipState {
  std::vector<SavedRegister> registers;  // the lock first
  std::optional<uint16_t> biosMode;      // in force before lowmode set a VESA mode
  std::optional<SavedModeState> layout;  // the driver's, after lowmode's last set
  bool operator==(const ChipState&) const = default;
};

std::string stateText(const ChipState& state);
bool parseState(const std::string& text, const std::string& path, ChipState& state, FileError& error);

}  // namespace lowscan::tool

#endif
