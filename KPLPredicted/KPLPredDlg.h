// CKPLPredDlg: the PF predicteds calculator. For one visit it evaluates the
// reference equation of every PF variable of the visit's predicted set in a
// grid, lets the derivation pass fill what the set gives no equation for, and
// stores each predicted value and standard deviation into the visit.
//
// A plain object in place of a dialog that is never shown: DoModal runs the
// whole computation. The demographics pass through the "controls" as
// formatted texts and are parsed back; that rounding is part of the results.
// The entry object (CKPLPredictedDll) creates one per call.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "KPLDomainObjects/KPLFOTEffort.h"
#include "KPLDomainObjects/KPLPredAuthorsCollection.h"
#include "KPLDomainObjects/KPLPredSelectedAuthorsCollection.h"
#include "KPLDomainObjects/KPLPredSet.h"
#include "KPLDomainObjects/KPLVariablesCollection.h"
#include "KPLDomainObjects/KPLEquationNames.h"
#include "KPLDomainObjects/KPLPredictedDetail.h"
#include "KPLPredicted/CKPLCalcDlg.h"
#include "KPLPredicted/KPLCalculationNotes.h"
#include "KPLPredicted/KPLPredDerived.h"
#include "KPLPredicted/KplFormula.h"

class KPLDataStore;
class KPLRegistry;
class KPLSplineTable;
struct KPLSplineTableDescription;
class KPLVisit;

class CKPLPredDlg : public CKPLCalcDlg {
 public:
  // What DoModal answers; kLoadFailed: the store could not be read.
  enum Result : std::int32_t { kUnknownPredSet = 0, kComputed = 1, kNoVisit = 2, kLoadFailed = 3 };
  // Grid columns; column 6 is hidden and holds the variable's index.
  enum GridColumn : std::int32_t {
    kLabelCol = 1,
    kValueCol = 2,
    kAuthorCol = 3,
    kFormulaCol = 4,
    kRaceCol = 5,
    kIndexCol = 6,
  };

  // The values the equations are written with, as last read from the
  // controls; lengths in the unit the name gives.
  struct State {
    double age = 0;
    double wholeAge = 0;   // AGETRUNC
    double cappedAge = 0;  // JHAGE: 70 above 70
    double adjustedAge = 0;  // AGEADJUST: 25 from 18 to 25
    double heightInches = 0;
    double heightCm = 0;
    double heightMeters = 0;
    double weightPounds = 0;
    double weightKg = 0;
    double bsa = 0;  // [m²]
    double bmi = 0;  // [kg/m²]
    double yearsSmoked = 0;
    double yearsQuit = 0;
    std::int32_t smokeType = 0;  // 1 quit, 2 smoking, 0 never
    double armSpan = 0;          // ARMSPAN, in the settings' height unit
    double observedVA = 0;       // DLCO variable 106
    double observedTGV = 0;      // pleth variable 75
    double observedVPANT = 0;    // pleth variable 74
    double hemoglobin = 0;       // ABG variable 156
    double hematocrit = 0;       // ABG variable 170 [%]
    double carboxyhemoglobin = 0;  // ABG variable 163 [%]
    std::int32_t sex = 0;          // 1 male, 2 female, -1 none
    std::int32_t race = 0;         // effective: 5 reads as 1
    std::int32_t enteredRace = 0;  // as chosen
    std::int32_t ageGroup = 0;     // 0 … 2, 3 for none
    bool authorSI = false;
    bool systemSI = false;
    bool dlcoUsesObserved = false;
    bool plethUsesObserved = false;
  };

  // Borrows the three objects; `parent` is kept for symmetry with the GX
  // calculator and is always null.
  CKPLPredDlg(KPLDataStore* store, KPLRegistry* registry, KPLVisit* visit, void* parent = nullptr);
  ~CKPLPredDlg() override;
  CKPLPredDlg(const CKPLPredDlg&) = delete;
  CKPLPredDlg& operator=(const CKPLPredDlg&) = delete;

