// The "GLI Global" set of the default content through the entry object: its
// values against the worked values of the three papers and against the
// papers' equations written out in the test (GliModel.h), the same values for
// every race, and no value with its reason outside a family's ages.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "KPLClassLibrary/KPLRegistry.h"
#include "KPLDomainObjects/KPLPatient.h"
#include "KPLDomainObjects/KPLVisit.h"
#include "KPLPredicted/KPLCalculationNotes.h"
#include "KPLPredicted/KPLPredicted.h"
#include "KPLPredicted/KPLResultValues.h"
#include "KPLSqliteStore/KPLSqliteStore.h"
#include "reference/GliModel.h"
#include "support/DefaultStore.h"
#include "support/ReportCapture.h"
#include "support/TempDir.h"

namespace {

namespace gli = kpl::testing::gli;

// Where the set puts each variable of the three families: variable numbers
// with their test type, and the factor of the stored value (FEV1/FVC in %).
struct Target {
  std::int32_t number;
  std::int32_t testType;
};
struct Served {
  const char* family;
  const char* variable;  // as in the tables and the worked values
  double scale;
  std::vector<Target> targets;
};
const std::vector<Served> kServed = {
    {"GLIGlobal2022", "FEV1", 1, {{4, 1}}},
    {"GLIGlobal2022", "FVC", 1, {{2, 1}}},
    {"GLIGlobal2022", "FEV1FVC", 100, {{9, 1}}},
    {"GLI2017TLCO", "TLCO", 1, {{102, 4}, {103, 4}}},
    {"GLI2017TLCO", "KCO", 1, {{107, 4}}},
    {"GLI2017TLCO", "VA", 1, {{106, 4}}},
    {"GLI2021Volumes", "FRC", 1, {{60, 5}, {75, 16}}},
    {"GLI2021Volumes", "TLC", 1, {{62, 5}, {77, 16}}},
    {"GLI2021Volumes", "RV", 1, {{61, 5}, {76, 16}}},
    {"GLI2021Volumes", "RVTLC", 1, {{63, 5}, {78, 16}}},
    {"GLI2021Volumes", "ERV", 1, {{54, 3}}},
    {"GLI2021Volumes", "IC", 1, {{53, 3}}},
    {"GLI2021Volumes", "VC", 1, {{52, 3}}},
};
const std::map<std::string, std::pair<double, double>> kFamilyAges = {
    {"GLIGlobal2022", {3, 95}}, {"GLI2017TLCO", {5, 90}}, {"GLI2021Volumes", {5, 80}}};

struct Patient {
  std::int32_t sex;
  std::int32_t race;
  double age;     // [years], two decimals: the calculator's age
  double height;  // [cm], one decimal
};

class GliGlobalSetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(kpl::testing::WriteDefaultStore(path_));
    ASSERT_TRUE(store_.Open(path_)) << store_.Error();
    kpl::testing::SetCentimetreKilogramUnits(registry_);
  }

  // A computed visit of the set; `measured` puts values into efforts.
  struct Computed {
    KPLVisit visit;
    KPLCalculationNotes notes;
  };
  std::unique_ptr<Computed> Compute(const Patient& p) {
    auto c = std::make_unique<Computed>();
    patient_.sex = p.sex;
    patient_.race = p.race;
    c->visit.patient = &patient_;
    c->visit.predSetName = "GLI Global";
    c->visit.age = static_cast<float>(p.age);
    c->visit.height = static_cast<float>(p.height);
    c->visit.weight = 70.0f;
    EXPECT_EQ(CKPLPredictedDll().Calculate(&store_, &registry_, &c->visit, CKPLPredictedDll::PRED_PF, &c->notes),
              CKPLPredictedDll::PRED_COMPUTED);
    return c;
  }

  // The report's values of one variable, with `measured` compared.
  static KPLResultValues Result(Computed& c, Target t, std::optional<double> measured = std::nullopt) {
    KPLPFEffortsCollection* efforts = c.visit.EffortsCollection(t.testType);
    const KPLPFEffort* pred = efforts != nullptr ? efforts->FindPredEffort() : nullptr;
    const KPLPFEffort* sd = efforts != nullptr ? efforts->FindSDEffort() : nullptr;
    const auto detail = c.visit.pfPredictedDetails.find(t.number);
    const auto failed = c.notes.pfFailed.find(t.number);
    return KPLResultValues::Of(true, pred != nullptr ? pred->GetVariable(t.number) : 0.0,
                               sd != nullptr ? sd->GetVariable(t.number) : 0.0, measured,
                               detail != c.visit.pfPredictedDetails.end() ? &detail->second : nullptr,
                               failed != c.notes.pfFailed.end() ? failed->second : std::string());
  }

  kpl::testing::ReportCapture reports_;
  kpl::testing::TempDir dir_;
  std::string path_ = dir_.File("store.db");
  KPLSqliteStore store_;
  KPLRegistry registry_;
  KPLPatient patient_;
};

