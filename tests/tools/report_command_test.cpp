// kplpredicted report: the page of each example visit holds every value the
// calculate table gives for it; the SVG parses; the HTML holds the SVG and
// escapes the patient's texts; refused commands write nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/RunProgram.h"
#include "support/TempDir.h"

namespace {

using kpl::testing::RunProgram;
using kpl::testing::ShellQuote;
using kpl::testing::TempDir;

// Runs the command-line program through a shell and checks its report subcommand against its own
// calculate and spirometry output. For each example visit, the measured rows of the wide calculate
// table are parsed by column position. The report is rendered to PDF and turned back into text
// with pdftotext, and every name, unit and numeric cell must reappear there as a word. SVG and
// HTML outputs are checked for well-formed XML and escaped patient texts. Refused commands must
// fail with a prefixed message and leave the temporary directory as it was.
std::string Cli(const std::string& arguments) { return ShellQuote(KPL_CLI) + " " + arguments; }
std::string Example(const std::string& name) { return std::string(KPL_SOURCE_DIR) + "/data/examples/" + name; }

// The shell builtin command -v exits nonzero when the tool is absent, which lets tests that need
// the tool skip instead of failing.
bool Have(const std::string& program) { return RunProgram("command -v " + program + " >/dev/null").status == 0; }

// A measured row of `calculate --wide`: its name and the cells of the
// numeric columns, read at the columns' right ends.
struct TableRow {
  std::string name;
  // The text from the Unit header column up to the first double space, so a unit with one inner
  // space stays whole.
  std::string unit;
  // Keyed by column title; a title is absent when the row's character at that column's right end
  // is blank.
  std::map<std::string, std::string> cells;
};

// Numeric cells are right-aligned under their titles, so each cell is read by taking the title's
// end position from the header and scanning left to the previous space. For example, if
// "Predicted" ends at index 40 and a row has "4.12" ending at index 39, the cell is the text after
// the space before "4", giving "4.12". The header must come before any row is taken, and rows
// without a Measured cell are dropped.
std::vector<TableRow> MeasuredRows(const std::string& table) {
  static const std::vector<std::string> kNumeric = {"Measured", "Predicted", "LLN", "ULN", "z", "%Pred"};
  std::vector<TableRow> rows;
  std::map<std::string, std::size_t> ends;  // title -> position after its last character
  std::size_t nameAt = 0, unitAt = 0;
  std::istringstream in(table);
  for (std::string line; std::getline(in, line);) {
    // The header line starts with "Var"; it sets every title's end position and the start columns
    // of Name and Unit.
    if (line.rfind("Var", 0) == 0) {
      std::istringstream words(line);
      std::size_t from = 0;
      for (std::string word; words >> word; from += word.size()) {
        // Searching from the end of the previous word makes a title that also occurs earlier in
        // the line match its own place, not the earlier one.
        from = line.find(word, from);
        ends[word] = from + word.size();
      }
      nameAt = line.find("Name");
      unitAt = line.find("Unit");
      continue;
    }
    // A row starts with its right-aligned variable number.
    const std::size_t first = line.find_first_not_of(' ');
    // Lines before the header, blank lines and lines whose first non-space character is not a
    // digit are skipped.
    if (ends.empty() || first == std::string::npos || !std::isdigit(static_cast<unsigned char>(line[first]))) continue;
    TableRow row;
    for (const std::string& title : kNumeric) {
      const std::size_t end = ends[title];
      // A row shorter than the title's end, or blank at that position, has no cell for the title.
      if (end > line.size() || line[end - 1] == ' ') continue;
      // The search starts at the cell's last character and walks back to the space before the
      // value; the cell is what lies after that space.
      const std::size_t start = line.rfind(' ', end - 1);
      row.cells[title] = line.substr(start + 1, end - start - 1);
    }
    if (row.cells.count("Measured") == 0) continue;
    row.unit = unitAt < line.size() ? line.substr(unitAt) : "";
    row.unit = row.unit.substr(0, row.unit.find("  "));  // a unit may hold one space ("1/s x100")
    // The name spans from the Name column to the Unit column and loses its trailing padding.
    row.name = line.substr(nameAt, unitAt - nameAt);
    row.name.erase(row.name.find_last_not_of(' ') + 1);
    rows.push_back(row);
  }
  return rows;
}

// Splits text on whitespace into a set and removes a trailing asterisk, so "2.31*" is stored as
// "2.31" and matches the cell "2.31".
std::set<std::string> Words(const std::string& text) {
  std::set<std::string> words;
  std::istringstream in(text);
  for (std::string w; in >> w;) words.insert(w.back() == '*' ? w.substr(0, w.size() - 1) : w);
  return words;
}

// The layout option keeps each line's words apart, so cells can be matched as whole words; a
// substring search for "1.2" would also match "11.25".
TEST(ReportCommand, ThePdfOfEachExampleVisitHoldsEveryMeasuredRowsValues) {
  if (!Have("pdftotext")) GTEST_SKIP() << "pdftotext (poppler-utils) is missing: scripts/bootstrap installs it";
  TempDir dir;
  for (const char* visit : {"adult-male.json", "adult-female-gli.json", "child.json", "dlco-pleth.json",
                            "obese-adult.json", "bronchodilator.json"}) {
    SCOPED_TRACE(visit);
    const auto table = RunProgram(Cli("calculate --wide " + ShellQuote(Example(visit))));
    const std::vector<TableRow> rows = MeasuredRows(table.out);
    ASSERT_FALSE(rows.empty()) << table.out;
    const std::string pdf = dir.File(std::string(visit) + ".pdf");
    const auto run = RunProgram(Cli("report " + ShellQuote(Example(visit)) + " -o " + ShellQuote(pdf)));
    // report must exit with the same status that calculate gave for the same visit, whatever that
    // status is.
    ASSERT_EQ(run.status, table.status) << run.err;
    const auto text = RunProgram("pdftotext -layout " + ShellQuote(pdf) + " -");
    ASSERT_EQ(text.status, 0) << text.err;
    const std::set<std::string> words = Words(text.out);
    for (const TableRow& row : rows) {
      // Only the first ten characters of the name have to appear, so a longer name may be
      // shortened on the page without failing.
      EXPECT_NE(text.out.find(row.name.substr(0, 10)), std::string::npos) << row.name;
      // Whole, never cut: "mmol/min/kP…" could be another unit.
      if (row.unit.find(' ') == std::string::npos) {
        EXPECT_TRUE(row.unit.empty() || words.count(row.unit)) << row.unit;
      }
      // Each numeric cell must appear as a whole word somewhere on the page.
      for (const auto& [title, cell] : row.cells) EXPECT_TRUE(words.count(cell)) << row.name << " " << title << " " << cell;
    }
    // Without --efforts, the page must still contain "Not assessed" at least once.
    EXPECT_NE(text.out.find("Not assessed"), std::string::npos);
    // The interpretation of calculate, sentence by sentence (their starts: long ones are wrapped).
    const auto json = nlohmann::json::parse(RunProgram(Cli("calculate --json " + ShellQuote(Example(visit)))).out);
    ASSERT_FALSE(json["interpretation"]["sentences"].empty());
    // A sentence shorter than 40 characters is sought whole, because substr stops at the end of
    // the string.
    for (const auto& sentence : json["interpretation"]["sentences"])
      EXPECT_NE(text.out.find(sentence.get<std::string>().substr(0, 40)), std::string::npos) << sentence;
  }
}

TEST(ReportCommand, EffortsAddTheReportedEffortsCurves) {
  if (!Have("pdftotext")) GTEST_SKIP() << "pdftotext (poppler-utils) is missing: scripts/bootstrap installs it";
  TempDir dir;
  const auto run = RunProgram(Cli("report " + ShellQuote(Example("adult-male.json")) + " --efforts " +
                                  ShellQuote(Example("curves/forced-expiration.csv")) + " -o " +
                                  ShellQuote(dir.File("r.pdf"))));
  ASSERT_EQ(run.status, 0) << run.err;
  const auto text = RunProgram("pdftotext " + ShellQuote(dir.File("r.pdf")) + " -");
  // The curve titles, the axis label and the name of the effort file must all appear in the text.
  for (const char* expected : {"Volume-time", "Flow-volume", "forced-expiration.csv", "Time from time zero (s)"})
    EXPECT_NE(text.out.find(expected), std::string::npos) << expected;

  // The session's grades are those spirometry gives the same efforts.
  const std::string efforts = ShellQuote(Example("fvc-acceptable.csv")) + " " + ShellQuote(Example("fvc-cough.csv"));
  const auto graded = RunProgram(Cli("report " + ShellQuote(Example("adult-male.json")) + " --efforts " + efforts +
                                     " -o " + ShellQuote(dir.File("g.pdf"))));
  ASSERT_EQ(graded.status, 0) << graded.err;
  // spirometry is run on the same two efforts with --age 45.5. Its FEV1 and FVC grades build the
  // exact line that the report must print.
  const auto spirometry = nlohmann::json::parse(RunProgram(Cli("spirometry --json --age 45.5 " + efforts)).out);
  const std::string grades = "ATS/ERS 2019 grades: FEV1 " + spirometry["quality"]["fev1"]["grade"].get<std::string>() +
                             ", FVC " + spirometry["quality"]["fvc"]["grade"].get<std::string>();
  const auto page = RunProgram("pdftotext " + ShellQuote(dir.File("g.pdf")) + " -");
  EXPECT_NE(page.out.find(grades), std::string::npos) << grades << " not in:\n" << page.out;
  // find and rfind agree only when "Not assessed" occurs at most once, because both return npos
  // when it is absent. With graded efforts, no more than one block may say it.
  EXPECT_EQ(page.out.find("Not assessed"), page.out.rfind("Not assessed")) << "only one block is not assessed";
}

TEST(ReportCommand, TheSvgParsesAndTheHtmlHoldsItWithTheTextsEscaped) {
  TempDir dir;
  // The patient's name and id hold markup characters and quotes, so the escaping of both can be
  // checked.
  const std::string visit = dir.Write("visit.json", R"({"visitDate": "2026-03-01T10:30:00", "age": 45, "height": 175,
    "weight": 80, "patient": {"sex": 1, "name": "Ann <&> \"Lee\"", "id": "<script>"},
    "efforts": [{"testType": 1, "role": 2, "values": {"FVC": 4.62, "FEV1": 3.71}}]})");
  const auto svg = RunProgram(Cli("report " + ShellQuote(visit) + " -o " + ShellQuote(dir.File("r.svg"))));
  ASSERT_EQ(svg.status, 0) << svg.err;
  // The XML parse check runs only when python3 is present; otherwise the SVG only has to be
  // written with status 0.
  if (Have("python3")) {
    const auto parsed = RunProgram("python3 -c 'import sys, xml.etree.ElementTree as t; t.parse(sys.argv[1])' " +
                                   ShellQuote(dir.File("r.svg")));
    EXPECT_EQ(parsed.status, 0) << parsed.err;
  }
  // The upper-case ".HTML" extension must still select HTML output.
  const auto html = RunProgram(Cli("report " + ShellQuote(visit) + " -o " + ShellQuote(dir.File("r.HTML"))));
  ASSERT_EQ(html.status, 0) << html.err;
  const std::string page = TempDir::Read(dir.File("r.HTML"));
  EXPECT_NE(page.find("<svg"), std::string::npos);
  // The SVG is embedded inline without its XML declaration.
  EXPECT_EQ(page.find("<?xml"), std::string::npos);
  EXPECT_NE(page.find("Ann &lt;&amp;&gt; &quot;Lee&quot;"), std::string::npos);
  EXPECT_NE(page.find("&lt;script&gt;"), std::string::npos);
  EXPECT_EQ(page.find("<&>"), std::string::npos);
  // Neither raw form may appear anywhere in the page.
  EXPECT_EQ(page.find("<script>"), std::string::npos);
}

