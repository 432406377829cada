/*
 * Keeps the FVC efforts of a visit and, for each stage, rebuilds the composite (artificial) effort
 * that ends it. Selection and rpLp changes go through SetEffortSelected, which calls
 * CalculateArtificialEffort for the effort's stage. That composite takes the maxima of the
 * selected efforts, the measurements of the best selected effort, the inspiratory values of the
 * rpLp effort, and a code text built partly by CalculateReproducibilityATSCode. Cross-test
 * computing and lookup skip every effort whose role is neither predicted nor measured, and
 * DeleteUnselectedEfforts prunes the collection in place.
 */
#include "KPLDomainObjects/KPLFVCEffortsCollection.h"

#include <algorithm>
#include <limits>
#include <vector>

#include "KPLClassLibrary/KplGlobal.h"

namespace {

constexpr const char* kModule = "KPLDomainObjects/KPLFVCEffortsCollection";

bool IsSelected(const KPLPFEffort& effort) { return effort.GetSelected(0) != 0; }

// The efforts whose cross-test values are computed: all but the SD pseudo-effort.
bool TakesCrossTestValues(const KPLPFEffort& effort) {
  return effort.RoleCode() == kRolePredicted || KPLEffortRole::IsMeasured(effort.RoleCode());
}

}  // namespace

bool KPLFVCEffortsCollection::AssignEffortsToStages(KPLVisit* visit) { return AssignEffortsToStagesResettingRoles(visit); }

std::unique_ptr<KPLPFEffort> KPLFVCEffortsCollection::NewEffort() const { return std::make_unique<KPLFVCEffort>(); }

void KPLFVCEffortsCollection::SetEffortSelected(std::int32_t index, std::int32_t& artificialIndex,
                                                std::int32_t newSelected, KPLVisit* visit, std::int32_t extra) {
  // The item is looked up again after the base call rather than held across it.
  if (GetItem(index) == nullptr) return;
  KPLPFEffortsCollection::SetEffortSelected(index, artificialIndex, newSelected, visit, extra);
  KPLFVCEffort* effort = GetItem(index);
  if (effort == nullptr) return;
  effort->SetSelected(newSelected, 0);
  effort->SetModified(true);
  // The stage is copied so the rebuild receives a pointer to a local value rather than into the
  // effort.
  const KPLPFProtocolStage stage = effort->stage;
  CalculateArtificialEffort(&stage, artificialIndex, visit);
}

KPLPFEffort* KPLFVCEffortsCollection::InsertNewEffort(std::int32_t index) { return Emplace(index); }

void KPLFVCEffortsCollection::SetEffortRpLp(std::int32_t index, std::int32_t& previousIndex,
                                            std::int32_t& artificialIndex, std::int32_t flag, KPLVisit* visit) {
  const KPLFVCEffort* effort = GetItem(index);
  if (effort == nullptr) return;
  // The selection is saved before the base rpLp call and restored afterwards through
  // SetEffortSelected, which also rebuilds the stage's composite effort.
  const std::int32_t wasSelected = effort->GetSelected(0);
  KPLPFCompositeEffortsCollection::SetEffortRpLp(index, previousIndex, artificialIndex, flag, visit);
  SetEffortSelected(index, artificialIndex, wasSelected, visit, 0);
}

void KPLFVCEffortsCollection::DeleteUnselectedEfforts() {
  // Counts the kept measured efforts since the last composite. A composite survives only when that
  // count is nonzero, and the count then restarts. Example: selected, composite, unselected,
  // composite keeps the first composite and drops the unselected effort and the second composite.
  // Efforts with other roles are kept and leave the count alone.
  std::int32_t keptInRun = 0;
  for (std::int32_t i = 0; i < count;) {
    const KPLFVCEffort* effort = GetItem(i);
    if (effort == nullptr) return;
    bool keep = true;
    if (KPLEffortRole::IsMeasured(effort->RoleCode())) {
      if (effort->artificial != 0) {
        keep = keptInRun != 0;
        keptInRun = 0;
      } else if (IsSelected(*effort) || effort->rpLp != 0) {
        ++keptInRun;
      } else {
        keep = false;
      }
    }
    if (keep) {
      ++i;
    } else {
      // Remove acts on currentIndex; i stays put so that the item now at i is examined next.
      currentIndex = i;
      Remove();
    }
  }
}

void KPLFVCEffortsCollection::ComputeCrossTestVariables(KPLVisit* visit) {
  // An empty collection, or one with no measured effort, is left unmarked.
  if (count <= 0 || FirstMeasuredIndex() < 0) return;
  SetModified(true);
  for (KPLFVCEffort& effort : Items()) {
    if (TakesCrossTestValues(effort)) effort.ComputeCrossTestVariables(visit);
  }
}

