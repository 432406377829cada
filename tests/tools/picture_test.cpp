// What the pictures of graph --svg and spirometry --plot show a reader: axes
// named with their units, labelled ticks on both sides of 0, the 2:1
// flow:volume aspect, a title from the content, each legend entry once and
// file names without folders. Read from the SVG's texts and coordinates.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "support/RunProgram.h"
#include "support/TempDir.h"

namespace {

using kpl::testing::RunProgram;
using kpl::testing::ShellQuote;
using kpl::testing::TempDir;

std::string Cli(const std::string& arguments) { return ShellQuote(KPL_CLI) + " " + arguments; }
std::string Example(const std::string& name) { return std::string(KPL_SOURCE_DIR) + "/data/examples/" + name; }

struct Text {
  double x, y;
  std::string text;
};

// The texts of one class, in document order.
std::vector<Text> Texts(const std::string& svg, const std::string& cls) {
  static const std::regex kText(R"(<text class=["']([^"']+)["'] x=["']([^"']+)["'] y=["']([^"']+)["'][^>]*>([^<]*)</text>)");
  std::vector<Text> texts;
  for (auto it = std::sregex_iterator(svg.begin(), svg.end(), kText); it != std::sregex_iterator(); ++it) {
    if ((*it)[1] == cls) texts.push_back({std::stod((*it)[2]), std::stod((*it)[3]), (*it)[4]});
  }
  return texts;
}

std::vector<std::string> Strings(const std::vector<Text>& texts) {
  std::vector<std::string> out;
  for (const Text& t : texts) out.push_back(t.text);
  return out;
}

// An axis read back from its tick labels: values and their positions.
struct TickAxis {
  std::vector<double> values, positions;
  [[nodiscard]] double Lowest() const { return *std::min_element(values.begin(), values.end()); }
  [[nodiscard]] double Highest() const { return *std::max_element(values.begin(), values.end()); }
  // Drawing units per unit of the quantity, from the outermost ticks.
  [[nodiscard]] double Scale() const {
    return std::fabs((positions.back() - positions.front()) / (values.back() - values.front()));
  }
  // Every tick one step from the last, on paper as in value.
  [[nodiscard]] bool Regular() const {
    for (std::size_t i = 2; i < values.size(); ++i) {
      if (std::fabs((values[i] - values[i - 1]) - (values[1] - values[0])) > 1e-9) return false;
      if (std::fabs((positions[i] - positions[i - 1]) - (positions[1] - positions[0])) > 0.15) return false;
    }
    return true;
  }
};

TickAxis Ticks(const std::string& svg, const std::string& cls) {
  TickAxis axis;
  for (const Text& t : Texts(svg, cls)) {
    axis.values.push_back(std::stod(t.text));
    axis.positions.push_back(cls == "x-tick" ? t.x : t.y);
  }
  return axis;
}

// The part of a spirometry plot that holds one panel's axes.
std::string Panel(const std::string& svg, const std::string& id) {
  const auto start = svg.find("<g id='" + id + "'>");
  if (start == std::string::npos) return "";
  return svg.substr(start, svg.find("</g>", start) - start);
}

std::string DrawGraph(const TempDir& dir, const std::string& text, const std::string& extra = "") {
  const std::string svg = dir.File("g.svg");
  std::remove(svg.c_str());
  const auto run = RunProgram(Cli("graph " + ShellQuote(text) + " --svg " + ShellQuote(svg) + " " + extra));
  EXPECT_EQ(run.status, 0) << run.err;
  return TempDir::Read(svg);
}

TEST(GraphPicture, FlowVolumeSectionsInLitresAtTwoToOne) {
  TempDir dir;
  const std::string svg = DrawGraph(dir, Example("graphs/flow-volume.txt"));
  EXPECT_EQ(Strings(Texts(svg, "x-label")), std::vector<std::string>{"Volume (L)"});
  EXPECT_EQ(Strings(Texts(svg, "y-label")), std::vector<std::string>{"Flow (L/s)"});
  EXPECT_EQ(Strings(Texts(svg, "title")), std::vector<std::string>{"Flow-volume loop with tidal loop"});
  EXPECT_EQ(Strings(Texts(svg, "legend")), (std::vector<std::string>{"expiratory", "inspiratory", "tidal"}));

  // The example's loop: 4.8 L expired, flows from -4.5 to 6.59 L/s (stored
  // as 4800 mL and -4496 to 6590 mL/s).
  const TickAxis volume = Ticks(svg, "x-tick");
  const TickAxis flow = Ticks(svg, "y-tick");
  ASSERT_GE(volume.values.size(), 3u);
  ASSERT_GE(flow.values.size(), 3u);
  EXPECT_LE(volume.Lowest(), 0.0);
  EXPECT_GE(volume.Highest(), 4.8);
  EXPECT_LT(volume.Highest(), 10.0);
  EXPECT_LE(flow.Lowest(), -4.496);
  EXPECT_GE(flow.Highest(), 6.59);
  EXPECT_LT(flow.Highest(), 20.0);
  EXPECT_TRUE(volume.Regular());
  EXPECT_TRUE(flow.Regular());
  // 1 L of volume as long as 2 L/s of flow.
  EXPECT_NEAR(volume.Scale() / flow.Scale(), 2.0, 0.01);
}

