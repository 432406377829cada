// FVC efforts collection: the composite effort of a stage, the
// reproducibility code, and the FVC forms of selection, rpLp and deletion.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KPLDomainObjects/KPLFVCEffortsCollection.h"
#include "KPLDomainObjects/KPLVisit.h"

namespace {

struct Row {
  double fvc;
  double fev1;
  const char* codes = "";
  int selected = 1;
  double pef = 5.0;
};

KPLPFProtocolStage Stage(const char* label = "Baseline") {
  KPLPFProtocolStage s;
  s.label = label;
  s.order = 1;
  return s;
}

// Exposes the protected operations.
class Efforts : public KPLFVCEffortsCollection {
 public:
  using KPLFVCEffortsCollection::CalculateArtificialEffort;
  using KPLFVCEffortsCollection::GetBestVariable;
};

// The rows as efforts of one stage, a minute apart; each carries its row
// number in variable 16 (FEF50) so that copies show where they came from.
Efforts Make(const std::vector<Row>& rows, KPLVisit& visit, bool composite = true) {
  Efforts c;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    KPLFVCEffort e;
    e.stage = Stage();
    e.effortTime = KPLDateTimeValue::FromParts(2026, 3, 3, 10, static_cast<int>(i));
    e.SetVariable(2, rows[i].fvc);
    e.SetVariable(4, rows[i].fev1);
    e.SetVariable(23, rows[i].pef);
    e.SetVariable(16, static_cast<double>(i + 1));
    e.codes = rows[i].codes;
    e.selected = rows[i].selected;
    c.Append(e);
  }
  if (composite) c.InsertArtificialEfforts(&visit);
  return c;
}

KPLFVCEffort& Composite(Efforts& c) { return *c.GetItem(c.count - 1); }

TEST(FVCReproducibility, TwoLargestOfTheAcceptableSelectedEfforts) {
  struct Case {
    const char* label;
    std::vector<Row> rows;
    const char* code;
  };
  const std::vector<Case> cases = {
      {"FVC 3.00, 3.00, 2.80: the second largest is 2.80", {{3.0, 2.5}, {3.0, 2.45}, {2.8, 2.4}}, "7"},
      {"within 0.15 L", {{3.0, 2.5}, {2.9, 2.45}, {2.86, 2.4}}, ""},
      {"two efforts only", {{3.0, 2.5}, {3.0, 2.5}}, "78"},
      {"largest FVC 1.0 L: tolerance 0.1 L", {{1.0, 0.8}, {0.88, 0.75}, {0.85, 0.7}}, "7"},
      {"largest FVC 1.01 L: tolerance 0.15 L", {{1.01, 0.8}, {0.88, 0.75}, {0.85, 0.7}}, ""},
      {"FEV1 apart by 0.2 L", {{4.0, 3.5}, {3.95, 3.3}, {3.9, 3.2}}, "8"},
      {"unacceptable and unselected efforts do not count",
       {{3.0, 2.5}, {2.95, 2.45}, {4.0, 3.5, "4"}, {4.0, 3.5, "", 0}, {2.9, 2.4}},
       ""},
      {"all equal: no second largest", {{3.0, 2.5}, {3.0, 2.5}, {3.0, 2.5}}, "78"},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.label);
    KPLVisit visit;
    Efforts c = Make(tc.rows, visit);
    const KPLPFProtocolStage stage = Stage();
    EXPECT_EQ(c.CalculateReproducibilityATSCode(&stage), tc.code);
    EXPECT_EQ(c.EvaluateReproducibility(&stage), std::string(tc.code).empty() ? 1 : 0);
  }
}

