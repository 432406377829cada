// Variables by name in the shells: the catalogue as `variables list` prints
// it, visits and CSV columns that name their values (the same results as
// numbers), and the rows batch writes with --variables and --measured-only.
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/RunProgram.h"
#include "support/TempDir.h"

namespace {

using kpl::testing::ProgramRun;
using kpl::testing::RunProgram;
using kpl::testing::ShellQuote;
using kpl::testing::TempDir;

class VariableNames : public ::testing::Test {
 protected:
  ProgramRun Cli(const std::string& args) {
    return RunProgram("XDG_CONFIG_HOME=" + ShellQuote(dir_.File("config")) + " " + ShellQuote(KPL_CLI) + " " + args);
  }
  TempDir dir_;
};

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::vector<std::string> Words(const std::string& line) {
  std::vector<std::string> words;
  std::istringstream in(line);
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

// The listed lines as words: test, number, name (several words), unit, range.
bool Lists(const std::string& out, const std::vector<std::string>& words) {
  for (const std::string& line : Lines(out))
    if (Words(line) == words) return true;
  return false;
}

TEST_F(VariableNames, ListsTheCatalogueByTest) {
  const auto all = Cli("variables list");
  ASSERT_EQ(all.status, 0) << all.err;
  const struct {
    const char* label;
    std::vector<std::string> words;
  } rows[] = {
      {"plain", {"FVC", "2", "FVC", "L", "0.05", "to", "12"}},
      {"a ratio", {"FVC", "9", "FEV1/FVC", "%", "0", "to", "100"}},
      {"a shared name, given with its test", {"Pleth", "77", "Pleth", "-", "TLC", "L", "0", "to", "16"}},
      {"no plausible range", {"FVC", "70", "PEF/FVC", "1/s", "x100"}},
      {"a GX quantity", {"GX", "1", "HR", "1/min"}},
  };
  for (const auto& r : rows) EXPECT_TRUE(Lists(all.out, r.words)) << r.label << "\n" << all.out;
  for (const std::string& line : Lines(all.out)) EXPECT_NE(line.back(), ' ') << "trailing blank: " << line;

  // A test by name in any case, or by number; gx for the exercise quantities.
  const auto pleth = Cli("variables list --test pleth");
  ASSERT_EQ(pleth.status, 0) << pleth.err;
  EXPECT_EQ(Cli("variables list --test 16").out, pleth.out);
  EXPECT_TRUE(Lists(pleth.out, {"Pleth", "77", "Pleth", "-", "TLC", "L", "0", "to", "16"})) << pleth.out;
  EXPECT_FALSE(Lists(pleth.out, {"FVC", "2", "FVC", "L", "0.05", "to", "12"})) << pleth.out;
  EXPECT_EQ(pleth.out.find("HR"), std::string::npos) << pleth.out;
  const auto gx = Cli("variables list --test GX");
  EXPECT_TRUE(Lists(gx.out, {"GX", "1", "HR", "1/min"})) << gx.out;
  EXPECT_EQ(gx.out.find("FEV1"), std::string::npos) << gx.out;
}

// The same visit keyed by names (any case, a shared name in the effort of
// its test) and by numbers computes the same.
TEST_F(VariableNames, AVisitMayNameItsValues) {
  const std::string person = R"("age": 45, "height": 175, "weight": 80, "patient": {"sex": 1, "race": 1})";
  const std::string byName = dir_.Write("names.json", "{" + person + R"(, "efforts": [
      {"testType": 1, "values": {"fvc": 4.62, "FEV1": 3.71, "FEV1/FVC": 80.3}},
      {"testType": 16, "values": {"TLC": 6.9, "Pleth RV": 2.1}}]})");
  const std::string byNumber = dir_.Write("numbers.json", "{" + person + R"(, "efforts": [
      {"testType": 1, "values": {"2": 4.62, "4": 3.71, "9": 80.3}},
      {"testType": 16, "values": {"77": 6.9, "76": 2.1}}]})");
  const auto named = Cli("calculate " + ShellQuote(byName) + " --type pf --json");
  ASSERT_EQ(named.status, 0) << named.err;
  EXPECT_EQ(named.out, Cli("calculate " + ShellQuote(byNumber) + " --type pf --json").out);
  bool tlc = false;
  const auto computed = nlohmann::json::parse(named.out);
  for (const auto& row : computed["pf"])
    if (row["variable"] == 77) tlc = row["measured"] == 6.9;
  EXPECT_TRUE(tlc) << "the body box's TLC holds the value: " << named.out;

  // A variable given twice, by name and by number, is refused.
  const std::string twice = dir_.Write("twice.json", "{" + person + R"(, "efforts": [
      {"testType": 1, "values": {"2": 4.62, "FVC": 4.6}}]})");
  const auto refused = Cli("calculate " + ShellQuote(twice));
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("efforts[0].values.FVC: variable 2 is given twice"), std::string::npos) << refused.err;
}

