// calculate lists what it was asked for and could not give: an empty value
// with its reason and the measured value, each cause said once, exit 1.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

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
  // A woman computed with GLI 2012 (or `set`), with measured spirometry.
  std::string Visit(double age, int role = 2, const std::string& set = "GLI 2012") {
    nlohmann::json v = {{"predSetName", set}, {"age", age}, {"height", 163.0}, {"weight", 69.0},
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
      EXPECT_NE(r["reason"].is_string() ? r["reason"].get<std::string>().find(reason) : std::string::npos,
                std::string::npos)
          << r;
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
  EXPECT_NE(
      table.out.find("No predicted value:\n  FVC, FEV1, FEV1/FVC, FEF75, FEF25-75: age 2.9 is outside the age groups"),
      std::string::npos)
      << table.out;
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

// A table a set describes is read, said and refused like the built-in ones;
// the set's other tables still give their values.
TEST_F(HonestOutput, ADamagedTableOfASetIsSaidOnceAndOnlyItsValuesAreEmpty) {
  const std::string folder = dir_.Path() + "damaged-global/";
  std::filesystem::create_directories(folder + "CFG");
  for (const char* name : {"GLI2012.cfg", "GLI2017TLCO.cfg", "GLI2021Volumes.cfg"}) {
    std::filesystem::copy_file(std::string(KPL_SOURCE_DIR) + "/data/Cfg/" + name, folder + "CFG/" + name);
  }
  std::string table = TempDir::Read(std::string(KPL_SOURCE_DIR) + "/data/Cfg/GLIGlobal2022.cfg");
  const auto row = table.find("\n40.25\t");
  ASSERT_NE(row, std::string::npos);
  std::size_t at = row + 1;
  for (int tab = 0; tab < 11; ++tab) at = table.find('\t', at) + 1;  // column 12, FVC female M
  table.replace(at, table.find('\t', at) - at, "x");
  dir_.Write("damaged-global/CFG/GLIGlobal2022.cfg", table);
  UseTableFolder(folder);
  const auto run = Calculate(Visit(40.1, 2, "GLI Global"), "--type pf --json --all");
  ExpectEmptyWithReason(run, "the GLI Global 2022 table is damaged");
  EXPECT_EQ(Count(run.err, "is not a number"), 1u) << run.err;
  const auto out = nlohmann::json::parse(run.out);
  bool transfer = false;
  for (const auto& r : out["pf"]) transfer |= r["variable"] == 102 && r["predicted"].is_number();
  EXPECT_TRUE(transfer) << run.out;
}

// "Default" gives children no lung volumes: nothing was asked, nothing is missing.
TEST_F(HonestOutput, AGroupTheSetGivesNoEquationAsksForNothing) {
  const auto run = Calculate(dir_.Write("child.json", R"({"age": 10, "height": 135, "weight": 31,
    "patient": {"sex": 1, "race": 1}, "efforts": [{"testType": 1, "role": 2, "values": {"4": 1.9}},
                                                  {"testType": 3, "role": 2}]})"));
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
  const auto run = Calculate(std::string(KPL_SOURCE_DIR) + "/data/examples/adult-male.json", "--json --type both");
  ASSERT_EQ(run.status, 0) << run.err;
  const auto out = nlohmann::json::parse(run.out);
  ASSERT_EQ(out["gx"].size(), 27u) << run.out;
  for (const auto& r : out["gx"]) {
    if (r["name"] == "Work Treadmill (Watts)" || r["name"] == "BP (systolic)") {
      EXPECT_TRUE(r["predicted"].is_null()) << r;
      EXPECT_EQ(r["reason"], "no equation") << r;
    } else {
      EXPECT_TRUE(r["predicted"].is_number()) << r;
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

// A race code outside the list, or a height no person of the age has, is
// refused by calculate and batch alike before anything is computed.
TEST_F(HonestOutput, ImpossibleDemographicsAreRefusedBeforeAnythingIsComputed) {
  const struct {
    int race;
    double age, height;
    const char* message;
  } cases[] = {
      {0, 40, 170, "race 0 is not a race code: 1 Caucasian, 2 Black, 3 Hispanic, 4 Asian, 5 unspecified"},
      {-1, 40, 170, "race -1 is not a race code"},
      {8, 40, 170, "race 8 is not a race code"},
      {1, 40, 30, "height 30 cm is outside 50 to 250 cm at the age of 40 years"},
      {1, 3, 200, "height 200 cm is outside 30 to 175 cm at the age of 3 years"},
  };
  for (const auto& c : cases) {
    const nlohmann::json visit = {{"age", c.age}, {"height", c.height}, {"weight", 70},
                                  {"patient", {{"sex", 1}, {"race", c.race}}}};
    const auto run = Calculate(dir_.Write("visit.json", visit.dump()), "");
    EXPECT_EQ(run.status, 1) << c.message;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_TRUE(run.out.empty()) << run.out;

    const std::string csv = dir_.Write("visits.csv", "id,sex,race,age,height,weight\nA,1," + std::to_string(c.race) +
                                                         "," + std::to_string(c.age) + "," +
                                                         std::to_string(c.height) + ",70\n");
    const auto batch = RunProgram(ShellQuote(KPL_CLI) + " batch " + ShellQuote(csv) + " --settings " +
                                  ShellQuote(settings_));
    EXPECT_EQ(batch.status, 1) << c.message;
    EXPECT_NE(batch.err.find("line 2 (id A): " + std::string(c.message)), std::string::npos) << batch.err;
    EXPECT_NE(batch.err.find("1 refused"), std::string::npos) << batch.err;
  }
}

// NHANES III gives a man of 80 years and 60 cm an FVC of -1.19 L: no value,
// in calculate and batch, and no ratio derived from it. Every test is listed.
TEST_F(HonestOutput, APredictedVolumeBelowZeroIsNoValue) {
  const std::string reason = "no value: the predicted value is below 0, which this variable cannot be";
  const auto run = Calculate(dir_.Write("short.json", R"({"age": 80, "height": 60, "weight": 20,
      "patient": {"sex": 1, "race": 1}, "efforts": [{"testType": 1, "role": 2, "values": {"2": 0.5}}]})"),
                             "--type pf --json --all");
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_EQ(Count(run.err, "below 0"), 1u) << run.err;
  const auto out = nlohmann::json::parse(run.out);
  std::map<int, nlohmann::json> rows;
  for (const auto& r : out["pf"]) rows[r["variable"].get<int>()] = r;
  for (const int variable : {2, 4, 52, 62, 102}) {
    EXPECT_TRUE(rows[variable]["predicted"].is_null()) << rows[variable];
    EXPECT_EQ(rows[variable]["reason"], reason) << rows[variable];
  }
  EXPECT_EQ(rows[2]["measured"], 0.5);
  EXPECT_TRUE(rows[12]["predicted"].is_null() && rows[12]["reason"].is_null())
      << "FEV6/FVC from two volumes below 0 is not asked for: " << rows[12];
  EXPECT_GT(rows[61]["predicted"].get<double>(), 0) << "RV is computed: " << rows[61];

  const std::string csv = dir_.Write("short.csv", "id,sex,race,age,height,weight,2\nA,1,1,80,60,20,0.5\n");
  const auto batch = RunProgram(ShellQuote(KPL_CLI) + " batch " + ShellQuote(csv) + " --settings " +
                                ShellQuote(settings_));
  EXPECT_EQ(batch.status, 1) << batch.err;
  EXPECT_NE(batch.err.find("1 incomplete"), std::string::npos) << batch.err;
  EXPECT_NE(batch.out.find("A,1,FVC,2,FVC,L,,,,,0.5,,,,,\"" + reason + "\"\n"), std::string::npos) << batch.out;
}

}  // namespace
