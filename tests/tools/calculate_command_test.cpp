// kplpredicted calculate: the main job, run as a user would.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/RunProgram.h"
#include "support/TempDir.h"

namespace {

using kpl::testing::ProgramRun;
using kpl::testing::RunProgram;
using kpl::testing::ShellQuote;
using kpl::testing::TempDir;

// The fixture runs the built program's calculate subcommand as a child process, on the shipped
// example visits or on small visit files written into its own temporary folder. Each test then
// checks the exit status, the text on stderr, and either the JSON that --json prints or the text
// table. Run quotes each path for the shell, and every call passes the same settings file, so a
// value stored earlier by "settings set" applies to later calls in that test. Find and TableLine
// pull one row out of the JSON "pf" array or out of the printed table. Expected predicted values
// are worked out again inline from the published equations named in the comments.
class CalculateCommand : public ::testing::Test {
 protected:
  // The extra text is appended unquoted so it can carry several flags at once, such as "--json
  // --all" or "--json --store 'path'". Callers must quote any path they put into it themselves.
  ProgramRun Run(const std::string& visit, const std::string& extra = "") {
    return RunProgram(ShellQuote(KPL_CLI) + " calculate " + ShellQuote(visit) + " --settings " +
                      ShellQuote(dir_.File("settings.db")) + " " + extra);
  }
  // Builds the path of a visit shipped under data/examples of the source tree; name must be a bare
  // file name such as "adult-male.json".
  static std::string Example(const char* name) { return std::string(KPL_SOURCE_DIR) + "/data/examples/" + name; }
  TempDir dir_;
};

// Linear scan that returns the first row whose testType and variable both match, or nullptr when
// none does. The pointer refers into rows, so it is only usable while that JSON value is alive,
// which is why callers parse the output into a named variable first.
const nlohmann::json* Find(const nlohmann::json& rows, int testType, int variable) {
  for (const auto& r : rows)
    if (r["testType"] == testType && r["variable"] == variable) return &r;
  return nullptr;
}

// The cells of the first table line whose first cell is `first`, split at
// spaces; empty when there is none.
std::vector<std::string> TableLine(const std::string& out, const std::string& first) {
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::vector<std::string> cells;
    // Cells are split at any whitespace, so a name containing a space spreads over several cells.
    // Callers therefore look up single-word first cells such as "FVC", "FEV1" or a bare variable
    // number.
    for (std::string word; words >> word;) cells.push_back(word);
    // Lines that are blank yield no cells and are skipped by the empty check before cells[0] is
    // read.
    if (!cells.empty() && cells[0] == first) return cells;
  }
  return {};
}
using Cells = std::vector<std::string>;

// NHANES III (Hankinson 1999), Caucasian male of 45.5 years and 175 cm:
// FVC = -0.1933 + 0.00064*age - 0.000269*age^2 + 0.00018642*cm^2.
TEST_F(CalculateCommand, ComputesTheExampleVisitOnTheEmbeddedStore) {
  // The example's FVC worked through the comment's equation: 0.00064*45.5 = 0.02912,
  // 0.000269*2070.25 = 0.55690, 0.00018642*30625 = 5.70911, so the predicted value is -0.1933 +
  // 0.02912 - 0.55690 + 5.70911 = 4.98804 L.
  auto run = Run(Example("adult-male.json"), "--json");
  ASSERT_EQ(run.status, 0) << run.err;
  auto out = nlohmann::json::parse(run.out);
  EXPECT_EQ(out["predSetName"], "Default");
  const auto* fvc = Find(out["pf"], 1, 2);
  ASSERT_NE(fvc, nullptr);
  const double age = 45.5, cm = 175.0;
  const double expected = -0.1933 + 0.00064 * age - 0.000269 * age * age + 0.00018642 * cm * cm;
  // The 5e-4 margin allows for the program's own rounding of the coefficients, while still
  // catching a wrong term.
  EXPECT_NEAR((*fvc)["predicted"].get<double>(), expected, 5e-4);
  EXPECT_GT((*fvc)["sd"].get<double>(), 0.0);
  EXPECT_EQ((*fvc)["measured"].get<double>(), 4.62);
  // z is rebuilt from the predicted and sd that the program itself printed, so the 1e-12 margin
  // checks only that zScore is (measured - predicted) / sd. Here that is (4.62 - 4.988) / about
  // 0.55, which is about -0.67.
  const double z = (4.62 - (*fvc)["predicted"].get<double>()) / (*fvc)["sd"].get<double>();
  EXPECT_NEAR((*fvc)["zScore"].get<double>(), z, 1e-12);
  // The set gives variable 3 no value, so the row is omitted from the output rather than printed
  // with nulls.
  EXPECT_EQ(Find(out["pf"], 1, 3), nullptr) << "variables the set gives no value are left out";

  auto table = Run(Example("adult-male.json"));
  // The default table shows %Pred as a rounded whole number: 4.62 / 4.988 * 100 = 92.6, printed as
  // 93.
  EXPECT_EQ(table.status, 0);
  // Name, Unit, Measured, Predicted, LLN, z, %Pred.
  EXPECT_EQ(TableLine(table.out, "FVC"), (Cells{"FVC", "L", "4.62", "4.99", "4.09", "-0.67", "93"})) << table.out;
  // A line that starts with a variable number exists only in the wide table, so the narrow table
  // yields no cells here.
  EXPECT_EQ(TableLine(table.out, "2"), (Cells{})) << "the variable number only with --wide";
  // The wide table puts the variable number first, SD after Predicted, ULN after LLN, and the z
  // method last. For example, 4.99 + 1.645 * 0.55 gives the 5.89 shown as the ULN.
  EXPECT_EQ(TableLine(Run(Example("adult-male.json"), "--wide").out, "2"),
            (Cells{"2", "FVC", "L", "4.62", "4.99", "0.55", "4.09", "5.89", "-0.67", "93", "SD"}));
}

