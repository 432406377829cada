#include "KPLPredicted/KPLGXPredDlg.h"

#include <cmath>
#include <string_view>
#include <utility>

#include "KPLClassLibrary/KPLPressure.h"
#include "KPLClassLibrary/KPLRegistry.h"
#include "KPLClassLibrary/KplGlobal.h"
#include "KPLDomainObjects/KPLDataStore.h"
#include "KPLDomainObjects/KPLEquationNames.h"
#include "KPLDomainObjects/KPLVisit.h"
#include "KPLPredicted/KplFormula.h"

namespace {

constexpr const char* kModule = "KPLPredicted/KPLGXPredDlg";
constexpr const char* kWasserman = "Wasserman";
constexpr std::int32_t kRuleAgeGroup = 3;  // reached only through the obesity and overweight rules
constexpr std::int32_t kBloodPressureVariable = 3037;

// The record member of each quantity, by k.
using Member = double KPLGXPredictedRecord::*;
constexpr Member kMembers[CKPLGXPredDlg::kQuantities + 1] = {
    nullptr,
    &KPLGXPredictedRecord::hr,
    &KPLGXPredictedRecord::bpSystolic,
    &KPLGXPredictedRecord::ratePressureProduct,
    &KPLGXPredictedRecord::veBtps,
    &KPLGXPredictedRecord::vo2Bike,
    &KPLGXPredictedRecord::vo2Treadmill,
    &KPLGXPredictedRecord::vco2Bike,
    &KPLGXPredictedRecord::vco2Treadmill,
    &KPLGXPredictedRecord::metsBike,
    &KPLGXPredictedRecord::metsTreadmill,
    &KPLGXPredictedRecord::vo2PerKgBike,
    &KPLGXPredictedRecord::vo2PerKgTreadmill,
    &KPLGXPredictedRecord::vo2PerBeatBike,
    &KPLGXPredictedRecord::vo2PerBeatTreadmill,
    &KPLGXPredictedRecord::reePerDay,
    &KPLGXPredictedRecord::reePerSquareMeterHour,
    &KPLGXPredictedRecord::trueVo2Bike,
    &KPLGXPredictedRecord::trueVo2Treadmill,
    &KPLGXPredictedRecord::trueVco2Bike,
    &KPLGXPredictedRecord::trueVco2Treadmill,
    &KPLGXPredictedRecord::veVo2Bike,
    &KPLGXPredictedRecord::veVo2Treadmill,
    &KPLGXPredictedRecord::veVco2Bike,
    &KPLGXPredictedRecord::veVco2Treadmill,
    &KPLGXPredictedRecord::workBike,
    &KPLGXPredictedRecord::workTreadmill,
    &KPLGXPredictedRecord::veNormalisedPredicted,
};

// The quantities a set's equations give; the others have built-in formulas.
bool FromSet(std::int32_t k) { return k == 5 || k == 6 || k == 15 || k == 16 || k == 25 || k == 26; }

// Index of a quantity with special-entry flags; -1 for the others.
int SpecialIndex(std::int32_t k) {
  switch (k) {
    case 5: return 0;
    case 6: return 1;
    case 25: return 2;
    case 26: return 3;
    default: return -1;
  }
}

// A value of the first effort `find` answers; 0 without one or without a value.
template <class Find>
double EffortValue(KPLPFEffortsCollection& efforts, std::int32_t variableNumber, Find find) {
  const KPLPFEffort* effort = find(efforts);
  if (effort == nullptr) return 0.0;
  const double value = effort->GetVariable(variableNumber);
  return std::isfinite(value) && value != KPLVariable::kNoValue ? value : 0.0;
}

double PredictedValue(KPLPFEffortsCollection& efforts, std::int32_t variableNumber) {
  return EffortValue(efforts, variableNumber, [](KPLPFEffortsCollection& e) { return e.FindPredEffort(); });
}

double MeasuredValue(KPLPFEffortsCollection& efforts, std::int32_t variableNumber) {
  return EffortValue(efforts, variableNumber, [](KPLPFEffortsCollection& e) { return e.FindFirstReportingEffort(); });
}

// The label beside the pressure edit: units 1 to 6 by name, mmHg otherwise.
const char* PressureLabel(std::int32_t unit) {
  return unit >= KPLPressure::kCmH2O && unit <= KPLPressure::kInH2O ? KPLPressure::UnitName(unit) : "mmHg";
}

}  // namespace

