#include "KPLPredicted/KPLPredDlg.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

#include "KPLClassLibrary/KPLRegistry.h"
#include "KPLClassLibrary/KplGlobal.h"
#include "KPLClassLibrary/KplHeight.h"
#include "KPLClassLibrary/KplWeight.h"
#include "KPLDomainObjects/KPLDataStore.h"
#include "KPLDomainObjects/KPLEquationNames.h"
#include "KPLDomainObjects/KPLFOTData.h"
#include "KPLDomainObjects/KPLPredVariable.h"
#include "KPLDomainObjects/KPLSplineTable.h"
#include "KPLDomainObjects/KPLSplineTableDescription.h"
#include "KPLDomainObjects/KPLVisit.h"
#include "KPLPlatform/Prompt.h"
#include "KPLPredicted/KplFormula.h"
#include "oscnorms/ReferenceCurves.h"

namespace {

constexpr const char* kModule = "KPLPredicted/KPLPredDlg";

constexpr std::uint32_t Rgb(std::uint32_t r, std::uint32_t g, std::uint32_t b) { return r | (g << 8) | (b << 16); }
constexpr std::uint32_t kWhite = Rgb(255, 255, 255);

// The tests that have rows in the grid: label and row colour.
struct TestRow {
  std::int32_t testType;
  const char* label;
  std::uint32_t color;
};
constexpr TestRow kTestRows[] = {
    {1, "FVC", Rgb(255, 218, 185)},        {2, "MVV", Rgb(255, 175, 175)},
    {3, "SVC", Rgb(123, 104, 238)},        {4, "DLCO", Rgb(152, 251, 152)},
    {5, "FRC (N2)", Rgb(64, 224, 208)},    {8, "ABG", Rgb(250, 250, 210)},
    {9, "MIP/MEP", Rgb(176, 196, 222)},    {10, "Static", Rgb(255, 160, 122)},
    {11, "Dynamic", Rgb(255, 228, 225)},   {12, "SBN2", Rgb(100, 149, 237)},
    {16, "Pleth", Rgb(255, 182, 122)},     {20, "P100", Rgb(176, 224, 230)},
    {21, "Delta CO2", Rgb(176, 224, 230)}, {25, "FOT", Rgb(100, 149, 237)},
};

const TestRow* FindTestRow(std::int32_t testType) {
  // By test type: every type with rows is below 32.
  static constexpr auto kByType = [] {
    std::array<const TestRow*, 32> byType{};
    for (const TestRow& row : kTestRows) byType[static_cast<std::size_t>(row.testType)] = &row;
    return byType;
  }();
  if (testType < 0 || testType >= static_cast<std::int32_t>(kByType.size())) return nullptr;
  return kByType[static_cast<std::size_t>(testType)];
}

// The row colour of a test; white, with a report for a type it does not know.
std::uint32_t TestColor(std::int32_t testType) {
  if (const TestRow* row = FindTestRow(testType)) return row->color;
  switch (testType) {
    case 0: case 13: case 15: case 17: case 18: case 19:
      return kWhite;
    default:
      KPL_REPORT(kModule, KplFormat("Invalid variable test type: %d.", testType));
      return kWhite;
  }
}

// An observed value of the first reporting effort of a test; 0 without one.
double ObservedValue(KPLVisit& visit, std::int32_t testType, std::int32_t variableNumber) {
  KPLPFEffortsCollection* efforts = visit.EffortsCollection(testType);
  if (efforts == nullptr) return 0.0;
  const KPLPFEffort* effort = efforts->FindFirstReportingEffort();
  if (effort == nullptr) return 0.0;
  const double value = effort->GetVariable(variableNumber);
  return value == KPLVariable::kNoValue ? 0.0 : value;
}

// What WrapEquation puts around an equation: ((equation) *race) *unit.
constexpr std::string_view kWrapOpen = "((";
constexpr std::string_view kWrapClose = ") *";

// Equations that name one of these use observed values of the visit.
constexpr std::string_view kObservedNames[] = {"OBSVA", "OBSTGV", "OBSVPANT", "VA", "TGV", "VPANT"};

constexpr std::int32_t kReferenceFrequencies = 11;  // 2, 4, …, 22 Hz
constexpr double kReferenceCoherence = 0.999;

}  // namespace

CKPLPredDlg::CKPLPredDlg(KPLDataStore* store, KPLRegistry* registry, KPLVisit* visit, void* /*parent*/)
    : CKPLCalcDlg(store, registry, visit) {
  if (visit_ != nullptr) predSetName_ = visit_->GetPredSetName();
  if (predSetName_.empty()) predSetName_ = kDefaultPredSetName;
  static const auto kEmpty = std::make_shared<const KPLPredContent>();
  content_ = kEmpty;
  static const auto kNoAuthors = std::make_shared<const AuthorIndex>();
  authorIndex_ = kNoAuthors;
  SetSplineTables(DefaultSplineTables());
}

std::span<const KPLSplineTableDescription* const> CKPLPredDlg::DefaultSplineTables() {
  static const std::array<const KPLSplineTableDescription*, 2> kDefaults = {&KPLSplineTableDescription::Gli2012(),
                                                                           &KPLSplineTableDescription::Stanojevic()};
  return kDefaults;
}

void CKPLPredDlg::SetSplineTables(std::span<const KPLSplineTableDescription* const> tables) {
  const std::size_t given =
      static_cast<std::size_t>(std::count_if(tables.begin(), tables.end(), [](auto* t) { return t != nullptr; }));
  if (given > kMaxTables) {
    KPL_REPORT(kModule, KplFormat("%zu spline tables given; the calculator uses the first %zu.", given, kMaxTables));
  }
  std::array<const KPLSplineTableDescription*, kMaxTables> kept{};
  std::size_t count = 0;
  for (const KPLSplineTableDescription* table : tables) {
    if (table != nullptr && count < kMaxTables) kept[count++] = table;
  }
  if (kept != tables_) plans_.clear();
  tables_ = kept;
  tableCount_ = count;
  for (std::size_t i = 0; i < kMaxTables; ++i) {
    splines_[i].reset();
    failures_[i].clear();
    tableReady_[i] = false;
  }
}

void CKPLPredDlg::AddSetSplineTables() {
  const auto& own = content_->set.splineTables;
  if (own.empty()) return;
  std::vector<const KPLSplineTableDescription*> list(tables_.begin(), tables_.begin() + static_cast<std::ptrdiff_t>(tableCount_));
  for (const KPLSplineTableDescription& table : own) {
    if (std::find(list.begin(), list.end(), &table) == list.end()) list.push_back(&table);
  }
  SetSplineTables(list);
}

CKPLPredDlg::~CKPLPredDlg() { KeepLaidOutGrid(); }