TEST_F(CalculateCommand, RefusesBadVisitsWithAClearError) {
  // One file breaks four rules at once, and each of the first four cases looks for a different
  // message. The run must therefore report every fault, not stop at the first one.
  dir_.Write("bad.json", R"({"age": "old", "patient": {"sex": 3}, "efforts": [{"testType": 6, "stage": "later"}]})");
  // Truncated JSON, so parsing fails before any field is checked.
  dir_.Write("broken.json", "{\"age\": 4");
  dir_.Write("unknown-set.json", R"({"predSetName": "Nowhere", "age": 40, "height": 170, "weight": 70, "patient": {"sex": 1}})");
  dir_.Write("unknown-gx-set.json",
             R"({"gxPredSetName": "Elsewhere", "age": 40, "height": 170, "weight": 70, "patient": {"sex": 1}})");
  // Each case gives the visit file, any extra flags, the expected exit status and a part of stderr
  // that must appear. missing.json is never written, and none.db is a store that does not exist.
  const struct {
    std::string visit;
    std::string extra;
    int status;
    std::string message;
  } cases[] = {
      {dir_.File("bad.json"), "", 1, "age: must be a number"},
      {dir_.File("bad.json"), "", 1, "patient.sex: 3 is not a code: give 1 (male) or 2 (female)"},
      {dir_.File("bad.json"), "", 1, "efforts[0].testType: 6 is not a test type with efforts"},
      {dir_.File("bad.json"), "", 1, "efforts[0].stage: must be \"pre\" or \"post\""},
      {dir_.File("broken.json"), "", 1, "not valid JSON"},
      {dir_.File("missing.json"), "", 1, "cannot read the visit " + dir_.File("missing.json") + ": No such file or directory"},
      {dir_.File("unknown-set.json"), "", 1, "Unknown Predicted Set: Nowhere."},
      {dir_.File("unknown-gx-set.json"), "--type gx", 1, "Unknown GX Predicted Set: Elsewhere."},
      {Example("adult-male.json"), "--store " + dir_.File("none.db"), 1, "cannot open store"},
  };
  // Every refused visit must exit 1 and leave stdout empty, so no partial result can be mistaken
  // for a real one.
  for (const auto& c : cases) {
    auto run = Run(c.visit, c.extra);
    EXPECT_EQ(run.status, c.status) << c.visit << " " << c.extra;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << c.message << " not in: " << run.err;
    EXPECT_TRUE(run.out.empty()) << "nothing is printed as a result";
  }
}

