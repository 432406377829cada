// Input the program must refuse with a clear message and a non-zero exit,
// never an abnormal end, leaving the store and the settings as they were.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "KPLClassLibrary/KPLRegistry.h"
#include "KPLPlatform/SqliteHive.h"
#include "support/RunProgram.h"
#include "support/TempDir.h"

namespace {

using kpl::testing::RunProgram;
using kpl::testing::ShellQuote;
using kpl::testing::TempDir;

class RefusedInput : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(Cli("store init", "").status, 0);
    ASSERT_EQ(Cli("store export Default -o " + ShellQuote(dir_.File("set.json")), "").status, 0);
  }
  kpl::testing::ProgramRun Cli(const std::string& command, const std::string& args) {
    return RunProgram(ShellQuote(KPL_CLI) + " " + command + " " + args + " --store " + ShellQuote(store_) +
                      (command.rfind("calculate", 0) == 0 ? " --settings " + ShellQuote(settings_) : ""));
  }
  // A settings file as another program might leave it.
  void StoreSetting(const char* name, std::uint32_t value) {
    kpl::platform::SqliteHive hive(settings_);
    ASSERT_TRUE(hive.CreateKey(KPLRegistry::kCommonKeyPath));
    ASSERT_TRUE(hive.Set(KPLRegistry::kCommonKeyPath, name, value));
  }
  TempDir dir_;
  std::string store_ = dir_.File("s.db");
  std::string settings_ = dir_.File("settings.db");
};

TEST_F(RefusedInput, VisitsAndStoreFilesOutsideTheNumbersOfJson) {
  std::string exported = TempDir::Read(dir_.File("set.json"));
  const auto version = exported.find("\"version\": 1");
  ASSERT_NE(version, std::string::npos);
  exported.replace(version, 12, "\"version\": 1e999");
  const struct {
    const char* file;
    std::string text;
    const char* command;
    const char* message;
  } cases[] = {
      {"age.json", R"({"age": 1e999})", "calculate", "age: the number 1e999 is outside the range of a double"},
      {"measured.json", R"({"age": 40, "efforts": [{"testType": 1, "variables": {"2": -1e400}}]})", "calculate",
       "efforts[0].variables.2: the number -1e400 is outside the range of a double"},
      {"nan.json", R"({"age": NaN})", "calculate", "not valid JSON"},
      {"store.json", exported, "store import", "version: the number 1e999 is outside the range of a double"},
  };
  const std::string storeBefore = TempDir::Read(store_);
  for (const auto& c : cases) {
    dir_.Write(c.file, c.text);
    const auto run = Cli(c.command, ShellQuote(dir_.File(c.file)));
    EXPECT_EQ(run.status, 1) << c.file << ": " << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << c.file << ": " << run.err;
    EXPECT_TRUE(run.out.empty()) << c.file;
  }
  EXPECT_EQ(TempDir::Read(store_), storeBefore);
}