const std::array<CKPLGXPredDlg::GridRow, CKPLGXPredDlg::kQuantities> CKPLGXPredDlg::kGridRows = {{
    {1, "HR", 0},
    {2, "BP (systolic)", 0},
    {3, "RatePresPd", 0},
    {27, "VE-Norm. Pred.", 0},
    {4, "VE (BTPS)", 0},
    {5, "VO2 Bike (mL/min)", 0},
    {6, "VO2 Treadmill (mL/min)", 0},
    {7, "VCO2 Bike (mL/min)", 0},
    {8, "VCO2 Treadmill (mL/min)", 0},
    {11, "VO2 Bike (mL/kg/min)", 1},
    {12, "VO2 Treadmill (mL/kg/min)", 1},
    {9, "METS Bike", 1},
    {10, "METS Treadmill", 1},
    {13, "VO2 / HR Bike", 1},
    {14, "VO2 / HR Treadmill", 1},
    {15, "REE (Kcal/day)", 0},
    {16, "REE (Kcal/m^2/hr)", 1},
    {17, "True VO2 Bike", 2},
    {18, "True VO2 Treadmill", 2},
    {19, "True VCO2 Bike", 2},
    {20, "True VCO2 Treadmill", 2},
    {21, "VE / VO2 Bike", 1},
    {22, "VE / VO2 Treadmill", 1},
    {23, "VE / VCO2 Bike", 1},
    {24, "VE / VCO2 Treadmill", 1},
    {25, "Work Bike (Watts)", 0},
    {26, "Work Treadmill (Watts)", 0},
}};

CKPLGXPredDlg::CKPLGXPredDlg(KPLDataStore* store, KPLRegistry* registry, KPLVisit* visit, void* /*parent*/)
    : CKPLCalcDlg(store, registry, visit) {
  if (visit_ != nullptr) predSetName_ = visit_->GetGXPredSetName();
  if (predSetName_.empty()) predSetName_ = kDefaultPredSetName;
  static const auto kEmpty = std::make_shared<const KPLGXPredContent>();
  content_ = kEmpty;
}

CKPLGXPredDlg::~CKPLGXPredDlg() = default;

std::int32_t CKPLGXPredDlg::DoModal() { return OnInitDialog(); }

const char* CKPLGXPredDlg::LabelOf(std::int32_t k) {
  for (const GridRow& row : kGridRows) {
    if (row.k == k) return row.label;
  }
  return nullptr;
}

double KPLGXPredictedRecord::*CKPLGXPredDlg::RecordMember(std::int32_t k) {
  return k >= 1 && k <= kQuantities ? kMembers[k] : nullptr;
}

double CKPLGXPredDlg::ResultOf(std::int32_t k) const {
  return k >= 1 && k <= kQuantities ? results_[static_cast<std::size_t>(k)] : 0.0;
}

std::int32_t CKPLGXPredDlg::OnInitDialog() {
  if (!ArgumentsPresent(kModule)) return visit_ == nullptr ? kNoVisit : kUnknownPredSet;
  SetControlText(kPressureLabel, "");
  const KPLDataStore::DS_LOAD_RETURN loaded = LoadPredSet(predSetName_, KPLVariablesCollection::kGXVariables,
                                                          "Unknown GX Predicted Set: %s.", kModule, content_);
  if (loaded != KPLDataStore::DS_LOAD_OK) return loaded == KPLDataStore::DS_LOAD_NOT_FOUND ? kUnknownPredSet : kLoadFailed;
  TakeUnits();
  pressureUnit_ = registry_->nPressureUnit;
  SetControlText(kPressureLabel, PressureLabel(pressureUnit_));

  FillChoosers();
  LayOutGrid();
  FillControlsFromVisit();
  OnCompute();
  return kComputed;
}

