#include "KPLDomainObjects/KPLPEFEffortsCollection.h"

#include <cmath>
#include <optional>

#include "KPLClassLibrary/KplGlobal.h"
#include "KPLDomainObjects/KPLEffortRole.h"

namespace {

bool IsReading(const KPLPEFEffort& effort) {
  return effort.GetSelected(0) != 0 && effort.RoleCode() == kRoleNone;
}

bool SameDay(const kpl::platform::CivilTime& a, const kpl::platform::CivilTime& b) {
  return a.year == b.year && a.month == b.month && a.day == b.day;
}

// (max − min) / max × 100 rounded to 2 decimals over the PEFs that
// forEachPef hands to its callback.
template <class Readings>
double Variability(double startMinimum, Readings&& forEachPef) {
  double minimum = startMinimum;
  double maximum = 0.0;
  forEachPef([&](double pef) {
    if (pef < minimum) minimum = pef;
    if (pef > maximum) maximum = pef;
  });
  if (maximum > 0.0 && maximum >= minimum) return RoundToDecimalPlaces((maximum - minimum) / maximum * 100.0, 2);
  return 0.0;
}

}  // namespace

bool KPLPEFEffortsCollection::AssignEffortsToStages(KPLVisit* visit) { return AssignEffortsToStagesResettingRoles(visit); }

std::unique_ptr<KPLPFEffort> KPLPEFEffortsCollection::NewEffort() const { return std::make_unique<KPLPEFEffort>(); }

double KPLPEFEffortsCollection::GetPersonalBest() {
  const KPLPFEffort* pred = FindPredEffort();
  return pred == nullptr ? 0.0 : pred->GetVariable(KPLPEFEffort::kPEFVariable);
}

KPLPFEffort* KPLPEFEffortsCollection::InsertNewEffort(std::int32_t index) { return Emplace(index); }

void KPLPEFEffortsCollection::ProcessAMPMCount(const KPLDateTimeValue* date, std::vector<KPLDateTimeValue>* list) {
  if (date == nullptr || list == nullptr) return;
  const auto civil = date->Civil();
  if (!civil) return;
  for (const KPLDateTimeValue& entry : *list) {
    const auto held = entry.Civil();
    if (held && SameDay(*held, *civil)) return;
  }
  list->push_back(KPLDateTimeValue::FromParts(civil->year, civil->month, civil->day));
}

std::int32_t KPLPEFEffortsCollection::GetPEFAMPMCount() {
  std::vector<KPLDateTimeValue> mornings;
  std::vector<KPLDateTimeValue> afternoons;
  for (const KPLPEFEffort& effort : Items()) {
    if (!IsReading(effort) || !effort.effortTime.ok()) continue;
    ProcessAMPMCount(&effort.effortTime, effort.effortTime.Hour() < 12 ? &mornings : &afternoons);
  }
  return static_cast<std::int32_t>(mornings.size() + afternoons.size());
}

std::int32_t KPLPEFEffortsCollection::GetTotalDayCount() {
  std::optional<kpl::platform::CivilTime> first;
  std::optional<kpl::platform::CivilTime> last;
  for (const KPLPEFEffort& effort : Items()) {
    if (!IsReading(effort)) continue;
    const auto civil = effort.effortTime.Civil();
    if (!civil) continue;
    if (!first) first = civil;
    last = civil;
  }
  if (!first) return 0;
  const long long from = KplDaysFromCivil(first->year, static_cast<unsigned>(first->month),
                                          static_cast<unsigned>(first->day));
  const long long to =
      KplDaysFromCivil(last->year, static_cast<unsigned>(last->month), static_cast<unsigned>(last->day));
  return static_cast<std::int32_t>(to - from + 1);
}

double KPLPEFEffortsCollection::CalculateDiurnalVariability(const KPLDateTimeValue& day, double startMinimum) {
  if (count == 0) return 0.0;
  const auto wanted = day.Civil();
  if (!wanted) return 0.0;
  return Variability(startMinimum, [&](auto&& take) {
    for (const KPLPEFEffort& effort : Items()) {
      if (!IsReading(effort)) continue;
      const auto civil = effort.effortTime.Civil();
      if (civil && SameDay(*civil, *wanted)) take(effort.value298);
    }
  });
}

double KPLPEFEffortsCollection::CalculateDayToDayVariability(double startMinimum) {
  if (count == 0) return 0.0;
  return Variability(startMinimum, [&](auto&& take) {
    for (const KPLPEFEffort& effort : Items()) {
      if (IsReading(effort)) take(effort.value298);
    }
  });
}