TEST_F(RefusedInput, ImplausibleVisitsAreRefusedByField) {
  std::string many;
  for (int n = 5000; n < 5200; ++n) many += (many.empty() ? "" : ", ") + ("\"" + std::to_string(n) + "\": 1");
  const struct {
    const char* file;
    std::string text;
    const char* message;
  } cases[] = {
      {"tall.json", R"({"age": 40, "height": 300, "weight": 0, "patient": {"sex": 1}})",
       "height 300 cm is outside 30 to 250 cm"},
      {"light.json", R"({"age": 40, "height": 300, "weight": 0, "patient": {"sex": 1}})",
       "weight 0 kg is outside 1 to 400 kg"},
      {"old.json",
       R"({"visitDate": "2026-01-01", "height": 170, "weight": 70, "patient": {"sex": 1, "birthDate": "1800-01-01"}})",
       "the age at the visit (from the birth date) 226"},
      {"unborn.json",
       R"({"visitDate": "2026-01-01", "height": 170, "weight": 70, "patient": {"sex": 1, "birthDate": "2027-01-01"}})",
       "the birth date is after the visit date"},
      {"huge-fvc.json",
       R"({"age": 40, "height": 170, "weight": 70, "patient": {"sex": 1},
           "efforts": [{"testType": 1, "role": 2, "values": {"2": 15, "4": 3.1}}, {"testType": 1, "values": {"9": 130}}]})",
       "efforts[0].values.2: FVC 15 L is outside 0.05 to 12 L"},
      {"huge-ratio.json",
       R"({"age": 40, "height": 170, "weight": 70, "patient": {"sex": 1},
           "efforts": [{"testType": 1, "role": 2, "values": {"4": 3.1}}, {"testType": 1, "values": {"9": 130}}]})",
       "efforts[1].values.9: FEV1/FVC 130 % is outside 0 to 100 %"},
      // Values in the wrong unit are named with the unit they look like.
      {"millilitres.json",
       R"({"age": 40, "height": 170, "weight": 70, "patient": {"sex": 1},
           "efforts": [{"testType": 1, "values": {"2": 2900}}]})",
       "efforts[0].values.2: FVC 2900 L is outside 0.05 to 12 L: looks like mL: give litres"},
      {"per-minute.json",
       R"({"age": 40, "height": 170, "weight": 70, "patient": {"sex": 1},
           "efforts": [{"testType": 1, "values": {"23": 450}}]})",
       "efforts[0].values.23: PEF 450 L/s is outside 0 to 20 L/s: looks like L/min: give L/s"},
      {"fraction.json",
       R"({"age": 40, "height": 170, "weight": 70, "patient": {"sex": 1},
           "efforts": [{"testType": 1, "values": {"2": 4.62, "4": 3.71, "9": 0.803}}]})",
       "efforts[0].values.9: FEV1/FVC 0.803 % reads as a fraction: give FEV1/FVC in percent (FEV1 and FVC given "
       "with it make 80.3 %)"},
      {"fraction-alone.json",
       R"({"age": 40, "height": 170, "weight": 70, "patient": {"sex": 1},
           "efforts": [{"testType": 1, "values": {"9": 0.8}}]})",
       "efforts[0].values.9: FEV1/FVC 0.8 % reads as a fraction: give FEV1/FVC in percent"},
      {"fraction-above-one.json",
       R"({"age": 40, "height": 170, "weight": 70, "patient": {"sex": 1},
           "efforts": [{"testType": 1, "values": {"16": 4.8, "33": 4.0, "37": 1.2}}]})",
       "FEF50/FIF50 1.2 % reads as a fraction: give FEF50/FIF50 in percent (FEF50 and FIF50 given with it make 120.0 %)"},
      {"unmarked.json",
       R"({"age": 40, "height": 170, "weight": 70, "patient": {"sex": 1},
           "efforts": [{"testType": 1, "values": {"2": 4.1}}, {"testType": 4, "values": {"102": 8}},
                       {"testType": 1, "role": 0, "values": {"2": 4.3}}]})",
       "efforts: 2 efforts of test type 1 and none is the reporting one: mark it with \"role\": 2"},
      {"numbers.json",
       R"({"age": 40, "height": 170, "weight": 70, "patient": {"sex": 1}, "efforts": [{"testType": 1, "values": {)" +
           many + "}}]}",
       "efforts[0].values: variables 5000, 5001, 5002, 5003, 5004, 5005, 5006, 5007, 5008, 5009 and 190 more are not "
       "variables of test type 1"},
  };
  for (const auto& c : cases) {
    dir_.Write(c.file, c.text);
    const auto run = Cli("calculate", ShellQuote(dir_.File(c.file)));
    EXPECT_EQ(run.status, 1) << c.file << ": " << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << c.file << ": " << run.err;
    EXPECT_NE(run.err.find("nothing was calculated"), std::string::npos) << c.file << ": " << run.err;
    EXPECT_TRUE(run.out.empty()) << c.file;
  }
  // A percent that is not a ratio may be small: COHb 0.5 % is a non-smoker's.
  dir_.Write("cohb.json", R"({"age": 40, "height": 170, "weight": 70, "patient": {"sex": 1},
    "efforts": [{"testType": 8, "values": {"163": 0.5}}]})");
  const auto cohb = Cli("calculate", ShellQuote(dir_.File("cohb.json")) + " --type pf");
  EXPECT_EQ(cohb.status, 0) << cohb.err;
}

