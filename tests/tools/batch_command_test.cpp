// kplpredicted batch: many visits through the shared, once-loaded content and
// several workers give exactly what the single-visit path gives; bad records
// are named and skipped.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "KPLClassLibrary/KPLRegistry.h"
#include "KPLDomainObjects/KPLFVCEffort.h"
#include "KPLDomainObjects/KPLPatient.h"
#include "KPLDomainObjects/KPLPredSet.h"
#include "KPLDomainObjects/KPLVariableNames.h"
#include "KPLDomainObjects/KPLVariablesCollection.h"
#include "KPLDomainObjects/KPLVisit.h"
#include "KPLJobs/BatchReader.h"
#include "KPLJobs/BatchRows.h"
#include "KPLJobs/VisitRows.h"
#include "KPLPlatform/Installed.h"
#include "KPLPlatform/SettingsHive.h"
#include "KPLPredicted/KPLCalculationNotes.h"
#include "KPLPredicted/KPLPlausibility.h"
#include "KPLPredicted/KPLPredDlg.h"
#include "KPLPredicted/KPLPredicted.h"
#include "KPLPredicted/KPLResultValues.h"
#include "KPLSqliteStore/KPLSqliteStore.h"
#include "support/RunProgram.h"
#include "support/TempDir.h"

namespace {

using kpl::testing::ProgramRun;
using kpl::testing::RunProgram;
using kpl::testing::ShellQuote;
using kpl::testing::TempDir;

class BatchCommand : public ::testing::Test {
 protected:
  // Runs the CLI's batch command with a settings file inside the test's own folder; `extra` is
  // appended as it stands, so paths in it must already be quoted.
  ProgramRun Batch(const std::string& input, const std::string& extra = "") {
    return RunProgram(ShellQuote(KPL_CLI) + " batch " + ShellQuote(input) + " --settings " +
                      ShellQuote(dir_.File("settings.db")) + " " + extra);
  }
  TempDir dir_;
};

// The fields of a CSV line; a quoted field may hold commas and doubled quotes.
std::vector<std::string> SplitCsv(const std::string& line) {
  // Starts with one empty field, so an empty line gives one empty field. Quotes toggle the quoted
  // state and are dropped, and a doubled quote inside quotes gives one: `a,"b,""c""",` gives {"a",
  // `b,"c"`, ""}.
  std::vector<std::string> fields(1);
  bool quoted = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quoted && c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
      fields.back() += '"';
      ++i;
    } else if (c == '"') {
      quoted = !quoted;
    } else if (c == ',' && !quoted) {
      fields.emplace_back();
    } else {
      fields.back() += c;
    }
  }
  return fields;
}

std::vector<std::string> Lines(const std::string& text) {
  // getline splits on '\n' only, so a final newline adds no empty line and any '\r' stays in the
  // text.
  std::vector<std::string> lines;
  std::stringstream s(text);
  for (std::string line; std::getline(s, line);) lines.push_back(line);
  return lines;
}

struct Generated {
  // Numbers held as texts, so the batch input and the single-visit path parse the same digits.
  std::string set, age, height, weight, fvc, fev1, ratio;
  int sex, race;
};

std::string Text(double v, int decimals) {
  char buffer[32];
  // Fixed notation with `decimals` places: Text(45.678, 2) is "45.68".
  std::snprintf(buffer, sizeof buffer, "%.*f", decimals, v);
  return buffer;
}

// Both PF sets, both sexes, every race, ages 5 to 90, measured FVC, FEV1 and
// FEV1/FVC; numbers as texts, read the same way on both paths.
std::vector<Generated> Generate(int count) {
  // A fixed seed gives the same cohort on every run.
  std::mt19937 random(20261213);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::vector<Generated> visits;
  for (int i = 0; i < count; ++i) {
    const double age = 5 + 85 * unit(random);
    // Under 16 a height of 105 to 175 cm; from 16, 145 to 200 cm.
    const double height = (age < 16 ? 105 : 145) + (age < 16 ? 70 : 55) * unit(random);
    // Height squared in m² times a BMI of 17 to 33: 170 cm at BMI 25 gives 72.25 kg.
    const double weight = height * height / 10000 * (17 + 16 * unit(random));
    const double fvc = 0.5 + 5 * unit(random);
    // FEV1 is FVC times this ratio, and the ratio is given in percent: FVC 4 with 0.75 gives FEV1
    // 3 and 75.0.
    const double ratio = 0.45 + 0.5 * unit(random);
    // Even visits use "GLI 2012" and odd ones "Default"; sex runs 1, 1, 2, 2, so each set meets
    // both sexes, and race cycles through 1 to 7.
    visits.push_back({i % 2 == 0 ? "GLI 2012" : "Default", Text(age, 2), Text(height, 1), Text(weight, 1),
                      Text(fvc, 2), Text(fvc * ratio, 2), Text(ratio * 100, 1), 1 + (i / 2) % 2, 1 + i % 7});
  }
  return visits;
}

std::optional<double> Cell(const std::string& text) {
  // An empty CSV cell is no value; any other text is read by strtod unchecked.
  if (text.empty()) return std::nullopt;
  return std::strtod(text.c_str(), nullptr);
}

