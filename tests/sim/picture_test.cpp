// lowscan-sim's pictures: the SVG of the signal (read back with libxml2), the
// files it writes, and the PNG of what the tube shows.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#ifdef LOWSCAN_SIM_PATH
#include <libxml/parser.h>
#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>
#endif
#include <dirent.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "picture/png.h"

#include "sim_process.h"

namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

#ifdef LOWSCAN_SIM_PATH

using namespace lowscan::test::sim;

// ---------------------------------------------------------------- SVG

class SvgDocument {
 public:
  explicit SvgDocument(const std::string& path)
      : doc_(xmlReadFile(path.c_str(), nullptr, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING)) {
    if (doc_) {
      ctx_ = xmlXPathNewContext(doc_);
      xmlXPathRegisterNs(ctx_, BAD_CAST "s", BAD_CAST "http://www.w3.org/2000/svg");
    }
  }
  ~SvgDocument() {
    if (ctx_) xmlXPathFreeContext(ctx_);
    if (doc_) xmlFreeDoc(doc_);
  }
  bool parsed() const { return doc_ != nullptr; }
  // The string value of the first node the expression finds, "" when none.
  std::string value(const std::string& xpath) const {
    xmlXPathObjectPtr r = xmlXPathEvalExpression(BAD_CAST xpath.c_str(), ctx_);
    std::string s;
    if (r && r->nodesetval && r->nodesetval->nodeNr > 0) {
      xmlChar* c = xmlNodeGetContent(r->nodesetval->nodeTab[0]);
      s = c ? reinterpret_cast<const char*>(c) : "";
      xmlFree(c);
    }
    xmlXPathFreeObject(r);
    return s;
  }
  double number(const std::string& xpath) const { return std::atof(value(xpath).c_str()); }
  int count(const std::string& xpath) const {
    xmlXPathObjectPtr r = xmlXPathEvalExpression(BAD_CAST xpath.c_str(), ctx_);
    const int n = r && r->nodesetval ? r->nodesetval->nodeNr : 0;
    xmlXPathFreeObject(r);
    return n;
  }

 private:
  xmlDocPtr doc_ = nullptr;
  xmlXPathContextPtr ctx_ = nullptr;
};

TEST(SimSvg, TimingBarsCarryTheMeasuredPositions) {
  TempDir dir;
  const std::string path = dir.file("mode.svg");
  const Outcome o = runSim({"--center-x", "8", "--svg", path});
  ASSERT_EQ(o.status, 0);
  EXPECT_THAT(o.out, HasSubstr("\nsvg: " + path + "\n"));
  SvgDocument svg(path);
  ASSERT_TRUE(svg.parsed());
  EXPECT_EQ(svg.count("/s:svg"), 1);
  // 640x480i with its sync moved 8 pixels later: 680-736.
  const std::string h = "//s:g[@id='horizontal']/s:rect";
  EXPECT_EQ(svg.value(h + "[@class='active']/@data-to"), "640");
  EXPECT_EQ(svg.value(h + "[@class='front-porch']/@data-to"), "680");
  EXPECT_EQ(svg.value(h + "[@class='sync']/@data-from"), "680");
  EXPECT_EQ(svg.value(h + "[@class='sync']/@data-to"), "736");
  EXPECT_EQ(svg.value(h + "[@class='back-porch']/@data-to"), "800");
  EXPECT_EQ(svg.count("//s:g[@id='horizontal']/s:line[@class='blanking']"), 3);
  EXPECT_THAT(svg.value("//s:g[@id='horizontal']/s:text[starts-with(., 'blanking')]"), StartsWith("blanking 648-792"));
  const std::string v = "//s:g[@id='vertical']/s:rect";
  EXPECT_EQ(svg.value(v + "[@class='sync']/@data-from"), "247");
  EXPECT_EQ(svg.value(v + "[@class='back-porch']/@data-to"), "263");
  EXPECT_EQ(svg.count("//s:g[@id='raster']/s:rect[@class='hsync']"), 1);
  EXPECT_EQ(svg.count("//s:g[@id='raster']/s:rect[@class='vsync']"), 1);
}