TEST(GraphPicture, PlotsWithANormalRangeNameEachPartOnce) {
  TempDir dir;
  const std::string text = Example("graphs/normal-range.txt");
  std::string svg = DrawGraph(dir, text);
  // Two range areas and two limit lines, one legend entry each kind.
  EXPECT_EQ(Strings(Texts(svg, "legend")),
            (std::vector<std::string>{"normal range", "limits of normal", "plot", "actual data"}));
  EXPECT_EQ(Strings(Texts(svg, "title")), std::vector<std::string>{"Plot with normal range and actual data"});
  for (const char* axis : {"x-label", "y-label"}) {
    const auto labels = Strings(Texts(svg, axis));
    ASSERT_EQ(labels.size(), 1u) << axis;
    EXPECT_GT(labels[0].size(), 1u) << axis;  // not a bare "x"
  }

  // The text carries no units: the user names the axes and the title.
  svg = DrawGraph(dir, text, "--x-label 'Time (s)' --y-label 'Flow (L/s)' --title 'Trend <1> & more'");
  EXPECT_EQ(Strings(Texts(svg, "x-label")), std::vector<std::string>{"Time (s)"});
  EXPECT_EQ(Strings(Texts(svg, "y-label")), std::vector<std::string>{"Flow (L/s)"});
  EXPECT_EQ(Strings(Texts(svg, "title")), std::vector<std::string>{"Trend &lt;1&gt; &amp; more"});
}

TEST(GraphPicture, AnAxisCrossingZeroIsLabelledOnBothSides) {
  TempDir dir;
  const struct {
    const char* label;
    const char* text;
    std::vector<const char*> crossing;  // the axes whose values have both signs
  } cases[] = {
      {"a little below 0 on x, a little above on y", "M -0.3 -5\r\nL 10 0.2\r\nP\r\n", {"x-tick", "y-tick"}},
      {"around 0", "M -7 -3e-4\r\nL 7 4e-4\r\nP\r\n", {"x-tick", "y-tick"}},
      {"far apart", "M -1 -250\r\nL 2000 900\r\nP\r\n", {"x-tick", "y-tick"}},
      {"a flow-volume section, little inspiratory flow", "3\r\n0 -120 0\r\n2000 9000 10\r\n4000 -30 20\r\n",
       {"y-tick"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string svg = DrawGraph(dir, dir.Write("g.txt", c.text));
    for (const char* cls : c.crossing) {
      const TickAxis axis = Ticks(svg, cls);
      ASSERT_FALSE(axis.values.empty()) << cls;
      EXPECT_LT(axis.Lowest(), 0.0) << cls;
      EXPECT_GT(axis.Highest(), 0.0) << cls;
      EXPECT_NE(std::find(axis.values.begin(), axis.values.end(), 0.0), axis.values.end()) << cls;
      EXPECT_TRUE(axis.Regular()) << cls;
    }
  }
}

TEST(SpirometryPicture, FlowVolumeAtTwoToOneWithInspiratoryTicksAndFileNames) {
  TempDir dir;
  const std::string plot = dir.File("curves.svg");
  const auto run = RunProgram(Cli("spirometry " + ShellQuote(Example("fvc-acceptable.csv")) + " " +
                                  ShellQuote(Example("fvc-cough.csv")) + " --age 45 --plot " + ShellQuote(plot)));
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string svg = TempDir::Read(plot);
  EXPECT_EQ(Strings(Texts(svg, "legend")),
            (std::vector<std::string>{"fvc-acceptable.csv (best: largest FVC + FEV1)", "fvc-cough.csv"}));

  const std::string panel = Panel(svg, "flow-volume");
  EXPECT_EQ(Strings(Texts(panel, "x-label")), std::vector<std::string>{"Volume (L)"});
  EXPECT_EQ(Strings(Texts(panel, "y-label")), std::vector<std::string>{"Flow (L/s)"});
  const TickAxis volume = Ticks(panel, "x-tick");
  const TickAxis flow = Ticks(panel, "y-tick");
  ASSERT_GE(flow.values.size(), 4u);
  // fvc-acceptable.csv: 4.5 L expired at up to about 6.4 L/s, inspired at down to about -3.4 L/s.
  EXPECT_LE(flow.Lowest(), -3.4);
  EXPECT_GE(flow.Highest(), 6.4);
  EXPECT_GE(volume.Highest(), 4.5);
  EXPECT_GE(std::count_if(flow.values.begin(), flow.values.end(), [](double f) { return f < 0; }), 2);
  EXPECT_TRUE(flow.Regular());
  EXPECT_TRUE(volume.Regular());
  // The y scale grows downwards on paper; Scale() takes its size.
  EXPECT_NEAR(volume.Scale() / flow.Scale(), 2.0, 0.01);
}

TEST(SpirometryPicture, FilesOfTheSameNameKeepTheFoldersThatTellThemApart) {
  TempDir dir;
  for (const char* folder : {"visit-1/left", "visit-2/left"}) {
    std::filesystem::create_directories(dir.File(folder));
    std::filesystem::copy_file(Example("fvc-acceptable.csv"), dir.File(std::string(folder) + "/fvc.csv"));
  }
  const std::string plot = dir.File("curves.svg");
  const auto run = RunProgram(Cli("spirometry " + ShellQuote(dir.File("visit-1/left/fvc.csv")) + " " +
                                  ShellQuote(dir.File("visit-2/left/fvc.csv")) + " " +
                                  ShellQuote(Example("fvc-cough.csv")) + " --plot " + ShellQuote(plot)));
  ASSERT_EQ(run.status, 0) << run.err;
  auto legend = Strings(Texts(TempDir::Read(plot), "legend"));
  ASSERT_EQ(legend.size(), 3u);
  for (std::string& entry : legend) entry = entry.substr(0, entry.find(" (best"));
  EXPECT_EQ(legend, (std::vector<std::string>{"visit-1/left/fvc.csv", "visit-2/left/fvc.csv", "fvc-cough.csv"}));
}

}  // namespace