// The rows the single-visit path gives: CKPLPredictedDll::Calculate on the
// store, then KPLResultValues for every listed variable, as calculate does.
std::vector<std::vector<std::optional<double>>> SingleVisitRows(const Generated& g, KPLSqliteStore& store,
                                                                 KPLRegistry& settings,
                                                                 const KPLVariablesCollection& catalogue,
                                                                 std::span<const KPLPlausibility::VariableRange> ranges,
                                                                 std::vector<int>& variables) {
  KPLPatient patient;
  patient.sex = g.sex;
  patient.race = g.race;
  KPLVisit visit;
  visit.patient = &patient;
  visit.predSetName = g.set;
  visit.age = static_cast<float>(std::strtod(g.age.c_str(), nullptr));
  visit.height = static_cast<float>(std::strtod(g.height.c_str(), nullptr));
  visit.weight = static_cast<float>(std::strtod(g.weight.c_str(), nullptr));
  KPLFVCEffort effort;
  // Role 2 and selected, as in the JSON efforts the batch run reads, so both paths find the same
  // reporting effort holding variables 2, 4 and 9.
  effort.roleInfo.roleCode = 2;
  effort.selected = 1;
  effort.SetVariable(2, std::strtod(g.fvc.c_str(), nullptr));
  effort.SetVariable(4, std::strtod(g.fev1.c_str(), nullptr));
  effort.SetVariable(9, std::strtod(g.ratio.c_str(), nullptr));
  visit.EffortsCollection(1)->Append(effort);
  KPLCalculationNotes notes;
  // The notes collect the per-variable failures read below as pfFailed.
  EXPECT_EQ(CKPLPredictedDll().Calculate(&store, &settings, &visit, CKPLPredictedDll::PRED_PF, &notes),
            CKPLPredictedDll::PRED_COMPUTED);

  KPLPredSet set;
  set.name = g.set;
  // The set is loaded again only to learn which variables it asks for.
  EXPECT_EQ(store.Load(&set), KPLDataStore::DS_LOAD_OK);
  const std::set<std::int32_t> askedFor = kpljobs::AskedFor(set);
  std::vector<std::vector<std::optional<double>>> rows;
  // Rows follow the catalogue's order, skipping variables whose test type has no label or no
  // efforts collection.
  for (const auto& v : catalogue.Items()) {
    if (CKPLPredDlg::TestLabel(v.testType) == nullptr) continue;
    KPLPFEffortsCollection* efforts = visit.EffortsCollection(v.testType);
    if (efforts == nullptr) continue;
    const bool asked = askedFor.count(v.variableNumber) != 0;
    const KPLPFEffort* pred = efforts->FindPredEffort();
    const KPLPFEffort* sd = efforts->FindSDEffort();
    std::optional<double> measured;
    if (const KPLPFEffort* reporting = efforts->FindFirstReportingEffort()) {
      // A measured value of 0 counts as not measured.
      if (const double m = reporting->GetVariable(v.variableNumber); m != 0.0) measured = m;
    }
    const auto why = notes.pfFailed.find(v.variableNumber);
    const auto detail = visit.pfPredictedDetails.find(v.variableNumber);
    // A failure reason counts only for variables the set asks for.
    const auto r = KPLResultValues::Of(asked && why != notes.pfFailed.end(),
                                       pred ? pred->GetVariable(v.variableNumber) : 0.0,
                                       sd ? sd->GetVariable(v.variableNumber) : 0.0, measured,
                                       detail != visit.pfPredictedDetails.end() ? &detail->second : nullptr, {},
                                       KPLPlausibility::PositiveOnly(ranges, v.variableNumber));
    // `variables` gets one number per kept row, for the caller's check of the variable column.
    if (!r.Listed()) continue;
    variables.push_back(v.variableNumber);
    // The order of CSV columns 6 to 12: predicted, sd, lln, uln, measured, percentPredicted,
    // zScore.
    rows.push_back({r.predicted, r.sd, r.lln, r.uln, r.measured, r.percentPredicted, r.zScore});
  }
  return rows;
}