TEST(ReportCommand, RefusedCommandsSayWhyAndLeaveNoFile) {
  TempDir dir;
  // A directory named taken.pdf stands where the output file would go, so writing to that path
  // must fail.
  std::filesystem::create_directory(dir.File("taken.pdf"));
  const std::string visit = ShellQuote(Example("adult-male.json"));
  struct Case {
    std::string arguments;
    std::string message;
  };
  const Case cases[] = {
      {visit + " -o " + ShellQuote(dir.File("r.docx")), "end the name with .pdf, .svg or .html"},
      {visit + " -o " + ShellQuote(dir.File("missing/r.pdf")), "cannot write"},
      {visit + " -o " + ShellQuote(dir.File("taken.pdf")), "cannot write"},  // a folder stands there
      {ShellQuote(dir.File("none.json")) + " -o " + ShellQuote(dir.File("r.pdf")), "cannot read the visit"},
      {visit + " --efforts " + ShellQuote(dir.File("none.csv")) + " -o " + ShellQuote(dir.File("r.pdf")), "none.csv"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    const auto run = RunProgram(Cli("report " + c.arguments));
    EXPECT_NE(run.status, 0);
    // Every error message starts with the program name prefix.
    EXPECT_EQ(run.err.rfind("kplpredicted: ", 0), 0u) << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
  }
  std::vector<std::string> left;
  // After all cases only the directory made above may remain, and it must still be empty, so no
  // refused command left a partial file.
  for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) left.push_back(entry.path().filename());
  EXPECT_EQ(left, std::vector<std::string>{"taken.pdf"});
  EXPECT_TRUE(std::filesystem::is_empty(dir.File("taken.pdf")));
}

}  // namespace