// ULN and the method of z in both outputs; a patient outside the reference
// population marked, with the values computed as before.
TEST_F(CalculateCommand, ShowsUlnTheZMethodAndExtrapolation) {
  // The GLI example has the z method LMS and a predicted value strictly between LLN and ULN on
  // every measured row. Rows without a measured value are skipped, and exactly 5 measured rows
  // must be seen.
  auto gli = Run(Example("adult-female-gli.json"), "--json");
  ASSERT_EQ(gli.status, 0) << gli.err;
  int lms = 0;
  const auto gliOut = nlohmann::json::parse(gli.out);
  for (const auto& row : gliOut["pf"]) {
    if (row["measured"].is_null()) continue;
    EXPECT_EQ(row["zMethod"], "LMS") << row;
    EXPECT_LT(row["lln"].get<double>(), row["predicted"].get<double>()) << row;
    EXPECT_GT(row["uln"].get<double>(), row["predicted"].get<double>()) << row;
    EXPECT_EQ(row["extrapolated"], false) << row;
    ++lms;
  }
  EXPECT_EQ(lms, 5);

  // dir_.Write returns the written path, which is used as the visit from here on. Age 85 lies
  // above the 8 to 80 years named later, so her values are extrapolated.
  const std::string old = dir_.Write("old.json", R"({"age": 85, "height": 160, "weight": 60, "barometricPressure": 760,
      "patient": {"sex": 2, "race": 1},
      "efforts": [{"testType": 1, "role": 2, "selected": true, "values": {"2": 2.1}}]})");
  // ECCS gives her an ERV below 0: that one value is missing. It is an SVC
  // variable, listed when every test is.
  auto json = Run(old, "--json --all");
  // With --all the SVC rows are listed, ERV has no value, and the program exits 1. JSON is still
  // printed, and stderr must hold exactly that one line.
  ASSERT_EQ(json.status, 1) << json.err;
  EXPECT_EQ(json.err, "kplpredicted: no predicted value for ERV: the predicted value is below 0, which this variable "
                      "cannot be\n");
  const auto out = nlohmann::json::parse(json.out);
  const auto* fvc = Find(out["pf"], 1, 2);
  ASSERT_NE(fvc, nullptr);
  EXPECT_EQ((*fvc)["extrapolated"], true) << "NHANES III: 8-80 years";
  EXPECT_EQ((*fvc)["zMethod"], "SD");
  const double predicted = (*fvc)["predicted"].get<double>(), sd = (*fvc)["sd"].get<double>();
  // The same NHANES III form at 85 years and 160 cm: -0.3560 + 1.5895 - 2.75995 + 3.79264 =
  // 2.26619 L, which shows as 2.27* in the narrow table below.
  EXPECT_NEAR(predicted, -0.3560 + 0.01870 * 85 - 0.000382 * 85 * 85 + 0.00014815 * 160 * 160, 5e-4)
      << "computed as for anyone";
  // An exact comparison, so ULN must be computed as predicted + 1.645 * sd from the same doubles,
  // not rounded first.
  EXPECT_DOUBLE_EQ((*fvc)["uln"].get<double>(), predicted + 1.645 * sd);
  // Without --all only the measured spirometry is listed, and nothing in it lacks a value, so the
  // run exits 0.
  EXPECT_EQ(Run(old, "--json").status, 0) << "her spirometry alone lacks nothing";
  auto table = Run(old, "--wide --all");
  ASSERT_EQ(table.status, 1);
  EXPECT_NE(table.out.find("ULN"), std::string::npos) << table.out;
  const Cells line = TableLine(table.out, "2");
  ASSERT_FALSE(line.empty()) << table.out;
  // In the wide table, an extrapolated row ends with the z method followed by the word
  // "extrapolated".
  EXPECT_EQ(Cells(line.end() - 2, line.end()), (Cells{"SD", "extrapolated"})) << table.out;
  // The narrow table marks the value and says what the mark means.
  const auto narrow = Run(old);
  // The narrow table has no extra column, so the mark is a star on the predicted cell; %Pred is
  // 2.10 / 2.266 * 100 = 92.7, shown as 93.
  EXPECT_EQ(TableLine(narrow.out, "FVC"), (Cells{"FVC", "L", "2.10", "2.27*", "1.60", "-0.41", "93"})) << narrow.out;
  EXPECT_NE(narrow.out.find("\n* extrapolated: "), std::string::npos) << narrow.out;
}