// A CSV row reads as the JSON visit of its fields: the same visit, each test's
// values in one selected reporting effort keyed by number, or refused in the
// same words with the row's column names.
TEST(BatchReader, ARowReadsAsTheJsonVisitOfItsFields) {
  // Number, name, test type and unit of each variable; "Odd" (9999) in test type 1 and "Lone"
  // (500) in test type 0 exist to provoke the refusals below.
  const KPLVariableNames names({{2, "FVC", 1, "L", {}},
                                {4, "FEV1", 1, "L", {}},
                                {10, "FEV2/FVC", 1, "%", {}},
                                {102, "DLCO", 4, "", {}},
                                {106, "VA", 4, "L", {}},
                                {9999, "Odd", 1, "", {}},
                                {500, "Lone", 0, "", {}}});
  const kpljobs::MeasuredChecks checks;
  const auto read = [&](std::string text, const char* format) {
    // fmemopen reads straight from the by-value copy `text`, which lives until the lambda returns,
    // after the reader is done with it.
    std::FILE* file = fmemopen(text.data(), text.size(), "r");
    kpljobs::BatchReader reader(file, "t", format, names, checks);
    std::vector<kpljobs::BatchRecord> records;
    EXPECT_TRUE(reader.Open()) << reader.Error();
    for (kpljobs::BatchRecord record; reader.Next(record);) records.push_back(std::move(record));
    std::fclose(file);
    return records;
  };

  // Keys in the order of their texts ("10" before "2"), test types in order.
  const auto rows = read("id,sex,race,age,height,weight,visitDate,birthDate,predSetName,armSpan,VA,10,FVC,DLCO\n"
                         "a,2,6,45.5,170.2,65,2026-03-01,1980-09-01,GLI 2012,171,5.9,81.5,4.1,8.2\n"
                         "b,1.0,,40,180,90,,,,,,,3.9,\n",
                         "csv");
  const auto lines = read(
      R"({"id": "a", "predSetName": "GLI 2012", "visitDate": "2026-03-01", "age": 45.5, "height": 170.2, )"
      R"("weight": 65, "armSpan": 171, "patient": {"sex": 2, "race": 6, "birthDate": "1980-09-01"}, "efforts": [)"
      R"({"testType": 1, "role": 2, "selected": true, "values": {"10": 81.5, "2": 4.1}}, )"
      R"({"testType": 4, "role": 2, "selected": true, "values": {"102": 8.2, "106": 5.9}}]})"
      "\n"
      R"({"id": "b", "age": 40, "height": 180, "weight": 90, "patient": {"sex": 1}, )"
      R"("efforts": [{"testType": 1, "role": 2, "selected": true, "values": {"2": 3.9}}]})"
      "\n",
      "jsonl");
  ASSERT_EQ(rows.size(), 2u);
  ASSERT_EQ(lines.size(), 2u);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    ASSERT_TRUE(rows[i].visit) << rows[i].errors.front();
    ASSERT_TRUE(lines[i].visit) << lines[i].errors.front();
    EXPECT_EQ(rows[i].id, lines[i].id);
    const kpljobs::VisitDocument& row = *rows[i].visit;
    const kpljobs::VisitDocument& line = *lines[i].visit;
    EXPECT_EQ(row.visit.predSetName, line.visit.predSetName);
    EXPECT_EQ(row.visit.visitDate, line.visit.visitDate);
    // Pointers to members compare the four float fields in one loop.
    for (float KPLVisit::*number : {&KPLVisit::age, &KPLVisit::height, &KPLVisit::weight, &KPLVisit::armSpan})
      EXPECT_EQ(row.visit.*number, line.visit.*number);
    EXPECT_EQ(row.patient.sex, line.patient.sex);
    EXPECT_EQ(row.patient.race, line.patient.race);
    EXPECT_EQ(row.patient.birthDate, line.patient.birthDate);
    ASSERT_EQ(row.measured.size(), line.measured.size());
    for (std::size_t k = 0; k < row.measured.size(); ++k) {
      const auto& m = row.measured[k];
      EXPECT_EQ(m.field, line.measured[k].field);
      EXPECT_EQ(m.variableNumber, line.measured[k].variableNumber);
      EXPECT_EQ(m.value, line.measured[k].value);
    }
    for (const std::int32_t testType : {1, 4}) {
      // const_cast lets EffortsCollection be called on the records' const visits.
      auto& efforts = *const_cast<KPLVisit&>(row.visit).EffortsCollection(testType);
      auto& theirs = *const_cast<KPLVisit&>(line.visit).EffortsCollection(testType);
      ASSERT_EQ(efforts.count, theirs.count);
      if (efforts.count == 0) continue;
      const KPLPFEffort* effort = efforts.FindFirstReportingEffort();
      ASSERT_NE(effort, nullptr);
      EXPECT_EQ(effort->selected, 1);
      for (const auto& m : row.measured) {
        // Each measured value must sit in the effort of its own variable's test type.
        if (names.ByNumber(m.variableNumber)->testType == testType) {
          EXPECT_EQ(effort->GetVariable(m.variableNumber), m.value) << m.field;
        }
      }
    }
  }
  // Field names take the JSON path form even for CSV rows, and "10" comes first because keys are
  // ordered by their text.
  EXPECT_EQ(rows[0].visit->measured[0].field, "efforts[0].values.10");

  // Odd and Lone are in the header so a case can fill their cells.
  const std::string header = "id,sex,race,age,visitDate,birthDate,height,weight,FVC,Odd,Lone\n";
  const struct {
    const char* cells;
    std::vector<std::string> errors;
  } refused[] = {
      {"x,1.5,1,40,,,170,70,4,,", {"sex: 1.5 is not a code: give 1 (male) or 2 (female)"}},
      {"x,1e9,1,40,,,170,70,4,,", {"sex: 1000000000.0 is not a code: give 1 (male) or 2 (female)"}},
      {"x,5000000,1,40,,,170,70,4,,", {"sex: is out of range", "sex: 0 is not a code: give 1 (male) or 2 (female)"}},
      {"x,3,1,40,,,170,70,4,,", {"sex: 3 is not a code: give 1 (male) or 2 (female)"}},
      {"x,,1,40,,,170,70,4,,", {"sex: is missing: give 1 (male) or 2 (female)"}},
      {"x,1,2.5,40,,,170,70,4,,",
       {"race: 2.5 is not a code: give 1 Caucasian, 2 Black, 3 Hispanic, 4 Asian, 5 unspecified, 6 NE Asian or 7 SE "
        "Asian"}},
      {"x,1,1,151,2020-13-01,1970-02-30,170,70,4,,",
       {"visitDate: \"2020-13-01\" is not a valid date (YYYY-MM-DD or YYYY-MM-DDTHH:MM:SS)",
        "age: must lie between 0 and 150",
        "birthDate: \"1970-02-30\" is not a valid date (YYYY-MM-DD or YYYY-MM-DDTHH:MM:SS)"}},
      {"x,1,1,40,,,170,70,4,1,", {"measured values: variable 9999 is not a variable of test type 1"}},
      {"x,1,1,40,,,170,70,4,,1", {"efforts[0].testType: 0 is not a test type with efforts"}},
      {"x,1,1,40,,,170,70,four,,", {"FVC: \"four\" is not a finite number"}},
  };
  // Each case is one record after the header; errors compare as a whole ordered list, so every
  // message and its order count.
  for (const auto& c : refused) {
    const auto records = read(header + c.cells + "\n", "csv");
    ASSERT_EQ(records.size(), 1u) << c.cells;
    EXPECT_FALSE(records[0].visit) << c.cells;
    EXPECT_EQ(records[0].errors, c.errors) << c.cells;
  }
}