void KPLFVCEffortsCollection::LookupCrossTestVariables(KPLVisit* visit) {
  if (count <= 0 || FirstMeasuredIndex() < 0) return;
  SetModified(true);
  for (KPLFVCEffort& effort : Items()) {
    if (TakesCrossTestValues(effort)) effort.LookupCrossTestVariables(visit);
  }
}

void KPLFVCEffortsCollection::CalculateArtificialEffort(const KPLPFProtocolStage* stage,
                                                        std::int32_t& artificialIndex, KPLVisit* visit) {
  // Stays -1 when the stage is null, when there are no measured efforts, or when the stage has no
  // composite.
  artificialIndex = -1;
  if (stage == nullptr) {
    ReportAssertion(0, kModule, __LINE__, "Stage not initialized.");
    return;
  }
  const std::int32_t first = FirstMeasuredIndex();
  if (first < 0) return;
  double maxFVC = -1.0;
  double maxFEV1 = -1.0;
  double maxPEF = -1.0;
  double bestSum = -1.0;
  const KPLFVCEffort* best = nullptr;
  const KPLFVCEffort* rpLpEffort = nullptr;
  KPLFVCEffort* composite = nullptr;
  bool anySelected = false;
  bool noCodes = true;
  int acceptableCount = 0;
  int stageCount = 0;
  bool had1 = false;
  bool had2 = false;
  bool had4 = false;
  // The scan stops at the stage's composite, so only efforts before it feed the maxima and codes.
  // stageCount includes the composite itself.
  for (std::int32_t i = first; i < count; ++i) {
    KPLFVCEffort* effort = GetItem(i);
    if (effort == nullptr || !(effort->stage == *stage)) continue;
    ++stageCount;
    if (effort->rpLp != 0) rpLpEffort = effort;
    if (effort->artificial != 0) {
      artificialIndex = i;
      composite = effort;
      break;
    }
    const bool selected = IsSelected(*effort);
    const std::string filtered = effort->FilteredCodes();
    if (!filtered.empty() && selected) {
      noCodes = false;
      had1 = had1 || filtered.find('1') != std::string::npos;
      had2 = had2 || filtered.find('2') != std::string::npos;
      had4 = had4 || filtered.find('4') != std::string::npos;
    }
    if (filtered.empty() && selected) ++acceptableCount;
    if (selected) {
      anySelected = true;
      const double fvc = effort->GetVariable(KPLFVCEffort::kFVC);
      const double fev1 = effort->GetVariable(KPLFVCEffort::kFEV1);
      const double pef = effort->GetVariable(KPLFVCEffort::kPEF);
      if (fvc > maxFVC) maxFVC = fvc;
      if (fev1 > maxFEV1) maxFEV1 = fev1;
      if (pef > maxPEF) maxPEF = pef;
      // The sum picks the best effort, and on ties the earlier one wins. With (FVC 3.0, FEV1 2.5)
      // and (3.1, 2.3), the sums are 5.5 and 5.4, so the first effort is best, yet maxFVC still
      // gives the composite 3.1.
      if (fvc + fev1 > bestSum) {
        bestSum = fvc + fev1;
        best = effort;
      }
    }
  }
  if (composite == nullptr) return;
  if (anySelected && best != nullptr) {
    composite->CopyMeasurements(*best);
    composite->SetVariable(KPLFVCEffort::kFVC, maxFVC);
    composite->SetVariable(KPLFVCEffort::kFEV1, maxFEV1);
    composite->SetVariable(KPLFVCEffort::kPEF, maxPEF);
    // L/s times 60 gives L/min, for example 8.5 L/s gives 510.
    composite->SetVariable(KPLFVCEffort::kPEFPerMinute, maxPEF * 60.0);
    // FEV1/FVC in percent from the maxima, for example 2.5 / 3.1 × 100 ≈ 80.6; it is skipped when
    // maxFVC is 0, which would divide by zero.
    if (maxFVC > 0.0) composite->SetVariable(9, maxFEV1 / maxFVC * 100.0);
    if (rpLpEffort != nullptr && rpLpEffort != composite) {
      composite->inspiratoryCurve = rpLpEffort->inspiratoryCurve;
      // The inspiratory variables of the catalogue are taken from the rpLp effort, unless that
      // effort is the composite itself.
      for (const std::int32_t number : {32, 35, 33, 34, 36, 30, 31, 29}) {
        composite->SetVariable(number, rpLpEffort->GetVariable(number));
      }
      const double fif50 = rpLpEffort->GetVariable(KPLFVCEffort::kFIF50);
      // FEF50 (from the best effort) over the rpLp FIF50, as a percentage.
      if (fif50 > 0.0) composite->SetVariable(37, composite->GetVariable(KPLFVCEffort::kFEF50) / fif50 * 100.0);
    }
    composite->ComputeCrossTestVariables(visit);
    // "z" needs no codes on any selected effort, at least two efforts besides the composite, and
    // at least two clean selected ones. Example: two clean selected efforts plus the composite
    // give stageCount 3 and acceptableCount 2, which yields "z".
    std::string result = noCodes && stageCount > 2 && acceptableCount > 1 ? "z" : "";
    if (composite->RoleCode() == kRoleReporting || composite->RoleCode() == kRoleExclusive3) {
      result += CalculateReproducibilityATSCode(stage);
      if (had1) result += '1';
      if (had2) result += '2';
      if (had4) result += '4';
    }
    composite->codes = result;
  } else {
    // With nothing selected the composite's measurements are reset to defaults; its codes are left
    // as they were.
    composite->CopyMeasurements(KPLFVCEffort());
  }
  composite->SetModified(true);
}