const Served& ServedOf(const std::string& family, const std::string& variable) {
  for (const Served& s : kServed) {
    if (family == s.family && variable == s.variable) return s;
  }
  ADD_FAILURE() << family << " " << variable;
  return kServed.front();
}

// Every worked value of the three papers' notes: M, LLN and ULN to their
// printed digits (the texts carry splines to six decimals: 2e-6 of the value
// more), and the printed LLN as a measured value gives z = -1.645. Races 2
// and 6 get exactly the values of race 1.
TEST_F(GliGlobalSetTest, WorkedValuesOfTheThreeFamilies) {
  const std::string path = kpl::testing::TestDataDir() + "gli-worked-values.tsv";
  std::ifstream in(path);
  ASSERT_TRUE(in) << path;
  std::vector<std::string> header;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    const auto cells = gli::SplitTabs(line);
    if (header.empty()) {
      header = cells;
      continue;
    }
    std::map<std::string, std::string> cell;
    for (std::size_t i = 0; i < cells.size() && i < header.size(); ++i) cell[header[i]] = cells[i];
    SCOPED_TRACE(line);
    const Served& served = ServedOf(cell["family"], cell["variable"]);
    const Patient patient{cell["sex"] == "male" ? 1 : 2, 1, gli::Number(cell["age"]), gli::Number(cell["height"])};
    auto computed = Compute(patient);
    for (const Target t : served.targets) {
      SCOPED_TRACE(t.number);
      const double lln = gli::Number(cell["LLN"]) * served.scale;
      const KPLResultValues r = Result(*computed, t, lln);
      ASSERT_TRUE(r.predicted && r.lln && r.uln && r.zScore) << r.reason;
      EXPECT_EQ(r.method, "LMS");
      EXPECT_FALSE(r.extrapolated);
      for (const auto& [name, value] : {std::pair{"M", *r.predicted}, {"LLN", *r.lln}, {"ULN", *r.uln}}) {
        const double printed = gli::Number(cell[name]) * served.scale;
        EXPECT_NEAR(value, printed, gli::HalfUnit(cell[name]) * served.scale + 2e-6 * printed) << name;
      }
      EXPECT_NEAR(*r.zScore, -1.645, 2e-3);
      for (const std::int32_t race : {2, 6}) {
        Patient other = patient;
        other.race = race;
        auto again = Compute(other);
        const KPLResultValues o = Result(*again, t, lln);
        EXPECT_EQ(o.predicted, r.predicted) << "race " << race;
        EXPECT_EQ(o.lln, r.lln) << "race " << race;
        EXPECT_EQ(o.uln, r.uln) << "race " << race;
      }
    }
  }
  EXPECT_FALSE(header.empty());
  EXPECT_EQ(reports_.Count(), 0u) << (reports_.Count() ? reports_.Messages().front() : "");
}