void CKPLGXPredDlg::LayOutGrid() {
  grid_.SetMaxRow(kQuantities);
  grid_.SetMaxCol(kIndexCol);
  grid_.SetRow(0);
  static constexpr const char* kHeaders[] = {"Variable", "Value", "Author", "Formula"};
  for (std::int32_t col = kLabelCol; col <= kFormulaCol; ++col) {
    grid_.SetCol(col);
    grid_.SetText(kHeaders[col - 1]);
  }
  grid_.SetCol(kIndexCol);
  grid_.SetColHidden(true);
  for (std::int32_t row = 1; row <= kQuantities; ++row) {
    const GridRow& quantity = kGridRows[static_cast<std::size_t>(row - 1)];
    grid_.SetRow(row);
    grid_.SetCol(kLabelCol);
    grid_.SetText(quantity.label);
    grid_.SetCol(kIndexCol);
    grid_.SetText(KplFormat("%d", quantity.k));
    grid_.SetCol(kValueCol);
    grid_.SetDecimals(quantity.decimals);
  }
  grid_.SetRow(1);
  grid_.SetCol(1);
}

void CKPLGXPredDlg::FillControlsFromVisit() {
  KPLVisit& visit = *visit_;
  const std::int32_t sex = visit.patient != nullptr ? visit.patient->sex : 0;
  const std::int32_t race = visit.patient != nullptr ? visit.patient->race : 0;

  double age = visit.age;  // the stored age, without the birth date
  double bsa = visit.bsa;
  double bmi = visit.bmi;

  KPLPressure pressure;
  pressure.SetValue(visit.barometricPressure, KPLPressure::kMmHg);
  pressure.ConvertTo(pressureUnit_);

  state_.armSpan = FillBodySize(visit);
  SetControlText(kAgeEdit, FormatRounded(age, 0));
  SetControlText(kBsaEdit, KplFormat("%0.2f", bsa));
  SetControlText(kBmiEdit, KplFormat("%0.2f", bmi));
  SetControlText(kBarometricPressureEdit, KplFormat("%f", static_cast<double>(pressure.value)));

  SetControlText(kPredictedFev1Edit, KplFormat("%f", PredictedValue(visit.fvcEfforts, 4)));
  SetControlText(kMeasuredFev1Edit, KplFormat("%f", MeasuredValue(visit.fvcEfforts, 4)));
  SetControlText(kPredictedMvvEdit, KplFormat("%f", PredictedValue(visit.mvvEfforts, 48)));
  SetControlText(kMeasuredMvvEdit, KplFormat("%f", MeasuredValue(visit.mvvEfforts, 48)));

  sexCombo_.SelectItemData(sex);
  raceCombo_.SelectItemData(race);
}

void CKPLGXPredDlg::OnCompute() {
  if (visit_ == nullptr || registry_ == nullptr) return;
  UpdateBsaBmi();
  state_.sex = sexCombo_.GetSelectedData();
  const std::int32_t race = raceCombo_.GetSelectedData();
  state_.race = race == KPLPatient::kUnspecified ? KPLPatient::kCaucasian : race;

  ReadInputs();
  FindSpecialEntries();
  EquationPass();
  StoreResults();
}

