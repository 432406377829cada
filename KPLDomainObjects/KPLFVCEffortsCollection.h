// KPLFVCEffortsCollection: the FVC efforts of a visit (test type 1), with a
// composite effort ending each stage.
//
// The composite effort of a stage reports the best FVC, FEV1 and PEF of the
// selected efforts, the curves and other values of the selected effort with
// the largest FVC + FEV1, the inspiratory values of the stage's rpLp effort,
// and a code text for acceptability and reproducibility.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "KPLDomainObjects/KPLFVCEffort.h"
#include "KPLDomainObjects/KPLItemsCollection.h"
#include "KPLDomainObjects/KPLPFCompositeEffortsCollection.h"

class KPLFVCEffortsCollection
    : public KPLItemsCollection<KPLFVCEffort, KPLPFCompositeEffortsCollection, KPLCollectionKind::kFVCEfforts> {
 public:
  KPLFVCEffortsCollection() = default;

  // Measured efforts lose their roles, composite efforts keep theirs; then the
  // stage assignment of the composite collections.
  bool AssignEffortsToStages(KPLVisit* visit) override;
  // Any effort may be deselected, the rpLp effort too; the stage's composite
  // effort is recomputed.
  void SetEffortSelected(std::int32_t index, std::int32_t& artificialIndex, std::int32_t newSelected,
                         KPLVisit* visit, std::int32_t extra) override;
  // Moves the rpLp mark; the effort keeps the selection it had.
  void SetEffortRpLp(std::int32_t index, std::int32_t& previousIndex, std::int32_t& artificialIndex,
                     std::int32_t flag, KPLVisit* visit) override;
  // Removes the efforts that are neither selected nor rpLp, and composite
  // efforts left without such an effort.
  void DeleteUnselectedEfforts() override;
  // Every effort but the SD pseudo-effort computes (looks up) its cross-test values.
  void ComputeCrossTestVariables(KPLVisit* visit) override;
  void LookupCrossTestVariables(KPLVisit* visit) override;

  // "7" when the FVC is not reproducible, then "8" when the FEV1 is not;
  // empty when both are.
  [[nodiscard]] std::string CalculateReproducibilityATSCode(const KPLPFProtocolStage* stage);
  // 1 when the stage's efforts are reproducible, else 0.
  [[nodiscard]] std::int32_t EvaluateReproducibility(const KPLPFProtocolStage* stage);

 protected:
  // Rebuilds the composite effort of `stage`; its index goes to artificialIndex.
  void CalculateArtificialEffort(const KPLPFProtocolStage* stage, std::int32_t& artificialIndex,
                                 KPLVisit* visit) override;
  // The largest positive value of a variable among the stage's efforts; 0.0 when none.
  void GetBestVariable(const KPLPFProtocolStage* stage, std::int32_t variableNumber, double& result);
  [[nodiscard]] std::unique_ptr<KPLPFEffort> NewEffort() const override;
  KPLPFEffort* InsertNewEffort(std::int32_t index) override;
  void ReserveEfforts(std::int32_t total) override { Reserve(total); }
};
