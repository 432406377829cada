// kplpredicted blob from-csv and blob dump, and kplpredicted graph --svg.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "support/RunProgram.h"
#include "support/TempDir.h"

namespace {

using kpl::testing::RunProgram;
using kpl::testing::ShellQuote;
using kpl::testing::TempDir;

// Builds a shell command by quoting the program path from KPL_CLI and appending the arguments
// unchanged, so callers must already quote any path inside them with ShellQuote.
std::string Cli(const std::string& arguments) { return ShellQuote(KPL_CLI) + " " + arguments; }

TEST(BlobCommands, CsvToBlobAndBackToATable) {
  TempDir dir;
  // The CSV has a header row, a CRLF ending on the second data row and a negative flow, so
  // from-csv must skip the header and take either line ending.
  const std::string csv = dir.Write("curve.csv", "time,volume,flow\n0,0,0\n0.005,0.012,2.5\r\n0.01,0.05,-7.25\n");
  const std::string blob = dir.File("curve.blob");
  auto run = RunProgram(Cli("blob from-csv " + ShellQuote(csv) + " -o " + ShellQuote(blob)));
  ASSERT_EQ(run.status, 0) << run.err;

  // With no -o the dump goes to standard output, and the whole text is compared exactly: it must
  // list volume, time and flow in that order and print time 0.005 as 00:000.005.
  run = RunProgram(Cli("blob dump " + ShellQuote(blob)));
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out,
            "<SigTester Table 1.00 SourceData 3,3,0,12,3,f,1,12,2,t,2,12,3,f>\n"
            "       Volume,        Time,        Flow\n"
            "        0.000,  00:000.000,       0.000\n"
            "        0.012,  00:000.005,       2.500\n"
            "        0.050,  00:000.010,      -7.250\n"
            "<SigTester Table End>\n");

  // The same table into a file, through the kind named on the command line.
  run = RunProgram(Cli("blob dump " + ShellQuote(blob) + " --kind indexed-volume-time-flow -o " +
                       ShellQuote(dir.File("t.txt"))));
  EXPECT_EQ(run.status, 0) << run.err;
  // Only the 22-character header prefix is compared, so this checks that --kind and -o reach the
  // output file, not the full table layout.
  EXPECT_EQ(TempDir::Read(dir.File("t.txt")).substr(0, 22), "<SigTester Table 1.00 ");
}

// Each case runs the program once and expects exit status 1 with its error text somewhere in
// standard error; a case whose error is empty must succeed instead.
TEST(BlobCommands, RefusesWhatItCannotRead) {
  TempDir dir;
  const std::string blob = dir.File("curve.blob");
  // This CSV has no header row, and its blob is the input that the dump cases below read.
  const std::string good = dir.Write("good.csv", "0,1,2\n0.005,1,2\n");
  ASSERT_EQ(RunProgram(Cli("blob from-csv " + ShellQuote(good) + " -o " + ShellQuote(blob))).status, 0);
  const struct {
    std::string arguments;
    const char* error;
  } cases[] = {
      {"blob from-csv " + ShellQuote(dir.Write("bad.csv", "0,1,2\n0.01,x,2\n")) + " -o " + ShellQuote(blob),
       "bad.csv:2: expected three numbers"},
      {"blob from-csv " + ShellQuote(dir.Write("wide.csv", "0,1,2,3\n")) + " -o " + ShellQuote(blob),
       "wide.csv:1: expected three numbers"},
      {"blob from-csv " + ShellQuote(dir.Write("huge.csv", "0,40,2\n")) + " -o " + ShellQuote(blob), ""},
      {"blob from-csv " + ShellQuote(dir.Write("empty.csv", "time,volume,flow\n")) + " -o " + ShellQuote(blob),
       "has no rows"},
      {"blob dump " + ShellQuote(blob) + " --kind volume-time", "Invalid data source."},
      {"blob dump " + ShellQuote(blob) + " --kind tidal", "unknown source-data kind"},
      {"blob dump " + ShellQuote(dir.Write("short.blob", "\x0a\0\0\0")), "not a source-data blob"},
      {"blob dump " + ShellQuote(dir.File("missing.blob")), "cannot read"},
  };
  // The good blob is written once before the loop, and the from-csv cases reuse its path as their
  // output, so the order of the cases matters to the dump cases that follow them.
  for (const auto& c : cases) {
    const auto run = RunProgram(Cli(c.arguments));
    // An empty error string marks the one case expected to succeed.
    if (std::string(c.error).empty()) {
      EXPECT_EQ(run.status, 0) << c.arguments << run.err;  // 40 L needs 32-bit samples, and gets them
      continue;
    }
    EXPECT_EQ(run.status, 1) << c.arguments;
    EXPECT_NE(run.err.find(c.error), std::string::npos) << c.arguments << ": " << run.err;
  }
}