void CKPLGXPredDlg::ReadInputs() {
  State& s = state_;
  const KPLGXPredSetOptions& options = content_->set.options;
  const bool female = s.sex == KPLPatient::kFemale;

  ReadBodySize({s.weightPounds, s.weightKg, s.heightInches, s.heightCm, s.heightMeters});
  s.age = ControlNumber(kAgeEdit);
  s.wholeAge = std::floor(s.age);
  s.ageGroup = options.AgeGroupOf(s.age);

  KPLPressure pressure;
  pressure.SetValue(static_cast<float>(ControlNumber(kBarometricPressureEdit)), pressureUnit_);
  pressure.ConvertTo(KPLPressure::kMmHg);
  s.pressureMmHg = pressure.value;

  s.bsa = ControlNumber(kBsaEdit);
  s.bmi = ControlNumber(kBmiEdit);

  // Ideal weight: a base at 60 inches plus 2.3 kg per inch above.
  constexpr double kPerInch = 2.3f;
  const double base = female ? 45.5 : 50.0;
  s.idealWeightKg = s.heightInches <= 60.0 ? base : base + kPerInch * (s.heightInches - 60.0);

  constexpr double kBmiFactor = 1.2f;
  const double sexTerm = female ? 5.4 : 16.2;
  s.fatFreeMass = s.weightKg * (1.0 - (kBmiFactor * s.bmi + 0.23 * s.age - sexTerm) * 0.01);

  const double bmiLimit = female ? options.femaleBmiLimit : options.maleBmiLimit;
  s.obese = !options.obesityRuleOffOption && (s.sex == KPLPatient::kMale || female) && s.bmi >= bmiLimit;
  s.overweightMale = s.weightKg > 0.79 * s.heightCm - 60.7;
  s.overweightFemaleCycle = s.weightKg > 0.65 * s.heightCm - 42.8;
  s.overweightFemaleTreadmill = s.weightKg > 0.79 * s.heightCm - 68.2;

  s.predictedFev1 = ControlNumber(kPredictedFev1Edit);
  s.measuredFev1 = ControlNumber(kMeasuredFev1Edit);
  if (s.measuredFev1 == 0) s.measuredFev1 = s.predictedFev1;
  s.predictedMvv = ControlNumber(kPredictedMvvEdit);
  s.measuredMvv = ControlNumber(kMeasuredMvvEdit);
  if (s.measuredMvv == 0) s.measuredMvv = s.predictedMvv;
}

void CKPLGXPredDlg::FindSpecialEntries() {
  state_.special = {};
  for (const KPLGXPredSelectedAuthor& entry : content_->selectedAuthors.Items()) {
    const int index = SpecialIndex(entry.variableNumber);
    if (index < 0 || entry.ageGroup != kRuleAgeGroup || entry.sexGroup < 1 || entry.sexGroup > 2) continue;
    if (!KplEqualsIgnoringCase(entry.author.name, kWasserman)) continue;
    state_.special[static_cast<std::size_t>(entry.sexGroup - 1)][static_cast<std::size_t>(index)] = true;
  }
}

const KPLGXPredSelectedAuthor* CKPLGXPredDlg::ChooseEntry(std::int32_t k) const {
  const State& s = state_;
  const bool male = s.sex == KPLPatient::kMale;
  bool over = false;
  if (male) {
    over = s.overweightMale;
  } else if (k == 5 || k == 25) {
    over = s.overweightFemaleCycle;
  } else if (k == 6 || k == 26) {
    over = s.overweightFemaleTreadmill;
  }
  const int index = SpecialIndex(k);
  const bool special = index >= 0 && (s.sex == KPLPatient::kMale || s.sex == KPLPatient::kFemale) &&
                       s.special[static_cast<std::size_t>(s.sex - 1)][static_cast<std::size_t>(index)];

  for (const KPLGXPredSelectedAuthor& entry : content_->selectedAuthors.Items()) {
    if (entry.variableNumber != k || entry.sexGroup != s.sex) continue;
    bool match = false;
    if (!KplEqualsIgnoringCase(entry.author.name, kWasserman)) {
      match = s.obese ? entry.ageGroup == kRuleAgeGroup : entry.ageGroup == s.ageGroup;
    } else if (over) {
      match = entry.ageGroup == kRuleAgeGroup || (!special && !s.obese && entry.ageGroup == s.ageGroup);
    } else {
      match = entry.ageGroup == s.ageGroup;
    }
    if (match) return &entry;
  }
  return nullptr;
}

std::string CKPLGXPredDlg::WhyNoEntry(std::int32_t k) const {
  const State& s = state_;
  const std::string& set = content_->set.name;
  // The author the set names for quantity k, the patient's sex and an age group; "" for none.
  const auto named = [&](std::int32_t group) {
    const int at = KPLGXPredSelectedAuthor2::CombinationIndex(s.sex, group);
    for (const KPLGXPredSelectedAuthor2& choice : content_->set.authorChoices.Items()) {
      if (choice.variableNumber != k || at < 0) continue;
      const auto index = static_cast<std::size_t>(at);
      if (!choice.authorGuids[index].empty())
        return choice.authorNames[index].empty() ? choice.authorGuids[index] : choice.authorNames[index];
    }
    return std::string();
  };
  if (s.ageGroup == KPLGXPredSetOptions::kNoAgeGroup) {
    for (std::int32_t group = 0; group <= kRuleAgeGroup; ++group) {
      if (!named(group).empty()) return KplFormat("age %g is outside the age groups of the set \"%s\"", s.age, set.c_str());
    }
    return {};
  }
  const std::string author = named(s.ageGroup);
  if (author.empty()) return {};
  if (content_->selectedAuthors.Find(k, s.sex, s.ageGroup) == nullptr)
    return KplFormat("the set \"%s\" names %s, which has no equation for it", set.c_str(), author.c_str());
  return KplFormat("the patient's weight calls for age group 3 of the set \"%s\" (the obesity and overweight "
                   "rules), which gives no equation for it", set.c_str());
}

