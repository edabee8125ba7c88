// lowscan-sim: runs the driver on a simulated SiS 6326 and shows what a
// monitor would get: the driver's own log, then the signal measured from the
// chip, optionally checked against a monitor's range, drawn as SVG, written
// as a modeline, with the bus transcript of the run.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "files/atomic_file.h"
#include "dump.h"
#include "lowscan/program.h"
#include "picture/png.h"
#include "picture/vesa.h"
#include "resident/record.h"
#include "resident/table.h"
#include "rehearse/echo.h"
#include "rehearse/measure.h"
#include "sim/options.h"
#include "sim/picture.h"
#include "rehearse/run.h"
#include "sim/svg.h"
#include "rehearse/text.h"
#include "sim/trace.h"

namespace lowscan::tool {
namespace {

constexpr int EXIT_FAILED_CHECK = 1;
constexpr int EXIT_BAD_INPUT = 2;

// Where the picture goes: a file replaced whole, or, for "--svg -", the
// descriptor standard output had before the text was moved to standard error.
struct SvgOutput {
  OutputFile file;
  int fd = -1;  // "--svg -"
};

// --vbe, then --pattern or --image into the host's picture; one line on failure.
bool preparePicture(SiS6326Model& chip, const Options& o) {
  std::string why;
  if (!o.vbe.empty() && !picture::setVesaMode(chip, o.vbe, why)) {
    fprintf(stderr, "lowscan-sim: --vbe: %s\n", safeMessage(why).c_str());
    return false;
  }
  if (!o.pattern && o.imagePath.empty()) return true;
  picture::Image image;
  // A picture larger than display memory could never be shown: refused
  // before it is decoded.
  if (!o.imagePath.empty() && !picture::readPng(o.imagePath, image, why, SiS6326Model::DISPLAY_MEMORY_BYTES)) {
    fprintf(stderr, "lowscan-sim: --image: %s: %s\n", safeMessage(o.imagePath).c_str(),
            safeMessage(why).c_str());
    return false;
  }
  picture::DisplayArea area;
  if (!hostArea(chip, o.host, area, why) ||
      !picture::drawArea(chip, area, o.pattern ? &*o.pattern : nullptr,
                         o.imagePath.empty() ? nullptr : &image, why)) {
    fprintf(stderr, "lowscan-sim: --%s: %s\n", o.pattern ? "pattern" : "image",
            safeMessage(why).c_str());
    return false;
  }
  return true;
}

// The chip of a run: at power-on, or as the --chip dump found a card.
SiS6326Model startChip(bool transcript, const ModelRegisters* dump) {
  SiS6326Model chip(chipConfig(transcript));
  if (dump) chip.load(*dump);
  return chip;
}

int runOnce(const Options& o, const SvgOutput* svgOut, const OutputFile* pngOut, const ModelRegisters* dump) {
  SiS6326Model chip = startChip(o.trace, dump);
  if (!preparePicture(chip, o)) return EXIT_BAD_INPUT;
  // What the picture's preparation did on the bus is not the driver's.
  chip.clearTranscript();
  // The driver's log and console lines go to standard output as written.
  const SiS6326Mode* custom = o.customMode();
  ScanoutOptions scan;
  scan.overscan = o.overscan;
  RunRecord run = runDriver(chip, o.host, o.args, o.flips, stdout, custom,
                            o.pngPath.empty() ? nullptr : &scan);
  run.generated = o.generated.has_value();
  const Signal signal = measureSignal(run.after);
  const Placement placement = placePicture(run, o.host);
  const Centring centring = centringOf(o.host, o.args, run, custom, o.monitor.has_value());
  const BeamCheck beam = watchVerticalSync(chip, signal);
  const std::string name = signalName(signal);

  if (o.trace) {
    printf("\nlowscan-sim: bus transcript of the run\n");
    fputs((o.traceRaw ? rawTranscript(run.transcript) : namedTranscript(run.transcript)).c_str(), stdout);
  }
  printSummary(stdout, run, signal, beam, placement, centring);
  if (!o.selectorNote.empty()) printf("  selector       %s\n", o.selectorNote.c_str());
  if (o.timing && run.modeSet()) printRequestedAchieved(stdout, o.timing->requested, o.timing->mode.achieved);
  if (o.generated && run.modeSet())
    printGenerated(stdout, o.generated->request.width, o.generated->request.height, o.generated->mode);

  // A mode smaller than asked for, or one that cuts the host's picture, is
  // not what the host wanted, however well it fits the monitor.
  // A generated mode that crops the picture says so as its compromise.
  const bool cropped = o.generated && (o.generated->mode.compromises & SIS6326_GENERATED_CROPPED);
  bool failed = (!run.reportOnly && !run.modeSet()) || smallerThanAsked(run, signal) || (placement.cut() && !cropped);
  std::optional<MonitorCheck> check;
  if (o.monitor) {
    check = checkMonitor(*o.monitor, signal, o.tolerancePercent, &centring);
    printMonitorCheck(stdout, *o.monitor, *check, name, o.tolerancePercent);
    failed = failed || !check->fits();
  }
  if (o.modeline)
    printf("\n%s\n", modeline(!o.modelineLabel.empty()           ? o.modelineLabel
                              : o.timing && !o.timing->name.empty() ? o.timing->name
                                                                    : modelineLabel(signal),
                              signal)
                         .c_str());
  if (svgOut) {
    const SvgNotes notes{&centring, o.monitor ? &*o.monitor : nullptr, check ? &*check : nullptr};
    const std::string svg = renderSvg(name, signal, placement, notes);
    fflush(stdout);
    std::string why = svgOut->fd >= 0 ? writeAll(svgOut->fd, svg) : svgOut->file.write(svg);
    if (svgOut->fd >= 0 && close(svgOut->fd) != 0 && why.empty()) why = strerror(errno);
    if (!why.empty()) {
      if (svgOut->fd >= 0) why = "cannot write to standard output: " + why;
      fprintf(stderr, "lowscan-sim: --svg: %s\n", safeMessage(why).c_str());
      return EXIT_FAILED_CHECK;
    }
    printf("\nsvg: %s\n", svgOut->fd >= 0 ? "written to standard output" : o.svgPath.c_str());
  }
  if (pngOut && run.picture) {
    std::string why, bytes;
    fflush(stdout);
    if (!picture::encodePng(frameImage(*run.picture), bytes, why)) why = o.pngPath + ": " + why;
    else why = pngOut->write(bytes);
    if (!why.empty()) {
      fprintf(stderr, "lowscan-sim: --png: %s\n", safeMessage(why).c_str());
      return EXIT_FAILED_CHECK;
    }
    printf("\npng: %s (%d x %d, the picture at %d,%d)\n", o.pngPath.c_str(), run.picture->width,
           run.picture->height, run.picture->pictureX, run.picture->pictureY);
  }
  return failed ? EXIT_FAILED_CHECK : 0;
}

int runList(const Options& o, const ModelRegisters* dump) {
  const Monitor* monitor = o.monitor ? &*o.monitor : nullptr;
  const CatalogueList list = listCatalogue(o.host, monitor, o.tolerancePercent, dump);
  printCatalogueList(stdout, list, monitor, o.tolerancePercent, o.modeline);
  return list.passes(monitor) ? 0 : EXIT_FAILED_CHECK;
}

// --table FILE --bios-mode N: the entry replayed as LOWTSR replays it, on a
// cold chip locked as at power-on, after the BIOS's own mode set.
int runTable(const Options& o) {
  std::string bytes, error;
  ResidentTable table;
  // One byte past the largest table LOWTSR takes, so that a larger one is refused as such.
  const ReadResult read = readWholeFile(o.tablePath, bytes, error, RESIDENT_TABLE_MAX_BYTES + 1);
  if (read != ReadResult::Read) {
    if (read == ReadResult::Missing) error = "cannot read '" + o.tablePath + "': no such file";
    fprintf(stderr, "lowscan-sim: --table: %s\n", safeMessage(error).c_str());
    return EXIT_BAD_INPUT;
  }
  if (!decodeResidentTable(bytes, table, error)) {
    fprintf(stderr, "lowscan-sim: --table: %s: %s\n", shown(o.tablePath).c_str(), error.c_str());
    return EXIT_BAD_INPUT;
  }
  const ResidentMode* entry = table.find(o.biosMode);
  if (!entry) {
    std::string modes;
    for (const ResidentMode& m : table.modes) modes += " " + biosModeName(m.biosMode);
    fprintf(stderr, "lowscan-sim: --bios-mode: %s has no entry for BIOS mode %s (it has%s)\n",
            shown(o.tablePath).c_str(), biosModeName(o.biosMode).c_str(), modes.c_str());
    return EXIT_BAD_INPUT;
  }
  SiS6326Model::Config config = chipConfig(o.trace);
  config.lock = SiS6326Model::Lock::Locked;
  SiS6326Model chip(config);
  if (!setBiosMode(chip, o.biosMode, error)) {
    fprintf(stderr, "lowscan-sim: --bios-mode: %s\n", error.c_str());
    return EXIT_BAD_INPUT;
  }
  RunRecord run;
  run.detected = true;
  run.setResult = 1;
  run.before = chip.timing();
  chip.clearTranscript();
  const uint64_t accesses = chip.portAccesses(), masked = chip.portAccessesMasked(), masks = chip.maskCount();
  replay(*entry, chip);
  run.after = chip.timing();
  run.accesses = chip.portAccesses() - accesses;
  run.accessesMasked = chip.portAccessesMasked() - masked;
  run.masks = chip.maskCount() - masks;
  run.accessCostUs = config.accessCostUs;
  printf("lowscan-sim: %s: BIOS mode %s, %s of %zu steps, recorded for the card %s, checked against %s\n",
         shown(o.tablePath).c_str(), biosModeName(entry->biosMode).c_str(),
         entry->kind == ResidentMode::Kind::Prompt ? "the 15 kHz text prompt" : "a mode set", entry->steps.size(),
         table.card.str().c_str(), table.monitor.empty() ? "no monitor" : shown(table.monitor).c_str());
  printf("lowscan-sim: replayed as LOWTSR does, after the BIOS's mode %s on a cold, locked chip\n",
         biosModeName(entry->biosMode).c_str());
  if (o.trace) {
    printf("\nlowscan-sim: bus transcript of the replay\n");
    fputs((o.traceRaw ? rawTranscript(chip.transcript()) : namedTranscript(chip.transcript())).c_str(), stdout);
  }
  const Signal signal = measureSignal(run.after);
  const BeamCheck beam = watchVerticalSync(chip, signal);
  printReplaySummary(stdout, run, signal, beam);

  // The monitor asked for, else the one the table was checked against.
  std::optional<Monitor> monitor = o.monitor;
  if (!monitor && !table.monitor.empty()) {
    Monitor recorded;
    if (addMonitor(table.monitor, recorded, error)) monitor = recorded;
    else
      fprintf(stderr, "lowscan-sim: warning: the table's monitor '%s' is not a range: %s\n",
              shown(table.monitor).c_str(), safeMessage(error).c_str());
  }
  bool failed = false;
  if (monitor) {
    const MonitorCheck check = checkMonitor(*monitor, signal, o.tolerancePercent);
    printMonitorCheck(stdout, *monitor, check, signalName(signal), o.tolerancePercent);
    failed = !check.fits();
  }
  if (o.modeline)
    printf("\n%s\n", modeline(o.modelineLabel.empty() ? modelineLabel(signal) : o.modelineLabel, signal).c_str());
  return failed ? EXIT_FAILED_CHECK : 0;
}

}  // namespace
}  // namespace lowscan::tool

