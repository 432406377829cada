// CKPLCalcDlg: what the PF and GX calculators share. The demographics pass
// through the texts of edit "controls" (written with fixed formats, parsed
// back), the sex and race choosers, BSA, BMI and the height derived from the
// arm span, and the grid whose cells hold the equations. Also the helpers
// that turn an equation into a formula: upper-casing and replacing names by
// numbers.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <string_view>
#include <unordered_map>

#include "KPLClassLibrary/KplGlobal.h"
#include "KPLClassLibrary/KplHeight.h"
#include "KPLClassLibrary/KplWeight.h"
#include "KPLDomainObjects/KPLDataStore.h"
#include "KPLDomainObjects/KPLVariable.h"
#include "KPLDomainObjects/KPLVariablesCollection.h"
#include "KPLPredicted/CKPLComboBox.h"
#include "KPLPredicted/CSpreadSheet.h"
#include "KPLPredicted/KPLLoadedContent.h"

class KPLRegistry;
class KPLVisit;

class CKPLCalcDlg {
 public:
  // The edits both calculators have, and the GX calculator's own.
  enum ControlId : std::int32_t {
    kYearsSmokedEdit = 1032,
    kBsaEdit = 1313,
    kBmiEdit = 1314,
    kYearsQuitEdit = 1403,
    kWeightEdit = 1405,
    kAgeEdit = 1412,
    kHeightEdit = 1414,
    kArmSpanEdit = 1417,
    kBarometricPressureEdit = 1444,
    kPressureLabel = 1446,
    kPredictedFev1Edit = 1782,
    kPredictedMvvEdit = 1783,
    kMeasuredFev1Edit = 1784,
    kMeasuredMvvEdit = 1785,
  };

  virtual ~CKPLCalcDlg() = default;

  [[nodiscard]] KPLVisit* GetVisit() const { return visit_; }
  // Takes the sets and spline tables from `shared` (which must outlive the
  // calculation) instead of loading them; null loads them again.
  void UseContent(const KPLLoadedContent* shared) { shared_ = shared; }

  [[nodiscard]] const CSpreadSheet& Grid() const { return grid_; }
  // The text of an edit or label; "" when never written.
  [[nodiscard]] const std::string& ControlText(ControlId id) const;
  // Writes an edit's text, as a user typing into it; OnCompute reads it.
  void SetControlText(ControlId id, const std::string& text);

  // "%f" of a value, the format of every name replacement.
  [[nodiscard]] static std::string FormatToken(double value);
  // "%.Nf" of a value with N `decimals` (0 or more), as printf writes it.
  [[nodiscard]] static std::string FormatFixed(double value, int decimals);
  // The number FormatFixed(value, decimals) reads back as (the value rounded
  // to `decimals`, half to even), without the text; none where the digits do
  // not fit in a double's 53 bits or `decimals` is beyond 15.
  [[nodiscard]] static std::optional<double> FixedValue(double value, int decimals);
  // Rounds the value in place to `decimals` and formats it with as many.
  [[nodiscard]] static std::string FormatRounded(double& value, std::int32_t decimals);
  // The leading number of a text, 0 when there is none.
  [[nodiscard]] static double ParseNumber(const std::string& text);
  static void UpperCase(std::string& text);
  // Replaces every occurrence of `name`, left to right.
  static void ReplaceAll(std::string& text, std::string_view name, const std::string& value);
  // Replaces each name by its value, in the order of `names`.
  template <class Names, class Values>
  static void ReplaceNames(std::string& text, const Names& names, const Values& values) {
    for (std::size_t t = 0; t < names.size(); ++t) ReplaceAll(text, names[t], values[t]);
  }

 protected:
  // Borrows the three objects.
  CKPLCalcDlg(KPLDataStore* store, KPLRegistry* registry, KPLVisit* visit)
      : store_(store), registry_(registry), visit_(visit) {}
  CKPLCalcDlg(const CKPLCalcDlg&) = delete;
  CKPLCalcDlg& operator=(const CKPLCalcDlg&) = delete;

  // Reports a missing visit, store or registry (the first) under `module`;
  // true when all three are there.
  [[nodiscard]] bool ArgumentsPresent(const char* module) const;
  // Takes the units of the settings record: SI, speed and temperature for
  // storing, weight and height for the edits.
  void TakeUnits();