  // ---- Modes, set before DoModal ----
  // Store only variables 102, 103 and 107, with the DLCO corrections asked for.
  void SetDLCOOnly(std::int32_t hbMethod, bool hbCorrection, bool altitudeCorrection);
  // Store only variables 80 and 81.
  void SetPlethOnly();
  // Whether the grid shows what is there only to be read (the default): the
  // author, race and formula columns, and the formula of an equation that a
  // compiled program evaluates. A calculator whose grid nobody reads leaves
  // them out; such a cell holds the value under an empty formula. Every value
  // is the same either way.
  void SetWritesDisplayTexts(bool writes) { writesDisplayTexts_ = writes; }
  // The spline tables whose tokens the equations may name, set before
  // DoModal; borrowed: they must outlive the calculator. By default the GLI
  // 2012 table, then the Stanojevic table (DefaultSplineTables). Where two
  // tables could both reply (a failure said, race terms replaced) the earlier
  // one does. At most kMaxTables; more are reported and left out, as are null
  // entries. A description is known by its address: a grid kept by an earlier
  // calculator is taken only with the same list.
  static constexpr std::size_t kMaxTables = 8;
  [[nodiscard]] static std::span<const KPLSplineTableDescription* const> DefaultSplineTables();
  void SetSplineTables(std::span<const KPLSplineTableDescription* const> tables);
  [[nodiscard]] std::span<const KPLSplineTableDescription* const> SplineTables() const {
    return {tables_.data(), tableCount_};
  }

  // Loads, computes and stores; answers a Result.
  std::int32_t DoModal();
  // The computation: inputs from the controls, both passes twice, storing.
  void OnCompute();
  // After DoModal: the variables of the last equation pass whose equation
  // gave no value, with the reason.
  [[nodiscard]] const std::map<std::int32_t, std::string>& NoValueReasons() const { return noValueReasons_; }
  void AddNotes(KPLCalculationNotes& notes) const { notes.pfFailed.insert(noValueReasons_.begin(), noValueReasons_.end()); }

  // ---- Grid operations of the derivation pass ----
  // The predicted row of a variable (its SD row follows); 0 when none.
  [[nodiscard]] std::int32_t RowOfVariable(std::int32_t variableNumber) const;
  // Column 2 of the predicted row, parsed; 0 without a row.
  [[nodiscard]] double ReadPredicted(std::int32_t variableNumber);
  // Writes "%0.7f" of the value into column 2 of the predicted row as a
  // literal; nothing without a row.
  void WritePredicted(std::int32_t variableNumber, double value);
  // The value text of column 2 of the predicted row; "" without a row.
  [[nodiscard]] std::string PredictedText(std::int32_t variableNumber);
  // Copies the value texts of the predicted and SD rows of one variable into
  // another's; nothing when either has no rows.
  void CopyValueTexts(std::int32_t fromVariable, std::int32_t toVariable);
  // The author name of the first selected author of the variable for the
  // patient's sex and age group, of either kind; "" when none. Sets the author
  // SI flag from it.
  [[nodiscard]] std::string AuthorOf(std::int32_t variableNumber);
  // Whether AuthorOf would answer a name, setting the author SI flag as it does.
  [[nodiscard]] bool HasNamedAuthor(std::int32_t variableNumber);

  // ---- Read access, for the derivation pass and for checks ----
  [[nodiscard]] const State& GetState() const { return state_; }
  [[nodiscard]] bool HbCorrection() const { return hbCorrection_; }
  [[nodiscard]] bool AltitudeCorrection() const { return altitudeCorrection_; }
  [[nodiscard]] std::int32_t HbMethod() const { return hbMethod_; }
  [[nodiscard]] const std::string& PredSetName() const { return predSetName_; }
  [[nodiscard]] const KPLFOTEffort& FOTEffort() const { return fotEffort_; }

  // An equation, its names already numbers, as the grid evaluates it: times
  // the race factor, then times the unit factor (both as texts).
  [[nodiscard]] static std::string WrapEquation(const std::string& equation, const std::string& raceFactor,
                                                const std::string& unitFactor);
  // The same into `text`, whose buffer it keeps.
  static void WrapEquation(std::string& text, const std::string& equation, const std::string& raceFactor,
                           const std::string& unitFactor);
  // The factor from the author's units to the system's for a variable.
  [[nodiscard]] static std::string UnitFactor(bool authorSI, bool systemSI, std::int32_t variableNumber);

  // The grid label of a test ("FVC", "Delta CO2"); null for a test whose
  // variables get no rows and so are neither computed nor stored.
  [[nodiscard]] static const char* TestLabel(std::int32_t testType);

