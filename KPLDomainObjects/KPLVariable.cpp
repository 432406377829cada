/*
 * Converts a catalogue variable's values between paired unit systems and holds the class-wide unit
 * settings that the conversion into stored units starts from. Scale factors come from four groups
 * of variable numbers. These are flattened at compile time into a table indexed by number, so
 * FindGroup is one bounds check and one read. Temperature and speed have their own formulas.
 * ToStoredUnits picks the target system by variable number and hands the current or a captured
 * UnitSettings to ConvertUnits; SIFactor reads the same groups.
 */
#include "KPLDomainObjects/KPLVariable.h"

#include <algorithm>
#include <array>
#include <span>

#include "KPLClassLibrary/KplGlobal.h"

namespace {

// Variables whose conventional and SI units differ by a factor: SI value =
// conventional value × factor. The last group also lists 3216, which converts
// but whose SIFactor is 1.
constexpr std::int32_t kCmH2OToKPa[] = {46, 51, 80, 83, 84, 85};
constexpr std::int32_t kKPaToCmH2O[] = {47, 81, 82, 88};
constexpr std::int32_t kMmolFactor[] = {102, 103, 104, 105, 107};
constexpr std::int32_t kMmHgToKPa[] = {153,  154,  161,  168,  222,  234,  236,  239,  256,  261,
                                       267,  290,  1039, 1041, 1098, 1100, 3037, 3038, 3046, 3047,
                                       3066, 3096, 3102, 3106, 3152, 3216, 3523, 3524, 3550, 3565};
constexpr std::int32_t kConvertsButFactorOne = 3216;

struct FactorGroup {
  std::span<const std::int32_t> numbers;
  double factor;
};
constexpr FactorGroup kFactorGroups[] = {
    {kCmH2OToKPa, 0.098},
    {kKPaToCmH2O, 10.2},
    {kMmolFactor, 0.335},
    {kMmHgToKPa, 0.1333},
};

// The first group of each number, by number; every grouped number is below
// the size of the table.
constexpr std::size_t kGroupTableSize = 4096;
// Checked by the static_assert below, so a grouped number below zero or at 4096 or above fails to
// compile rather than writing outside kGroupOfNumber.
constexpr bool AllNumbersFit() {
  for (const FactorGroup& group : kFactorGroups) {
    for (const std::int32_t number : group.numbers) {
      if (number < 0 || static_cast<std::size_t>(number) >= kGroupTableSize) return false;
    }
  }
  return true;
}
static_assert(AllNumbersFit());
constexpr std::array<std::int8_t, kGroupTableSize> kGroupOfNumber = [] {
  std::array<std::int8_t, kGroupTableSize> table{};
  table.fill(-1);
  // Walks the groups from last to first, so an earlier group overwrites a later one and a number
  // listed in two groups keeps its first; -1 marks numbers in no group.
  for (std::size_t g = std::size(kFactorGroups); g-- > 0;) {
    for (const std::int32_t number : kFactorGroups[g].numbers) table[static_cast<std::size_t>(number)] = static_cast<std::int8_t>(g);
  }
  return table;
}();

const FactorGroup* FindGroup(std::int32_t number) {
  if (number < 0 || static_cast<std::size_t>(number) >= kGroupTableSize) return nullptr;
  const std::int8_t group = kGroupOfNumber[static_cast<std::size_t>(number)];
  return group < 0 ? nullptr : &kFactorGroups[static_cast<std::size_t>(group)];
}

constexpr double kKilometersPerMile = 1.609344;

}  // namespace

void KPLVariable::Clear() {
  name.clear();
  text2.clear();
  source.clear();
  texts4To6 = {};
  value1 = 0.0;
  variableNumber = -1;
  decimals = 0;
  flag1 = false;
  testType = 0;
  values2To10 = {};
  flags2To4 = {};
  KPLDomainObject::Clear();
}

void KPLVariable::SetUnitSettings(std::int32_t siSetting, std::int32_t speedSetting,
                                  std::int32_t temperatureSetting) {
  siSetting_ = siSetting;
  speedSetting_ = speedSetting;
  temperatureSetting_ = temperatureSetting;
}

double KPLVariable::ConvertUnits(double value, std::int32_t from, std::int32_t to) const {
  // Zero and kNoValue pass through unchanged for every variable and every pair, as does a
  // conversion within one system.
  if (value == kNoValue || value == 0.0 || from == to) return value;
  if (from < kConventional || from > kMilesPerHour || to < kConventional || to > kMilesPerHour) return kNoValue;
  // Allowed pairs: 0<->1, 2<->3, 4<->5, i.e. the two codes of one system.
  if (from / 2 != to / 2) return kNoValue;

  // Grouped numbers are checked first, so with the temperature or speed pair they yield kNoValue,
  // because to is neither kSI nor kConventional. Example: variable 46 with value 10, from 0 to 1,
  // gives 10 × 0.098 = 0.98.
  if (const FactorGroup* group = FindGroup(variableNumber)) {
    if (to == kSI) return value * group->factor;
    if (to == kConventional) return value / group->factor;
    return kNoValue;
  }
  if (variableNumber == kTemperatureVariable) {
    // The constant is 5/9: 212 becomes (212 − 32) × 5/9 = 100, and 100 converts back as 100 × 1.8
    // + 32 = 212.
    if (to == kCelsius) return (value - 32.0) * 0.5555555555555556;
    if (to == kFahrenheit) return value * 1.8 + 32.0;
    return kNoValue;
  }
  if (variableNumber == kSpeedVariable) {
    // Example: 100 km/h divided by 1.609344 gives about 62.14 mph.
    if (to == kMilesPerHour) return value / kKilometersPerMile;
    if (to == kKilometersPerHour) return value * kKilometersPerMile;
    return kNoValue;
  }
  // A variable with no group and no formula of its own keeps its value across any allowed pair,
  // including the default number -1 left by Clear.
  return value;
}

double KPLVariable::ToStoredUnits(double value) const {
  // Each atomic is loaded on its own, so the three values are not read as one snapshot.
  return ToStoredUnits(value, UnitSettings{siSetting_.load(), speedSetting_.load(), temperatureSetting_.load()});
}

double KPLVariable::ToStoredUnits(double value, const UnitSettings& units) const {
  if (variableNumber == kSpeedVariable) return ConvertUnits(value, units.speed, kKilometersPerHour);
  if (variableNumber == kTemperatureVariable) return ConvertUnits(value, units.temperature, kCelsius);
  return ConvertUnits(value, units.si, kSI);
}

double KPLVariable::SIFactor(std::int32_t variableNumber) {
  if (variableNumber == kConvertsButFactorOne) return 1.0;
  const FactorGroup* group = FindGroup(variableNumber);
  return group != nullptr ? group->factor : 1.0;
}

bool KPLVariable::HasFOTSource() const { return KplEqualsIgnoringCase(source, "[FOTData]"); }
