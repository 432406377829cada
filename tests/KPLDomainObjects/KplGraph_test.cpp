// The graph command reader: each reader on a valid and a failing text, line
// ends, scaled points, skipping and the normal-range plots.
#include "KPLDomainObjects/KplGraph.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/ReportCapture.h"

namespace {

using kpl::testing::ReportCapture;
using Array = std::vector<double>;
using Messages = std::vector<std::string>;

// A graph text from lines joined with CR LF.
KPLBlobData Text(const std::vector<std::string>& lines, bool finalLineEnd = true) {
  std::string text;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    text += lines[i];
    // Joins lines with CR LF; finalLineEnd false leaves the last line without one.
    if (i + 1 < lines.size() || finalLineEnd) text += "\r\n";
  }
  return KPLBlobData(text);
}

TEST(KPLGraphTest, ScaleMapsTheIntegerRange) {
  // The leading empty line is passed by ReadScale. N integers -10000…10000 map linearly onto the v
  // ranges: N x -10000 5000 gives x -1 and y -5 + 15000/20000×10 = 2.5.
  const KPLBlobData blob = Text({"", "v -1 -5 1 5", "N x 0 -10000", "n x 10000 10000", "N x -10000 5000"});
  KPLGraph graph(blob);
  ASSERT_EQ(graph.ReadScale(), 1);
  Array x, y;
  graph.ReadPolygonPoints(&x, &y);
  EXPECT_EQ(x, (Array{0.0, 1.0, -1.0}));
  EXPECT_EQ(y, (Array{-5.0, 5.0, 2.5}));

  ReportCapture capture;
  const KPLBlobData bad = Text({"L 1 2"});
  KPLGraph other(bad);
  EXPECT_EQ(other.ReadScale(), 0);
  // The first call consumes the bad line and reports it; the second finds no lines left.
  EXPECT_EQ(other.ReadScale(), 0);
  EXPECT_EQ(capture.Messages(), (Messages{"Invalid graph line: L 1 2.", "Expected more graph lines."}));
}

TEST(KPLGraphTest, LinesEndOnlyAtCarriageReturnLineFeed) {
  const KPLBlobData blob(std::string("M 1 2\rx\r\nL 3\n4\r\nL 5 6"));
  KPLGraph graph(blob);
  graph.SetHolePoints(-999);
  Array x, y;
  // Each M contributes a hole point before its own point.
  graph.ReadPlotData(&x, &y);
  // "2\rx" reads as 2, "3\n4" as 3 and no y; the last line has no line end.
  EXPECT_EQ(x, (Array{-999, 1, 3, 5}));
  EXPECT_EQ(y, (Array{-999, 2, 0, 6}));
}

TEST(KPLGraphTest, LineAndMarkerData) {
  {
    // ReadLineData takes one M–L pair; ReadMarkerData takes the next two and accepts the following
    // "p".
    const KPLBlobData blob = Text({"M 1 2", "L 3 4", "M 5 6", "L 7 8", "M 0 0", "L 1 1", "p"});
    KPLGraph graph(blob);
    graph.SetHolePoints(-1);
    Array x, y;
    EXPECT_EQ(graph.ReadLineData(&x, &y), 1);
    EXPECT_EQ(graph.ReadMarkerData(&x, &y), 1);
    EXPECT_EQ(x, (Array{-1, 1, 3, -1, 5, 7, -1, 0, 1}));
    EXPECT_EQ(y, (Array{-1, 2, 4, -1, 6, 8, -1, 0, 1}));
  }
  struct Case {
    std::vector<std::string> lines;
    bool marker;
    std::string message;
    std::size_t appended;
  };
  const std::vector<Case> cases = {
      {{"M 1 2", "M 3 4"}, false, "Invalid graph line: M 3 4.", 2},
      {{"M 1 2", "", "L 3 4"}, false, "Invalid graph line: .", 2},  // empty lines are not skipped
      {{"L 1 2"}, false, "Invalid graph line: L 1 2.", 0},
      {{"M 1 2"}, false, "Expected more graph lines.", 2},
      {{"M 1 2", "L 3 4", "M 5 6", "L 7 8", "L 9 9"}, true, "Invalid graph line: L 9 9.", 6},
      {{"M 1 2", "L 3 4", "M 5 6", "L 7 8"}, true, "Expected more graph lines.", 6},
  };
  for (const Case& c : cases) {
    ReportCapture capture;
    const KPLBlobData blob = Text(c.lines);
    KPLGraph graph(blob);
    Array x, y;
    // Failing reads return 0 but keep what they appended, a hole plus point per M.
    EXPECT_EQ(c.marker ? graph.ReadMarkerData(&x, &y) : graph.ReadLineData(&x, &y), 0) << c.message;
    EXPECT_EQ(capture.Messages(), Messages{c.message});
    EXPECT_EQ(x.size(), c.appended) << c.message;
  }
}