// The obese man of the examples: Wasserman's overweight VO2 (predicted weight
// 0.79 * 175 - 60.7 kg, 6 mL/min per kg above it), Harris-Benedict REE.
TEST_F(CalculateCommand, ComputesTheGXQuantitiesAfterThePFValues) {
  // Kilograms and centimeters, so that the demographics pass unrounded.
  for (const char* setting : {"'Weight Unit' 3", "'Height Unit' 4"}) {
    // Units are stored through the settings subcommand in this test's settings file, which Run
    // passes on every later call.
    ASSERT_EQ(RunProgram(ShellQuote(KPL_CLI) + " settings set " + setting + " --settings " +
                         ShellQuote(dir_.File("settings.db"))).status, 0);
  }
  auto run = Run(Example("obese-adult.json"), "--json");
  ASSERT_EQ(run.status, 0) << run.err;
  auto out = nlohmann::json::parse(run.out);
  ASSERT_TRUE(out.contains("pf"));
  EXPECT_EQ(out["gxPredSetName"], "Default");
  const auto& gx = out["gx"];
  // The GX list has a fixed length of 27 rows, and the tests below reach rows by index. The first
  // row is compared whole to fix every key of a row, with nulls where a GX value has no SD, limits
  // or measurement.
  ASSERT_EQ(gx.size(), 27u);
  EXPECT_EQ(gx[0], nlohmann::json::parse(R"({"testType": 0, "test": "GX", "variable": 1, "name": "HR", "unit": "1/min",
      "predicted": 168.0, "sd": null, "lln": null, "uln": null, "measured": null, "percentPredicted": null,
      "zScore": null, "zMethod": null, "extrapolated": false, "reason": null})"));
  EXPECT_EQ(gx[3]["name"], "VE-Norm. Pred.");
  EXPECT_EQ(gx[5]["name"], "VO2 Bike (mL/min)");
  const double ideal = 0.79 * 175 - 60.7;
  // Overweight VO2 Bike traced: the ideal weight is 0.79*175 - 60.7 = 77.55 kg, and 77.55 * (50.72
  // - 0.372*52) = 2433.2. Adding 6 * (112 - 77.55) = 206.7 gives about 2639.9 mL/min.
  EXPECT_NEAR(gx[5]["predicted"].get<double>(), ideal * (50.72 - 0.372 * 52) + 6 * (112 - ideal), 1e-3);
  // Harris-Benedict for 112 kg, 175 cm and 52 years: 66.473 + 1540.179 + 875.578 - 351.26 =
  // 2130.97.
  EXPECT_NEAR(gx[15]["predicted"].get<double>(), 66.4730 + 13.7516 * 112 + 5.0033 * 175 - 6.7550 * 52, 1e-3);
  // VE (BTPS) from the PF calculator's predicted FEV1.
  const nlohmann::json* fev1 = Find(out["pf"], 1, 4);
  ASSERT_NE(fev1, nullptr);
  // VE (BTPS) is the PF run's predicted FEV1 times 40, so it can only exist when PF values were
  // computed in the same run.
  EXPECT_NEAR(gx[4]["predicted"].get<double>(), (*fev1)["predicted"].get<double>() * 40, 1e-4);

  // Without the PF values there is no FEV1 to take the ventilation from, so
  // neither it nor the true gas fractions derived from it come: exit 1.
  auto gxOnly = Run(Example("obese-adult.json"), "--type gx --json");
  // With --type gx no PF values exist, so pf is null. VO2 Bike, which does not depend on FEV1,
  // must still equal the value from the full run.
  EXPECT_EQ(gxOnly.status, 1) << gxOnly.err;
  auto only = nlohmann::json::parse(gxOnly.out);
  EXPECT_TRUE(only["pf"].is_null());
  EXPECT_EQ(only["gx"][5], gx[5]);
  EXPECT_TRUE(only["gx"][4]["predicted"].is_null());
  EXPECT_EQ(only["gx"][4]["reason"], "no value: the visit has no FEV1 (no PF values computed)");
  EXPECT_TRUE(only["gx"][17]["predicted"].is_null()) << only["gx"][17];
  // Nor the ratios on the ventilation, which would read 0.
  EXPECT_TRUE(only["gx"][21]["predicted"].is_null()) << only["gx"][21];
  EXPECT_EQ(only["gx"][21]["reason"], "no value: it needs VE (BTPS), which has no value");
  EXPECT_NE(gxOnly.err.find("VE (BTPS): no value: the visit has no FEV1"), std::string::npos) << gxOnly.err;

  // Without a stored age the age at the visit serves: 52.3 years, shown as 52.
  dir_.Write("born.json", R"({"visitDate": "2026-03-02", "height": 175, "weight": 112, "barometricPressure": 745,
                              "patient": {"sex": 1, "race": 1, "birthDate": "1973-11-20"}})");
  // The visit has a birth date but no age, so the age at the visit is used. HR comes out as 168,
  // the same value the 52-year-old example gets.
  auto born = Run(dir_.File("born.json"), "--type gx --json");
  ASSERT_FALSE(born.out.empty()) << born.err;
  EXPECT_EQ(nlohmann::json::parse(born.out)["gx"][0]["predicted"], 168.0);

  auto table = Run(Example("obese-adult.json"));
  ASSERT_EQ(table.status, 0) << table.err;
  // The PF section must be printed before the GX section in the table.
  const auto pfAt = table.out.find("PF predicted values");
  const auto gxAt = table.out.find("GX predicted values, set \"Default\"");
  ASSERT_NE(gxAt, std::string::npos) << table.out;
  EXPECT_LT(pfAt, gxAt);
  EXPECT_NE(table.out.find("Work Bike (Watts)"), std::string::npos);
}