  // What a pass writes in a row whatever the patient's numbers are; the same
  // for every patient of a sex, age group and race.
  struct RowPlan {
    const std::string* author = nullptr;  // of the row's variable; null: none named
    std::string raceFactor;
    std::string formulaShown;  // the formula column
    std::string equation;      // upper case, tokens not yet replaced; "" for none
    std::uint32_t names = 0;   // bit i: kPf[i] occurs in the equation
    std::array<std::uint32_t, kMaxTables> tableTokens{};  // by table, its tokens in it
    // The equation cut where SubstituteTokens puts values: literals[0],
    // slots[0], literals[1], … When `cut` is false the tokens are replaced
    // one after the other instead.
    struct Slot {
      std::uint8_t source;  // 0 a name of kPf, i + 1 the calculator's table i
      std::uint8_t index;   // in kPf, or the table's token bit
    };
    bool cut = false;
    std::uint32_t tablePrefixes = 0;  // bit i: table i's token prefix occurs (not first)
    std::vector<std::string> literals;
    std::vector<Slot> slots;
    // The cut equation parsed once: wrapped as the grid evaluates it for a
    // row, bare for an L or S equation; none when it would not parse alone,
    // or the plan serves a single calculator.
    std::optional<KplFormulaProgram> program;
    std::string unitFactor;
    std::string wrapped;  // the whole formula of a row without an equation
    KplFormulaResult wrappedResult;
    // Rows whose four cells are the same for every patient: an id of those
    // cells' content in this grid; -1 for the others.
    std::int32_t contentId = -1;
    std::int32_t textsId = -1;  // an id of the author, race and formula texts in this grid
    bool fotSource = false;
    bool dlcoObserved = false;
    bool plethObserved = false;
  };
  // The L and S equations of a variable, prepared as a row's equation.
  struct LmsPlan {
    std::int32_t variableNumber = 0;
    std::array<RowPlan, 2> equations;  // L, S: equation and token masks only
  };
  struct PassPlan {
    std::vector<RowPlan> rows;  // by grid row
    // By grid row, the rows' contentId: the pass skips most rows, reading
    // these without touching the rows' plans.
    std::vector<std::int32_t> contentIds;
    std::vector<LmsPlan> lms;   // the variables with both an L and an S entry
    bool authorSIAfter = false;
    bool startUnitsCount = false;  // a row before the first named author takes the units the pass starts with
  };
  // The calculation and plan row whose equation last gave a row its value
  // with no observed volume in it: a second pass would write the same.
  struct FormulaStamp {
    std::uint32_t calculation = 0;
    const RowPlan* planned = nullptr;
  };
  using PassKey = std::array<std::int32_t, 5>;  // sex, age group, race, author SI, system SI
  // Selected authors of a sex and age group by variable: the first of each
  // kind 0 … 3, then the first of any kind.
  static constexpr std::size_t kAnyKind = 4;
  using AuthorIndex = std::unordered_map<std::int32_t, std::array<const KPLPredSelectedAuthor*, kAnyKind + 1>>;