// What a person new to the program gets wrong first, and what each must be
// told: the word or field, and how to put it right. Every line of standard
// error carries the program's prefix.
TEST_F(RefusedInput, ANewcomersMistakesSayHowToFixThem) {
  const std::string person = R"("age": 45, "height": 162, "weight": 60, "patient": {"sex": 2})";
  dir_.Write("visit.json", "{" + person + "}");
  dir_.Write("sex.json", R"({"age": 45, "height": 162, "weight": 60, "patient": {"sex": "F"}})");
  dir_.Write("metres.json", R"({"age": 45, "height": 1.62, "weight": 60, "patient": {"sex": 2}})");
  dir_.Write("set.json", R"({"predSetName": "Defualt", )" + person + "}");
  dir_.Write("named.json", "{" + person + R"(, "efforts": [{"testType": 1, "values": {"FCV": 3.1}}]})");
  dir_.Write("semicolons.csv", "id;sex;race;age;height;weight;FVC\nP1;2;1;45;162;60;3.1\n");
  dir_.Write("misspelt.csv", "id,sex,race,age,height,weight,FCV\nP1,2,1,45,162,60,3.1\n");
  dir_.Write("shared.csv", "id,sex,race,age,height,weight,TLC\nP1,2,1,45,162,60,5.1\n");
  dir_.Write("letters.csv", "id,sex,race,age,height,weight,FVC\nP1,F,1,45,162,60,3.1\n");
  const std::string store = " --store " + ShellQuote(store_);
  const std::string visit = ShellQuote(dir_.File("visit.json"));
  const struct {
    const char* label;
    std::string args;
    int status;
    std::string message;  // in what the program wrote
  } cases[] = {
      {"no command", "", 106, "kplpredicted: give a command: settings, formula, calculate"},
      {"short command", "calc", 106, "unknown command \"calc\"; did you mean \"calculate\"?"},
      {"version as a command", "version", 106, "unknown command \"version\"; did you mean \"--version\"?"},
      {"version flag", "-V", 0, "kplpredicted "},
      {"misspelt option", "calculate " + visit + " --jsn" + store, 109,
       "unknown option --jsn of kplpredicted calculate; did you mean \"--json\"?"},
      {"misspelt subcommand", "store exprt Default", 106,
       "unknown command \"exprt\" of kplpredicted store; did you mean \"export\"?"},
      {"option value in capitals", "calculate " + visit + " --type PF" + store, 0, "PF predicted values"},
      {"sex as a letter", "calculate " + ShellQuote(dir_.File("sex.json")) + store, 1,
       "patient.sex: \"F\" is not a code: give 1 (male) or 2 (female)"},
      {"height in metres", "calculate " + ShellQuote(dir_.File("metres.json")) + store, 1,
       "height 1.6 cm is outside 30 to 250 cm: looks like metres: give cm"},
      {"missing visit", "calculate " + ShellQuote(dir_.File("missing.json")) + store, 1,
       "cannot read the visit " + dir_.File("missing.json") + ": No such file or directory"},
      {"misspelt set", "calculate " + ShellQuote(dir_.File("set.json")) + store, 1,
       "kplpredicted: Did you mean \"Default\"? The PF predicted sets: Default, GLI 2012, GLI Global."},
      {"misspelt set of sets default", "sets default Defualt --yes" + store, 1, "Did you mean \"Default\"?"},
      {"misspelt value name", "calculate " + ShellQuote(dir_.File("named.json")) + store, 1,
       "efforts[0].values.FCV: \"FCV\" is not a variable name or number; did you mean FVC (or 2)?"},
      {"semicolons", "batch " + ShellQuote(dir_.File("semicolons.csv")) + " -o " + ShellQuote(dir_.File("out.csv")) + store,
       1, "line 1: the columns are separated by semicolons: separate them with commas"},
      {"misspelt column", "batch " + ShellQuote(dir_.File("misspelt.csv")) + store, 1,
       "column \"FCV\" names no visit field and no variable; did you mean FVC (or 2)?"},
      {"shared name as a column", "batch " + ShellQuote(dir_.File("shared.csv")) + store, 1,
       "column \"TLC\" stands for several variables; give one of TLC (single breath) (or 112), FRC (N2) - TLC (or "
       "62), SBN2 - TLC (or 98), Pleth - TLC (or 77)"},
      {"sex as a letter in a row", "batch " + ShellQuote(dir_.File("letters.csv")) + store, 1,
       "line 2 (id P1): sex: \"F\" is not a code: give 1 (male) or 2 (female)"},
      {"misspelt --variables", "batch " + ShellQuote(dir_.File("misspelt.csv")) + " --variables FEV1,FCV" + store, 1,
       "--variables: \"FCV\" is not a variable name or number; did you mean FVC (or 2)?"},
      {"misspelt test", "variables list --test Plet" + store, 1, "--test Plet is not a test with variables; did you mean \"Pleth\"?"},
  };
  for (const auto& c : cases) {
    const auto run = RunProgram("XDG_CONFIG_HOME=" + ShellQuote(dir_.File("config")) + " " + ShellQuote(KPL_CLI) + " " +
                                c.args);
    EXPECT_EQ(run.status, c.status) << c.label << ": " << run.err;
    EXPECT_NE((run.out + run.err).find(c.message), std::string::npos) << c.label << ": " << run.out << run.err;
    std::istringstream lines(run.err);
    for (std::string line; std::getline(lines, line);)
      EXPECT_EQ(line.rfind("kplpredicted: ", 0), 0u) << c.label << ": " << line;
  }
  EXPECT_FALSE(std::filesystem::exists(dir_.File("out.csv"))) << "a refused run leaves no output file";
}