// Said once, as the program's own line; with --type both the PF values stay.
TEST_F(CalculateCommand, AnUnknownSetIsSaidOnceAndThePfValuesOfAnUnknownGxSetStay) {
  const std::string unknownPf = dir_.Write("unknown-pf.json", R"({"predSetName": "Nowhere", "age": 40, "height": 170,
      "weight": 70, "patient": {"sex": 1}})");
  const std::string unknownGx = dir_.Write("unknown-gx.json", R"({"gxPredSetName": "Elsewhere", "age": 40,
      "height": 170, "weight": 70, "patient": {"sex": 1, "race": 1},
      "efforts": [{"testType": 1, "role": 2, "values": {"4": 3.1}}]})");
  const struct {
    std::string visit;
    std::string extra;
    const char* message;
  } cases[] = {
      {unknownPf, "",
       "kplpredicted: Unknown Predicted Set: Nowhere.\nkplpredicted: The PF predicted sets: Default, GLI 2012, GLI Global.\n"},
      {unknownGx, "--type gx",
       "kplpredicted: Unknown GX Predicted Set: Elsewhere.\nkplpredicted: The GX predicted sets: Default.\n"},
      {unknownGx, "", "kplpredicted: Unknown GX Predicted Set: Elsewhere.\nkplpredicted: The GX predicted sets: Default.\n"},
      {unknownGx, "--json",
       "kplpredicted: Unknown GX Predicted Set: Elsewhere.\nkplpredicted: The GX predicted sets: Default.\n"},
  };
  // stderr is compared whole, so the unknown set must be named once, followed by one line listing
  // the sets that exist, with nothing repeated.
  for (const auto& c : cases) {
    const auto run = Run(c.visit, c.extra);
    EXPECT_EQ(run.status, 1) << c.extra;
    EXPECT_EQ(run.err, c.message) << c.extra;
  }
  const auto table = Run(unknownGx);
  // Cell 2 of the FEV1 line is the measured value, so the PF rows stay even when the GX set is
  // unknown. The GX section is left out, and gx is null in the JSON.
  EXPECT_EQ(TableLine(table.out, "FEV1").at(2), "3.10") << table.out;
  EXPECT_EQ(table.out.find("GX predicted"), std::string::npos) << table.out;
  const auto json = nlohmann::json::parse(Run(unknownGx, "--json").out);
  EXPECT_NE(Find(json["pf"], 1, 4), nullptr) << json;
  EXPECT_EQ((*Find(json["pf"], 1, 4))["measured"], 3.1);
  EXPECT_TRUE(json["gx"].is_null()) << json;
}