// "--svg -": standard output is the picture alone, the run's text goes to
// standard error.
TEST(SimSvg, DashWritesThePictureAloneToStandardOutput) {
  TempDir dir;
  const Outcome o = runSim({"--svg", "-"});
  ASSERT_EQ(o.status, 0);
  EXPECT_THAT(o.out, StartsWith("<?xml"));
  std::ofstream(dir.file("out.svg"), std::ios::binary) << o.out;
  SvgDocument svg(dir.file("out.svg"));
  ASSERT_TRUE(svg.parsed());
  EXPECT_EQ(svg.count("//s:g[@id='horizontal']"), 1);
  EXPECT_THAT(o.err, HasSubstr("\nlowscan-sim: measured on the simulated SiS 6326\n"));
  EXPECT_THAT(o.err, HasSubstr("\nsvg: written to standard output\n"));
}

// lowscan-sim with files limited to `bytes`, the limit's signal left as a
// program finds it (it would end the program): its exit status (-1 ended by
// a signal); standard error into *err.
int runSimWithFileLimit(const std::vector<std::string>& args, rlim_t bytes, std::string* err) {
  TempDir dir;
  const std::string errPath = dir.file("err");
  std::vector<std::string> words{LOWSCAN_SIM_PATH};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    const rlimit limit{bytes, bytes};
    setrlimit(RLIMIT_FSIZE, &limit);
    signal(SIGXFSZ, SIG_DFL);
    const int null = open("/dev/null", O_RDWR), errFd = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(null, 0);
    dup2(null, 1);
    dup2(errFd, 2);
    execv(LOWSCAN_SIM_PATH, argv.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  *err = slurp(errPath);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::vector<std::string> entries(const std::string& directory) {
  std::vector<std::string> names;
  if (DIR* d = opendir(directory.c_str())) {
    while (const dirent* e = readdir(d))
      if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.push_back(e->d_name);
    closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// The picture's file is replaced whole at the end of the run, through a
// link, with its permissions, or not at all; a path that is no regular file
// is refused before the run (a FIFO would block the open until a reader came).
TEST(SimSvg, TheFileIsReplacedWholeOrNotAtAll) {
  TempDir dir;
  const std::string file = dir.file("mode.svg"), link = dir.file("link.svg");
  std::ofstream(file) << "old";
  chmod(file.c_str(), 0640);
  ASSERT_EQ(symlink("mode.svg", link.c_str()), 0);

  std::string err;
  EXPECT_EQ(runSimWithFileLimit({"--svg", link}, 4096, &err), 1) << "the picture is bigger than 4 KiB";
  EXPECT_EQ(err, "lowscan-sim: --svg: cannot write '" + link + "': File too large\n") << "the file, not the temporary one";
  EXPECT_EQ(slurp(file), "old");
  EXPECT_EQ(entries(dir.file("")), (std::vector<std::string>{"link.svg", "mode.svg"})) << "nothing left beside it";

  ASSERT_EQ(runSim({"--svg", link}).status, 0);
  EXPECT_THAT(slurp(file), StartsWith("<?xml"));
  struct stat st {};
  ASSERT_EQ(lstat(link.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(entries(dir.file("")), (std::vector<std::string>{"link.svg", "mode.svg"}));

  const std::string fifo = dir.file("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);  // so that a writer would not block
  for (const auto& [path, kind] : {std::pair{fifo, "a FIFO"}, std::pair{dir.file(""), "a directory"}}) {
    const Outcome o = runSim({"--svg", path});
    EXPECT_EQ(o.status, 2) << path;
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.err, "lowscan-sim: --svg: cannot write '" + path + "': it is " + kind +
                         ", not a regular file\nTry 'lowscan-sim --help' for more information.\n");
  }
  close(reader);
}

// Whatever is no regular file is refused before the run for either picture,
// and left as it was: a FIFO, a folder, a device node (made here, never the
// system's own).
TEST(SimOutputFiles, WhatIsNoRegularFileIsRefusedBeforeTheRun) {
  TempDir dir;
  const std::string fifo = dir.file("fifo"), folder = dir.file("folder"), device = dir.file("null");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
  const bool haveDevice = mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
  struct Case {
    std::string path;
    const char* kind;
  };
  std::vector<Case> cases = {{fifo, "a FIFO"}, {folder, "a directory"}};
  if (haveDevice) cases.push_back({device, "a device"});
  for (const char* option : {"--svg", "--png"}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(option) + " " + c.path);
      const Outcome o = runSim({"--pattern", "grid", option, c.path});
      EXPECT_EQ(o.status, 2);
      EXPECT_EQ(o.out, "");
      EXPECT_EQ(o.err, std::string("lowscan-sim: ") + option + ": cannot write '" + c.path + "': it is " + c.kind +
                           ", not a regular file\nTry 'lowscan-sim --help' for more information.\n");
      struct stat st {};
      ASSERT_EQ(lstat(c.path.c_str(), &st), 0);
      EXPECT_TRUE(S_ISFIFO(st.st_mode) || S_ISDIR(st.st_mode) || S_ISCHR(st.st_mode)) << "left as it was";
    }
  }
  std::vector<std::string> made{"fifo", "folder"};
  if (haveDevice) made.push_back("null");
  EXPECT_EQ(entries(dir.file("")), made) << "nothing written beside them";
  EXPECT_TRUE(entries(folder).empty());
}

// The new parts of the picture, found by what they are: tick labels in the
// order of their ticks, the blanking edges with their times, the second field
// of an interlaced frame half a line later, a cut picture hatched and
// labelled, and a legend of only what is drawn.
TEST(SimSvg, TicksInOrderBlankEdgesFieldsCutAndLegend) {
  TempDir dir;
  const std::string interlaced = dir.file("i.svg"), cut = dir.file("cut.svg");
  ASSERT_EQ(runSim({"--svg", interlaced}).status, 0);
  ASSERT_EQ(runSim({"--mode", "320x240", "--display", "300x250", "--svg", cut}).status, 1) << "the picture is cut";
  SvgDocument i(interlaced), c(cut);
  ASSERT_TRUE(i.parsed());
  ASSERT_TRUE(c.parsed());

  // Each bar's labels: a count then its time, left to right in tick order.
  for (const char* bar : {"horizontal", "vertical", "vertical-field-2"}) {
    SCOPED_TRACE(bar);
    const std::string labels = std::string("//s:g[@id='") + bar + "']/s:text[contains(@class, 'position')]";
    const int n = i.count(labels);
    ASSERT_EQ(n, 14) << "seven ticks: five boundaries and two blanking edges";
    double lastX = -1e9, lastAt = -1;
    for (int k = 1; k < n; k += 2) {
      const std::string label = labels + "[" + std::to_string(k) + "]";
      const double x = i.number(label + "/@x");
      const std::string text = i.value(label);
      const double at = std::atof(text.substr(text.find_last_of(' ') + 1).c_str());
      EXPECT_GT(x, lastX) << text;
      EXPECT_GE(at, lastAt) << text;
      lastX = x;
      lastAt = at;
    }
  }
  EXPECT_EQ(i.value("//s:g[@id='horizontal']/s:text[@class='position blank-position'][1]"), "blank start 648");
  EXPECT_EQ(i.value("//s:g[@id='horizontal']/s:text[@class='position blank-position'][2]"), "51.328 µs");
  EXPECT_EQ(i.value("//s:g[@id='horizontal']/s:text[@class='position blank-position'][3]"), "blank end 792");
  EXPECT_EQ(i.value("//s:g[@id='vertical']/s:text[@class='position blank-position'][4]"), "16.539 ms");
  EXPECT_EQ(i.value("//s:g[@id='vertical-field-2']/s:rect[@class='sync']/@data-from"), "247.5");
  EXPECT_EQ(i.value("//s:g[@id='vertical-field-2']/s:rect[@class='sync']/@data-to"), "249.5");
  EXPECT_EQ(c.count("//s:g[@id='vertical-field-2']"), 0) << "a progressive mode has one field";

  // 300x250 in 320x240: five lines cut at the top and the bottom.
  EXPECT_EQ(c.count("//s:rect[@class='cut']"), 2);
  EXPECT_EQ(c.count("//s:rect[@class='cut'][@data-edge='top']"), 1);
  EXPECT_EQ(c.count("//s:rect[@class='cut'][@data-edge='bottom']"), 1);
  EXPECT_EQ(c.value("//s:text[@class='cut-label']"), "picture cut: top 5 lines, bottom 5 lines");
  EXPECT_EQ(c.count("//s:pattern[@id='hatch']"), 1);
  EXPECT_EQ(i.count("//s:rect[@class='cut']"), 0);

  // Legend swatches of the raster: the picture and the cut only where drawn.
  const std::string legend = "//s:g[@id='raster']/s:rect[contains(@class, 'swatch')]";
  EXPECT_EQ(c.count(legend + "[@class='picture swatch']"), 1);
  EXPECT_EQ(c.count(legend + "[@class='cut swatch']"), 1);
  EXPECT_EQ(i.count(legend + "[@class='picture swatch']"), 0);
  EXPECT_EQ(i.count(legend + "[@class='cut swatch']"), 0);
  for (const char* cls : {"active", "blank", "hsync", "vsync"})
    EXPECT_EQ(i.count(legend + "[@class='" + cls + " swatch']"), 1) << cls;
}

// Centring drawn as before and after with the shift applied beside the one
// asked for; with --monitor, the verdict and the monitor's preferred porches
// under the measured ones. Neither appears when the run has neither.
TEST(SimSvg, CentringBeforeAfterAndTheMonitorsPreference) {
  TempDir dir;
  const std::string path = dir.file("c.svg"), plain = dir.file("plain.svg");
  // 640x480i: sync 672-728; 100 pixels asked, 56 applied (the blank ends at 792).
  ASSERT_EQ(runSim({"--monitor", "generic_15", "--center-x", "100", "--center-y", "-3", "--svg", path}).status, 0);
  ASSERT_EQ(runSim({"--svg", plain}).status, 0);
  SvgDocument svg(path), none(plain);
  ASSERT_TRUE(svg.parsed());
  ASSERT_TRUE(none.parsed());
  const std::string h = "//s:g[@id='horizontal']";
  EXPECT_EQ(svg.value(h + "/s:rect[@class='sync-before']/@data-from"), "672");
  EXPECT_EQ(svg.value(h + "/s:rect[@class='sync-before']/@data-to"), "728");
  EXPECT_EQ(svg.value(h + "/s:rect[@class='sync']/@data-from"), "728");
  EXPECT_EQ(svg.value(h + "/s:text[@class='centring-label']"),
            "centring: sync before 672-728, after 728-784 px (asked 100, applied 56)");
  EXPECT_EQ(svg.value("//s:g[@id='vertical']/s:text[@class='centring-label']"),
            "centring: sync before 247-249, after 244-246 lines (asked -3, applied -3)");
  EXPECT_EQ(svg.count("//s:g[@id='raster']/s:rect[@class='active-before']"), 1);
  EXPECT_EQ(svg.value("//s:g[@id='raster']/s:text[@class='centring-label'][1]"), "centring x: asked 100, applied 56 px");

  EXPECT_EQ(svg.value("//s:text[starts-with(@class, 'verdict')]"), "monitor generic_15: near, +0.2 % line rate");
  EXPECT_EQ(svg.value("//s:text[starts-with(@class, 'verdict')]/@class"), "verdict verdict-near");
  // generic_15's 2.000 us front porch and 4.700 us sync at 12.6246 MHz, from the end of the active line.
  EXPECT_EQ(svg.value(h + "/s:rect[@class='preferred front-porch']/@data-from"), "640");
  EXPECT_NEAR(svg.number(h + "/s:rect[@class='preferred front-porch']/@data-to"), 640 + 2.0 * 12.6246, 0.01);
  EXPECT_NEAR(svg.number(h + "/s:rect[@class='preferred sync']/@data-to"), 640 + 6.7 * 12.6246, 0.01);
  EXPECT_THAT(svg.value(h + "/s:text[@class='preferred-label']"), StartsWith("monitor prefers front porch 2.000 µs"));
  EXPECT_EQ(svg.count("//s:g[@id='vertical']/s:rect[@class='preferred sync']"), 1);

  for (const char* gone : {"//s:rect[@class='sync-before']", "//s:rect[@class='active-before']",
                           "//s:text[@class='centring-label']", "//s:text[starts-with(@class, 'verdict')]",
                           "//s:rect[starts-with(@class, 'preferred')]"})
    EXPECT_EQ(none.count(gone), 0) << gone;
}

// The raster starts each line at the end of sync, so the picture's place
// follows both the centring shift and the start address.
TEST(SimSvg, RasterPlacesTheHostPictureWhereItLands) {
  TempDir dir;
  const std::string path = dir.file("picture.svg");
  ASSERT_EQ(runSim({"--size", "320x240", "--display", "312x240", "--offset", "10,0", "--svg", path}).status, 0);
  SvgDocument svg(path);
  ASSERT_TRUE(svg.parsed());
  const std::string r = "//s:g[@id='raster']/s:rect";
  ASSERT_EQ(svg.count(r + "[@class='picture']"), 1);
  const double scale = 640.0 / 400;  // drawn width over the 400-pixel line
  // Active area after the 32-pixel back porch; the picture 6 pixels into it (the start
  // address moved by whole 4-byte units: 4 of the 6 pixels asked for).
  EXPECT_NEAR(svg.number(r + "[@class='active']/@x") - svg.number(r + "[@class='scan']/@x"), 32 * scale, 0.01);
  EXPECT_NEAR(svg.number(r + "[@class='picture']/@x") - svg.number(r + "[@class='active']/@x"), 6 * scale, 0.01);
  EXPECT_NEAR(svg.number(r + "[@class='picture']/@width"), 312 * scale, 0.01);
  EXPECT_NEAR(svg.number(r + "[@class='picture']/@height"), svg.number(r + "[@class='active']/@height"), 0.01);
}

// The picture: the pattern drawn into the host's picture, scanned out as the
// tube shows it (320x240: 32 pixels and 14 lines after sync), a VESA mode set
// before the driver, and what is refused with one line and nothing run.
TEST(SimPicture, TheGridLandsWhereTheTubeShowsIt) {
  TempDir dir;
  const std::string path = dir.file("grid.png");
  const Outcome o = runSim({"--size", "320x224", "--pattern", "grid", "--png", path});
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_THAT(o.out, HasSubstr("png: " + path + " (400 x 263, the picture at 32,14)\n"));
  lowscan::picture::Image image;
  std::string why;
  if (!lowscan::picture::readPng(path, image, why, 1u << 22)) GTEST_SKIP() << why;
  ASSERT_EQ(image.width, 400);
  ASSERT_EQ(image.height, 263);
  const lowscan::picture::Rgb white{255, 255, 255}, black{0, 0, 0};
  EXPECT_EQ(image.at(32, 14), white) << "the border's corner";
  EXPECT_EQ(image.at(32 + 319, 14 + 223), white) << "the opposite corner";
  EXPECT_EQ(image.at(31, 14), black) << "back porch";
  EXPECT_EQ(image.at(32, 14 + 224), black) << "below the host's 224 lines";
}

TEST(SimPicture, AVesaModeSetFirstIsTheHostsMode) {
  TempDir dir;
  const std::string path = dir.file("bars.png");
  const Outcome o = runSim({"--vbe", "640x480x16", "--mode", "320x240", "--pattern", "bars", "--png", path});
  ASSERT_EQ(o.status, 0) << o.err;
  lowscan::picture::Image image;
  std::string why;
  if (!lowscan::picture::readPng(path, image, why, 1u << 22)) GTEST_SKIP() << why;
  EXPECT_EQ(image.at(32 + 40 * 5 + 20, 100), (lowscan::picture::Rgb{255, 0, 0})) << "the sixth bar, in 16 bits";
}

TEST(SimPicture, RefusalsAreOneLineAndRunNothing) {
  TempDir dir;
  std::ofstream(dir.file("text.png")) << "no picture\n";
  const std::string png = dir.file("out.png");
  struct Case {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"--image", dir.file("text.png"), "--png", png},
       "lowscan-sim: --image: " + dir.file("text.png") + ": not a PNG file\n"},
      {{"--image", dir.file("none.png")},
       "lowscan-sim: --image: " + dir.file("none.png") + ": No such file or directory\n"},
      {{"--vbe", "1024x768x8", "--png", png}, "lowscan-sim: --vbe: no VESA mode is 1024x768x8\n"},
      {{"--vbe", "105"}, "lowscan-sim: --vbe: the BIOS refused mode 105h\n"},
  };
  for (const Case& c : cases) {
    const Outcome o = runSim(c.args);
    EXPECT_EQ(o.status, 2) << joined(c.args);
    EXPECT_EQ(o.err, c.err);
    EXPECT_EQ(o.out, "");
    EXPECT_FALSE(std::ifstream(png).good()) << joined(c.args);
  }
  for (const auto& args : {std::vector<std::string>{"--pattern", "plaid"},
                           {"--pattern", "grid", "--image", "x.png"},
                           {"--overscan"},
                           {"--list", "--pattern", "grid"}}) {
    const Outcome o = runSim(args);
    EXPECT_EQ(o.status, 2) << joined(args);
    EXPECT_THAT(o.err, StartsWith("lowscan-sim: --")) << joined(args);
  }
}

#endif

}  // namespace