TEST_F(RefusedInput, SettingsOutsideTheirDomainsStopTheCalculation) {
  const std::string visit = ShellQuote(std::string(KPL_SOURCE_DIR) + "/data/examples/adult-male.json");
  ASSERT_EQ(Cli("calculate", visit).status, 0);
  const struct {
    const char* name;
    std::uint32_t value;
    const char* message;
  } cases[] = {
      {"Height Unit", 0, "Height Unit is 0, not "},
      {"SI Unit", 2, "SI Unit is 2, not 0 to 1"},
      {"nHeightDecimals", 2147483647, "nHeightDecimals is 2147483647, not 0 to 9"},
  };
  for (const auto& c : cases) {
    StoreSetting(c.name, c.value);
    const std::string before = TempDir::Read(settings_);
    const auto run = Cli("calculate", visit);
    EXPECT_EQ(run.status, 1) << c.name;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("nothing was calculated"), std::string::npos) << run.err;
    EXPECT_TRUE(run.out.empty()) << c.name;
    EXPECT_EQ(TempDir::Read(settings_), before) << "the settings stay as they were";
    StoreSetting(c.name, c.name[0] == 'H' ? 1 : 0);
  }
}

// GLI 2012 has no values below 3 years: the variables it was asked for are
// listed empty with the reason and the measured values, said once, exit 1.
TEST_F(RefusedInput, AValueThatDidNotComeIsEmptyWithItsReason) {
  dir_.Write("young.json", R"({"predSetName": "GLI 2012", "age": 2.9, "height": 95, "weight": 14,
    "patient": {"sex": 1, "race": 1}, "efforts": [{"testType": 1, "role": 2, "selected": true,
    "values": {"2": 1.1, "4": 0.95}}]})");
  const auto run = Cli("calculate", ShellQuote(dir_.File("young.json")) + " --type pf --json");
  EXPECT_EQ(run.status, 1) << run.err;
  const std::string said = "kplpredicted: no predicted value for ";
  ASSERT_NE(run.err.find(said), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find(said, run.err.find(said) + 1), std::string::npos) << "said once: " << run.err;
  const auto out = nlohmann::json::parse(run.out);
  bool fvc = false;
  for (const auto& row : out["pf"]) {
    if (row["variable"] != 2) continue;
    fvc = true;
    EXPECT_TRUE(row["predicted"].is_null()) << row;
    EXPECT_TRUE(row["sd"].is_null() && row["lln"].is_null() && row["zScore"].is_null()) << row;
    EXPECT_EQ(row["measured"], 1.1) << row;
    EXPECT_FALSE(row["reason"].get<std::string>().empty()) << row;
  }
  EXPECT_TRUE(fvc) << "FVC is listed: " << run.out;
  const auto table = Cli("calculate", ShellQuote(dir_.File("young.json")) + " --type pf");
  EXPECT_EQ(table.status, 1);
  EXPECT_NE(table.out.find("No predicted value:\n  FVC, FEV1, "), std::string::npos) << table.out;
  for (const char* word : {" nan", "-nan", " inf", "-inf"}) EXPECT_EQ(table.out.find(word), std::string::npos) << word;
}

}  // namespace
