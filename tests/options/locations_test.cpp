// Where lowscan.ini and lowmode's state file are looked for, on Linux and DOS.
#include <gtest/gtest.h>

#include "options/locations.h"

namespace lowscan::tool {
namespace {

TEST(Locations, ConfigAndStateFilesAreLookedForInOrder) {
  // The underscore keeps the name clear of the linux macro that GCC predefines in its GNU modes.
  Surroundings linux_;
  linux_.home = "/home/u";
  Surroundings xdg = linux_;
  xdg.xdgConfigHome = "/cfg";
  xdg.xdgStateHome = "/st";
  Surroundings relativeXdg = linux_;
  // A relative XDG directory is passed over, and the path falls back to the one under home.
  relativeXdg.xdgConfigHome = "cfg";
  Surroundings env = xdg;
  env.iniVariable = "/etc/my.ini";
  Surroundings dos;
  // On DOS both files sit beside the program. The home set here must have no effect, and
  // programDir brings its own trailing slash.
  dos.dos = true;
  dos.programDir = "c:/lowscan/";
  dos.home = "/ignored";
  Surroundings nothing;

  struct Case {
    const Surroundings* s;
    const char* option;
    const char* config;
    // True when the user chose the path by option or variable, false for a default place.
    bool named;
    const char* state;
  };
  // The option wins over the variable, the variable over XDG, and XDG over home. The state file
  // follows neither option nor variable.
  const Case cases[] = {
      {&linux_, "", "/home/u/.config/lowscan/lowscan.ini", false, "/home/u/.local/state/lowscan/lowmode.sta"},
      {&xdg, "", "/cfg/lowscan/lowscan.ini", false, "/st/lowscan/lowmode.sta"},
      {&relativeXdg, "", "/home/u/.config/lowscan/lowscan.ini", false, "/home/u/.local/state/lowscan/lowmode.sta"},
      {&env, "", "/etc/my.ini", true, "/st/lowscan/lowmode.sta"},
      {&env, "here.ini", "here.ini", true, "/st/lowscan/lowmode.sta"},
      {&dos, "", "c:/lowscan/LOWSCAN.INI", false, "c:/lowscan/LOWMODE.STA"},
      {&nothing, "", "", false, "lowmode.sta"},
  };
  for (const Case& c : cases) {
    const ConfigLocation at = configLocation(*c.s, c.option);
    EXPECT_EQ(at.path, c.config);
    EXPECT_EQ(at.named, c.named) << c.config;
    EXPECT_EQ(stateFilePath(*c.s), c.state);
  }
}

}  // namespace
}  // namespace lowscan::tool