// A child below 5 has spirometry but no transfer factor or volumes; a woman
// of 85 has a transfer factor (inside the study's ages) but no volumes, one
// of 88 a transfer factor marked extrapolated. Each missing value says why.
TEST_F(GliGlobalSetTest, EachFamilyKeepsToItsAges) {
  struct Case {
    const char* label;
    Patient patient;
    std::vector<std::int32_t> with;
    std::vector<std::pair<std::int32_t, const char*>> without;  // and the table named
    std::vector<std::int32_t> extrapolated;
  } cases[] = {
      {"boy of 4", {1, 1, 4.5, 105.0}, {2, 4, 9}, {{102, "GLI 2017 transfer factor"}, {62, "GLI 2021 lung volumes"},
                                                   {77, "GLI 2021 lung volumes"}, {52, "GLI 2021 lung volumes"}}, {}},
      {"woman of 85", {2, 2, 85.0, 158.0}, {2, 4, 102, 106, 107}, {{62, "GLI 2021 lung volumes"},
                                                                    {54, "GLI 2021 lung volumes"}}, {}},
      {"woman of 88", {2, 1, 88.25, 155.0}, {4, 102}, {{63, "GLI 2021 lung volumes"}}, {102, 107}},
  };
  const std::map<std::int32_t, std::int32_t> testTypes = {{2, 1},  {4, 1},  {9, 1},  {52, 3},  {54, 3},  {62, 5},
                                                          {63, 5}, {77, 16}, {102, 4}, {106, 4}, {107, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    auto computed = Compute(c.patient);
    for (const std::int32_t number : c.with) {
      const KPLResultValues r = Result(*computed, {number, testTypes.at(number)});
      EXPECT_TRUE(r.predicted && r.lln) << number << ": " << r.reason;
      const bool marked = std::find(c.extrapolated.begin(), c.extrapolated.end(), number) != c.extrapolated.end();
      EXPECT_EQ(r.extrapolated, marked) << number;
    }
    for (const auto& [number, table] : c.without) {
      const KPLResultValues r = Result(*computed, {number, testTypes.at(number)});
      EXPECT_FALSE(r.predicted) << number;
      EXPECT_NE(r.reason.find(std::string("is outside the ") + table + " table's ages"), std::string::npos)
          << number << ": " << r.reason;
    }
  }
}

// Three hundred patients of a fixed seed, every variable of the set against
// the papers' equations and the tables interpolated here.
TEST_F(GliGlobalSetTest, GeneratedPatientsAgreeWithThePapersEquations) {
  std::mt19937 random(20261213);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  for (int i = 0; i < 300; ++i) {
    const Patient p{1 + i % 2, 1 + (i / 2) % 7, std::round((3 + 92 * unit(random)) * 100) / 100,
                    std::round((100 + 100 * unit(random)) * 10) / 10};
    SCOPED_TRACE(testing::Message() << "sex " << p.sex << ", race " << p.race << ", age " << p.age << ", "
                                    << p.height << " cm");
    auto computed = Compute(p);
    for (const Served& served : kServed) {
      const auto [lowest, highest] = kFamilyAges.at(served.family);
      const bool inside = p.age >= lowest && p.age <= highest;
      std::optional<gli::Lms> model;
      if (inside) {
        const gli::Table& table = gli::ReadTable(served.family);
        const std::string column = std::string(served.variable) + (p.sex == 1 ? "_M_" : "_F_");
        const auto form = gli::Forms().at(std::string(served.family) + " " + served.variable +
                                          (p.sex == 1 ? " male" : " female"));
        model = form(p.age, p.height, table.Spline(column + "Mspline", p.age), table.Spline(column + "Sspline", p.age));
      }
      for (const Target t : served.targets) {
        const KPLResultValues r = Result(*computed, t);
        if (!model) {
          EXPECT_FALSE(r.predicted) << t.number;
          EXPECT_FALSE(r.reason.empty()) << t.number;
          continue;
        }
        ASSERT_TRUE(r.predicted && r.lln && r.uln) << t.number << ": " << r.reason;
        const double m = model->m * served.scale;
        const double lln = gli::Centile(*model, -1.645) * served.scale;
        const double uln = gli::Centile(*model, 1.645) * served.scale;
        EXPECT_NEAR(*r.predicted, m, 2e-6 * m) << t.number;
        EXPECT_NEAR(*r.lln, lln, 3e-6 * lln) << t.number;
        EXPECT_NEAR(*r.uln, uln, 3e-6 * uln) << t.number;
      }
    }
  }
}

}  // namespace