namespace {

int run(int argc, char** argv) {
  using namespace lowscan::tool;
  const ParseOutcome parsed = parseCommandLine(argc, argv, surroundingsOf(argc > 0 ? argv[0] : nullptr));
  if (!parsed.error.empty() && parsed.refused) {
    fprintf(stderr, "lowscan-sim: %s\n", parsed.error.c_str());
    return EXIT_FAILED_CHECK;
  }
  if (!parsed.error.empty()) {
    fprintf(stderr, "lowscan-sim: %s\n%s", parsed.error.c_str(),
            parsed.hint.empty() ? usageLine() : (parsed.hint + "\n").c_str());
    return EXIT_BAD_INPUT;
  }
  const Options& o = parsed.options;
  if (o.help) {
    // Buffered whole and written by the final flush, so that a failed write
    // still has its reason when the exit status is decided.
    static char helpBuffer[8192];
    setvbuf(stdout, helpBuffer, _IOFBF, sizeof helpBuffer);
    fputs(helpText().c_str(), stdout);
    return 0;
  }
  if (o.version) {
    printf("lowscan-sim %s\n", LOWSCAN_VERSION);
    return 0;
  }
  if (o.listProfiles) {
    fputs(profilesText(parsed.config).c_str(), stdout);
    return 0;
  }
  // A chip dump is read in full before anything runs.
  lowscan::probe::ChipDump dump;
  const lowscan::ModelRegisters* chip = nullptr;
  if (!o.chipPath.empty()) {
    std::string error;
    const lowscan::probe::DumpFile read = lowscan::probe::loadDump(o.chipPath, dump, error);
    if (read != lowscan::probe::DumpFile::Read) {
      fprintf(stderr, "lowscan-sim: %s%s\n", read == lowscan::probe::DumpFile::NotADump ? "" : "--chip: ",
              safeMessage(error).c_str());
      return EXIT_BAD_INPUT;
    }
    chip = &dump.regs;
  }
  if (o.list) return runList(o, chip);
  if (!o.tablePath.empty()) return runTable(o);

  // Check the pictures' files first, so that a path that cannot be written
  // stops the run before anything happens.
  OutputFile png;
  if (!o.pngPath.empty()) {
    if (const std::string why = png.check(o.pngPath); !why.empty()) {
      fprintf(stderr, "lowscan-sim: --png: cannot write '%s': %s\n%s", shown(o.pngPath).c_str(), why.c_str(),
              usageLine());
      return EXIT_BAD_INPUT;
    }
  }
  const OutputFile* pngOut = o.pngPath.empty() ? nullptr : &png;
  if (o.svgPath.empty()) return runOnce(o, nullptr, pngOut, chip);
  SvgOutput svg;
  if (o.svgPath == "-") {
    // Standard output carries the picture alone; the log, the summary and
    // everything else the run prints go to standard error.
    fflush(stdout);
    svg.fd = dup(STDOUT_FILENO);
    if (svg.fd < 0 || dup2(STDERR_FILENO, STDOUT_FILENO) < 0) {
      fprintf(stderr, "lowscan-sim: --svg: cannot write to standard output: %s\n", strerror(errno));
      return EXIT_BAD_INPUT;
    }
  } else if (const std::string why = svg.file.check(o.svgPath); !why.empty()) {
    fprintf(stderr, "lowscan-sim: --svg: cannot write '%s': %s\n%s", shown(o.svgPath).c_str(), why.c_str(),
            usageLine());
    return EXIT_BAD_INPUT;
  }
  return runOnce(o, &svg, pngOut, chip);
}

}  // namespace

int main(int argc, char** argv) {
  return lowscan::finishStandardOutput("lowscan-sim", run(argc, argv));
}
