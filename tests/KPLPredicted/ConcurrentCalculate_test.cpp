// Calculate on several threads at once, each on its own visit, with one
// shared store and settings records of different unit systems: every value
// equals the one a single thread computes. What the calculators keep of a
// store lasts until another connection imports into it.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "KPLClassLibrary/KPLRegistry.h"
#include "KPLDomainObjects/KPLPatient.h"
#include "KPLDomainObjects/KPLVariablesCollection.h"
#include "KPLDomainObjects/KPLVisit.h"
#include "KPLPredicted/KPLGXPredDlg.h"
#include "KPLPredicted/KPLPredicted.h"
#include "KPLSqliteStore/KPLSqliteStore.h"
#include "KPLSqliteStore/StoreDatabase.h"
#include "support/DefaultStore.h"
#include "support/ReportCapture.h"
#include "support/TempDir.h"

namespace {

struct Visit {
  KPLPatient patient;
  KPLVisit visit;
};

void Describe(Visit& v, int i) {
  v.patient.sex = i % 2 == 0 ? KPLPatient::kMale : KPLPatient::kFemale;
  v.patient.race = KPLPatient::kCaucasian;
  v.visit.patient = &v.patient;
  v.visit.age = static_cast<float>(8 + (i * 7) % 70);
  v.visit.height = static_cast<float>(130 + (i * 11) % 65);
  v.visit.weight = static_cast<float>(30 + (i * 13) % 90);
  v.visit.barometricPressure = static_cast<float>(640 + (i * 17) % 130);
}

// Every predicted value and SD of the catalogue, then the GX record.
std::vector<double> Results(KPLVisit& visit, const KPLVariablesCollection& variables) {
  std::vector<double> out;
  for (const KPLVariable& v : variables.Items()) {
    KPLPFEffortsCollection* efforts = visit.EffortsCollection(v.testType);
    if (efforts == nullptr) continue;
    for (const KPLPFEffort* effort : {efforts->FindPredEffort(), efforts->FindSDEffort()}) {
      out.push_back(effort != nullptr ? effort->GetVariable(v.variableNumber) : -1.0);
    }
  }
  for (std::int32_t k = 1; k <= CKPLGXPredDlg::kQuantities; ++k) {
    out.push_back(visit.gxPredicteds.*CKPLGXPredDlg::RecordMember(k));
  }
  return out;
}

// The default store in a file of its own, opened, with its PF catalogue.
class ConcurrentCalculateTest : public ::testing::Test {
 protected:
  void Open() {
    ASSERT_NO_FATAL_FAILURE(kpl::testing::WriteDefaultStore(path));
    ASSERT_TRUE(store.Open(path)) << store.Error();
    variables.variableSet = KPLVariablesCollection::kPFVariables;
    ASSERT_EQ(store.Load(&variables, 1), KPLDataStore::DS_LOAD_OK);
  }

  kpl::testing::ReportCapture reports;
  kpl::testing::TempDir dir;
  const std::string path = dir.File("store.db");
  KPLSqliteStore store;
  KPLVariablesCollection variables;
};

TEST_F(ConcurrentCalculateTest, ThreadsGetTheSingleThreadedResults) {
  ASSERT_NO_FATAL_FAILURE(Open());

  // SI and conventional units: a leaked setting would change DLCO and BP.
  std::array<KPLRegistry, 2> registries;
  for (int r = 0; r < 2; ++r) kpl::testing::SetCentimetreKilogramUnits(registries[r], r);

  constexpr int kVisits = 24;
  constexpr int kThreads = 4;
  std::vector<std::vector<double>> expected(kVisits);
  for (int i = 0; i < kVisits; ++i) {
    Visit v;
    Describe(v, i);
    CKPLPredictedDll().Calculate(&store, &registries[i % 2], &v.visit, CKPLPredictedDll::PRED_PF_AND_GX);
    expected[i] = Results(v.visit, variables);
  }
  ASSERT_NE(expected[0], expected[1]);

  std::vector<std::vector<double>> actual(kVisits);
  std::atomic<int> next{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      for (int i = next++; i < kVisits; i = next++) {
        Visit v;
        Describe(v, i);
        CKPLPredictedDll().Calculate(&store, &registries[i % 2], &v.visit, CKPLPredictedDll::PRED_PF_AND_GX);
        actual[i] = Results(v.visit, variables);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();

  for (int i = 0; i < kVisits; ++i) EXPECT_EQ(actual[i], expected[i]) << "visit " << i;
  EXPECT_EQ(reports.Count(), 0u) << (reports.Count() ? reports.Messages().front() : "");
}

// A set imported by another connection after a calculation found it
// missing is there for the next one, and gives the values of its source; a
// store opened on another file forgets what it kept.
TEST_F(ConcurrentCalculateTest, TheNextCalculationSeesAnImport) {
  ASSERT_NO_FATAL_FAILURE(Open());
  KPLRegistry registry;
  kpl::testing::SetCentimetreKilogramUnits(registry, 0);
  const auto calculate = [&](const char* set, std::vector<double>* results = nullptr) {
    Visit v;
    Describe(v, 3);
    v.visit.predSetName = set;
    const auto result = CKPLPredictedDll().Calculate(&store, &registry, &v.visit, CKPLPredictedDll::PRED_PF);
    if (results != nullptr) *results = Results(v.visit, variables);
    return result;
  };
  std::vector<double> source;
  ASSERT_EQ(calculate("GLI 2012", &source), CKPLPredictedDll::PRED_COMPUTED);
  EXPECT_EQ(calculate("GLI 2012 copy"), CKPLPredictedDll::PRED_UNKNOWN_SET);

  kplstore::StoreDatabase writer;
  ASSERT_TRUE(writer.Open(path, kplstore::StoreDatabase::OpenMode::kExisting)) << writer.Error();
  auto copy = writer.ReadPfSetFile("GLI 2012");
  ASSERT_TRUE(copy);
  copy->set.name = "GLI 2012 copy";
  ASSERT_TRUE(writer.Import({kplstore::ContentFile(*copy)})) << writer.Error();
  std::vector<double> copied;
  EXPECT_EQ(calculate("GLI 2012 copy", &copied), CKPLPredictedDll::PRED_COMPUTED);
  EXPECT_EQ(copied, source);

  const std::string other = dir.File("other.db");
  ASSERT_NO_FATAL_FAILURE(kpl::testing::WriteDefaultStore(other));
  ASSERT_TRUE(store.Open(other)) << store.Error();
  EXPECT_EQ(calculate("GLI 2012 copy"), CKPLPredictedDll::PRED_UNKNOWN_SET);
}

}  // namespace