// Each example graph in the source tree must give an SVG that opens with <svg, closes with </svg>
// and a newline, and holds a <title> for every named part of that graph.
TEST(GraphCommand, DrawsTheShippedExamples) {
  TempDir dir;
  for (const char* name : {"normal-range", "flow-volume"}) {
    const std::string text = std::string(KPL_SOURCE_DIR) + "/data/examples/graphs/" + name + ".txt";
    const std::string svg = dir.File(std::string(name) + ".svg");
    const auto run = RunProgram(Cli("graph " + ShellQuote(text) + " --svg " + ShellQuote(svg)));
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string picture = TempDir::Read(svg);
    EXPECT_EQ(picture.substr(0, 4), "<svg");
    // The last seven characters are compared, which is exactly the length of "</svg>\n".
    EXPECT_EQ(picture.substr(picture.size() - 7), "</svg>\n");
    const char* const parts[2][3] = {{"normal range", "plot", "actual data"}, {"expiratory", "inspiratory", "tidal"}};
    // Index 0 picks the normal-range titles and index 1 the flow-volume ones.
    for (const char* part : parts[std::string(name) == "normal-range" ? 0 : 1]) {
      EXPECT_NE(picture.find(std::string("<title>") + part + "</title>"), std::string::npos) << name << " " << part;
    }
  }
}

// The input has two M moves, each followed by one L, so the first path must break into two
// polylines: two M letters and two L letters.
TEST(GraphCommand, BreaksPolylinesAtHolesAndRefusesBadText) {
  TempDir dir;
  const std::string svg = dir.File("g.svg");
  auto run = RunProgram(Cli("graph " + ShellQuote(dir.Write("g.txt", "M 0 0\r\nL 1 1\r\nM 2 0\r\nL 3 1\r\nP\r\n")) +
                            " --svg " + ShellQuote(svg)));
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string picture = TempDir::Read(svg);
  const auto path = picture.find("<path d=\"M");
  ASSERT_NE(path, std::string::npos);
  // Starting the search at path + 9 skips the 9 characters of <path d=" so find lands on the
  // closing quote. The prefix that d keeps holds no capital letters, so only the path commands are
  // counted.
  const std::string d = picture.substr(path, picture.find('"', path + 9) - path);
  EXPECT_EQ(std::count(d.begin(), d.end(), 'M'), 2) << d;  // two polylines
  EXPECT_EQ(std::count(d.begin(), d.end(), 'L'), 2) << d;

  const struct {
    const char* text;
    const char* error;
  } cases[] = {
      {"V 0 0 1 1\r\nC 1 1\r\nQ 2 2\r\nR\r\n", "Invalid graph command: Q."},
      {"3\r\n1 2 3\r\n", "Should be more graph lines."},
      {"Z 1 1\r\n", "unknown graph command"},
      {"V 0 0 1 1\r\n", "no points"},
      {"M 0 7\r\nL 5 1\nL 10 0\r\nP\r\n", "line 2 ends with LF alone"},  // drawn, it would lose a point
  };
  for (const auto& c : cases) {
    // Removing the SVG first keeps a file from an earlier run from being read as the output of
    // this one.
    std::remove(svg.c_str());
    run = RunProgram(Cli("graph " + ShellQuote(dir.Write("bad.txt", c.text)) + " --svg " + ShellQuote(svg)));
    EXPECT_EQ(run.status, 1) << c.text;
    EXPECT_NE(run.err.find(c.error), std::string::npos) << c.text << ": " << run.err;
    // A refused graph must leave no SVG text behind, not even a partial file.
    EXPECT_EQ(TempDir::Read(svg), "") << c.text;
  }
}

