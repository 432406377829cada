#include "KPLPredicted/CKPLCalcDlg.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <system_error>
#include <cstdlib>

#include "KPLClassLibrary/KPLRegistry.h"
#include "KPLClassLibrary/KplFixed.h"
#include "KPLClassLibrary/KplGlobal.h"
#include "KPLClassLibrary/KplHeight.h"
#include "KPLClassLibrary/KplWeight.h"
#include "KPLDomainObjects/KPLPatient.h"
#include "KPLDomainObjects/KPLVisit.h"
#include "KPLPlatform/Prompt.h"
#include "KPLPredicted/KplFormula.h"

double CKPLCalcDlg::Converted(KPLHeight height, std::int32_t unit) {
  height.ConvertTo(unit);
  return height.value;
}

double CKPLCalcDlg::Converted(KPLWeight weight, std::int32_t unit) {
  weight.ConvertTo(unit);
  return weight.value;
}

bool CKPLCalcDlg::ArgumentsPresent(const char* module) const {
  if (visit_ == nullptr) {
    ReportAssertion(0, module, __LINE__, "No predicted visit");
    return false;
  }
  if (store_ == nullptr || registry_ == nullptr) {
    ReportAssertion(0, module, __LINE__, store_ == nullptr ? "No patient data store object" : "No registry object");
    return false;
  }
  return true;
}

void CKPLCalcDlg::TakeUnits() {
  units_ = {registry_->nSIUnit, registry_->nSpeedUnit, registry_->nTemperatureUnit};
  weightUnit_ = registry_->nWeightUnit;
  heightUnit_ = registry_->nHeightUnit;
}

KPLDataStore::DS_LOAD_RETURN CKPLCalcDlg::AnswerLoad(const KPLContentLoad& load, const std::string& name,
                                                     const char* unknownFormat, const char* module) {
  if (load.result == KPLDataStore::DS_LOAD_OK) return load.result;
  if (load.result == KPLDataStore::DS_LOAD_NOT_FOUND && std::string_view(load.what) == "the predicted set") {
    Tell(KplFormat(unknownFormat, name.c_str()));
    return load.result;
  }
  KPL_REPORT(module, KplFormat("Cannot load %s for %s: %s.", load.what, name.c_str(),
                               store_->FailureText(load.result).c_str()));
  // Only the set itself can be unknown.
  return load.result == KPLDataStore::DS_LOAD_NOT_FOUND ? KPLDataStore::DS_LOAD_STORE_ERROR : load.result;
}

void CKPLCalcDlg::Tell(const std::string& text) {
  kpl::platform::PromptRequest request;
  request.text = text;
  kpl::platform::Ask(request);
}

double CKPLCalcDlg::FillBodySize(const KPLVisit& visit) {
  KPLWeight weight;
  weight.SetValue(visit.weight, KPLWeight::kKilogram);
  double weightValue = Converted(weight, weightUnit_);
  KPLHeight height;
  height.SetValue(visit.height, KPLHeight::kCentimeter);
  double heightValue = Converted(height, heightUnit_);
  KPLHeight span;
  span.SetValue(visit.armSpan, KPLHeight::kCentimeter);
  double armSpan = Converted(span, heightUnit_);

  armSpanMode_ = armSpan != 0 && heightValue == 0;
  SetControlText(armSpanMode_ ? kHeightEdit : kArmSpanEdit, "0");
  SetControlText(kWeightEdit, FormatRounded(weightValue, registry_->nWeightDecimals));
  SetControlText(kHeightEdit, FormatRounded(heightValue, registry_->nHeightDecimals));
  SetControlText(kArmSpanEdit, FormatRounded(armSpan, registry_->nHeightDecimals));
  return armSpan;
}

void CKPLCalcDlg::ReadBodySize(const BodySize& out) const {
  KPLWeight weight;
  weight.SetValue(static_cast<float>(ControlNumber(kWeightEdit)), weightUnit_);
  out.pounds = Converted(weight, KPLWeight::kPound);
  out.kilograms = Converted(weight, KPLWeight::kKilogram);

  auto height = static_cast<float>(ControlNumber(kHeightEdit));
  if (height == 0.0f) height = static_cast<float>(HeightFromArmSpan(heightUnit_));
  KPLHeight h;
  h.SetValue(height, heightUnit_);
  if (height >= 0.0f) out.inches = Converted(h, KPLHeight::kInch);
  out.centimeters = Converted(h, KPLHeight::kCentimeter);
  out.meters = Converted(h, KPLHeight::kMeter);
}

const std::string& CKPLCalcDlg::ControlText(ControlId id) const {
  static const std::string kEmpty;
  const auto found = controlTexts_.find(id);
  return found != controlTexts_.end() ? found->second : kEmpty;
}

void CKPLCalcDlg::SetControlText(ControlId id, const std::string& text) { controlTexts_[id] = text; }

double CKPLCalcDlg::ControlNumber(ControlId id) const { return ParseNumber(ControlText(id)); }

std::string CKPLCalcDlg::FormatToken(double value) { return FormatFixed(value, 6); }

std::string CKPLCalcDlg::FormatFixed(double value, int decimals) {
  char buffer[48];
  if (char* end = KplWriteFixed(buffer, value, decimals)) return std::string(buffer, end);
  // The shortest exact conversion gives printf's digits without its cost;
  // printf itself writes what is not a finite number.
  char wide[400];
  if (std::isfinite(value)) {
    const auto [end, status] = std::to_chars(wide, wide + sizeof wide, value, std::chars_format::fixed, decimals);
    if (status == std::errc()) return std::string(wide, end);
  }
  return KplFormat("%.*f", decimals, value);
}