std::string CKPLGXPredDlg::BuiltInFormula(std::int32_t k) const {
  const KPLGXPredSetOptions& o = content_->set.options;
  const auto when = [](bool on, std::string formula) { return on ? formula : std::string(); };
  switch (k) {
    case 1: return "220 - Age";
    case 2: return KplFormat("%.2f", 0.0);
    case 3: return units_.si == KPLVariable::kSI ? "(25.33 * HR) / 100.0" : "(190 * HR) / 100.0";
    case 27: return "(129 +  25 * Measured FEV1) - 4.01";
    case 4:
      switch (o.mvvMethod) {
        case 0: return KplFormat("Predicted FEV1 * %0.2f", o.fev1Factor);
        case 1: return "Predicted MVV";
        case 2: return KplFormat("Measured FEV1 * %0.2f", o.fev1Factor);
        case 3: return "Measured MVV";
        default: return {};
      }
    case 7: return when(o.vco2Option, KplFormat("VO2_Bike * %0.2f", o.vco2Factor));
    case 8: return when(o.vco2Option, KplFormat("VO2_Tmll * %0.2f", o.vco2Factor));
    case 11: return when(o.perKilogramOption, "VO2_Bike / WeightKg");
    case 12: return when(o.perKilogramOption, "VO2_Tmll / WeightKg");
    case 9: return when(o.metsOption, "VO2_Kg_Bike / 3.5");
    case 10: return when(o.metsOption, "VO2_Kg_Tmll / 3.5");
    case 13: return when(o.oxygenPulseOption, "VO2_Bike / HR");
    case 14: return when(o.oxygenPulseOption, "VO2_Tmll / HR");
    case 17: return when(o.trueGasOption, KplFormat("VO2_Bike / VE_STPD / 10.0 * %0.2f", o.gasFactor));
    case 18: return when(o.trueGasOption, KplFormat("VO2_Tmll / VE_STPD / 10.0 * %0.2f", o.gasFactor));
    case 19: return when(o.trueGasOption, KplFormat("VCO2_Bike / VE_STPD / 10.0 * %0.2f", o.gasFactor));
    case 20: return when(o.trueGasOption, KplFormat("VCO2_Tmll / VE_STPD / 10.0 * %0.2f", o.gasFactor));
    case 21: return when(o.veVo2Option, KplFormat("VE_BTPS * 1000 * %0.2f / VO2_Bike", o.gasFactor));
    case 22: return when(o.veVo2Option, KplFormat("VE_BTPS * 1000 * %0.2f / VO2_Tmll", o.gasFactor));
    case 23: return when(o.veVco2Option, KplFormat("VE_BTPS * 1000 * %0.2f / VCO2_Bike", o.gasFactor));
    case 24: return when(o.veVco2Option, KplFormat("VE_BTPS * 1000 * %0.2f / VCO2_Tmll", o.gasFactor));
    default: return {};
  }
}

