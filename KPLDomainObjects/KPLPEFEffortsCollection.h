// KPLPEFEffortsCollection: the peak-flow blows of a visit
// (test type 27); its composite efforts carry only stage, time and mark.
//
// Answers the statistics of a peak-flow diary on demand. A reading is a
// selected effort with role 0; its PEF is variable 298. Readings without a
// valid time take part only in the variabilities over all days.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "KPLDomainObjects/KPLPEFEffort.h"
#include "KPLDomainObjects/KPLItemsCollection.h"
#include "KPLDomainObjects/KPLPFCompositeEffortsCollection.h"

class KPLPEFEffortsCollection
    : public KPLItemsCollection<KPLPEFEffort, KPLPFCompositeEffortsCollection, KPLCollectionKind::kPEFEfforts> {
 public:
  KPLPEFEffortsCollection() = default;

  // Measured efforts lose their roles, composite efforts keep theirs; then the
  // stage assignment of the composite collections.
  bool AssignEffortsToStages(KPLVisit* visit) override;

  // Variable 298 of the predicted pseudo-effort; 0.0 without one.
  [[nodiscard]] double GetPersonalBest();
  // Distinct mornings (before 12:00) plus distinct afternoons with a reading.
  [[nodiscard]] std::int32_t GetPEFAMPMCount();
  // Calendar days from the first reading to the last (index order), both
  // included; 0 without readings.
  [[nodiscard]] std::int32_t GetTotalDayCount();
  // (max − min) / max × 100 over the readings of the calendar day of `day`,
  // rounded to 2 decimals; `startMinimum` takes part as a reading would in the
  // minimum. 0.0 when there is no positive maximum.
  [[nodiscard]] double CalculateDiurnalVariability(const KPLDateTimeValue& day, double startMinimum);
  // CalculateDiurnalVariability of every calendar day with a reading, in
  // date order, in one pass over the readings.
  [[nodiscard]] std::vector<std::pair<KPLDateTimeValue, double>> CalculateDiurnalVariabilities(double startMinimum);
  // The same over every reading.
  [[nodiscard]] double CalculateDayToDayVariability(double startMinimum);

 protected:
  // Adds `date` at 00:00:00 unless `list` holds its calendar day already.
  static void ProcessAMPMCount(const KPLDateTimeValue* date, std::vector<KPLDateTimeValue>* list);
  [[nodiscard]] std::unique_ptr<KPLPFEffort> NewEffort() const override;
  KPLPFEffort* InsertNewEffort(std::int32_t index) override;
  void ReserveEfforts(std::int32_t total) override { Reserve(total); }
};