namespace {
// A laid-out grid kept between the calculators of one thread, with what was
// read from its index column. Holding the content keeps its address from
// being taken by another set.
struct LaidOutGrid {
  std::shared_ptr<const KPLPredContent> content;
  std::array<const KPLSplineTableDescription*, CKPLPredDlg::kMaxTables> tables{};  // the plans' tables
  CSpreadSheet grid;
  std::unordered_map<std::int32_t, std::int32_t> firstIndexOfVariable;
  std::vector<const KPLVariable*> variableOfRow;
  std::vector<std::int32_t> rowOfVariable;
  std::unordered_map<std::int32_t, std::int32_t> rowOfOtherVariable;
  std::map<CKPLPredDlg::PassKey, std::shared_ptr<const CKPLPredDlg::PassPlan>> plans;
  std::vector<std::int32_t> rowTexts;
  std::unordered_map<std::string, std::int32_t> contentIds;
  std::vector<std::int32_t> rowContent;
  std::vector<std::uint32_t> fotWrittenBy;
  std::vector<CKPLPredDlg::FormulaStamp> formulaOf;
  std::map<std::pair<std::int32_t, std::int32_t>, std::shared_ptr<const CKPLPredDlg::AuthorIndex>> authorIndexes;
  std::uint32_t calculation = 0;
  bool displayTextsLeft = false;
  std::uint64_t lastUsed = 0;  // 0: the slot is empty
};
// A few sets' grids a thread, so that a cohort mixing sets lays out each set
// once; the least recently used one makes room for another.
constexpr std::size_t kKeptGrids = 4;
thread_local std::array<LaidOutGrid, kKeptGrids> tLaidOutGrids;
thread_local std::uint64_t tGridUses = 0;
}  // namespace

bool CKPLPredDlg::TakeLaidOutGrid() {
  if (shared_ == nullptr) return false;
  LaidOutGrid* found = nullptr;
  for (LaidOutGrid& slot : tLaidOutGrids)
    if (slot.content != nullptr && slot.content == content_ && slot.tables == tables_) found = &slot;
  if (found == nullptr) return false;
  LaidOutGrid& kept = *found;
  grid_ = std::move(kept.grid);
  firstIndexOfVariable_ = std::move(kept.firstIndexOfVariable);
  variableOfRow_ = std::move(kept.variableOfRow);
  rowOfVariable_ = std::move(kept.rowOfVariable);
  rowOfOtherVariable_ = std::move(kept.rowOfOtherVariable);
  plans_ = std::move(kept.plans);
  rowTexts_ = std::move(kept.rowTexts);
  contentIds_ = std::move(kept.contentIds);
  rowContent_ = std::move(kept.rowContent);
  fotWrittenBy_ = std::move(kept.fotWrittenBy);
  formulaOf_ = std::move(kept.formulaOf);
  authorIndexes_ = std::move(kept.authorIndexes);
  calculation_ = kept.calculation;
  displayTextsLeft_ = kept.displayTextsLeft;
  kept.content.reset();
  kept.lastUsed = 0;
  // The first pass reads these values before it writes them: back to a fresh
  // layout's empty cells. It writes every other cell before reading it.
  grid_.SetBlockMode(false);
  grid_.SetCol(kValueCol);
  static const std::string kEmpty;
  for (const std::int32_t number : {106, 75, 74}) {
    const std::int32_t row = RowOfVariable(number);
    if (row == 0) continue;
    for (std::int32_t k = 0; k < 2; ++k) {
      grid_.SetRow(row + k);
      grid_.SetText(kEmpty);
      ValueWritten(row + k);
    }
  }
  grid_.SetRow(1);
  grid_.SetCol(1);
  return true;
}

void CKPLPredDlg::KeepLaidOutGrid() {
  if (shared_ == nullptr || !laidOut_) return;
  // The slot of the same content (a grid left by an earlier calculation that
  // was not taken), else an empty one, else the least recently used.
  LaidOutGrid* slot = &tLaidOutGrids[0];
  for (LaidOutGrid& candidate : tLaidOutGrids) {
    if (candidate.content == content_ && candidate.tables == tables_) {
      slot = &candidate;
      break;
    }
    if (candidate.lastUsed < slot->lastUsed) slot = &candidate;
  }
  LaidOutGrid& kept = *slot;
  kept.lastUsed = ++tGridUses;
  kept.content = content_;
  kept.tables = tables_;
  kept.grid = std::move(grid_);
  kept.firstIndexOfVariable = std::move(firstIndexOfVariable_);
  kept.variableOfRow = std::move(variableOfRow_);
  kept.rowOfVariable = std::move(rowOfVariable_);
  kept.rowOfOtherVariable = std::move(rowOfOtherVariable_);
  kept.plans = std::move(plans_);
  kept.rowTexts = std::move(rowTexts_);
  kept.contentIds = std::move(contentIds_);
  kept.rowContent = std::move(rowContent_);
  kept.fotWrittenBy = std::move(fotWrittenBy_);
  kept.formulaOf = std::move(formulaOf_);
  kept.authorIndexes = std::move(authorIndexes_);
  kept.calculation = calculation_;
  kept.displayTextsLeft = displayTextsLeft_;
}

void CKPLPredDlg::ValueWritten(std::int32_t row) {
  if (row < 0 || static_cast<std::size_t>(row) >= rowContent_.size()) return;
  rowContent_[static_cast<std::size_t>(row)] = -1;
  fotWrittenBy_[static_cast<std::size_t>(row)] = 0;
  if (static_cast<std::size_t>(row) < formulaOf_.size()) formulaOf_[static_cast<std::size_t>(row)] = {};
}

void CKPLPredDlg::SetDLCOOnly(std::int32_t hbMethod, bool hbCorrection, bool altitudeCorrection) {
  dlcoOnly_ = true;
  hbMethod_ = hbMethod;
  hbCorrection_ = hbCorrection;
  altitudeCorrection_ = altitudeCorrection;
}

void CKPLPredDlg::SetPlethOnly() { plethOnly_ = true; }

std::int32_t CKPLPredDlg::DoModal() { return OnInitDialog(); }

std::int32_t CKPLPredDlg::OnInitDialog() {
  if (!ArgumentsPresent(kModule)) return visit_ == nullptr ? kNoVisit : kUnknownPredSet;
  // Stored with the settings captured here, whatever another calculation
  // sets class-wide meanwhile.
  TakeUnits();
  KPLVariable::SetUnitSettings(units_.si, units_.speed, units_.temperature);
  state_.systemSI = registry_->nSIUnit == KPLVariable::kSI;

  const KPLDataStore::DS_LOAD_RETURN loaded = LoadPredSet(predSetName_, KPLVariablesCollection::kPFVariables,
                                                          "Unknown Predicted Set: %s.", kModule, content_);
  if (loaded != KPLDataStore::DS_LOAD_OK) return loaded == KPLDataStore::DS_LOAD_NOT_FOUND ? kUnknownPredSet : kLoadFailed;
  AddSetSplineTables();

  FillChoosers();

  if (!TakeLaidOutGrid()) LayOutGrid();
  laidOut_ = true;
  FillControlsFromVisit();
  OnCompute();
  initialised_ = true;
  return kComputed;
}