TEST(FVCCompositeEffort, BestValuesCurvesAndCodes) {
  KPLVisit visit;
  // FVC + FEV1 is largest for the second effort; the largest FEV1 and PEF
  // come from the first and the third.
  Efforts c = Make({{4.0, 3.6, "", 1, 7.0}, {4.4, 3.5, "", 1, 6.0}, {4.2, 3.4, "", 1, 8.0}}, visit);
  ASSERT_EQ(c.count, 4);
  KPLFVCEffort& a = Composite(c);
  EXPECT_EQ(a.artificial, 1);
  EXPECT_EQ(a.GetVariable(16), 2.0);  // copied from the best effort
  EXPECT_EQ(a.GetVariable(2), 4.4);
  EXPECT_EQ(a.GetVariable(4), 3.6);
  EXPECT_EQ(a.GetVariable(23), 8.0);
  EXPECT_EQ(a.GetVariable(55), 480.0);
  EXPECT_DOUBLE_EQ(a.GetVariable(9), 3.6 / 4.4 * 100);
  EXPECT_EQ(a.codes, "z");  // role 8: no reproducibility code

  // As the reporting effort the composite effort carries the reproducibility
  // code and the checks its selected efforts failed.
  std::int32_t scratchA = 0;
  std::int32_t scratchB = 0;
  c.GetItem(0)->codes = "41";
  c.SetEffortRole(3, kRoleReporting, scratchA, scratchB, &visit);
  c.SetEffortSelected(0, scratchA, 1, &visit, 0);
  EXPECT_EQ(scratchA, 3);
  EXPECT_EQ(Composite(c).codes, "7814");  // two acceptable efforts: "78"

  // Deselecting every effort empties the composite effort.
  for (std::int32_t i = 0; i < 3; ++i) c.SetEffortSelected(i, scratchA, 0, &visit, 0);
  EXPECT_EQ(Composite(c).GetVariable(2), 0.0);
  EXPECT_EQ(Composite(c).codes, "");
  EXPECT_EQ(Composite(c).expiratoryCurve.GetTracePointCount(), 0);
}

TEST(FVCCompositeEffort, RpLpEffortGivesTheInspirationEvenUnselected) {
  KPLVisit visit;
  Efforts c = Make({{4.0, 3.6}, {3.0, 2.0, "", 0}}, visit);
  KPLFVCEffort* rpLp = c.GetItem(1);
  rpLp->SetVariable(29, 3.9);
  rpLp->SetVariable(33, 4.0);
  rpLp->SetVariable(36, 6.5);
  std::vector<double> point(static_cast<std::size_t>(rpLp->inspiratoryCurve.GetChannelCount()), 1.0);
  rpLp->inspiratoryCurve.AddTracePoint(point);
  std::int32_t previous = -1;
  std::int32_t artificial = -1;
  c.SetEffortRpLp(1, previous, artificial, 1, &visit);
  EXPECT_EQ(artificial, 2);
  EXPECT_EQ(c.GetItem(1)->selected, 0);  // keeps its selection
  const KPLFVCEffort& a = Composite(c);
  EXPECT_EQ(a.GetVariable(2), 4.0);  // expiratory values from selected efforts only
  EXPECT_EQ(a.GetVariable(29), 3.9);
  EXPECT_EQ(a.GetVariable(36), 6.5);
  EXPECT_EQ(a.GetVariable(37), 1.0 / 4.0 * 100);  // its FEF50 (1, from the first effort) over FIF50
  EXPECT_EQ(a.inspiratoryCurve.GetTracePointCount(), 1);

  // The rpLp effort survives the deletion of unselected efforts; the FVC form
  // may deselect it.
  c.SetEffortSelected(1, artificial, 1, &visit, 0);
  c.SetEffortSelected(1, artificial, 0, &visit, 0);
  EXPECT_EQ(c.GetItem(1)->selected, 0);
  c.DeleteUnselectedEfforts();
  EXPECT_EQ(c.count, 3);
  c.SetEffortRpLp(1, previous, artificial, 0, &visit);
  c.DeleteUnselectedEfforts();
  EXPECT_EQ(c.count, 2);
}

TEST(FVCCompositeEffort, BestVariableAndStagesWithoutCompositeEffort) {
  KPLVisit visit;
  Efforts c = Make({{4.0, 3.6}, {4.4, 3.5, "", 0}}, visit);
  const KPLPFProtocolStage stage = Stage();
  const KPLPFProtocolStage other = Stage("Post");
  double best = -1.0;
  c.GetBestVariable(&stage, 2, best);
  EXPECT_EQ(best, 4.4);  // whatever the selection
  c.GetBestVariable(&other, 2, best);
  EXPECT_EQ(best, 0.0);

  Efforts bare = Make({{4.0, 3.6}}, visit, false);
  std::int32_t artificial = 5;
  bare.CalculateArtificialEffort(&stage, artificial, &visit);
  EXPECT_EQ(artificial, -1);
}

}  // namespace