// Rows write their numbers through a short path for decimals of up to 7
// places and std::to_chars for the rest: the text must be to_chars' text,
// fixed or scientific, whichever it takes.
TEST(BatchRows, ShortestTextIsWhatToCharsWrites) {
  const auto expectToChars = [](double value) {
    char buffer[64];
    // to_chars without a format gives the shortest text that reads back to the same double.
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    ASSERT_EQ(ec, std::errc());
    // hexfloat prints the exact bits of a failing value.
    EXPECT_EQ(kpljobs::ShortestText(value), std::string(buffer, end)) << std::hexfloat << value;
  };
  // The forms' edges: fixed against scientific, the short path's bounds.
  for (const double value : {0.0001, 0.00012, 0.001, 1e-7, 1.5e-7, 9.9999999e-8, 1e6, 1e5, 1200.0, 10000.0, 100.0,
                             0.5, 1.0, 9999999.9999999, 1e7, 1e7 - 1, 12345678.0, 0.2922994, 49.1176578, -0.0001,
                             -1e-7, -2.5, 0.1 + 0.2, 1.0 / 3.0, 5e-324, 1e308, -0.0, 0.0}) {
    expectToChars(value);
  }
  std::mt19937_64 random(20261214);
  for (int i = 0; i < 300000; ++i) {
    // Decimals of 0 to 9 places at every size the short path takes and
    // beyond it, and doubles of any bits.
    const int places = static_cast<int>(random() % 10);
    // Scales from 1e-8 to 1e7.
    const double scale = std::pow(10.0, static_cast<int>(random() % 16) - 8);
    double value = static_cast<double>(random() % 100000000) * scale;
    // Rounds to `places` decimals, so most values are short decimals, the shape the short path is
    // for.
    value = std::round(value * std::pow(10.0, places)) / std::pow(10.0, places);
    // Every fifth value takes raw random bits: any exponent; NaNs and infinities are skipped just
    // below.
    if (i % 5 == 0) value = std::bit_cast<double>(random());
    if (!std::isfinite(value)) continue;
    if (random() % 2 != 0) value = -value;
    expectToChars(value);
    // Stops at the first failure instead of repeating it across 300000 values.
    if (::testing::Test::HasFailure()) break;
  }
}