TEST(KPLGraphTest, PlotDataStopsAtPOrLeavesOtherCommands) {
  // The blank line adds nothing; the -999 comes from the M. P ends the first read, and the second
  // appends L 3 3 and stops before the N line.
  const KPLBlobData blob = Text({"L 1 1", "", "M 2 2", "P", "L 3 3", "N x 0 0"});
  KPLGraph graph(blob);
  graph.SetHolePoints(-999);
  Array x, y;
  graph.ReadPlotData(&x, &y);
  EXPECT_EQ(x, (Array{1, -999, 2}));
  EXPECT_EQ(y, (Array{1, -999, 2}));
  graph.ReadPlotData(&x, &y);
  EXPECT_EQ(x.size(), 4u);
  Array px, py;
  graph.ReadPolygonPoints(&px, &py);  // the N line was left for it
  EXPECT_EQ(px.size(), 1u);
}

TEST(KPLGraphTest, ActualDataReportsForeignCommandsAndGoesOn) {
  ReportCapture capture;
  // C and c give points, and P and blank lines add nothing. The foreign X is reported and passed
  // over, and R ends the read, so C 5 6 is never taken.
  const KPLBlobData blob = Text({"C 1 2", "P", "X 9 9", "", "c 3 4", "R", "C 5 6"});
  KPLGraph graph(blob);
  Array x, y;
  graph.ReadActualData(&x, &y);
  EXPECT_EQ(x, (Array{1, 3}));
  EXPECT_EQ(y, (Array{2, 4}));
  EXPECT_EQ(capture.Messages(), Messages{"Invalid graph command: X."});
}

TEST(KPLGraphTest, SkipAndFind) {
  const KPLBlobData blob = Text({"L 1 1", "M 0 0", "L 2 2", "M 5 5", "N x 1 1", "V 0 0 1 1"});
  {
    KPLGraph graph(blob);
    EXPECT_EQ(graph.SkipGraphDataToCommand('N'), 1);
    Array x, y;
    graph.ReadPolygonPoints(&x, &y);
    EXPECT_EQ(x.size(), 1u);
    EXPECT_EQ(graph.SkipGraphDataUntilCommand('V'), 1);
    EXPECT_EQ(graph.SkipGraphDataToCommand('M'), 0);
  }
  {
    KPLGraph graph(blob);
    // Positions at "M 5 5", the last M before the first N. Without SetHolePoints, its hole point
    // is 0.
    EXPECT_EQ(graph.FindPolygonData(), 1);
    Array x, y;
    graph.ReadPlotData(&x, &y);  // the last M before the N
    EXPECT_EQ(x, (Array{0, 5}));
  }
  {
    ReportCapture capture;
    const KPLBlobData noM = Text({"L 1 1", "N x 1 1"});
    KPLGraph graph(noM);
    EXPECT_EQ(graph.FindPolygonData(), 0);
    // With no M before the N, the reported index is -1.
    EXPECT_EQ(capture.Messages(), Messages{"Invalid last M command: -1."});
  }
  {
    const KPLBlobData noN = Text({"L 1 1", "M 2 2"});
    KPLGraph graph(noN);
    ASSERT_EQ(graph.SkipGraphDataUntilCommand('L'), 1);
    // Failing without an N returns to where the search began, so L 1 1 is read again.
    EXPECT_EQ(graph.FindPolygonData(), 0);
    Array x, y;
    graph.ReadPlotData(&x, &y);  // back at the restart line
    EXPECT_EQ(x, (Array{1, 0, 2}));
  }
}

