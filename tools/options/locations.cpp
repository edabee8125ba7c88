#include "options/locations.h"

#include <cstdlib>

namespace lowscan::tool {

namespace {

std::string variable(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

// dir + name, dir possibly empty (the current directory) or ending in its separator.
std::string beside(const std::string& dir, const char* name) {
  if (dir.empty()) return name;
  const char last = dir.back();
  return dir + (last == '/' || last == '\\' || last == ':' ? "" : "/") + name;
}

// $XDG_..._HOME/lowscan/name, else $HOME/fallback/lowscan/name; "" without either.
std::string xdgPath(const std::string& xdg, const std::string& home, const char* fallback, const char* name) {
  // The XDG rules ignore a relative directory.
  if (!xdg.empty() && xdg[0] == '/') return xdg + "/lowscan/" + name;
  if (!home.empty()) return home + "/" + fallback + "/lowscan/" + name;
  return "";
}

}  // namespace

Surroundings surroundingsOf(const char* argv0) {
  Surroundings s;
#ifdef __DJGPP__
  s.dos = true;
  // DJGPP hands the program its full path in argv[0].
  const std::string program = argv0 ? argv0 : "";
  const size_t slash = program.find_last_of("/\\:");
  // The separator stays: "c:/" is the root, "c:" the current directory of C:.
  if (slash != std::string::npos) s.programDir = program.substr(0, slash + 1);
#else
  (void)argv0;
#endif
  s.iniVariable = variable("LOWSCAN_INI");
  s.xdgConfigHome = variable("XDG_CONFIG_HOME");
  s.xdgStateHome = variable("XDG_STATE_HOME");
  s.home = variable("HOME");
  return s;
}

ConfigLocation configLocation(const Surroundings& s, const std::string& configOption) {
  if (!configOption.empty()) return {configOption, true};
  if (!s.iniVariable.empty()) return {s.iniVariable, true};
  if (s.dos) return {beside(s.programDir, "LOWSCAN.INI"), false};
  return {xdgPath(s.xdgConfigHome, s.home, ".config", "lowscan.ini"), false};
}

std::string stateFilePath(const Surroundings& s) {
  if (s.dos) return beside(s.programDir, "LOWMODE.STA");
  const std::string path = xdgPath(s.xdgStateHome, s.home, ".local/state", "lowmode.sta");
  return path.empty() ? "lowmode.sta" : path;
}

std::string chipFilePath(const Surroundings& s) {
  const std::string state = stateFilePath(s);
  return state.substr(0, state.size() - 3) + (s.dos ? "CHP" : "chp");
}

}  // namespace lowscan::tool
