#include "KPLDomainObjects/KPLPEFEffortsCollection.h"

#include <algorithm>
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

long long DayNumber(const kpl::platform::CivilTime& c) {
  return KplDaysFromCivil(c.year, static_cast<unsigned>(c.month), static_cast<unsigned>(c.day));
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
  // Half-days as 2 × day number (+1 for the afternoon), counted once each.
  std::vector<long long> halfDays;
  for (const KPLPEFEffort& effort : Items()) {
    if (!IsReading(effort)) continue;
    const auto civil = effort.effortTime.Civil();
    if (civil) halfDays.push_back(2 * DayNumber(*civil) + (civil->hour < 12 ? 0 : 1));
  }
  std::sort(halfDays.begin(), halfDays.end());
  return static_cast<std::int32_t>(std::unique(halfDays.begin(), halfDays.end()) - halfDays.begin());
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
  return static_cast<std::int32_t>(DayNumber(*last) - DayNumber(*first) + 1);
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

std::vector<std::pair<KPLDateTimeValue, double>> KPLPEFEffortsCollection::CalculateDiurnalVariabilities(
    double startMinimum) {
  struct DayReading {
    long long day;
    kpl::platform::CivilTime civil;
    double pef;
  };
  std::vector<DayReading> readings;
  for (const KPLPEFEffort& effort : Items()) {
    if (!IsReading(effort)) continue;
    const auto civil = effort.effortTime.Civil();
    if (civil) readings.push_back({DayNumber(*civil), *civil, effort.value298});
  }
  std::stable_sort(readings.begin(), readings.end(),
                   [](const DayReading& a, const DayReading& b) { return a.day < b.day; });
  std::vector<std::pair<KPLDateTimeValue, double>> days;
  for (std::size_t first = 0; first < readings.size();) {
    std::size_t end = first;
    while (end < readings.size() && readings[end].day == readings[first].day) ++end;
    const kpl::platform::CivilTime& c = readings[first].civil;
    days.emplace_back(KPLDateTimeValue::FromParts(c.year, c.month, c.day), Variability(startMinimum, [&](auto&& take) {
                        for (std::size_t i = first; i < end; ++i) take(readings[i].pef);
                      }));
    first = end;
  }
  return days;
}

double KPLPEFEffortsCollection::CalculateDayToDayVariability(double startMinimum) {
  if (count == 0) return 0.0;
  return Variability(startMinimum, [&](auto&& take) {
    for (const KPLPEFEffort& effort : Items()) {
      if (IsReading(effort)) take(effort.value298);
    }
  });
}