std::string KPLFVCEffortsCollection::CalculateReproducibilityATSCode(const KPLPFProtocolStage* stage) {
  if (stage == nullptr) {
    ReportAssertion(0, kModule, __LINE__, "Stage not initialized.");
    // Without a stage both FVC and FEV1 count as not reproducible.
    return "78";
  }
  std::vector<const KPLFVCEffort*> counted;
  const std::int32_t first = FirstMeasuredIndex();
  // The loop runs only when a measured effort exists; std::max keeps the start from being
  // negative.
  for (std::int32_t i = std::max(first, 0); first >= 0 && i < count; ++i) {
    const KPLFVCEffort* effort = GetItem(i);
    if (effort == nullptr || !(effort->stage == *stage) || effort->artificial != 0) continue;
    if (effort->FilteredCodes().empty() && IsSelected(*effort)) counted.push_back(effort);
  }
  // Returns the largest positive value that differs from `above`. NaN equals nothing, so it
  // excludes no value. Duplicates of the top value are excluded too: FVC 3.2, 3.2, 3.0 gives l2 =
  // 3.0.
  const auto largest = [&](std::int32_t number, double above) {
    double found = 0.0;
    for (const KPLFVCEffort* effort : counted) {
      const double value = effort->GetVariable(number);
      if (value > found && value != above) found = value;
    }
    return found;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double l1 = largest(KPLFVCEffort::kFVC, nan);
  const double m1 = largest(KPLFVCEffort::kFEV1, nan);
  double l2 = 0.0;
  double m2 = 0.0;
  // With fewer than three clean selected efforts, l2 and m2 stay 0 and the result is "78".
  if (counted.size() >= 3) {
    l2 = largest(KPLFVCEffort::kFVC, l1);
    m2 = largest(KPLFVCEffort::kFEV1, m1);
  }
  bool fvcReproducible = false;
  bool fev1Reproducible = false;
  if (l1 > 0.0 && l2 > 0.0 && m1 > 0.0 && m2 > 0.0) {
    // The FVC size alone chooses one tolerance for both tests. Example: l1 3.2 and l2 3.0 differ
    // by 0.2, which exceeds 0.15, so "7" is added.
    const double tolerance = l1 > 1.0 ? 0.15 : 0.1;
    fvcReproducible = l1 - l2 <= tolerance;
    fev1Reproducible = m1 - m2 <= tolerance;
  }
  std::string code;
  if (!fvcReproducible) code += '7';
  if (!fev1Reproducible) code += '8';
  return code;
}

std::int32_t KPLFVCEffortsCollection::EvaluateReproducibility(const KPLPFProtocolStage* stage) {
  return CalculateReproducibilityATSCode(stage).empty() ? 1 : 0;
}

void KPLFVCEffortsCollection::GetBestVariable(const KPLPFProtocolStage* stage, std::int32_t variableNumber,
                                              double& result) {
  result = 0.0;
  if (stage == nullptr) {
    ReportAssertion(0, kModule, __LINE__, "Stage not initialized.");
    return;
  }
  // Every effort of the stage is scanned, the composite included. Because result starts at 0,
  // negative and NaN values never win.
  for (const KPLFVCEffort& effort : Items()) {
    if (!(effort.stage == *stage)) continue;
    const double value = effort.GetVariable(variableNumber);
    if (value > result) result = value;
  }
}