namespace {

// The names an equation may hold, in the order of kpl::equation_names::kGx.
enum GxName {
  kAgeTrunc, kAge, kHeightInches, kHeightCm, kHeightMeters, kWeightPounds, kIdealWeightKg, kWeightKg, kBsa, kBmi,
  kYearsOfSmoking, kSmokeType, kArmSpan, kHr, kBp, kVeStpd, kVeBtps, kVo2Bike, kVo2Tmll, kVo2KgBike, kVo2KgTmll,
  kVco2Bike, kVco2Tmll, kPredictedFev1, kMeasuredFev1, kPredictedMvv, kMeasuredMvv, kGxPedLower, kFfm, kGxNameCount
};
static_assert(kGxNameCount == kpl::equation_names::kGx.size());

// The rows whose values later rows may name.
constexpr std::pair<std::string_view, std::int32_t> kRowNames[] = {
    {"HR", 1},       {"BP", 2},        {"VE_STPD", 4},   {"VE_BTPS", 4},      {"VO2_BIKE", 5},
    {"VO2_TMLL", 6}, {"VCO2_BIKE", 7}, {"VCO2_TMLL", 8}, {"VO2_KG_BIKE", 11}, {"VO2_KG_TMLL", 12}};

// Hands the value of row k to the names later rows read it by.
void ShareResult(std::int32_t k, double result, double pressureMmHg, std::vector<std::string>& values) {
  const std::string text = CKPLCalcDlg::FormatToken(result);
  switch (k) {
    case 1: values[kHr] = text; break;
    case 2: values[kBp] = text; break;
    case 4: {
      values[kVeBtps] = text;
      // Without a pressure above water vapour's there is no STPD volume.
      const double stpd = pressureMmHg > 47.0 ? result / (863.0 / (pressureMmHg - 47.0)) : 0.0;
      values[kVeStpd] = CKPLCalcDlg::FormatToken(stpd);
      break;
    }
    case 5: values[kVo2Bike] = text; break;
    case 6: values[kVo2Tmll] = text; break;
    case 7: values[kVco2Bike] = text; break;
    case 8: values[kVco2Tmll] = text; break;
    case 11: values[kVo2KgBike] = text; break;
    case 12: values[kVo2KgTmll] = text; break;
    default: break;
  }
}

}  // namespace

void CKPLGXPredDlg::EquationPass() {
  const State& s = state_;
  std::vector<std::string> values(kGxNameCount);
  values[kAgeTrunc] = FormatToken(s.wholeAge);
  values[kAge] = FormatToken(s.age);
  values[kHeightInches] = FormatToken(s.heightInches);
  values[kHeightCm] = FormatToken(s.heightCm);
  values[kHeightMeters] = FormatToken(s.heightMeters);
  values[kWeightPounds] = FormatToken(s.weightPounds);
  values[kIdealWeightKg] = FormatToken(s.idealWeightKg);
  values[kWeightKg] = FormatToken(s.weightKg);
  values[kBsa] = FormatToken(s.bsa);
  values[kBmi] = FormatToken(s.bmi);
  values[kYearsOfSmoking] = FormatToken(0.0);  // not asked for exercise tests
  values[kSmokeType] = FormatToken(0.0);
  values[kArmSpan] = FormatToken(s.armSpan);
  values[kPredictedFev1] = FormatToken(s.predictedFev1);
  values[kMeasuredFev1] = FormatToken(s.measuredFev1);
  values[kPredictedMvv] = FormatToken(s.predictedMvv);
  values[kMeasuredMvv] = FormatToken(s.measuredMvv);
  values[kGxPedLower] = KplFormat("%d", content_->set.options.ageRanges[0].lower);
  values[kFfm] = FormatToken(s.fatFreeMass);

  results_ = {};
  extrapolated_ = {};
  failed_.clear();
  withoutEquation_.clear();
  for (std::int32_t row = 1; row <= kQuantities; ++row) PassRow(row, values);
}

void CKPLGXPredDlg::ChooseEquation(std::int32_t k, std::string& author, std::string& formula,
                                   std::string& unanswered) {
  if (!FromSet(k)) {
    formula = BuiltInFormula(k);
    return;
  }
  const KPLGXPredSelectedAuthor* entry = ChooseEntry(k);
  if (entry == nullptr) {
    unanswered = WhyNoEntry(k);
    return;
  }
  author = entry->author.name;
  formula = entry->equation;
  extrapolated_[static_cast<std::size_t>(k)] = !entry->author.referenceRange.Contains(state_.age, state_.heightCm);
  if (formula.find_first_not_of(" \t=") == std::string::npos)
    unanswered = author + " gives no equation for this patient's sex and age group";
}