TEST_F(BatchCommand, GivesWhatTheSingleVisitPathGivesWhateverTheWorkers) {
  const auto visits = Generate(1000);
  std::string jsonl;
  for (std::size_t i = 0; i < visits.size(); ++i) {
    const Generated& g = visits[i];
    // The generated texts are pasted in as JSON numbers, so the batch run parses the same digits
    // as SingleVisitRows.
    jsonl += "{\"id\": \"v" + std::to_string(i) + "\", \"predSetName\": \"" + g.set + "\", \"age\": " + g.age +
             ", \"height\": " + g.height + ", \"weight\": " + g.weight + ", \"patient\": {\"sex\": " +
             std::to_string(g.sex) + ", \"race\": " + std::to_string(g.race) +
             "}, \"efforts\": [{\"testType\": 1, \"role\": 2, \"selected\": true, \"values\": {\"2\": " + g.fvc +
             ", \"4\": " + g.fev1 + ", \"9\": " + g.ratio + "}}]}\n";
  }
  dir_.Write("visits.jsonl", jsonl);
  // Every generated visit is within its set's groups and tables; ECCS gives
  // some older women an ERV below 0, their one missing value.
  const auto four = Batch(dir_.File("visits.jsonl"), "--jobs 4 -o " + ShellQuote(dir_.File("four.csv")));
  // The summary line on standard error: all 1000 read and none refused.
  EXPECT_NE(four.err.find("1000 records: "), std::string::npos) << four.err;
  EXPECT_NE(four.err.find(" 0 refused"), std::string::npos) << four.err;
  // The only missing predicted value allowed is ECCS's ERV below 0.
  for (const auto& line : Lines(four.err)) {
    if (line.find("no predicted value") == std::string::npos) continue;
    EXPECT_NE(line.find("no predicted value for ERV (no value: the predicted value is below 0"), std::string::npos)
        << line;
  }
  // Standard error is a pipe here, so a progress line rewritten with '\r' must not appear.
  EXPECT_EQ(four.err.find('\r'), std::string::npos) << "no progress line without a terminal";
  const auto one = Batch(dir_.File("visits.jsonl"), "--jobs 1");
  // Summaries compare up to their last "refused"; the text after it is not compared.
  EXPECT_EQ(one.err.substr(0, one.err.rfind("refused")), four.err.substr(0, four.err.rfind("refused")));
  // One worker's standard output must equal, byte for byte, the file written by four.
  EXPECT_EQ(one.out, TempDir::Read(dir_.File("four.csv"))) << "the output does not depend on the workers";

  // A memory hive is installed for the rest of the test before the registry opens and loads.
  kpl::platform::ScopedInstall<kpl::platform::SettingsHive> hive(std::make_shared<kpl::platform::MemoryHive>());
  KPLRegistry settings;
  settings.Open();
  settings.Load();
  // The data folder, where the Cfg tables are found.
  settings.strExecutablePath = KPL_DATA_DIR;
  KPLSqliteStore store;
  ASSERT_TRUE(store.Open(std::string(KPL_DATA_DIR) + "predicted.db")) << store.Error();
  KPLVariablesCollection catalogue;
  catalogue.variableSet = KPLVariablesCollection::kPFVariables;
  ASSERT_EQ(store.Load(&catalogue, 1), KPLDataStore::DS_LOAD_OK);
  kplstore::VariableCatalogue withRanges;
  ASSERT_EQ(store.LoadCatalogue(KPLVariablesCollection::kPFVariables, &withRanges), KPLDataStore::DS_LOAD_OK);
  std::vector<KPLPlausibility::VariableRange> ranges;
  // Only catalogue variables with a plausible range give an entry; SingleVisitRows passes them on
  // to KPLPlausibility::PositiveOnly.
  for (const auto& v : withRanges.variables)
    if (v.plausibleRange) ranges.push_back({v.variableNumber, v.name, v.unit, (*v.plausibleRange)[0], (*v.plausibleRange)[1]});

  const auto lines = Lines(one.out);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0],
            "id,testType,test,variable,name,unit,predicted,sd,lln,uln,measured,percentPredicted,zScore,zMethod,"
            "extrapolated,reason");
  std::map<std::string, std::string> units;  // of the catalogue, by variable number
  for (const auto& v : catalogue.Items()) units.emplace(std::to_string(v.variableNumber), v.text2);
  std::size_t next = 1;
  std::size_t compared = 0;
  for (std::size_t i = 0; i < visits.size(); ++i) {
    std::vector<int> variables;
    const auto expected = SingleVisitRows(visits[i], store, settings, catalogue, ranges, variables);
    ASSERT_FALSE(expected.empty());
    for (std::size_t k = 0; k < expected.size(); ++k, ++next) {
      ASSERT_LT(next, lines.size());
      const auto fields = SplitCsv(lines[next]);
      ASSERT_EQ(fields.size(), 16u) << lines[next];
      ASSERT_EQ(fields[0], "v" + std::to_string(i)) << "rows in input order";
      ASSERT_EQ(fields[3], std::to_string(variables[k]));
      ASSERT_EQ(fields[5], units[fields[3]]) << lines[next];
      // Exact equality works because ShortestText writes to_chars' shortest text, which reads back
      // to the same double.
      for (std::size_t c = 0; c < 7; ++c) {
        const auto got = Cell(fields[6 + c]);
        ASSERT_EQ(got.has_value(), expected[k][c].has_value()) << lines[next] << " column " << 6 + c;
        if (got) {
          ASSERT_EQ(*got, *expected[k][c]) << lines[next] << " column " << 6 + c;
          ++compared;
        }
      }
    }
  }
  // No rows beyond those of the visits.
  EXPECT_EQ(next, lines.size()) << "no rows beyond the visits'";
  // At least 20000 filled cells compared, so an output of mostly empty cells fails.
  EXPECT_GT(compared, 20000u);
}

// A worker keeps the laid-out grids of the sets it met: visits cycling
// through the three sets get the rows they get sorted by set.
TEST_F(BatchCommand, AMixedCohortGivesWhatTheCohortSortedBySetGives) {
  const char* const sets[] = {"Default", "GLI 2012", "GLI Global"};
  std::vector<std::string> records;
  for (const Generated& g : Generate(300)) {
    const std::size_t n = records.size();
    // Ids v1000 to v1299 all have five characters, so sorting whole lines keeps each record's rows
    // together. The set index (7n + n/3) % 3 runs 0, 1, 2, 1, 2, 0 for n = 0 to 5, not a plain
    // cycle.
    records.push_back("v" + std::to_string(1000 + n) + "," + std::to_string(g.sex) + "," + std::to_string(g.race) +
                      "," + g.age + "," + g.height + "," + g.weight + "," + sets[(n * 7 + n / 3) % 3] + "," + g.fvc +
                      "," + g.fev1 + "," + g.ratio + "\n");
  }
  const std::string header = "id,sex,race,age,height,weight,predSetName,2,4,9\n";
  std::string mixed = header, sorted = header;
  for (const std::string& r : records) mixed += r;
  // Each record holds exactly one set name between commas, so it lands once in the sorted file.
  for (const char* set : sets)
    for (const std::string& r : records)
      if (r.find(std::string(",") + set + ",") != std::string::npos) sorted += r;
  dir_.Write("mixed.csv", mixed);
  dir_.Write("sorted.csv", sorted);
  // Sorting whole lines compares the two outputs whatever their order; the identical header lines
  // sort alike.
  const auto rowsById = [](const std::string& out) {
    auto lines = Lines(out);
    std::sort(lines.begin(), lines.end());
    return lines;
  };
  for (const char* jobs : {"--jobs 1", "--jobs 2"}) {
    const auto a = Batch(dir_.File("mixed.csv"), jobs);
    const auto b = Batch(dir_.File("sorted.csv"), jobs);
    ASSERT_FALSE(a.out.empty()) << a.err;
    EXPECT_EQ(rowsById(a.out), rowsById(b.out)) << jobs;
    // The rows come in the records' order, each record's together.
    std::vector<std::string> ids;
    for (const std::string& line : Lines(a.out)) {
      const std::string id = line.substr(0, line.find(','));
      // The "v" test drops the header line. Consecutive equal ids collapse into one, so a record
      // whose rows were split up would add more ids than there are records.
      if (id.rfind("v", 0) == 0 && (ids.empty() || ids.back() != id)) ids.push_back(id);
    }
    ASSERT_EQ(ids.size(), records.size()) << jobs;
    for (std::size_t n = 0; n < ids.size(); ++n) EXPECT_EQ(ids[n], "v" + std::to_string(1000 + n)) << jobs;
  }
}