std::optional<double> CKPLCalcDlg::FixedValue(double value, int decimals) {
  const std::optional<std::uint64_t> digits = KplFixedDigits(value, decimals);
  if (!digits) return std::nullopt;
  // The digits and the power of ten are exact: one correctly rounded
  // division gives the double nearest the decimal, as reading it would.
  const double result = static_cast<double>(*digits) / static_cast<double>(KplPowerOf10(decimals));
  return std::signbit(value) ? -result : result;
}

std::string CKPLCalcDlg::FormatRounded(double& value, std::int32_t decimals) {
  RoundToDecimalPlaces(&value, decimals);
  return FormatFixed(value, std::max(decimals, 0));
}

double CKPLCalcDlg::ParseNumber(const std::string& text) {
  // A plain number, as the calculators write them, reads as strtod reads it
  // (both round correctly); strtod reads whatever else a text holds.
  if (const std::optional<double> number = KplFormulaNumber(text)) return *number;
  return std::strtod(text.c_str(), nullptr);
}

void CKPLCalcDlg::UpperCase(std::string& text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
}

void CKPLCalcDlg::ReplaceAll(std::string& text, std::string_view name, const std::string& value) {
  for (auto at = text.find(name); at != std::string::npos; at = text.find(name, at + value.size())) {
    text.replace(at, name.size(), value);
  }
}

void CKPLCalcDlg::FillChoosers() {
  // The same entries for every calculator: filled once, copied.
  static const CKPLComboBox kSexes = [] {
    CKPLComboBox box;
    box.AddString("Male", KPLPatient::kMale);
    box.AddString("Female", KPLPatient::kFemale);
    return box;
  }();
  static const CKPLComboBox kRaces = [] {
    CKPLComboBox box;
    for (const KPLPatient::Race race : KPLPatient::kRaceListOrder) {
      box.AddString(std::string(KPLPatient::RaceDisplayName(race)), race);
    }
    return box;
  }();
  sexCombo_ = kSexes;
  raceCombo_ = kRaces;
}

void CKPLCalcDlg::UpdateBsaBmi() {
  float meters = static_cast<float>(ControlNumber(kHeightEdit));
  if (meters == 0.0f) {
    meters = static_cast<float>(HeightFromArmSpan(KPLHeight::kMeter));
  } else if (meters > 0.0f) {
    KPLHeight height;
    height.SetValue(meters, heightUnit_);
    meters = static_cast<float>(Converted(height, KPLHeight::kMeter));
  }
  float kilograms = static_cast<float>(ControlNumber(kWeightEdit));
  if (kilograms > 0.0f) {
    KPLWeight weight;
    weight.SetValue(kilograms, weightUnit_);
    kilograms = static_cast<float>(Converted(weight, KPLWeight::kKilogram));
  }
  const double bmi = meters > 0.2f ? kilograms / (meters * meters) : 0.0;
  const double bsa = meters > 0.0f && kilograms > 0.0f
                         ? 0.007184 * std::pow(100.0 * meters, 0.725) * std::pow(static_cast<double>(kilograms), 0.425)
                         : 0.0;
  SetControlText(kBsaEdit, FormatFixed(bsa, 2));
  SetControlText(kBmiEdit, FormatFixed(bmi, 2));
}

double CKPLCalcDlg::HeightFromArmSpan(std::int32_t unit) const {
  KPLHeight span;
  span.SetValue(static_cast<float>(ControlNumber(kArmSpanEdit)), heightUnit_);
  const double a = Converted(span, unit);
  const std::int32_t sex = sexCombo_.GetSelectedData();
  const std::int32_t race = raceCombo_.GetSelectedData();
  const double age = ControlNumber(kAgeEdit);
  const bool female = sex == KPLPatient::kFemale;
  if (a <= 0 || age < 9 || (female && age < 12)) return 0.0;

  // The ratio of arm span to standing height rises linearly from 1 at the
  // threshold age to its adult value at 16.
  const double threshold = female ? 12.0 : 9.0;
  const double factor = female ? 1.01 : (race == KPLPatient::kBlack ? 1.06 : 1.03);
  if (age >= 16) return a / factor;
  if (age == threshold) return a;
  return a / (1.0 + (factor - 1.0) * (age - threshold) / (16.0 - threshold));
}

std::string CKPLCalcDlg::CellText(std::int32_t col, std::int32_t row) {
  return AtCell(col, row, [this] { return grid_.GetText(); });
}

std::string CKPLCalcDlg::CellValueText(std::int32_t col, std::int32_t row) {
  return AtCell(col, row, [this] { return grid_.GetValueText(); });
}

double CKPLCalcDlg::OutsideCellNumber(std::int32_t col, std::int32_t row) {
  return ParseNumber(CellValueText(col, row));  // which reports the bad cell
}

void CKPLCalcDlg::SetCellFixed(std::int32_t col, std::int32_t row, double value, int decimals) {
  AtCell(col, row, [&] { SetFixed(value, decimals); });
}

void CKPLCalcDlg::SetFixed(double value, int decimals) {
  if (const std::optional<double> number = FixedValue(value, decimals)) {
    grid_.SetValueNumber(*number);
  } else {
    grid_.SetValueText(FormatFixed(value, decimals));
  }
}

void CKPLCalcDlg::SetCellValueText(std::int32_t col, std::int32_t row, const std::string& text) {
  AtCell(col, row, [&] { grid_.SetValueText(text); });
}

void CKPLCalcDlg::CopyCellValue(std::int32_t fromCol, std::int32_t fromRow, std::int32_t col, std::int32_t row) {
  AtCell(col, row, [&] { grid_.SetValueOf(fromCol, fromRow); });
}