void CKPLGXPredDlg::PassRow(std::int32_t row, std::vector<std::string>& values) {
  const State& s = state_;
  const std::int32_t k = kGridRows[static_cast<std::size_t>(row - 1)].k;
  std::string author;
  std::string formula;
  std::string unanswered;  // why a quantity the set names an author for has no equation
  ChooseEquation(k, author, formula, unanswered);
  bool& extrapolated = extrapolated_[static_cast<std::size_t>(k)];
  grid_.SetRow(row);
  grid_.SetCol(kAuthorCol);
  grid_.SetText(author);
  grid_.SetCol(kFormulaCol);
  grid_.SetText(formula);

  UpperCase(formula);
  std::erase(formula, '=');
  // A value computed from an extrapolated one is extrapolated too.
  for (const auto& [name, from] : kRowNames) {
    if (extrapolated_[static_cast<std::size_t>(from)] && formula.find(name) != std::string::npos) extrapolated = true;
  }
  // A value built on one that did not come does not come either; one built
  // on a quantity without an equation has none either.
  std::string missing;
  std::string absent;
  if (formula.find("VE_STPD") != std::string::npos && !(s.pressureMmHg > 47.0)) {
    missing = "the visit gives no barometric pressure for VE (STPD)";
  }
  for (const auto& [name, from] : kRowNames) {
    if (formula.find(name) == std::string::npos) continue;
    const std::string needs = std::string("it needs ") + LabelOf(from);
    if (failed_.count(from) != 0 && missing.empty()) missing = needs + ", which has no value";
    if (withoutEquation_.count(from) != 0 && absent.empty()) absent = needs + ", which has no equation";
  }
  ReplaceNames(formula, kpl::equation_names::kGx, values);
  grid_.SetCol(kValueCol);
  grid_.SetFormula(formula);
  // The BP row's built-in formula is the literal 0: there is no predicted BP.
  if (!unanswered.empty()) {
    failed_[k] = unanswered;
  } else if (formula.find_first_not_of(" \t") == std::string::npos || (k == 2 && !FromSet(k))) {
    withoutEquation_.emplace(k, std::string());
  } else if (!missing.empty()) {
    failed_[k] = missing;
  } else if (!absent.empty()) {
    withoutEquation_[k] = absent;
  } else if (!grid_.CheckCell(kValueCol, row)) {
    failed_[k] = std::string("the equation failed: ") + FormulaErrorText(EvaluateFormula(formula).error);
  } else if (k == 4 && !FromSet(k)) {
    // The ventilation is a multiple of an FEV1 or MVV the visit may not have.
    const int method = content_->set.options.mvvMethod;
    const double base = method == 0   ? s.predictedFev1
                        : method == 1 ? s.predictedMvv
                        : method == 2 ? s.measuredFev1
                                      : s.measuredMvv;
    if (base == 0)
      failed_[k] = method % 2 == 0 ? "the visit has no FEV1 (no PF values computed)"
                                   : "the visit has no MVV (no PF values computed)";
  } else if (k == 27 && s.measuredFev1 == 0) {
    // The measured FEV1, or the predicted one in its place.
    failed_[k] = "the visit has no FEV1 (no PF values computed)";
  }
  const double result = CellValueNumber(kValueCol, row);
  results_[static_cast<std::size_t>(k)] = result;
  ShareResult(k, result, s.pressureMmHg, values);
}

void CKPLGXPredDlg::StoreResults() {
  KPLGXPredictedRecord& record = visit_->gxPredicteds;
  record.SetModified(true);
  visit_->SetModified(true);
  KPLVariable bloodPressure;
  bloodPressure.variableNumber = kBloodPressureVariable;
  for (std::int32_t k = 1; k <= kQuantities; ++k) {
    double value = results_[static_cast<std::size_t>(k)];
    if (k == 2 || k == 3) value = bloodPressure.ToStoredUnits(value, units_);
    record.*kMembers[k] = value;
    if (extrapolated_[static_cast<std::size_t>(k)]) {
      visit_->gxExtrapolated.insert(k);
    } else {
      visit_->gxExtrapolated.erase(k);
    }
  }
}