void CKPLPredDlg::LayOutGrid() {
  firstIndexOfVariable_.clear();
  plans_.clear();
  contentIds_.clear();
  rowContent_.clear();
  fotWrittenBy_.clear();
  const auto items = content_->variables.Items();
  std::int32_t shown = 0;
  for (const KPLVariable& variable : items) {
    if (FindTestRow(variable.testType) != nullptr) ++shown;
  }
  grid_.SetMaxRow(2 * shown);
  grid_.SetMaxCol(kIndexCol);
  grid_.SetRow(0);
  static constexpr const char* kHeaders[] = {"Variable", "Value", "Author", "Formula", "Race Correction"};
  for (std::int32_t col = kLabelCol; col <= kRaceCol; ++col) {
    grid_.SetCol(col);
    grid_.SetText(kHeaders[col - 1]);
  }
  grid_.SetCol(kIndexCol);
  grid_.SetColHidden(true);

  std::int32_t row = 1;
  for (std::size_t i = 0; i < items.size(); ++i) {
    const KPLVariable& variable = items[i];
    const TestRow* test = FindTestRow(variable.testType);
    if (test == nullptr) continue;  // no label, no rows
    const auto index = static_cast<std::int32_t>(i);
    firstIndexOfVariable_.try_emplace(variable.variableNumber, index);
    const std::string label = std::string(test->label) + " - " + variable.name;
    const std::string indexText = std::to_string(index);
    for (int sd = 0; sd < 2; ++sd, ++row) {
      grid_.SetRow(row);
      grid_.SetCol(kLabelCol);
      grid_.SetText(sd == 0 ? label : label + " [sdv]");
      grid_.SetCol(kIndexCol);
      grid_.SetText(indexText);
      grid_.SetCol(kValueCol);
      grid_.SetDecimals(static_cast<std::int16_t>(std::min<int>(variable.decimals, 15)));
    }
    grid_.SetRow(row - 2);
    grid_.SetCol(kLabelCol);
    grid_.SetBlockMode(true);
    grid_.SetRow2(row - 1);
    grid_.SetCol2(kRaceCol);
    grid_.SetBlockColor(TestColor(variable.testType));
    grid_.SetBlockMode(false);
  }
  grid_.SetRow(1);
  grid_.SetCol(1);

  // The index column is written here only: its lookups are answered once.
  variableOfRow_.assign(static_cast<std::size_t>(grid_.GetMaxRow()) + 1, nullptr);
  rowContent_.assign(static_cast<std::size_t>(grid_.GetMaxRow()) + 1, -1);
  rowTexts_.assign(static_cast<std::size_t>(grid_.GetMaxRow()) + 1, -1);
  fotWrittenBy_.assign(static_cast<std::size_t>(grid_.GetMaxRow()) + 1, 0);
  std::int32_t highest = -1;
  for (const auto& [number, index] : firstIndexOfVariable_) {
    if (number < kDenseVariableNumbers) highest = std::max(highest, number);
  }
  rowOfVariable_.assign(static_cast<std::size_t>(highest + 1), 0);
  rowOfOtherVariable_.clear();
  for (std::int32_t r = 1; r <= grid_.GetMaxRow(); ++r) {
    variableOfRow_[static_cast<std::size_t>(r)] = VariableOfIndexText(r);
  }
  for (const auto& [number, index] : firstIndexOfVariable_) {
    const std::int32_t row = grid_.FindRow(kIndexCol, std::to_string(index));
    if (number >= 0 && number < kDenseVariableNumbers) {
      rowOfVariable_[static_cast<std::size_t>(number)] = row;
    } else {
      rowOfOtherVariable_.emplace(number, row);
    }
  }
}

void CKPLPredDlg::FillControlsFromVisit() {
  KPLVisit& visit = *visit_;
  state_.sex = visit.patient != nullptr ? visit.patient->sex : 0;
  state_.race = visit.patient != nullptr ? visit.patient->race : 0;

  state_.observedVA = ObservedValue(visit, KPLTestType::kDLCO, 106);
  state_.observedTGV = ObservedValue(visit, KPLTestType::kPleth, 75);
  state_.observedVPANT = ObservedValue(visit, KPLTestType::kPleth, 74);
  state_.hemoglobin = ObservedValue(visit, KPLTestType::kABG, 156);
  state_.hematocrit = ObservedValue(visit, KPLTestType::kABG, 170);
  state_.carboxyhemoglobin = ObservedValue(visit, KPLTestType::kABG, 163);

  double age = visit.AgeAtVisit();
  double bsa = visit.bsa;
  double bmi = visit.bmi;
  double yearsSmoked = visit.yearsSmoked;
  double yearsQuit = visit.yearsQuit;

  state_.armSpan = FillBodySize(visit);
  SetControlText(kAgeEdit, FormatRounded(age, 2));
  SetControlText(kBsaEdit, FormatRounded(bsa, 2));
  SetControlText(kBmiEdit, FormatRounded(bmi, 2));
  SetControlText(kYearsSmokedEdit, FormatRounded(yearsSmoked, 1));
  SetControlText(kYearsQuitEdit, FormatRounded(yearsQuit, 1));
  sexCombo_.SelectItemData(state_.sex);
  raceCombo_.SelectItemData(state_.race);
}

void CKPLPredDlg::ReadInputs() {
  state_.age = ControlNumber(kAgeEdit);
  state_.wholeAge = std::floor(state_.age);
  state_.cappedAge = state_.age > 70 ? 70 : state_.age;
  state_.adjustedAge = state_.age >= 18 && state_.age <= 25 ? 25 : state_.age;
  state_.ageGroup = content_->set.ageGroups.AgeGroupOf(state_.age);

  ReadBodySize({state_.weightPounds, state_.weightKg, state_.heightInches, state_.heightCm, state_.heightMeters});

  state_.bsa = ControlNumber(kBsaEdit);
  state_.bmi = ControlNumber(kBmiEdit);
  state_.yearsSmoked = ControlNumber(kYearsSmokedEdit);
  state_.yearsQuit = ControlNumber(kYearsQuitEdit);
  state_.smokeType = state_.yearsQuit != 0 ? 1 : (state_.yearsSmoked != 0 ? 2 : 0);
}

void CKPLPredDlg::BuildPredictedFOTData() {
  if (fotEffort_.HasData()) return;
  const ReferenceCurves curves(state_.age, state_.heightCm, state_.weightKg,
                               state_.sex == KPLPatient::kFemale ? 1 : 0);
  std::vector<double> frequencies, real, imag, coherence;
  for (auto* values : {&frequencies, &real, &imag, &coherence}) values->reserve(kReferenceFrequencies);
  for (std::int32_t k = 1; k <= kReferenceFrequencies; ++k) {
    const double frequency = 2.0 * k;
    frequencies.push_back(frequency);
    real.push_back(curves.GetRealReference(frequency));
    imag.push_back(curves.GetImagReference(frequency));
    coherence.push_back(kReferenceCoherence);
  }
  KPLFOTData data;
  data.dataType = KPLFOTData::kReference;
  data.SetFrequencies(frequencies);
  data.SetCoherence(coherence);
  data.SetRealValues(real);
  data.SetImagValues(imag);
  fotEffort_.Clear();
  fotEffort_.SetFOTData(data);
  fotEffort_.Calculate(visit_);
}

void CKPLPredDlg::IndexSelectedAuthors() {
  std::shared_ptr<const AuthorIndex>& known = authorIndexes_[{state_.sex, state_.ageGroup}];
  if (known == nullptr) {
    auto index = std::make_shared<AuthorIndex>();
    for (const KPLPredSelectedAuthor& entry : content_->selectedAuthors.Items()) {
      if (entry.sexGroup != state_.sex || entry.ageGroup != state_.ageGroup) continue;
      auto& slots = (*index)[entry.variableNumber];
      if (entry.kind >= KPLPredVariable::kPredicted && entry.kind <= KPLPredVariable::kLmsS) {
        if (slots[static_cast<std::size_t>(entry.kind)] == nullptr) slots[static_cast<std::size_t>(entry.kind)] = &entry;
      }
      if (slots[kAnyKind] == nullptr) slots[kAnyKind] = &entry;
    }
    known = std::move(index);
  }
  authorIndex_ = known;
}