TEST_F(BatchCommand, ComputesTheExampleCohort) {
  // The same run written as JSON lines.
  const auto run = Batch(std::string(KPL_SOURCE_DIR) + "/data/examples/cohort.csv", "--format jsonl");
  // P017, a woman of 79.5 years and 152 cm, has an ECCS ERV below 0: no value.
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_NE(run.err.find("40 records: 39 computed, 1 incomplete"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("(id P017): no predicted value for ERV"), std::string::npos) << run.err;
  const auto lines = Lines(run.out);
  ASSERT_FALSE(lines.empty());
  // A GLI 2012 row: P002's FEV1/FVC, with every value there.
  bool seen = false;
  for (const auto& line : lines) {
    const auto row = nlohmann::json::parse(line);
    if (row["id"] != "P002" || row["variable"] != 9) continue;
    seen = true;
    EXPECT_EQ(row["measured"].get<double>(), 65.9);
    EXPECT_EQ(row["unit"], "%");
    EXPECT_EQ(row["name"], "FEV1/FVC");
    // GLI's skewed model: z from L, M and S, limits not symmetric about M.
    EXPECT_EQ(row["zMethod"], "LMS");
    const double z = row["zScore"].get<double>(), lln = row["lln"].get<double>();
    // Measured below LLN exactly when z is below -1.645.
    EXPECT_EQ(65.9 < lln, z < -1.645) << row;
    EXPECT_LT(lln, row["predicted"].get<double>());
    EXPECT_GT(row["uln"].get<double>(), row["predicted"].get<double>());
  }
  EXPECT_TRUE(seen) << run.out;
}

TEST_F(BatchCommand, NamesAndSkipsBadRecordsAndComputesTheOthers) {
  // Eight columns; `good` fills them with an empty predSetName.
  const std::string header = "id,sex,race,age,height,weight,predSetName,2\n";
  const std::string good = "ok,1,1,45,175,80,,4.6\n";
  dir_.Write("empty.jsonl", "");
  dir_.Write("header-only.csv", header);
  dir_.Write("no-weight.csv", "id,sex,race,age,height\n1,1,1,45,175\n");
  dir_.Write("unknown-column.csv", "id,sex,race,age,height,weight,shoeSize\n");
  dir_.Write("extra-cell.csv", header + good + "x,1,1,45,175,80,,4.6,9\n" + good);
  dir_.Write("text-cell.csv", header + good + "x,1,1,old,175,80,,4.6\n");
  dir_.Write("nan-cell.csv", header + good + "x,1,1,45,175,80,,nan\n");
  dir_.Write("inf-cell.csv", header + good + "x,1,1,45,inf,80,,4.6\n");
  dir_.Write("negative-age.csv", header + good + "x,1,1,-5,175,80,,4.6\n");
  dir_.Write("tall.csv", header + good + "x,1,1,45,290,80,,4.6\n");
  dir_.Write("no-sex.csv", header + good + "x,,1,45,175,80,,4.6\n");
  dir_.Write("unknown-set.csv", header + good + "x,1,1,45,175,80,Nowhere,4.6\n" + good);
  dir_.Write("too-young-for-gli.csv", header + good + "x,2,1,2.5,90,13,GLI 2012,0.9\n");
  dir_.Write("broken.jsonl", "{\"age\": 40, \"height\": 170, \"weight\": 70, \"patient\": {\"sex\": 1}}\n{\"age\": 4\n");
  dir_.Write("bad-id.jsonl", "{\"id\": [1], \"age\": 40, \"height\": 170, \"weight\": 70, \"patient\": {\"sex\": 1}}\n");
  // A NUL ends no line: "A\0" and the next record are not one.
  dir_.Write("nul.csv", header + "A" + std::string(1, '\0') + ",1,1,45,175,80,,4.6\nB,2,1,30,160,60,,3.1\n");
  dir_.Write("nul-id.jsonl", R"({"id": "a\u0000b", "age": 40, "height": 170, "weight": 70, "patient": {"sex": 1}})" "\n");
  dir_.Write("not-utf8.csv", header + good + "\xff\xfex,1,1,45,175,80,,4.6\n");
  // 2900 as FVC in litres is far above 12 L and is refused as mL.
  dir_.Write("millilitres.csv", header + good + "x,1,1,45,175,80,,2900\n");
  // 0.724 given for FEV1/FVC reads as a fraction; 3.34 / 4.62 = 0.7229, the 72.3 % named in the
  // message.
  dir_.Write("fraction.csv", "id,sex,race,age,height,weight,2,4,9\nx,1,1,45,175,80,4.62,3.34,0.724\n");
  // Two efforts of test type 1 with no role leave none as the reporting one; a lone effort with no
  // role counts as the reporting one.
  dir_.Write("unmarked.jsonl", R"({"age": 40, "height": 170, "weight": 70, "patient": {"sex": 1}, )"
                                R"("efforts": [{"testType": 1, "values": {"2": 4.1}}, {"testType": 1, "values": {"2": 4.3}}]})"
                                "\n");
  // Status 0 only for inputs with no records; the message need only appear in standard error, so
  // one file can have several cases, each naming one line.
  const struct {
    const char* file;
    std::string extra;
    int status;
    const char* message;
  } cases[] = {
      {"empty.jsonl", "", 0, "0 records: 0 computed, 0 incomplete, 0 refused"},
      {"header-only.csv", "", 0, "0 records: 0 computed, 0 incomplete, 0 refused"},
      {"no-weight.csv", "", 1, "column \"weight\" is missing"},
      {"unknown-column.csv", "", 1, "column \"shoeSize\" names no visit field (id, sex, race, age, height, weight, visitDate, birthDate, "
       "predSetName, armSpan) and no variable (a name or number: FVC or 2"},
      {"extra-cell.csv", "", 1, "line 3 (id 3): 9 fields where the header names 8"},
      {"extra-cell.csv", "", 1, "3 records: 2 computed, 0 incomplete, 1 refused"},
      {"text-cell.csv", "", 1, "line 3 (id x): age: \"old\" is not a finite number"},
      {"nan-cell.csv", "", 1, "line 3 (id x): 2: \"nan\" is not a finite number"},
      {"inf-cell.csv", "", 1, "height: \"inf\" is not a finite number"},
      {"negative-age.csv", "", 1, "line 3 (id x): age: must lie between 0 and 150"},
      {"tall.csv", "", 1, "line 3 (id x): height 290 cm is outside 30 to 250 cm"},
      {"no-sex.csv", "", 1, "line 3 (id x): sex: is missing"},
      {"unknown-set.csv", "", 1, "line 3 (id x): predSetName: \"Nowhere\" is not a predicted set of the store"},
      {"unknown-set.csv", "", 1, "3 records: 2 computed, 0 incomplete, 1 refused"},
      {"too-young-for-gli.csv", "", 1, "line 3 (id x): no predicted value for FVC"},
      {"too-young-for-gli.csv", "", 1, "2 records: 1 computed, 1 incomplete, 0 refused"},
      {"broken.jsonl", "", 1, "broken.jsonl line 2 (id 2): "},
      {"broken.jsonl", "", 1, "2 records: 1 computed, 0 incomplete, 1 refused"},
      {"bad-id.jsonl", "", 1, "id: must be a text or a whole number"},
      {"nul.csv", "", 1, "nul.csv line 2 (id 2): the line holds a NUL byte (byte 2)"},
      {"nul.csv", "", 1, "2 records: 1 computed, 0 incomplete, 1 refused"},
      {"nul-id.jsonl", "", 1, "line 1 (id 1): id: holds a NUL character"},
      {"not-utf8.csv", "--format jsonl", 1, "line 3 (id 3): id: is not valid UTF-8 text"},
      {"millilitres.csv", "", 1, "line 3 (id x): 2: FVC 2900 L is outside 0.05 to 12 L: looks like mL: give litres"},
      {"fraction.csv", "", 1,
       "line 2 (id x): 9: FEV1/FVC 0.724 % reads as a fraction: give FEV1/FVC in percent (FEV1 and FVC given with it "
       "make 72.3 %)"},
      {"unmarked.jsonl", "", 1, "efforts: 2 efforts of test type 1 and none is the reporting one"},
      {"missing.csv", "", 1, "cannot read"},
      {"extra-cell.csv", "-o " + ShellQuote(dir_.File("no/such/folder/out.csv")), 1, "cannot write"},
  };
  // missing.csv is never written, so reading fails; the last case aims -o into a folder that does
  // not exist.
  for (const auto& c : cases) {
    const auto run = Batch(dir_.File(c.file), c.extra);
    EXPECT_EQ(run.status, c.status) << c.file << "\n" << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << c.file << ": " << c.message << "\n" << run.err;
  }
  // Every JSON line is JSON: the refused id is not echoed.
  for (const auto& line : Lines(Batch(dir_.File("not-utf8.csv"), "--format jsonl").out))
    EXPECT_TRUE(nlohmann::json::accept(line)) << line;
  // A refused record leaves no row; the others have theirs.
  const auto run = Batch(dir_.File("unknown-set.csv"));
  // Each good record gives several rows, and the two give equal counts, so the total is over 2 and
  // even.
  std::size_t okRows = 0;
  for (const auto& line : Lines(run.out)) {
    EXPECT_NE(line.rfind("x,", 0), 0u) << line;
    okRows += line.rfind("ok,", 0) == 0 ? 1 : 0;
  }
  EXPECT_GT(okRows, 2u);
  EXPECT_EQ(okRows % 2, 0u) << "both good records";
  const auto young = Batch(dir_.File("too-young-for-gli.csv"));
  bool emptyFvc = false;
  for (const auto& line : Lines(young.out)) {
    const auto f = SplitCsv(line);
    // In field order: 3 the variable, 6 predicted, 10 measured, 15 reason.
    if (f.size() == 16 && f[0] == "x" && f[3] == "2") emptyFvc = f[6].empty() && f[10] == "0.9" && !f[15].empty();
  }
  EXPECT_TRUE(emptyFvc) << "no predicted value, the measured one kept\n" << young.out;
}

TEST_F(BatchCommand, ReadsStandardInputAndWritesJsonLines) {
  // "b" has a lone effort without a role: the reporting one.
  dir_.Write("two.jsonl",
             "{\"id\": 7, \"age\": 40, \"height\": 170, \"weight\": 70, \"patient\": {\"sex\": 2}}\n"
             "\n"
             "{\"id\": \"b\", \"age\": 60, \"height\": 160, \"weight\": 60, \"patient\": {\"sex\": 1},"
             " \"efforts\": [{\"testType\": 1, \"values\": {\"2\": 3.1}}]}\n");
  // "-" reads standard input, fed here through a pipe from cat.
  const auto run = RunProgram("(cat " + ShellQuote(dir_.File("two.jsonl")) + " | " + ShellQuote(KPL_CLI) +
                              " batch - --format jsonl --settings " + ShellQuote(dir_.File("settings.db")) + ")");
  ASSERT_EQ(run.status, 0) << run.err;
  const auto lines = Lines(run.out);
  ASSERT_GT(lines.size(), 2u);
  const auto first = nlohmann::json::parse(lines.front());
  // A numeric id comes out as text.
  EXPECT_EQ(first["id"], "7");
  EXPECT_EQ(first["measured"], nullptr);
  // The first record has no efforts: measured, percent and z are null.
  EXPECT_EQ(first["zScore"], nullptr) << "no measured value: no percent or z";
  // Output follows input order; the blank line between the records gives nothing.
  EXPECT_EQ(nlohmann::json::parse(lines.back())["id"], "b");
  bool fvc = false;
  for (const auto& line : lines) {
    const auto row = nlohmann::json::parse(line);
    if (row["id"] != "b" || row["variable"] != 2) continue;
    fvc = true;
    EXPECT_EQ(row["measured"], 3.1) << row;
    EXPECT_TRUE(row["zScore"].is_number()) << row;
  }
  EXPECT_TRUE(fvc) << run.out;
}

// An output naming a file the run reads is refused before anything is
// written, whatever the name it is reached by.
TEST_F(BatchCommand, RefusesAnOutputThatIsOneOfItsInputs) {
  const std::string input = dir_.Write("in.csv", "id,sex,race,age,height,weight\na,1,1,45,175,80\n");
  // Symlink and hard link reach the input by other names, and each must still be refused.
  std::filesystem::create_symlink(input, dir_.File("symlink.csv"));
  std::filesystem::create_hard_link(input, dir_.File("hardlink.csv"));
  const std::string store = dir_.File("store.db");
  // A copy of the store, so a wrongly written output cannot touch the data folder.
  std::filesystem::copy_file(std::string(KPL_DATA_DIR) + "predicted.db", store);
  const struct {
    std::string output;
    const char* message;
  } cases[] = {
      {input, "is the input"},
      {dir_.File("symlink.csv"), "is the input"},
      {dir_.File("hardlink.csv"), "is the input"},
      {store, "is the store"},
      {dir_.File("settings.db"), "is the settings file"},
  };
  // A run without -o must succeed, so each refusal below comes from -o alone; the contents are
  // read after it.
  ASSERT_EQ(Batch(input, "--store " + ShellQuote(store)).status, 0);
  const std::string inputBefore = TempDir::Read(input), storeBefore = TempDir::Read(store);
  const std::string settingsBefore = TempDir::Read(dir_.File("settings.db"));
  for (const auto& c : cases) {
    const auto run = Batch(input, "--store " + ShellQuote(store) + " -o " + ShellQuote(c.output));
    EXPECT_EQ(run.status, 1) << c.output;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("nothing was written"), std::string::npos) << run.err;
    EXPECT_EQ(TempDir::Read(input), inputBefore) << c.output;
    EXPECT_EQ(TempDir::Read(store), storeBefore) << c.output;
    EXPECT_EQ(TempDir::Read(dir_.File("settings.db")), settingsBefore) << c.output;
  }
  // Standard input redirected from the output file.
  const auto run = RunProgram("(" + ShellQuote(KPL_CLI) + " batch - -o " + ShellQuote(input) + " --store " +
                              ShellQuote(store) + " --settings " + ShellQuote(dir_.File("settings.db")) + " < " +
                              ShellQuote(input) + ")");
  // Here the output is the file redirected onto standard input.
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("is the input"), std::string::npos) << run.err;
  EXPECT_EQ(TempDir::Read(input), inputBefore);
}

}  // namespace