 private:
  // Initialisation: load, lay out, fill, compute.
  std::int32_t OnInitDialog();
  void LayOutGrid();
  // With shared content, the grid laid out for the same set by an earlier
  // calculator of this thread, its computed cells emptied; false when none.
  bool TakeLaidOutGrid();
  // Leaves the grid to the next calculator of this thread.
  void KeepLaidOutGrid();
  void FillControlsFromVisit();
  void ReadInputs();
  void BuildPredictedFOTData();
  void IndexSelectedAuthors();
  const PassPlan& PlanOfPass();
  // Prepares an upper-case equation for SubstituteTokens.
  void PlanTokens(RowPlan& planned, std::string equation) const;
  void CutAtTokens(RowPlan& planned, const std::string& equation) const;
  // Compiles the cut equation of a row, `wrapped` as the grid evaluates it.
  static void CompileCut(RowPlan& planned, bool wrapped);
  void EquationPass();
  // The names and spline tokens of a text, replaced as the equation pass
  // replaces them; answers why a spline table cannot give values ("" when it can).
  // Replaces the names of `names` (bit i: kPf[i]; all by default), then the
  // spline tokens of each table (`tableTokens[i]` of table i; all when null).
  // Answers why a table gave no values; "" when it did.
  std::string SubstituteTokens(std::string& equation, std::int32_t variableNumber, std::uint32_t names = ~0u,
                               const std::array<std::uint32_t, kMaxTables>* tableTokens = nullptr);
  // The L and S of every variable whose author gives both, through the same
  // text path as its equations, without race or unit factor.
  void EvaluateLms();
  // What the visit keeps beside the variable's predicted value.
  [[nodiscard]] KPLPredictedDetail DetailOf(std::int32_t variableNumber) const;
  void StoreResults();
  // The loaded set's own tables, after those set: each while it holds the set.
  void AddSetSplineTables();
  // Replaces a spline table's tokens in an equation that uses them; answers
  // why the table cannot give values ("" when it can). A table that cannot
  // be read or is damaged is said once and not used again in the computation.
  std::string SubstituteTable(KPLSplineTable& table, std::string& failure, std::string& equation,
                              std::int32_t variableNumber, std::uint32_t tokens);
  // False, with the reason, when `table` gives no values for an equation
  // with its tokens; reads the table at the first call.
  bool TableGivesValues(KPLSplineTable& table, std::string& failure, std::string& reason);
  // The planned equation with every token replaced, into `equation`, as
  // SubstituteTokens would; answers SubstituteTokens' answer.
  std::string SubstitutePlanned(const RowPlan& planned, std::int32_t variableNumber, std::string& equation);
  // The planned equation with every value written in, from its cut, into
  // `text`; `wrapped` as WrapEquation wraps it. The tables it reads must give
  // values.
  void WriteCut(const RowPlan& planned, std::string& text, bool wrapped);
  // The text a slot of a cut equation is replaced by.
  [[nodiscard]] const std::string& SlotText(RowPlan::Slot slot);
  // The number a slot's text reads as; none where it is not a number.
  [[nodiscard]] std::optional<double> SlotNumber(RowPlan::Slot slot);
  // The text name i of kPf is replaced by: "%f" of its number, made when
  // first asked for.
  [[nodiscard]] const std::string& NameText(std::size_t name);
  // Whether SubstitutePlanned writes the equation from its cut.
  [[nodiscard]] bool WritesCut(const RowPlan& planned) const;
  // Why a table the cut equation reads gives no values; "" when they do.
  std::string TablesOfCut(const RowPlan& planned);
  // The value of a planned equation from its program and the slots' numbers,
  // as evaluating its text would give it; none when the text must tell. The
  // tables it reads must give values.
  std::optional<double> ProgramValue(const RowPlan& planned);

  // The first selected author for the variable and kind (0 … 3; -1: any
  // kind) for the patient's sex and age group.
  [[nodiscard]] const KPLPredSelectedAuthor* FindAuthor(std::int32_t variableNumber, std::int32_t kind) const;
  // The variable of a grid row, through the hidden index; null when none.
  [[nodiscard]] const KPLVariable* VariableOfRow(std::int32_t row) const {
    if (row < 0 || static_cast<std::size_t>(row) >= variableOfRow_.size()) return nullptr;
    return variableOfRow_[static_cast<std::size_t>(row)];
  }
  // The same, read from the hidden index cell.
  [[nodiscard]] const KPLVariable* VariableOfIndexText(std::int32_t row);

  std::string predSetName_;
  // The set, its selected authors and the variables: loaded by this
  // calculator or shared with others; empty until loaded.
  std::shared_ptr<const KPLPredContent> content_;
  KPLFOTEffort fotEffort_;
  // The first tableCount_ entries: the tables, the table of the visit being
  // computed (all or none made) and why it gives no values ("" while it does).
  std::array<const KPLSplineTableDescription*, kMaxTables> tables_{};
  std::size_t tableCount_ = 0;
  std::array<std::unique_ptr<KPLSplineTable>, kMaxTables> splines_;
  std::array<std::string, kMaxTables> failures_;
  std::array<bool, kMaxTables> tableReady_{};  // gave values in this calculation
  std::map<std::int32_t, std::string> noValueReasons_;
  KPLPredDerived derived_;

  bool initialised_ = false;
  bool laidOut_ = false;