const KPLPredSelectedAuthor* CKPLPredDlg::FindAuthor(std::int32_t variableNumber, std::int32_t kind) const {
  const auto found = authorIndex_->find(variableNumber);
  if (found == authorIndex_->end()) return nullptr;
  if (kind < 0) return found->second[kAnyKind];
  if (kind > KPLPredVariable::kLmsS) return nullptr;
  return found->second[static_cast<std::size_t>(kind)];
}

void CKPLPredDlg::OnCompute() {
  if (visit_ == nullptr || registry_ == nullptr) return;
  if (++calculation_ == 0) {  // after 2^32 calculations on one grid
    std::fill(fotWrittenBy_.begin(), fotWrittenBy_.end(), 0);
    std::fill(formulaOf_.begin(), formulaOf_.end(), FormulaStamp{});
    calculation_ = 1;
  }
  UpdateBsaBmi();
  state_.sex = sexCombo_.GetSelectedData();
  state_.enteredRace = raceCombo_.GetSelectedData();
  state_.race = state_.enteredRace == KPLPatient::kUnspecified ? KPLPatient::kCaucasian : state_.enteredRace;

  ReadInputs();
  IndexSelectedAuthors();
  BuildPredictedFOTData();
  if (state_.age != 0 && state_.heightCm != 0 && state_.weightKg != 0) {
    const std::string& folder = registry_->strExecutablePath;
    const auto makeTable = [&](const KPLSplineTableDescription& description) {
      std::string path = folder + "CFG/" + description.fileName;
      auto table = std::make_unique<KPLSplineTable>(description, path, state_.age, state_.sex,
                                                    description.raceAsEntered ? state_.enteredRace : state_.race,
                                                    state_.heightCm, state_.weightKg);
      if (shared_ != nullptr) table->UseRows(shared_->SplineRows(path));
      return table;
    };
    for (std::size_t i = 0; i < tableCount_; ++i) splines_[i] = makeTable(*tables_[i]);
  }
  for (std::size_t i = 0; i < tableCount_; ++i) {
    failures_[i].clear();
    tableReady_[i] = false;
  }

  for (int pass = 0; pass < 2; ++pass) {
    EquationPass();
    derived_.Run(*this);
  }
  EvaluateLms();
  for (std::size_t i = 0; i < tableCount_; ++i) splines_[i].reset();
  StoreResults();
}

namespace {
// A slot's mark while the tokens are replaced: control characters, which no
// token holds.
constexpr char kMark = '\x01';
constexpr char kDigit0 = '\x10';  // 16 of them
bool IsNameChar(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'; }
}  // namespace

void CKPLPredDlg::CutAtTokens(RowPlan& planned, const std::string& equation) const {
  planned.cut = false;
  planned.literals.clear();
  planned.slots.clear();
  if (std::any_of(equation.begin(), equation.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; })) return;
  // Replace the tokens in SubstituteTokens' order by marks of their slots.
  std::vector<RowPlan::Slot> kinds;
  const auto mark = [&kinds](RowPlan::Slot slot) {
    std::size_t k = 0;
    while (k < kinds.size() && !(kinds[k].source == slot.source && kinds[k].index == slot.index)) ++k;
    if (k == kinds.size()) kinds.push_back(slot);
    return std::string{kMark, static_cast<char>(kDigit0 + k / 16), static_cast<char>(kDigit0 + k % 16)};
  };
  std::string text = equation;
  if (!text.empty() && text.front() == '=') text.erase(0, 1);
  for (std::size_t i = 0; i < kpl::equation_names::kPf.size(); ++i) {
    ReplaceAll(text, kpl::equation_names::kPf[i], mark({0, static_cast<std::uint8_t>(i)}));
  }
  for (std::size_t i = 0; i < tableCount_; ++i) {
    const KPLSplineTableDescription& description = *tables_[i];
    const auto source = static_cast<std::uint8_t>(i + 1);
    const auto at = text.find(description.tokenPrefix);
    if (at == std::string::npos || at == 0) continue;
    planned.tablePrefixes |= 1u << i;
    for (std::size_t bit = 0; bit < description.TokenCount(); ++bit) {
      const std::string_view token = description.TokenText(bit);
      if (token.empty()) continue;
      ReplaceAll(text, token, mark({source, static_cast<std::uint8_t>(bit)}));
    }
  }
  if (kinds.size() > 256) return;
  // A value next to a letter, digit or another value could have let a token
  // match across it: such equations keep the replacement one by one.
  std::vector<std::string> literals(1);
  std::vector<RowPlan::Slot> slots;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != kMark) {
      literals.back() += text[i];
      continue;
    }
    const std::string& before = literals.back();
    if ((before.empty() && !slots.empty()) || (!before.empty() && IsNameChar(before.back()))) return;
    const std::size_t k = static_cast<std::size_t>(text[i + 1] - kDigit0) * 16 + static_cast<std::size_t>(text[i + 2] - kDigit0);
    slots.push_back(kinds[k]);
    literals.emplace_back();
    i += 2;
  }
  planned.literals = std::move(literals);
  planned.slots = std::move(slots);
  planned.cut = true;
}

void CKPLPredDlg::CompileCut(RowPlan& planned, bool wrapped) {
  planned.program.reset();
  if (!planned.cut) return;
  std::vector<std::uint16_t> ids;
  ids.reserve(planned.slots.size());
  for (const RowPlan::Slot slot : planned.slots) ids.push_back(static_cast<std::uint16_t>(SlotId(slot)));
  if (!wrapped) {
    planned.program = KplFormulaProgram::Compile(planned.literals, ids);
    return;
  }
  std::vector<std::string> literals = planned.literals;
  literals.front().insert(0, kWrapOpen);
  literals.back().append(kWrapClose).append(planned.raceFactor).append(kWrapClose).append(planned.unitFactor);
  planned.program = KplFormulaProgram::Compile(literals, ids);
}

void CKPLPredDlg::PlanTokens(RowPlan& planned, std::string equation) const {
  // A token's value is a number: replacing one never makes another appear.
  for (std::size_t i = 0; i < kpl::equation_names::kPf.size(); ++i) {
    if (equation.find(kpl::equation_names::kPf[i]) != std::string::npos) planned.names |= 1u << i;
  }
  for (std::size_t i = 0; i < tableCount_; ++i) planned.tableTokens[i] = KPLSplineTable::TokensIn(equation, *tables_[i]);
  CutAtTokens(planned, equation);
  planned.equation = std::move(equation);
}

