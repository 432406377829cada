// calculate lists what it was asked for and could not give: an empty value
// with its reason and the measured value, each cause said once, exit 1.
#include <gtest/gtest.h>

#include <filesystem>

#include <nlohmann/json.hpp>
#include <sqlite3.h>

#include "support/RunProgram.h"
#include "support/TempDir.h"

namespace {

using kpl::testing::ProgramRun;
using kpl::testing::RunProgram;
using kpl::testing::ShellQuote;
using kpl::testing::TempDir;

std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

class HonestOutput : public ::testing::Test {
 protected:
  ProgramRun Calculate(const std::string& visit, const std::string& extra = "--type pf --json") {
    return RunProgram(ShellQuote(KPL_CLI) + " calculate " + ShellQuote(visit) + " --settings " +
                      ShellQuote(settings_) + " " + extra);
  }
  // The spline tables come from <folder>/CFG.
  void UseTableFolder(const std::string& folder) {
    const auto set = RunProgram(ShellQuote(KPL_CLI) + " settings set 'Executable Path' " + ShellQuote(folder) +
                                " --settings " + ShellQuote(settings_));
    ASSERT_EQ(set.status, 0) << set.err;
  }
  // A woman computed with GLI 2012, with measured spirometry.
  std::string Visit(double age, int role = 2) {
    nlohmann::json v = {{"predSetName", "GLI 2012"}, {"age", age}, {"height", 163.0}, {"weight", 69.0},
                        {"patient", {{"sex", 2}, {"race", 1}}},
                        {"efforts", {{{"testType", 1}, {"role", role}, {"values", {{"2", 2.45}, {"4", 1.88}}}}}}};
    return dir_.Write("visit.json", v.dump());
  }
  // Every listed row of the three GLI variables has no value, its measured
  // value where the visit has one, and the reason.
  void ExpectEmptyWithReason(const ProgramRun& run, const std::string& reason) {
    EXPECT_EQ(run.status, 1) << run.err;
    const auto out = nlohmann::json::parse(run.out);
    int rows = 0;
    for (const auto& r : out["pf"]) {
      const int variable = r["variable"];
      if (variable != 2 && variable != 4 && variable != 9) continue;
      ++rows;
      EXPECT_TRUE(r["predicted"].is_null()) << r;
      EXPECT_TRUE(!r.contains("zScore") || r["zScore"].is_null()) << r;
      EXPECT_NE(r.value("reason", std::string()).find(reason), std::string::npos) << r;
      if (variable == 2) {
        EXPECT_EQ(r["measured"], 2.45);
      }
    }
    EXPECT_EQ(rows, 3) << run.out;
    EXPECT_EQ(Count(run.err, reason), 1u) << run.err;
  }
  TempDir dir_;
  std::string settings_ = dir_.File("settings.db");
};

TEST_F(HonestOutput, AnAgeOutsideTheTableGivesEmptyValuesWithTheReason) {
  // Below 3 the set has no age group; above 95 its group has no table row.
  ExpectEmptyWithReason(Calculate(Visit(2.9)), "age 2.9 is outside the age groups of the set \"GLI 2012\"");
  ExpectEmptyWithReason(Calculate(Visit(95.5)), "age 95.5 is outside the GLI 2012 table's ages (3 to 95 years)");
  // The table lists the rows too, the predicted column empty.
  const auto table = Calculate(Visit(2.9), "--type pf");
  EXPECT_EQ(table.status, 1);
  EXPECT_NE(table.out.find("no value: age 2.9 is outside the age groups"), std::string::npos) << table.out;
}

TEST_F(HonestOutput, AMissingTableIsSaidOnceAndItsValuesAreEmpty) {
  const std::string folder = dir_.Path() + "empty/";
  std::filesystem::create_directories(folder);
  UseTableFolder(folder);
  const auto run = Calculate(Visit(40));
  ExpectEmptyWithReason(run, "the GLI 2012 table cannot be read");
  EXPECT_EQ(Count(run.err, "No such file or directory"), 1u) << run.err;
}

TEST_F(HonestOutput, ADamagedTableIsSaidOnceAndItsValuesAreEmpty) {
  const std::string folder = dir_.Path() + "damaged/";
  std::filesystem::create_directories(folder + "CFG");
  // The row above age 40 loses a number of the female FVC columns.
  std::string table = TempDir::Read(std::string(KPL_SOURCE_DIR) + "/data/Cfg/GLI2012.cfg");
  const auto row = table.find("\n40.25\t");
  ASSERT_NE(row, std::string::npos);
  std::size_t at = row + 1;
  for (int tab = 0; tab < 11; ++tab) at = table.find('\t', at) + 1;  // column 12
  table.replace(at, table.find('\t', at) - at, "x");
  dir_.Write("damaged/CFG/GLI2012.cfg", table);
  UseTableFolder(folder);
  const auto run = Calculate(Visit(40.1));
  ExpectEmptyWithReason(run, "the GLI 2012 table is damaged");
  EXPECT_EQ(Count(run.err, "is not a number"), 1u) << run.err;
}

// "Default" gives children no lung volumes: nothing was asked, nothing is missing.
TEST_F(HonestOutput, AGroupTheSetGivesNoEquationAsksForNothing) {
  const auto run = Calculate(dir_.Write("child.json", R"({"age": 10, "height": 135, "weight": 31,
    "patient": {"sex": 1, "race": 1}, "efforts": [{"testType": 1, "role": 2, "values": {"4": 1.9}}]})"));
  EXPECT_EQ(run.status, 0) << run.err;
  const auto out = nlohmann::json::parse(run.out);
  bool fev1 = false;
  for (const auto& r : out["pf"]) {
    EXPECT_NE(r["variable"], 52) << "no VC equation for children: " << r;
    if (r["variable"] == 4) fev1 = r["predicted"].is_number();
  }
  EXPECT_TRUE(fev1) << run.out;
}

TEST_F(HonestOutput, GxRowsWithoutAnEquationShowNoNumber) {
  const auto run = Calculate(std::string(KPL_SOURCE_DIR) + "/data/examples/adult-male.json", "--json");
  ASSERT_EQ(run.status, 0) << run.err;
  const auto out = nlohmann::json::parse(run.out);
  for (const auto& r : out["gx"]) {
    if (r["name"] == "Work Treadmill (Watts)" || r["name"] == "BP (systolic)") {
      EXPECT_TRUE(r["value"].is_null()) << r;
      EXPECT_EQ(r["reason"], "no equation") << r;
    } else {
      EXPECT_TRUE(r["value"].is_number()) << r;
    }
  }
}

// The only effort of its test type is the reporting one, marked or not: its
// measured values are compared.
TEST_F(HonestOutput, ALoneEffortIsTheReportingOne) {
  const auto run = Calculate(Visit(40, 0));
  ASSERT_EQ(run.status, 0) << run.err;
  int compared = 0;
  const auto out = nlohmann::json::parse(run.out);
  for (const auto& r : out["pf"]) {
    if (r["variable"] != 2 && r["variable"] != 4) continue;
    EXPECT_TRUE(r["zScore"].is_number() && r["percentPredicted"].is_number()) << r;
    ++compared;
  }
  EXPECT_EQ(compared, 2) << run.out;
}

// A text the program echoes into JSON (a file name here) that is not UTF-8
// leaves the output JSON.
TEST_F(HonestOutput, JsonOutputStaysJsonWhateverTheBytesOfItsTexts) {
  const std::string curve = dir_.File("effort-\xff.csv");
  std::filesystem::copy_file(std::string(KPL_SOURCE_DIR) + "/data/examples/fvc-acceptable.csv", curve);
  const auto run = RunProgram(ShellQuote(KPL_CLI) + " spirometry " + ShellQuote(curve) + " --json");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(nlohmann::json::accept(run.out)) << run.out;

  // A store another program wrote texts into that are not UTF-8: calculate
  // still prints JSON; an export, which must give back the stored text, is
  // refused.
  const std::string store = dir_.File("store.db");
  ASSERT_EQ(RunProgram(ShellQuote(KPL_CLI) + " store init --store " + ShellQuote(store)).status, 0);
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(store.c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db,
                         "UPDATE variables SET name = CAST(x'46ff56' AS TEXT) WHERE variable_number = 2;"
                         "UPDATE pf_sets SET source = CAST(x'41ff42' AS TEXT) WHERE name = 'Default';",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(db);
  const auto calculated = Calculate(std::string(KPL_SOURCE_DIR) + "/data/examples/adult-male.json",
                                    "--json --store " + ShellQuote(store));
  EXPECT_EQ(calculated.status, 0) << calculated.err;
  EXPECT_TRUE(nlohmann::json::accept(calculated.out)) << calculated.out;
  const auto exported = RunProgram(ShellQuote(KPL_CLI) + " store export Default -o " +
                                   ShellQuote(dir_.File("set.json")) + " --store " + ShellQuote(store));
  EXPECT_EQ(exported.status, 1);
  EXPECT_NE(exported.err.find("holds a text that is not UTF-8"), std::string::npos) << exported.err;
  EXPECT_FALSE(std::filesystem::exists(dir_.File("set.json")));
}

}  // namespace