  State state_;
  std::array<std::string, 2> fvcEquations_;  // the last equations of variable 2, by kind
  std::array<std::optional<KplFormulaResult>, 2> fvcResults_;  // their results, where known without the grid
  // The texts the names are replaced by, each made by NameText when first
  // asked for in a calculation (the observed volumes' in a pass).
  std::array<std::string, kpl::equation_names::kPf.size()> nameValues_;
  std::array<double, kpl::equation_names::kPf.size()> nameNumbers_{};  // what nameValues_ are made of
  std::uint32_t nameTextsMade_ = 0;  // bit i: nameValues_[i] is "%f" of nameNumbers_[i]
  // The names of the observed volumes (VA, TGV, VPANT and their OBS forms),
  // which the second pass may give other numbers.
  static constexpr std::uint32_t kObservedNameSlots = 0x3fu << 14;
  // L and S by variable number, for the variables whose author gives both.
  std::vector<std::pair<std::int32_t, std::array<double, 2>>> lms_;

  bool writesDisplayTexts_ = true;
  bool dlcoOnly_ = false;
  bool plethOnly_ = false;
  std::int32_t hbMethod_ = 0;
  bool hbCorrection_ = false;
  bool altitudeCorrection_ = false;

  // Shown variables: the collection index of the first one of each number.
  std::unordered_map<std::int32_t, std::int32_t> firstIndexOfVariable_;
  // What the hidden index column says, read once when the grid is laid out:
  // the variable of each row (null for none) and the predicted row of each
  // variable number.
  std::vector<const KPLVariable*> variableOfRow_;
  // The predicted row of each variable: by number below kDenseVariableNumbers,
  // the others by a map.
  static constexpr std::int32_t kDenseVariableNumbers = 4096;
  std::vector<std::int32_t> rowOfVariable_;
  std::unordered_map<std::int32_t, std::int32_t> rowOfOtherVariable_;
  static constexpr std::size_t kMaxPlans = 256;
  std::map<PassKey, std::shared_ptr<const PassPlan>> plans_;  // of this grid's layout
  std::string equation_;               // the equation being built
  std::string formula_;                // the formula being built
  // By row, the texts id of what the author, race and formula columns hold
  // (-1: unknown).
  std::vector<std::int32_t> rowTexts_;
  // The content ids of the rows' cells, and by row the id of what it holds
  // (-1: unknown), so that a pass can leave a row that holds its plan alone.
  std::unordered_map<std::string, std::int32_t> contentIds_;
  std::vector<std::int32_t> rowContent_;
  // A pass that writes no display texts left a row's texts another plan's:
  // its rowContent_ then holds for the value cells only.
  bool displayTextsLeft_ = false;
  // By row, the calculation that last wrote the FOT effort's value there (0:
  // none since), so that the second pass need not write it again.
  std::vector<std::uint32_t> fotWrittenBy_;
  std::uint32_t calculation_ = 0;
  std::vector<FormulaStamp> formulaOf_;  // by row
  std::uint32_t namesOf_ = 0;  // the calculation nameNumbers_' demographics are of
  std::uint32_t firstPass_ = 0;  // the pass_ of that calculation's first pass
  // The numbers of the slots' texts by slot id (names, then 32 for each
  // table's tokens in the tables' order), read once per calculation, those
  // of the observed volumes once per equation pass.
  static constexpr std::size_t kNameSlots = 32;
  static constexpr std::size_t kSlotIds = kNameSlots + kMaxTables * 32;
  [[nodiscard]] static std::size_t SlotId(RowPlan::Slot slot) {
    return slot.source == 0 ? slot.index : kNameSlots + 32 * (slot.source - 1u) + slot.index;
  }
  std::array<double, kSlotIds> slotValues_{};
  std::array<std::uint32_t, kSlotIds> slotReadIn_{};  // the pass (first or own) slotValues_ is of; 0: none
  std::array<bool, kSlotIds> slotIsNumber_{};
  std::uint32_t pass_ = 0;
  KplFormulaResult programResult_;
  void ValueWritten(std::int32_t row);
  // Selected authors of the patient's sex and age group.
  std::shared_ptr<const AuthorIndex> authorIndex_;
  // The indexes made for this content, by sex and age group; kept with the grid.
  std::map<std::pair<std::int32_t, std::int32_t>, std::shared_ptr<const AuthorIndex>> authorIndexes_;
};