const CKPLPredDlg::PassPlan& CKPLPredDlg::PlanOfPass() {
  const PassKey key{state_.sex, state_.ageGroup, state_.race, state_.authorSI ? 1 : 0, state_.systemSI ? 1 : 0};
  if (const auto found = plans_.find(key); found != plans_.end()) return *found->second;
  if (plans_.size() >= kMaxPlans) {
    plans_.clear();
    // A new plan may take a freed one's place: no row's value is known by plan now.
    std::fill(formulaOf_.begin(), formulaOf_.end(), FormulaStamp{});
  }
  // The author units a pass starts with count only for the rows before the
  // first named author.
  PassKey otherStart = key;
  otherStart[3] = 1 - key[3];
  if (const auto found = plans_.find(otherStart); found != plans_.end() && !found->second->startUnitsCount) {
    return *plans_.emplace(key, found->second).first->second;
  }

  auto made = std::make_shared<PassPlan>();
  PassPlan& plan = *made;
  plan.rows.resize(static_cast<std::size_t>(grid_.GetMaxRow()) + 1);
  bool authorSI = state_.authorSI;
  bool named = false;
  std::unordered_map<std::string, KplFormulaResult> evaluated;  // most rows share a formula
  // Ids of cell texts, the same for the same texts in every plan of the grid.
  const auto intern = [this](const std::string& cells) {
    return contentIds_.try_emplace(cells, static_cast<std::int32_t>(contentIds_.size())).first->second;
  };
  for (std::int32_t row = 1; row <= grid_.GetMaxRow(); ++row) {
    const KPLVariable* variable = VariableOfRow(row);
    if (variable == nullptr) continue;
    RowPlan& planned = plan.rows[static_cast<std::size_t>(row)];
    const std::int32_t number = variable->variableNumber;
    if (const KPLPredSelectedAuthor* author = FindAuthor(number, -1)) {
      authorSI = author->author.siUnits;
      planned.author = &author->author.name;
      named = true;
    }
    if (!named) plan.startUnitsCount = true;
    const bool sdRow = row % 2 == 0;
    const std::int32_t kind = sdRow ? KPLPredVariable::kStandardDeviation : KPLPredVariable::kPredicted;
    planned.raceFactor = sdRow ? std::string("1") : FormatFixed(content_->set.raceCorrections.Factor(number, state_.race), 2);

    const KPLPredSelectedAuthor* entry = FindAuthor(number, kind);
    std::string equation = entry != nullptr ? entry->EquationForRace(state_.race) : std::string();
    // "Caucasian" stands for the race-1 equation of the same entry, for this
    // row only: later rows keep the patient's race.
    if (entry != nullptr && KplEqualsIgnoringCase(equation, "Caucasian")) {
      equation = entry->EquationForRace(KPLPatient::kCaucasian);
    }
    planned.fotSource = variable->HasFOTSource();
    planned.formulaShown = planned.fotSource ? std::string("Proprietary") : equation;
    planned.unitFactor = UnitFactor(authorSI, state_.systemSI, number);
    const std::string texts = (planned.author != nullptr ? *planned.author : std::string()) + '\n' +
                              planned.raceFactor + '\n' + planned.formulaShown;
    planned.textsId = intern(texts);
    if (equation.empty()) {
      planned.wrapped = WrapEquation(equation, planned.raceFactor, planned.unitFactor);
      auto [known, added] = evaluated.try_emplace(planned.wrapped);
      if (added) known->second = EvaluateFormula(planned.wrapped);
      planned.wrappedResult = known->second;
      // The FOT effort's value and the VC rows that take the FVC formula
      // change with the patient.
      const bool vcRow = content_->set.ageGroups.vcUsesFvcEquation && (number == 2 || number == 52);
      if (!(planned.fotSource && !sdRow) && !vcRow) planned.contentId = intern(texts + '\n' + planned.wrapped);
      continue;
    }
    UpperCase(equation);
    if (variable->testType == KPLTestType::kDLCO || variable->testType == KPLTestType::kPleth) {
      const bool observed = std::any_of(std::begin(kObservedNames), std::end(kObservedNames), [&](std::string_view name) {
        return equation.find(name) != std::string::npos;
      });
      (variable->testType == KPLTestType::kDLCO ? planned.dlcoObserved : planned.plethObserved) = observed;
    }
    PlanTokens(planned, std::move(equation));
    // A program pays from the second use on: when plans serve visit after visit.
    if (shared_ != nullptr) CompileCut(planned, true);
  }
  plan.authorSIAfter = authorSI;
  if (!named) plan.startUnitsCount = true;  // the units after the pass are those it started with
  plan.contentIds.reserve(plan.rows.size());
  for (const RowPlan& planned : plan.rows) plan.contentIds.push_back(planned.contentId);

  for (const auto& [number, slots] : *authorIndex_) {
    LmsPlan lms;
    lms.variableNumber = number;
    bool both = true;
    for (std::size_t k = 0; k < 2 && both; ++k) {
      const KPLPredSelectedAuthor* entry = slots[static_cast<std::size_t>(KPLPredVariable::kLmsL) + k];
      if (entry == nullptr) {
        both = false;
        break;
      }
      std::string text = entry->EquationForRace(state_.race);
      if (KplEqualsIgnoringCase(text, "Caucasian")) text = entry->EquationForRace(KPLPatient::kCaucasian);
      UpperCase(text);
      PlanTokens(lms.equations[k], std::move(text));
      if (shared_ != nullptr) CompileCut(lms.equations[k], false);
    }
    if (both) plan.lms.push_back(std::move(lms));
  }
  return *plans_.emplace(key, std::move(made)).first->second;
}