// The rate-pressure product is HR x 190 mmHg / 100; the true gas rows are percentages.
TEST_F(CalculateCommand, GxRowsSayTheUnitTheirValuesHave) {
  const auto run = Run(Example("obese-adult.json"), "--json");
  ASSERT_EQ(run.status, 0) << run.err;
  const auto out = nlohmann::json::parse(run.out);
  std::map<std::string, nlohmann::json> rows;
  for (const auto& r : out["gx"]) rows[r["name"]] = r;
  // 190 mmHg is about 25.33 kPa, so with HR 168 the product is 168 * 25.33 / 100, about 42.55. The
  // 0.05 margin covers rounding of the conversion.
  EXPECT_EQ(rows["RatePresPd"]["unit"], "kPa/min /100");
  EXPECT_NEAR(rows["RatePresPd"]["predicted"].get<double>(), rows["HR"]["predicted"].get<double>() * 25.33 / 100, 0.05);
  // The true gas rows are percentages and must lie strictly between 0 and 10.
  for (const char* name : {"True VO2 Bike", "True VO2 Treadmill", "True VCO2 Bike", "True VCO2 Treadmill"}) {
    ASSERT_EQ(rows.count(name), 1u) << name;
    EXPECT_EQ(rows[name]["unit"], "%") << name;
    EXPECT_GT(rows[name]["predicted"].get<double>(), 0) << name;
    EXPECT_LT(rows[name]["predicted"].get<double>(), 10) << name;
  }
}

// No FEV1 without the PF values: neither the ventilation nor its norm, nor
// what is built on them; each says what it lacks.
TEST_F(CalculateCommand, GxRowsWithoutAnFev1SayWhatTheyLack) {
  // A visit with no efforts, run as GX only, so there is no FEV1 and the ventilation rows have no
  // value.
  const std::string visit = dir_.Write("no-fev1.json", R"({"age": 52, "height": 175, "weight": 112,
      "barometricPressure": 745, "patient": {"sex": 1, "race": 1}})");
  const auto run = Run(visit, "--type gx --json");
  EXPECT_EQ(run.status, 1) << run.err;
  const auto out = nlohmann::json::parse(run.out);
  std::map<std::string, nlohmann::json> rows;
  for (const auto& r : out["gx"]) rows[r["name"]] = r;
  EXPECT_TRUE(rows["VE-Norm. Pred."]["predicted"].is_null()) << rows["VE-Norm. Pred."];
  EXPECT_EQ(rows["VE-Norm. Pred."]["reason"], "no value: the visit has no FEV1 (no PF values computed)");
  EXPECT_NE(run.err.find("VE-Norm. Pred.: no value: the visit has no FEV1"), std::string::npos) << run.err;
  EXPECT_EQ(rows["VE / VO2 Bike"]["reason"], "no value: it needs VE (BTPS), which has no value");
}