TEST(KPLGraphTest, PolygonsBecomeLowerAndUpperRangePlots) {
  // Polygon A: (0,0) (1,-1) (2,0) (1,1); polygon B: (0,5) (1,4) (2,5) (1,6).
  const KPLBlobData blob = Text({"V 0 0 20000 20000", "M 0 0", "L 1 1", "P", "", "N x 0 0", "N x 1 -1", "N x 2 0",
                                 "N x 1 1", "M 3 3", "N x 0 5", "N x 1 4", "N x 2 5", "N x 1 6"});
  KPLGraph graph(blob);
  graph.SetHolePoints(-9);
  // With V 0 0 20000 20000, N x 1 -1 becomes (10001, 9999).
  ASSERT_EQ(graph.ReadScale(), 1);  // N integers map to themselves + 10000
  Array lowerX, lowerY, upperX, upperY, plotX, plotY;
  ASSERT_EQ(graph.ReadGraphPolygons(&lowerX, &lowerY, &upperX, &upperY, &plotX, &plotY), 1);
  auto shift = [](Array a) {
    for (double& v : a) v = v == -9 ? v : v - 10000;
    return a;
  };
  // Plot points come from the M and L lines before the polygons plus M 3 3 between them, each M
  // preceded by -9.
  EXPECT_EQ(plotX, (Array{-9, 0, 1, -9, 3}));
  EXPECT_EQ(shift(lowerX), (Array{0, 1, 2, -9, 0, 1, 2}));
  EXPECT_EQ(shift(lowerY), (Array{0, -1, 0, -9, 5, 6, 5}));
  EXPECT_EQ(shift(upperX), (Array{0, 1, 2, -9, 0, 1, 2}));
  EXPECT_EQ(shift(upperY), (Array{0, 1, 0, -9, 5, 4, 5}));

  ReportCapture capture;
  const KPLBlobData noPolygon = Text({"M 0 0", "L 1 1", "P"});
  KPLGraph other(noPolygon);
  EXPECT_EQ(other.ReadGraphPolygons(&lowerX, &lowerY, &upperX, &upperY, &plotX, &plotY), 0);
  // A graph without N lines fails with a single "Graph error.".
  EXPECT_EQ(capture.Messages(), Messages{"Graph error."});
}

TEST(KPLGraphTest, FlowVolumeSections) {
  {
    // A count line precedes each section's rows: three numbers per expiratory or inspiratory row,
    // two per tidal row. Trailing text is ignored, and the last row has no line end.
    const KPLBlobData blob = Text({"2", "1 2 3", "4 5 6", "1", "7 8 9", "2", "10 11", "-12 13 junk"}, false);
    KPLGraph graph(blob);
    Array a, b, c;
    EXPECT_EQ(graph.ReadFVLExpiratoryData(&a, &b, &c), 1);
    EXPECT_EQ(graph.ReadFVLInspiratoryData(&a, &b, &c), 1);
    EXPECT_EQ(graph.ReadFVLTidalData(&a, &b), 1);
    EXPECT_EQ(a, (Array{1, 4, 7, 10, -12}));
    EXPECT_EQ(b, (Array{2, 5, 8, 11, 13}));
    EXPECT_EQ(c, (Array{3, 6, 9}));
  }
  struct Case {
    std::vector<std::string> lines;
    int section;  // 0 expiratory, 1 inspiratory, 2 tidal
    Messages messages;
    std::size_t appended;
  };
  // With too few rows, expiratory and inspiratory report differently. A count of 1001 is rejected
  // silently; a zero, empty or missing count appends nothing.
  const std::vector<Case> cases = {
      {{"3", "1 2 3", "4 5 6"}, 0, {"Should be more graph lines."}, 2},
      {{"3", "1 2 3", "4 5 6"}, 1, {"Expected more graph lines."}, 2},
      {{"2", "1 2"}, 2, {"Expected more graph lines."}, 1},
      {{"2", "1 2 3", "4 5"}, 0, {"Invalid graph line: 4 5."}, 1},
      {{"1", ""}, 2, {"Invalid graph line: ."}, 0},
      {{"1001", "1 2 3"}, 0, {}, 0},
      {{"0"}, 1, {}, 0},
      {{""}, 2, {}, 0},
      {{}, 0, {}, 0},
  };
  for (const Case& c : cases) {
    ReportCapture capture;
    const KPLBlobData blob = Text(c.lines);
    KPLGraph graph(blob);
    Array a, b, third;
    const int read = c.section == 0   ? graph.ReadFVLExpiratoryData(&a, &b, &third)
                     : c.section == 1 ? graph.ReadFVLInspiratoryData(&a, &b, &third)
                                      : graph.ReadFVLTidalData(&a, &b);
    // Every case fails with 0, including the silent ones.
    EXPECT_EQ(read, 0);
    EXPECT_EQ(capture.Messages(), c.messages);
    EXPECT_EQ(a.size(), c.appended);
    EXPECT_EQ(b.size(), c.appended);
  }
}

}  // namespace