void CKPLPredDlg::EquationPass() {
  state_.dlcoUsesObserved = false;
  state_.plethUsesObserved = false;

  using namespace kpl::equation_names;
  enum Name { kJhAge, kAgeAdjust, kAgeTrunc, kAge, kHeightInches, kHeightCm, kHeightMeters, kWeightPounds,
              kWeightKg, kBsa, kBmi, kYearsOfSmoking, kSmokeType, kArmSpan, kObsVA, kObsTGV, kObsVPANT, kVA,
              kTGV, kVPANT, kNameCount };
  static_assert(kNameCount == kPf.size());
  std::array<double, kNameCount>& values = nameNumbers_;
  if (++pass_ == 0) {  // after 2^32 passes
    slotReadIn_.fill(0);
    pass_ = 1;
  }
  // The demographics stay for the calculation; the observed volumes may take
  // the predicted ones of the pass before.
  if (namesOf_ != calculation_) {
    namesOf_ = calculation_;
    firstPass_ = pass_;
    values[kJhAge] = state_.cappedAge;
    values[kAgeAdjust] = state_.adjustedAge;
    values[kAgeTrunc] = state_.wholeAge;
    values[kAge] = state_.age;
    values[kHeightInches] = state_.heightInches;
    values[kHeightCm] = state_.heightCm;
    values[kHeightMeters] = state_.heightMeters;
    values[kWeightPounds] = state_.weightPounds;
    values[kWeightKg] = state_.weightKg;
    values[kBsa] = state_.bsa;
    values[kBmi] = state_.bmi;
    values[kYearsOfSmoking] = state_.yearsSmoked;
    values[kSmokeType] = state_.smokeType;
    values[kArmSpan] = state_.armSpan;
    nameTextsMade_ = 0;
  }
  // Observed volumes, or the predicted ones where the visit has none.
  values[kObsVA] = state_.observedVA != 0 ? state_.observedVA : ReadPredicted(106);
  values[kObsTGV] = state_.observedTGV != 0 ? state_.observedTGV : ReadPredicted(75);
  values[kObsVPANT] = state_.observedVPANT != 0 ? state_.observedVPANT : ReadPredicted(74);
  values[kVA] = values[kObsVA];
  values[kTGV] = values[kObsTGV];
  values[kVPANT] = values[kObsVPANT];
  nameTextsMade_ &= ~kObservedNameSlots;

  noValueReasons_.clear();
  if (writesDisplayTexts_ && displayTextsLeft_) {
    // Rows may hold their plan's values without its texts.
    std::fill(rowContent_.begin(), rowContent_.end(), -1);
    displayTextsLeft_ = false;
  }
  const PassPlan& plan = PlanOfPass();
  static const std::string kNone;
  const std::int32_t rows = grid_.GetMaxRow();
  formulaOf_.resize(static_cast<std::size_t>(rows) + 1);
  static_assert(kObservedNameSlots == ((1u << kObsVA) | (1u << kObsTGV) | (1u << kObsVPANT) | (1u << kVA) |
                                       (1u << kTGV) | (1u << kVPANT)));
  const bool vcFromFvc = content_->set.ageGroups.vcUsesFvcEquation;
  const bool outsideGroups = state_.ageGroup == KPLPredSetAgeGroups::kNoAgeGroup;
  for (std::int32_t row = 1; row <= rows; ++row) {
    // Most rows hold what this pass writes: they are passed over first. A row
    // without a variable has no content id.
    std::int32_t& held = rowContent_[static_cast<std::size_t>(row)];
    if (const std::int32_t contentId = plan.contentIds[static_cast<std::size_t>(row)];
        contentId >= 0 && held == contentId) {
      // Only the row's reason is left to say.
      if (outsideGroups && row % 2 != 0 && !plan.rows[static_cast<std::size_t>(row)].fotSource) {
        noValueReasons_[VariableOfRow(row)->variableNumber] =
            KplFormat("age %g is outside the age groups of the set \"%s\"", state_.age, content_->set.name.c_str());
      }
      continue;
    }
    const KPLVariable* variable = VariableOfRow(row);
    if (variable == nullptr) continue;
    const std::int32_t number = variable->variableNumber;
    const RowPlan& planned = plan.rows[static_cast<std::size_t>(row)];
    if (fotWrittenBy_[static_cast<std::size_t>(row)] == calculation_) continue;  // this calculation's FOT value
    FormulaStamp& stamp = formulaOf_[static_cast<std::size_t>(row)];
    if (stamp.calculation == calculation_ && stamp.planned == &planned) {
      // This calculation's value of the same equation on the same numbers.
      if (planned.dlcoObserved) state_.dlcoUsesObserved = true;
      if (planned.plethObserved) state_.plethUsesObserved = true;
      continue;
    }
    stamp = {};
    held = planned.contentId;
    grid_.SetRow(row);
    // Only passes write the author, race and formula columns: the row may
    // hold this plan's texts already.
    if (std::int32_t& texts = rowTexts_[static_cast<std::size_t>(row)]; texts != planned.textsId) {
      if (writesDisplayTexts_) {
        texts = planned.textsId;
        grid_.SetCol(kAuthorCol);
        grid_.SetText(planned.author != nullptr ? *planned.author : kNone);
        grid_.SetCol(kRaceCol);
        grid_.SetText(planned.raceFactor);
        grid_.SetCol(kFormulaCol);
        grid_.SetText(planned.formulaShown);
      } else {
        displayTextsLeft_ = true;
      }
    }

    const bool sdRow = row % 2 == 0;
    const std::int32_t kind = sdRow ? KPLPredVariable::kStandardDeviation : KPLPredVariable::kPredicted;
    const bool noEquation = planned.equation.empty();
    const bool fotSource = planned.fotSource;
    grid_.SetCol(kValueCol);
    if (fotSource && noEquation && !sdRow) {
      // A variable of the reference curves without an equation takes the FOT
      // effort's value, in place of the one its formula would give.
      double value = fotEffort_.GetVariable(number);
      if (!std::isfinite(value) || value == KPLVariable::kNoValue) value = 0.0;
      SetFixed(value, 7);
      fotWrittenBy_[static_cast<std::size_t>(row)] = calculation_;
      continue;
    }
    std::string tableFailure;
    // The formula of a row without an equation, and its value, are the plan's.
    const std::string* formula = &planned.wrapped;
    const KplFormulaResult* known = &planned.wrappedResult;
    if (!noEquation) {
      if (planned.dlcoObserved) state_.dlcoUsesObserved = true;
      if (planned.plethObserved) state_.plethUsesObserved = true;
      known = nullptr;
      if (WritesCut(planned)) {
        tableFailure = TablesOfCut(planned);
        if (tableFailure.empty() && planned.program) {
          if (const std::optional<double> value = ProgramValue(planned)) {
            programResult_ = {*value, KplFormulaError::kNone, 0, 0};
            known = &programResult_;
          }
        }
        if (!tableFailure.empty()) {
          WrapEquation(formula_, std::string(), planned.raceFactor, planned.unitFactor);
        } else if (known == nullptr || writesDisplayTexts_) {
          WriteCut(planned, formula_, true);
        } else {
          formula_.clear();
        }
      } else {
        tableFailure = SubstitutePlanned(planned, number, equation_);
        WrapEquation(formula_, equation_, planned.raceFactor, planned.unitFactor);
      }
      formula = &formula_;
    }

    if (content_->set.ageGroups.vcUsesFvcEquation) {
      const auto k = static_cast<std::size_t>(kind);
      if (number == 2) {
        fvcEquations_[k] = *formula;
        fvcResults_[k] = known != nullptr ? std::optional(*known) : std::nullopt;
      }
      if (number == 52) {
        formula_ = fvcEquations_[k];
        formula = &formula_;
        known = fvcResults_[k] ? &*fvcResults_[k] : nullptr;
      }
    }
    if (known != nullptr) {
      grid_.SetFormula(*formula, *known);
    } else {
      grid_.SetFormula(*formula);
    }
    const bool evaluated = grid_.CheckCell(kValueCol, row);
    if (!sdRow && noEquation && !fotSource) {
      // A group the set leaves without an equation asks for nothing; a
      // patient outside every group was asked for and got nothing.
      if (state_.ageGroup == KPLPredSetAgeGroups::kNoAgeGroup)
        noValueReasons_[number] =
            KplFormat("age %g is outside the age groups of the set \"%s\"", state_.age, content_->set.name.c_str());
    } else if (!sdRow && !noEquation && !fotSource) {
      if (!tableFailure.empty()) {
        noValueReasons_[number] = tableFailure;
      } else if (!evaluated) {
        noValueReasons_[number] =
            std::string("the equation failed: ") + FormulaErrorText(EvaluateFormula(*formula).error);
      }
    }
    if (!noEquation && !fotSource && tableFailure.empty() && evaluated && (planned.names & kObservedNameSlots) == 0 &&
        !(vcFromFvc && number == 52)) {
      stamp = {calculation_, &planned};
    }

  }
  state_.authorSI = plan.authorSIAfter;
  visit_->dlcoPredictedsUseObserved = state_.dlcoUsesObserved ? 1 : 0;
  visit_->plethPredictedsUseObserved = state_.plethUsesObserved ? 1 : 0;
}