// A GX set naming, for adult men's VO2 Bike, an author with no equation for
// them: no VO2 Bike, nor anything built on it, in calculate and batch; exit 1.
TEST_F(CalculateCommand, AGxQuantityAskedForWithoutAnEquationHasNoValue) {
  // The shipped default GX set is copied and given its own name and GUIDs before it is imported
  // into a store made for this test.
  auto content = nlohmann::json::parse(TempDir::Read(std::string(KPL_SOURCE_DIR) + "/data/store/gx-default.json"));
  auto& set = content["predSet"];
  set["name"] = "Adult Cooper";
  set["guid"] = "{9EDC8A43-1D51-5086-BB21-C9FE9FC8ED90}";
  set["options"]["guid"] = "{36697666-37D5-5775-BDF7-C4DECCEC9A70}";
  for (auto& choice : set["authorChoices"]) {
    // Only variable 5 changes: its second male author name becomes Cooper (1984), and its GUID is
    // copied from the first male entry.
    if (choice["variableNumber"] != 5) continue;
    choice["authorNames"]["male"][1] = "Cooper (1984)";
    choice["authorGuids"]["male"][1] = choice["authorGuids"]["male"][0];
  }
  const std::string store = " --store " + ShellQuote(dir_.File("store.db"));
  // The store must be initialised before the import, and the same --store text is appended to
  // every later call.
  ASSERT_EQ(RunProgram(ShellQuote(KPL_CLI) + " store init" + store).status, 0);
  const auto imported = RunProgram(ShellQuote(KPL_CLI) + " store import " +
                                   ShellQuote(dir_.Write("set.json", content.dump())) + store);
  ASSERT_EQ(imported.status, 0) << imported.err;

  auto visit = nlohmann::json::parse(TempDir::Read(Example("adult-male.json")));
  visit["gxPredSetName"] = "Adult Cooper";
  const std::string file = dir_.Write("visit.json", visit.dump());
  const auto run = Run(file, "--json" + store);
  EXPECT_EQ(run.status, 1) << run.err;
  const std::string why = "no value: Cooper (1984) gives no equation for this patient's sex and age group";
  EXPECT_NE(run.err.find("VO2 Bike (mL/min): " + why), std::string::npos) << run.err;
  const auto out = nlohmann::json::parse(run.out);
  std::map<std::string, nlohmann::json> rows;
  for (const auto& r : out["gx"]) rows[r["name"]] = r;
  EXPECT_EQ(rows["VO2 Bike (mL/min)"]["reason"], why);
  for (const char* name : {"VCO2 Bike (mL/min)", "VO2 Bike (mL/kg/min)", "VO2 / HR Bike", "True VO2 Bike",
                           "VE / VO2 Bike"}) {
    // Each quantity built on VO2 Bike has no value and names VO2 Bike as what it needs, while the
    // treadmill VO2 still has a number.
    EXPECT_TRUE(rows[name]["predicted"].is_null()) << rows[name];
    EXPECT_EQ(rows[name]["reason"], "no value: it needs VO2 Bike (mL/min), which has no value") << name;
  }
  EXPECT_TRUE(rows["METS Bike"]["predicted"].is_null()) << rows["METS Bike"];
  EXPECT_TRUE(rows["VO2 Treadmill (mL/min)"]["predicted"].is_number()) << rows["VO2 Treadmill (mL/min)"];

  visit["id"] = "A";
  // Batch needs an id per visit. The JSONL check below matches the compact dump text, so it
  // depends on the key order variable, name, unit, predicted.
  const auto batch = RunProgram(ShellQuote(KPL_CLI) + " batch " + ShellQuote(dir_.Write("visits.jsonl", visit.dump())) +
                                " --type gx --format jsonl --settings " + ShellQuote(dir_.File("settings.db")) + store);
  EXPECT_EQ(batch.status, 1) << batch.err;
  EXPECT_NE(batch.err.find("1 incomplete"), std::string::npos) << batch.err;
  EXPECT_NE(batch.out.find("\"variable\":5,\"name\":\"VO2 Bike (mL/min)\",\"unit\":\"mL/min\",\"predicted\":null"),
            std::string::npos)
      << batch.out;
  EXPECT_NE(batch.out.find("\"reason\":\"" + why + "\""), std::string::npos) << batch.out;
}

// The table a newcomer sees first fits a 100-column terminal; no line of
// either table ends in a space.
TEST_F(CalculateCommand, TheDefaultTableOfEveryExampleFitsAHundredColumns) {
  for (const char* visit : {"adult-male.json", "adult-female-gli.json", "child.json", "dlco-pleth.json",
                            "obese-adult.json"}) {
    for (const char* extra : {"", "--wide", "--all"}) {
      // Each example is run narrow, wide and with --all.
      const auto run = Run(Example(visit), extra);
      ASSERT_FALSE(run.out.empty()) << visit << " " << extra << ": " << run.err;
      // Only the two narrow layouts must keep every line under 100 characters; the wide table may
      // be longer.
      const bool narrow = std::string(extra) != "--wide";
      std::istringstream lines(run.out);
      for (std::string line; std::getline(lines, line);) {
        if (narrow) {
          EXPECT_LT(line.size(), 100u) << visit << " " << extra << ": " << line;
        }
        // The trailing-space rule holds for every layout, wide included.
        EXPECT_TRUE(line.empty() || line.back() != ' ') << visit << " " << extra << ": [" << line << "]";
      }
    }
  }
}