// Each text pushes coordinates, widths or tick counts to the limits of double; the run must still
// succeed and draw a path, and neither nan nor inf may appear anywhere in the SVG.
TEST(GraphCommand, AnyFiniteRangeIsDrawnWithFiniteCoordinates) {
  TempDir dir;
  const std::string svg = dir.File("g.svg");
  const char* const texts[] = {
      "M -9e307 0\r\nL 9e307 1\r\nP\r\n",                   // the width overflows
      "M 0 -1.7e308\r\nL 1 1.7e308\r\nP\r\n",               // the height too
      "M 0.3 0\r\nL 0.30000000000000004 1\r\nP\r\n",         // one step below the spacing of doubles
      "M 1e15 0\r\nL 1e300 1\r\nP\r\n",                     // a range of 285 decades
      "M 0 -1e17\r\nL 1 -1e17\r\nP\r\n",                    // a single y far from 0
      "M 1e-310 0\r\nL 2e-310 1e-320\r\nP\r\n",             // subnormal values
      "M 0 0\r\nL 0 0\r\nP\r\n",                             // one point at 0
      "2\r\n-32768 32767 0\r\n32767 -32768 0\r\n",          // flow-volume extremes, at 2:1
      "1\r\n0 0 0\r\nM -9e307 -1.7e308\r\nL 9e307 1.7e308\r\nP\r\n",  // with a plot of any size
  };
  for (const char* text : texts) {
    // SCOPED_TRACE adds the graph text to every failure message in this iteration.
    SCOPED_TRACE(text);
    std::remove(svg.c_str());
    const auto run = RunProgram(Cli("graph " + ShellQuote(dir.Write("g.txt", text)) + " --svg " + ShellQuote(svg)));
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string picture = TempDir::Read(svg);
    EXPECT_NE(picture.find("<path d=\"M"), std::string::npos);
    EXPECT_EQ(picture.find("nan"), std::string::npos) << picture;
    EXPECT_EQ(picture.find("inf"), std::string::npos) << picture;
    EXPECT_LE(std::count(picture.begin(), picture.end(), '\n'), 80);  // ticks are capped
  }
}

// On Linux, writes to /dev/full fail with a no-space error, so each command must check its writes,
// exit with status 1 and name the path it could not write.
TEST(OutputFiles, AFullDiskIsAnError) {
  TempDir dir;
  const std::string csv = dir.Write("curve.csv", "0,0,0\n0.005,0.012,2.5\n");
  const std::string blob = dir.File("curve.blob");
  ASSERT_EQ(RunProgram(Cli("blob from-csv " + ShellQuote(csv) + " -o " + ShellQuote(blob))).status, 0);
  const std::string graph = std::string(KPL_SOURCE_DIR) + "/data/examples/graphs/normal-range.txt";
  // The three commands cover each kind of output file: a dumped table, a new blob and an SVG.
  for (const std::string& arguments : {"blob dump " + ShellQuote(blob) + " -o /dev/full",
                                       "blob from-csv " + ShellQuote(csv) + " -o /dev/full",
                                       "graph " + ShellQuote(graph) + " --svg /dev/full"}) {
    const auto run = RunProgram(Cli(arguments));
    EXPECT_EQ(run.status, 1) << arguments;
    EXPECT_NE(run.err.find("cannot write /dev/full"), std::string::npos) << arguments << ": " << run.err;
  }
}

}  // namespace