std::string CKPLPredDlg::SubstituteTokens(std::string& equation, std::int32_t variableNumber, std::uint32_t names,
                                          const std::array<std::uint32_t, kMaxTables>* tableTokens) {
  if (!equation.empty() && equation.front() == '=') equation.erase(0, 1);
  for (std::size_t i = 0; i < kpl::equation_names::kPf.size(); ++i) {
    if ((names >> i & 1u) != 0) ReplaceAll(equation, kpl::equation_names::kPf[i], NameText(i));
  }
  std::string tableFailure;
  for (std::size_t i = 0; i < tableCount_ && splines_[i] != nullptr && tableFailure.empty(); ++i) {
    tableFailure = SubstituteTable(*splines_[i], failures_[i], equation, variableNumber,
                                   tableTokens != nullptr ? (*tableTokens)[i] : ~0u);
  }
  return tableFailure;
}

void CKPLPredDlg::EvaluateLms() {
  lms_.clear();
  for (const LmsPlan& planned : PlanOfPass().lms) {
    std::array<double, 2> values{};
    bool ok = true;
    for (std::size_t k = 0; k < 2 && ok; ++k) {
      const RowPlan& equation = planned.equations[k];
      if (equation.program && WritesCut(equation)) {
        if (!TablesOfCut(equation).empty()) {
          ok = false;
          break;
        }
        if (const std::optional<double> value = ProgramValue(equation)) {
          values[k] = *value;
          continue;
        }
      }
      std::string text;
      if (!SubstitutePlanned(equation, planned.variableNumber, text).empty() || text.empty()) {
        ok = false;
        break;
      }
      const KplFormulaResult result = EvaluateFormula(text);
      ok = result.ok() && std::isfinite(result.value);
      values[k] = result.value;
    }
    if (ok) lms_.emplace_back(planned.variableNumber, values);
  }
}

KPLPredictedDetail CKPLPredDlg::DetailOf(std::int32_t variableNumber) const {
  // With vcUsesFvcEquation, VC is computed with the FVC equations.
  const std::int32_t source = content_->set.ageGroups.vcUsesFvcEquation && variableNumber == 52 ? 2 : variableNumber;
  KPLPredictedDetail detail;
  if (const auto found = std::find_if(lms_.begin(), lms_.end(), [&](const auto& entry) { return entry.first == source; });
      found != lms_.end()) {
    detail.lmsL = found->second[0];
    detail.lmsS = found->second[1];
  }
  if (const KPLPredSelectedAuthor* entry = FindAuthor(source, KPLPredVariable::kPredicted)) {
    detail.extrapolated = !entry->author.referenceRange.Contains(state_.age, state_.heightCm);
  }
  return detail;
}

std::string CKPLPredDlg::SubstituteTable(KPLSplineTable& table, std::string& failure, std::string& equation,
                                         std::int32_t variableNumber, std::uint32_t tokens) {
  const auto at = equation.find(table.GetTokenPrefix());
  if (at == std::string::npos || at == 0) return {};
  std::string reason;
  if (!TableGivesValues(table, failure, reason)) {
    equation.clear();
    return reason;
  }
  table.SubstituteSplines(equation, variableNumber, tokens);
  return {};
}

bool CKPLPredDlg::TableGivesValues(KPLSplineTable& table, std::string& failure, std::string& reason) {
  if (!failure.empty()) {
    reason = failure;
    return false;
  }
  const KPLSplineTable::Use use = table.PrepareValues();
  const char* name = table.Description().name.c_str();
  if (!table.IsLoaded()) {
    // The table has said why; not again for every equation.
    failure = std::string("the ") + name + " table cannot be read";
  } else if (!table.Damage().empty()) {
    kpl::platform::Ask({table.Damage(), kpl::platform::PromptButtons::kOk, kpl::platform::PromptIcon::kNone,
                        kpl::platform::PromptAnswer::kOk});
    failure = std::string("the ") + name + " table is damaged";
  } else if (use == KPLSplineTable::Use::kOutsideAges) {
    // Kept for the calculation's other rows: the age does not change.
    failure = KplFormat("age %g is outside the %s table's ages (%g to %g years)", state_.age, name,
                        table.GetMinimumAge(), table.GetMaximumAge());
  } else {
    return true;
  }
  reason = failure;
  return false;
}

bool CKPLPredDlg::WritesCut(const RowPlan& planned) const {
  return planned.cut && (planned.tablePrefixes == 0 || splines_[0] != nullptr);
}

std::string CKPLPredDlg::TablesOfCut(const RowPlan& planned) {
  std::string reason;
  if (planned.tablePrefixes == 0) return reason;
  for (std::size_t i = 0; i < tableCount_; ++i) {
    if ((planned.tablePrefixes >> i & 1u) == 0 || tableReady_[i]) continue;
    if (!TableGivesValues(*splines_[i], failures_[i], reason)) return reason;
    tableReady_[i] = true;  // for the calculation's other rows
  }
  return {};
}

const std::string& CKPLPredDlg::NameText(std::size_t name) {
  if ((nameTextsMade_ >> name & 1u) == 0) {
    nameValues_[name] = FormatToken(nameNumbers_[name]);
    nameTextsMade_ |= 1u << name;
  }
  return nameValues_[name];
}

const std::string& CKPLPredDlg::SlotText(RowPlan::Slot slot) {
  return slot.source == 0 ? NameText(slot.index) : splines_[slot.source - 1u]->TokenValue(slot.index);
}

std::optional<double> CKPLPredDlg::SlotNumber(RowPlan::Slot slot) {
  // "%f" writes the digits FixedValue rounds to, and the text reads back as
  // that number: the text is made only where FixedValue has none.
  if (slot.source == 0) {
    if (const std::optional<double> number = FixedValue(nameNumbers_[slot.index], 6)) return number;
  }
  return KplFormulaNumber(SlotText(slot));
}

std::optional<double> CKPLPredDlg::ProgramValue(const RowPlan& planned) {
  static_assert(KPLSplineTable::kMaxTokens <= 32 && kpl::equation_names::kPf.size() <= kNameSlots);
  static_assert(kMaxTables < 255 && kMaxTables <= 32);
  for (const RowPlan::Slot slot : planned.slots) {
    const std::size_t id = SlotId(slot);
    // Only the observed volumes change from the first pass to the second.
    const bool perPass = slot.source == 0 && (kObservedNameSlots >> slot.index & 1u) != 0;
    if (const std::uint32_t readIn = perPass ? pass_ : firstPass_; slotReadIn_[id] != readIn) {
      const std::optional<double> number = SlotNumber(slot);
      slotIsNumber_[id] = number.has_value();
      slotValues_[id] = number.value_or(0.0);
      slotReadIn_[id] = readIn;
    }
    if (!slotIsNumber_[id]) return std::nullopt;
  }
  return planned.program->Evaluate(slotValues_);
}

std::string CKPLPredDlg::SubstitutePlanned(const RowPlan& planned, std::int32_t variableNumber,
                                           std::string& equation) {
  if (!WritesCut(planned)) {
    equation = planned.equation;
    return SubstituteTokens(equation, variableNumber, planned.names, &planned.tableTokens);
  }
  if (std::string reason = TablesOfCut(planned); !reason.empty()) {
    equation.clear();
    return reason;
  }
  WriteCut(planned, equation, false);
  return {};
}