// A CSV header may name its columns; the rows are those of numbered columns.
TEST_F(VariableNames, ACsvMayNameItsColumns) {
  const std::string rows = "P1,1,1,45,175,80,4.62,3.71,80.3\nP2,2,1,60,160,60,2.9,2.3,79.3\n";
  const std::string byName = dir_.Write("names.csv", "ID,Sex,race,age,height,weight,fvc,FEV1,FEV1/FVC\n" + rows);
  const std::string byNumber = dir_.Write("numbers.csv", "id,sex,race,age,height,weight,2,4,9\n" + rows);
  const auto named = Cli("batch " + ShellQuote(byName));
  ASSERT_EQ(named.status, 0) << named.err;
  EXPECT_EQ(named.out, Cli("batch " + ShellQuote(byNumber)).out);
  EXPECT_NE(named.out.find("\nP1,1,FVC,9,FEV1/FVC,"), std::string::npos) << named.out;

  const std::string twice = dir_.Write("twice.csv", "id,sex,race,age,height,weight,FVC,2\nP1,1,1,45,175,80,4.6,4.6\n");
  const auto refused = Cli("batch " + ShellQuote(twice));
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("column \"2\" appears twice (variable 2)"), std::string::npos) << refused.err;
}

// The (id, variable) pairs batch wrote, as CSV or JSON Lines.
std::vector<std::pair<std::string, int>> RowsOf(const std::string& out, bool jsonLines) {
  std::vector<std::pair<std::string, int>> rows;
  for (const std::string& line : Lines(out)) {
    if (jsonLines) {
      const auto row = nlohmann::json::parse(line);
      rows.emplace_back(row["id"].get<std::string>(), row["variable"].get<int>());
    } else if (line.rfind("id,", 0) != 0) {
      // id, testType, test, variable, ...
      std::size_t at = line.find(',');
      const std::string id = line.substr(0, at);
      for (int field = 0; field < 2; ++field) at = line.find(',', at + 1);
      rows.emplace_back(id, std::stoi(line.substr(at + 1, line.find(',', at + 1) - at - 1)));
    }
  }
  return rows;
}

TEST_F(VariableNames, BatchWritesTheRowsAskedFor) {
  // P2 measured no FEV1/FVC.
  const std::string input = dir_.Write("cohort.csv", "id,sex,race,age,height,weight,FVC,FEV1,FEV1/FVC\n"
                                                     "P1,1,1,45,175,80,4.62,3.71,80.3\n"
                                                     "P2,2,1,60,160,60,2.9,2.3,\n");
  using Rows = std::vector<std::pair<std::string, int>>;
  const struct {
    const char* options;
    Rows rows;  // in the catalogue's order, whatever the list's
  } cases[] = {
      {"--variables FEV1/FVC,4", {{"P1", 4}, {"P1", 9}, {"P2", 4}, {"P2", 9}}},
      {"--variables ' fvc , 4 '", {{"P1", 2}, {"P1", 4}, {"P2", 2}, {"P2", 4}}},
      {"--measured-only", {{"P1", 2}, {"P1", 4}, {"P1", 9}, {"P2", 2}, {"P2", 4}}},
      {"--measured-only --variables 9,DLCO", {{"P1", 9}}},
      {"--type both --variables FVC,HR,'VO2 Bike'", {{"P1", 2}, {"P1", 1}, {"P1", 5}, {"P2", 2}, {"P2", 1}, {"P2", 5}}},
      {"--type gx --variables 1", {{"P1", 1}, {"P2", 1}}},  // with only GX rows, a number is a GX quantity's
  };
  for (const auto& c : cases) {
    for (const bool jsonLines : {false, true}) {
      const auto run = Cli("batch " + ShellQuote(input) + " " + c.options + (jsonLines ? " --format jsonl" : ""));
      EXPECT_EQ(run.status, 0) << c.options << ": " << run.err;
      EXPECT_EQ(RowsOf(run.out, jsonLines), c.rows) << c.options << (jsonLines ? " (JSON Lines)" : " (CSV)");
    }
  }
  // A value missing from a row not asked for does not make the run
  // incomplete: ECCS gives this short older woman an ERV below 0.
  const std::string shortWoman = dir_.Write("erv.csv", "id,sex,race,age,height,weight,FVC\nP017,2,4,79.5,152.1,64.4,2.79\n");
  const auto all = Cli("batch " + ShellQuote(shortWoman));
  EXPECT_EQ(all.status, 1);
  EXPECT_NE(all.err.find("no predicted value for ERV"), std::string::npos) << all.err;
  const auto chosen = Cli("batch " + ShellQuote(shortWoman) + " --variables FVC,FEV1");
  EXPECT_EQ(chosen.status, 0) << chosen.err;
  EXPECT_EQ(chosen.err.find("ERV"), std::string::npos) << chosen.err;
  const auto refused = Cli("batch " + ShellQuote(input) + " --variables ,");
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("--variables: the list names no variable"), std::string::npos) << refused.err;
}

}  // namespace
