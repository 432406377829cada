// CKPLGXPredDlg: the GX (exercise) predicteds calculator. For one visit it
// evaluates 27 quantities in a fixed grid order, one row each: most from
// built-in formulas over earlier rows, six from the equations of the visit's
// GX predicted set (with the "Wasserman" obesity and overweight rules), and
// stores them into the visit's GX predicted record.
//
// A plain object in place of a dialog that is never shown, as the PF
// calculator: DoModal loads, computes and stores.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "KPLDomainObjects/KPLGXPredAuthorsCollection.h"
#include "KPLDomainObjects/KPLGXPredSelectedAuthorsCollection.h"
#include "KPLDomainObjects/KPLGXPredSet.h"
#include "KPLDomainObjects/KPLGXPredictedRecord.h"
#include "KPLDomainObjects/KPLVariable.h"
#include "KPLDomainObjects/KPLVariablesCollection.h"
#include "KPLPredicted/CKPLCalcDlg.h"
#include "KPLPredicted/KPLCalculationNotes.h"

class KPLDataStore;
class KPLRegistry;
class KPLVisit;

class CKPLGXPredDlg : public CKPLCalcDlg {
 public:
  // What DoModal answers; kLoadFailed: the store could not be read.
  enum Result : std::int32_t { kUnknownPredSet = 0, kComputed = 1, kNoVisit = 2, kLoadFailed = 3 };
  // Grid columns; column 5 is hidden and holds the quantity's index k.
  enum GridColumn : std::int32_t { kLabelCol = 1, kValueCol = 2, kAuthorCol = 3, kFormulaCol = 4, kIndexCol = 5 };
  static constexpr std::int32_t kQuantities = 27;

  // One grid row: the quantity k (1 … 27), its label and display decimals.
  struct GridRow {
    std::int32_t k;
    const char* label;
    std::int16_t decimals;
  };
  // The 27 rows in grid order; every quantity comes after those it names.
  static const std::array<GridRow, kQuantities> kGridRows;

  // The values the equations are written with, as last read from the
  // controls.
  struct State {
    double age = 0;
    double wholeAge = 0;  // AGETRUNC
    double heightInches = 0;
    double heightCm = 0;
    double heightMeters = 0;
    double weightPounds = 0;
    double weightKg = 0;
    double armSpan = 0;  // in the settings' height unit
    double bsa = 0;
    double bmi = 0;
    double pressureMmHg = 0;
    double idealWeightKg = 0;
    double fatFreeMass = 0;
    double predictedFev1 = 0;
    double measuredFev1 = 0;  // the predicted one when none was measured
    double predictedMvv = 0;
    double measuredMvv = 0;
    std::int32_t sex = 0;       // 1 male, 2 female, -1 none
    std::int32_t race = 0;      // effective: 5 reads as 1
    std::int32_t ageGroup = 0;  // 0 … 2, or 4 outside the set's ranges
    bool obese = false;
    bool overweightMale = false;
    bool overweightFemaleCycle = false;
    bool overweightFemaleTreadmill = false;
    // Whether the set has a "Wasserman" age-group-3 entry, by sex (1, 2) and
    // quantity 5, 6, 25, 26.
    std::array<std::array<bool, 4>, 2> special{};
  };

  // Borrows the three objects; `parent` is always null.
  CKPLGXPredDlg(KPLDataStore* store, KPLRegistry* registry, KPLVisit* visit, void* parent = nullptr);
  ~CKPLGXPredDlg() override;

  // Loads, computes and stores; answers a Result.
  std::int32_t DoModal();
  // The computation: inputs from the controls, the equation pass, storing.
  void OnCompute();

  [[nodiscard]] const State& GetState() const { return state_; }
  [[nodiscard]] const std::string& PredSetName() const { return predSetName_; }
  // The computed value of quantity k (1 … 27), as the grid gave it; 0 out of range.
  [[nodiscard]] double ResultOf(std::int32_t k) const;

  // The grid label of quantity k; null out of range.
  [[nodiscard]] static const char* LabelOf(std::int32_t k);
  // The member of the GX predicted record that holds quantity k; null out of range.
  [[nodiscard]] static double KPLGXPredictedRecord::*RecordMember(std::int32_t k);

 public:
  // After DoModal: the quantities without an equation and those whose
  // equation failed, with the reason.
  void AddNotes(KPLCalculationNotes& notes) const {
    notes.gxFailed.insert(failed_.begin(), failed_.end());
    notes.gxWithoutEquation.insert(withoutEquation_.begin(), withoutEquation_.end());
  }

 private:
  std::int32_t OnInitDialog();
  void LayOutGrid();
  void FillControlsFromVisit();
  void ReadInputs();
  void FindSpecialEntries();
  // The built-in formula of quantity k, "" when its option is off or it is
  // one the set gives.
  [[nodiscard]] std::string BuiltInFormula(std::int32_t k) const;
  // The set's entry for quantity k under the obesity and overweight rules;
  // null when none matches.
  [[nodiscard]] const KPLGXPredSelectedAuthor* ChooseEntry(std::int32_t k) const;
  // Why quantity k has no entry although the set names an author for the
  // patient's sex and age group (or any group, for an age outside them);
  // "" when it names none: nothing was asked.
  [[nodiscard]] std::string WhyNoEntry(std::int32_t k) const;
  // Every quantity's row: its equation chosen, written into the grid with the
  // patient's values, computed; why it has no value noted.
  void EquationPass();
  // The author and equation of quantity k (the set's or the built-in one),
  // or why the set's author gives none; marks k extrapolated by the author's range.
  void ChooseEquation(std::int32_t k, std::string& author, std::string& formula, std::string& unanswered);
  // One row of the pass; `values` holds the names' values, the earlier rows' included.
  void PassRow(std::int32_t row, std::vector<std::string>& values);
  void StoreResults();

  std::string predSetName_;
  // The set and its selected authors (and the variables, loaded, not used by
  // the computation): loaded by this calculator or shared with others.
  std::shared_ptr<const KPLGXPredContent> content_;

  State state_;
  std::int32_t pressureUnit_ = 0;
  std::array<double, kQuantities + 1> results_{};  // by k; [0] unused
  // By k: computed by an author for a patient outside its reference range,
  // or from such a value.
  std::array<bool, kQuantities + 1> extrapolated_{};
  std::map<std::int32_t, std::string> failed_;    // by k
  // By k: the input without an equation it is built on, "" when the set or
  // its options give the quantity none.
  std::map<std::int32_t, std::string> withoutEquation_;
};