// By default the rows of the tests the visit measured (of every test when it
// measured none); the GX values when it names a GX set; --all lists every
// test and the GX values, --type chooses.
TEST_F(CalculateCommand, ListsTheTestsTheVisitMeasured) {
  // With no efforts at all, the default listing falls back to every test: 1, 3, 4, 5, 16 and 25.
  const std::string bare = dir_.Write("bare.json", R"({"age": 45, "height": 175, "weight": 80,
      "patient": {"sex": 1, "race": 1}})");
  // A peak-flow diary's efforts have no predicted values: as if there were none.
  const std::string pefOnly = dir_.Write("pef-only.json", R"({"age": 45, "height": 175, "weight": 80,
      "patient": {"sex": 1, "race": 1}, "efforts": [{"testType": 27}]})");
  const struct {
    std::string visit;
    std::string extra;
    // The PF test types expected in the JSON. gx says whether a GX array and a GX section are
    // expected.
    std::set<int> tests;  // of the PF rows
    bool gx;
  } cases[] = {
      {Example("adult-male.json"), "", {1}, false},
      {Example("adult-male.json"), "--type both", {1}, true},
      {Example("adult-male.json"), "--all", {1, 2, 3, 4, 5, 8, 12, 16, 25}, true},
      {Example("adult-male.json"), "--all --type pf", {1, 2, 3, 4, 5, 8, 12, 16, 25}, false},
      {Example("dlco-pleth.json"), "", {1, 4, 16}, false},
      {Example("obese-adult.json"), "", {1}, true},  // it names its GX set
      {bare, "", {1, 3, 4, 5, 16, 25}, false},
      {pefOnly, "", {1, 3, 4, 5, 16, 25}, false},
  };
  for (const auto& c : cases) {
    // Each case is checked twice: once in the JSON output and once in the table, where the FOT
    // heading must appear exactly when test 25 is listed.
    const auto run = Run(c.visit, "--json " + c.extra);
    ASSERT_EQ(run.status, 0) << c.visit << " " << c.extra << ": " << run.err;
    const auto out = nlohmann::json::parse(run.out);
    std::set<int> tests;
    for (const auto& r : out["pf"]) tests.insert(r["testType"].get<int>());
    EXPECT_EQ(tests, c.tests) << c.visit << " " << c.extra;
    EXPECT_EQ(out["gx"].is_array(), c.gx) << c.visit << " " << c.extra;
    const auto table = Run(c.visit, c.extra);
    EXPECT_EQ(table.out.find("GX predicted values") != std::string::npos, c.gx) << table.out;
    EXPECT_EQ(table.out.find("\nTest: FOT\n") != std::string::npos, c.tests.count(25) != 0) << table.out;
  }
}

}  // namespace

namespace {

// The reading of the z-scores beside the values it reads: the example visit
// with efforts before and after a bronchodilator.
TEST_F(CalculateCommand, InterpretsTheZScoresAndTheBronchodilatorResponse) {
  const auto run = Run(Example("bronchodilator.json"), "--json");
  ASSERT_EQ(run.status, 0) << run.err;
  const auto out = nlohmann::json::parse(run.out);
  const auto& in = out["interpretation"];
  EXPECT_EQ(in["pattern"], "obstruction");
  EXPECT_EQ(in["severity"], "mild");
  // Variable 9 is the ratio the obstruction pattern rests on, and the interpretation must quote
  // that row's own z-score.
  const auto* ratio = Find(out["pf"], 1, 9);
  ASSERT_NE(ratio, nullptr);
  for (const auto& v : in["values"])
    if (v["variable"] == 9) {
      EXPECT_EQ(v["zScore"], (*ratio)["zScore"]) << "the z-score of the row, not another";
    }
  // FEV1 2.21 -> 2.64 L against its predicted value: more than 10 %.
  const auto* fev1 = Find(out["pf"], 1, 4);
  ASSERT_NE(fev1, nullptr);
  const auto& change = in["bronchodilator"]["changes"][0];
  EXPECT_EQ(change["name"], "FEV1");
  // The bronchodilator change is (2.64 - 2.21) = 0.43 L, given as a percent of the predicted FEV1,
  // and it must exceed the 10 % threshold to be marked significant.
  EXPECT_NEAR(change["percentOfPredicted"].get<double>(), (2.64 - 2.21) / (*fev1)["predicted"].get<double>() * 100, 1e-9);
  EXPECT_EQ(in["bronchodilator"]["significant"], true);

  const auto table = Run(Example("bronchodilator.json"));
  EXPECT_NE(table.out.find("Interpretation (ERS/ATS 2022)\n  Obstruction: FEV1/FVC below the LLN"), std::string::npos)
      << table.out;
  // A GX-only run has no PF z-scores to read, so its interpretation is null.
  EXPECT_TRUE(nlohmann::json::parse(Run(Example("adult-male.json"), "--json --type gx").out)["interpretation"].is_null());
}

}  // namespace