  // The content of the set `name`: from the shared content when the
  // calculator was given one, else loaded from the store, all from one state
  // of it. Answers the first load that failed: an unknown set after the
  // message `unknownFormat` with the name, any other failure reported with
  // `module`; `content` is then empty.
  template <class Content>
  KPLDataStore::DS_LOAD_RETURN LoadPredSet(const std::string& name, std::int32_t variableSet,
                                           const char* unknownFormat, const char* module,
                                           std::shared_ptr<const Content>& content) {
    KPLContentLoad load;
    if (shared_ != nullptr) {
      if constexpr (std::is_same_v<Content, KPLPredContent>) {
        auto answer = shared_->Pf(name);
        load = answer.load;
        content = std::move(answer.content);
      } else {
        auto answer = shared_->Gx(name);
        load = answer.load;
        content = std::move(answer.content);
      }
    } else {
      auto own = std::make_shared<Content>();
      load = LoadSetContent(*store_, name, variableSet, *own);
      content = std::move(own);
    }
    return AnswerLoad(load, name, unknownFormat, module);
  }
  KPLDataStore::DS_LOAD_RETURN AnswerLoad(const KPLContentLoad& load, const std::string& name,
                                          const char* unknownFormat, const char* module);
  // Shows a message with an OK button.
  static void Tell(const std::string& text);

  // Writes the visit's weight, height and arm span (kg, cm) into their edits
  // in the settings' units, rounded to the configured decimals, and chooses
  // arm-span mode (a span without a height). Answers the arm span in the
  // height unit.
  double FillBodySize(const KPLVisit& visit);
  // Weight and height as the edits give them: a zero height is derived from
  // the arm span; a negative one leaves the inches as they were.
  struct BodySize {
    double& pounds;
    double& kilograms;
    double& inches;
    double& centimeters;
    double& meters;
  };
  void ReadBodySize(const BodySize& out) const;

  // A height or weight in another unit.
  [[nodiscard]] static double Converted(KPLHeight height, std::int32_t unit);
  [[nodiscard]] static double Converted(KPLWeight weight, std::int32_t unit);
  // "Male" 1, "Female" 2; the races in list order.
  void FillChoosers();
  [[nodiscard]] double ControlNumber(ControlId id) const;
  // BSA and BMI from the height (or arm-span height) and weight edits,
  // written back with two decimals.
  void UpdateBsaBmi();
  // Height from the arm span edit, in `unit`; 0 when none can be derived.
  [[nodiscard]] double HeightFromArmSpan(std::int32_t unit) const;

  // Cell access that keeps the current cell.
  [[nodiscard]] std::string CellText(std::int32_t col, std::int32_t row);
  [[nodiscard]] std::string CellValueText(std::int32_t col, std::int32_t row);
  // ParseNumber(CellValueText(col, row)), without the text.
  [[nodiscard]] double CellValueNumber(std::int32_t col, std::int32_t row) {
    if (row < 0 || row > grid_.GetMaxRow() || col < 0 || col > grid_.GetMaxCol()) return OutsideCellNumber(col, row);
    return grid_.ValueNumberAt(col, row);
  }
  [[nodiscard]] double OutsideCellNumber(std::int32_t col, std::int32_t row);
  void SetCellValueText(std::int32_t col, std::int32_t row, const std::string& text);
  // SetCellValueText(col, row, CellValueText(fromCol, fromRow)), without the
  // text where the value is a number.
  void CopyCellValue(std::int32_t fromCol, std::int32_t fromRow, std::int32_t col, std::int32_t row);
  // SetCellValueText(col, row, FormatFixed(value, decimals)), without the
  // text where it can.
  void SetCellFixed(std::int32_t col, std::int32_t row, double value, int decimals);
  // The same into the grid's current cell.
  void SetFixed(double value, int decimals);
  // What `access` answers with (col, row) the current cell; the current cell
  // is then moved back.
  template <class Access>
  decltype(auto) AtCell(std::int32_t col, std::int32_t row, Access&& access) {
    struct Back {
      CSpreadSheet& grid;
      std::int32_t row, col;
      ~Back() {
        grid.SetRow(row);
        grid.SetCol(col);
      }
    } back{grid_, grid_.GetRow(), grid_.GetCol()};
    grid_.SetRow(row);
    grid_.SetCol(col);
    return access();
  }

  KPLDataStore* store_;
  KPLRegistry* registry_;
  KPLVisit* visit_;
  const KPLLoadedContent* shared_ = nullptr;
  KPLVariable::UnitSettings units_;  // captured from the settings record
  bool armSpanMode_ = false;

  CSpreadSheet grid_;
  CKPLComboBox sexCombo_;
  CKPLComboBox raceCombo_;
  std::int32_t weightUnit_ = 0;
  std::int32_t heightUnit_ = 0;

 private:
  std::unordered_map<std::int32_t, std::string> controlTexts_;
};