void CKPLPredDlg::WriteCut(const RowPlan& planned, std::string& text, bool wrapped) {
  std::size_t size =
      wrapped ? kWrapOpen.size() + 2 * kWrapClose.size() + planned.raceFactor.size() + planned.unitFactor.size() : 0;
  for (const std::string& literal : planned.literals) size += literal.size();
  for (const RowPlan::Slot slot : planned.slots) size += SlotText(slot).size();
  text.resize(size);
  char* out = text.data();
  const auto put = [&out](std::string_view piece) {
    if (!piece.empty()) std::memcpy(out, piece.data(), piece.size());
    out += piece.size();
  };
  if (wrapped) put(kWrapOpen);
  for (std::size_t i = 0; i < planned.slots.size(); ++i) {
    put(planned.literals[i]);
    put(SlotText(planned.slots[i]));
  }
  put(planned.literals.back());
  if (wrapped) {
    put(kWrapClose);
    put(planned.raceFactor);
    put(kWrapClose);
    put(planned.unitFactor);
  }
}

void CKPLPredDlg::StoreResults() {
  // A full calculation keeps the details that say something, which only
  // variables with an author have; one of a few variables writes each of its
  // own, so that a plain one replaces a kept one.
  const bool partial = dlcoOnly_ || plethOnly_;
  if (!partial) visit_->pfPredictedDetails.clear();
  KPLVisit::PredictedWriter writer(*visit_);
  std::vector<std::pair<std::int32_t, KPLPredictedDetail>> details;
  const std::int32_t rows = grid_.GetMaxRow();
  for (std::int32_t row = 1; row <= rows; row += 2) {
    const KPLVariable* variable = VariableOfRow(row);
    if (variable == nullptr) continue;
    const std::int32_t number = variable->variableNumber;
    if (dlcoOnly_ && number != 102 && number != 103 && number != 107) continue;
    if (plethOnly_ && number != 80 && number != 81) continue;
    const double predicted = variable->ToStoredUnits(CellValueNumber(kValueCol, row), units_);
    const double sd = variable->ToStoredUnits(CellValueNumber(kValueCol, row + 1), units_);
    writer.Set(variable->testType, number, predicted, sd);
    if (partial) details.emplace_back(number, DetailOf(number));
    if (number == 60) writer.Set(KPLTestType::kDeltaCO2, 59, predicted, sd);
    if (number == 52 || number == 53 || number == 54) {
      for (const std::int32_t testType : {KPLTestType::kFRCN2, KPLTestType::kPleth, KPLTestType::kFVC}) {
        writer.Set(testType, number, predicted, sd);
      }
    }
  }
  if (!partial) {
    const auto add = [&](std::int32_t number) {
      if (RowOfVariable(number) == 0) return;
      const KPLPredictedDetail detail = DetailOf(number);
      if (detail == KPLPredictedDetail{}) return;
      details.emplace_back(number, detail);
      if (number == 60) details.emplace_back(59, detail);
    };
    for (const auto& [number, slots] : *authorIndex_) add(number);
    if (content_->set.ageGroups.vcUsesFvcEquation) add(52);  // with the FVC equations' details
  }
  visit_->pfPredictedDetails.AssignAll(details);
}

std::int32_t CKPLPredDlg::RowOfVariable(std::int32_t variableNumber) const {
  if (variableNumber >= 0 && static_cast<std::size_t>(variableNumber) < rowOfVariable_.size())
    return rowOfVariable_[static_cast<std::size_t>(variableNumber)];
  if (rowOfOtherVariable_.empty()) return 0;
  const auto found = rowOfOtherVariable_.find(variableNumber);
  return found != rowOfOtherVariable_.end() ? found->second : 0;
}

double CKPLPredDlg::ReadPredicted(std::int32_t variableNumber) {
  const std::int32_t row = RowOfVariable(variableNumber);
  return row == 0 ? 0.0 : CellValueNumber(kValueCol, row);
}

void CKPLPredDlg::WritePredicted(std::int32_t variableNumber, double value) {
  const std::int32_t row = RowOfVariable(variableNumber);
  if (row == 0) return;
  SetCellFixed(kValueCol, row, value, 7);
  ValueWritten(row);
}

std::string CKPLPredDlg::PredictedText(std::int32_t variableNumber) {
  const std::int32_t row = RowOfVariable(variableNumber);
  return row == 0 ? std::string() : CellValueText(kValueCol, row);
}

void CKPLPredDlg::CopyValueTexts(std::int32_t fromVariable, std::int32_t toVariable) {
  const std::int32_t from = RowOfVariable(fromVariable);
  const std::int32_t to = RowOfVariable(toVariable);
  if (from == 0 || to == 0) return;
  for (std::int32_t k = 0; k < 2; ++k) {
    CopyCellValue(kValueCol, from + k, kValueCol, to + k);
    ValueWritten(to + k);
  }
}

bool CKPLPredDlg::HasNamedAuthor(std::int32_t variableNumber) {
  const KPLPredSelectedAuthor* entry = FindAuthor(variableNumber, -1);
  if (entry == nullptr) return false;
  state_.authorSI = entry->author.siUnits;
  return !entry->author.name.empty();
}

std::string CKPLPredDlg::AuthorOf(std::int32_t variableNumber) {
  const KPLPredSelectedAuthor* entry = FindAuthor(variableNumber, -1);
  if (entry == nullptr) return {};
  state_.authorSI = entry->author.siUnits;
  return entry->author.name;
}

std::string CKPLPredDlg::WrapEquation(const std::string& equation, const std::string& raceFactor,
                                      const std::string& unitFactor) {
  std::string text;
  WrapEquation(text, equation, raceFactor, unitFactor);
  return text;
}

void CKPLPredDlg::WrapEquation(std::string& text, const std::string& equation, const std::string& raceFactor,
                               const std::string& unitFactor) {
  text.clear();
  text.reserve(equation.size() + raceFactor.size() + unitFactor.size() + 8);
  text.append(kWrapOpen).append(equation).append(kWrapClose).append(raceFactor).append(kWrapClose).append(unitFactor);
}

std::string CKPLPredDlg::UnitFactor(bool authorSI, bool systemSI, std::int32_t variableNumber) {
  if (authorSI && !systemSI) return FormatToken(1.0 / KPLVariable::SIFactor(variableNumber));
  if (!authorSI && systemSI) return FormatToken(KPLVariable::SIFactor(variableNumber));
  return "1.0";
}

const char* CKPLPredDlg::TestLabel(std::int32_t testType) {
  const TestRow* row = FindTestRow(testType);
  return row != nullptr ? row->label : nullptr;
}

const KPLVariable* CKPLPredDlg::VariableOfIndexText(std::int32_t row) {
  const std::string text = CellText(kIndexCol, row);
  std::int32_t index = -1;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), index);
  const auto items = content_->variables.Items();
  if (error != std::errc() || end != text.data() + text.size() || index < 0 ||
      static_cast<std::size_t>(index) >= items.size()) {
    return nullptr;
  }
  return &items[static_cast<std::size_t>(index)];
}
