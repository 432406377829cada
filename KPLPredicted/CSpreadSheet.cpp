/*
 * Keeps the grid as one vector of cells per row, and CurrentCell grows a row only when a cell in
 * it is first written, so untouched cells cost nothing and read as empty. Every content setter
 * acts on the current cell (row_, col_), which SetRow and SetCol keep inside the grid size. When a
 * text cell is written or replaced, its column's lazy FindRow index is dropped. SetFormula
 * evaluates each distinct formula text once through a shared cache, and the formatting setters
 * reach either the current cell or a block through ForEachFormattedCell.
 */
#include "KPLPredicted/CSpreadSheet.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string_view>
#include <system_error>

#include "KPLClassLibrary/KplGlobal.h"

namespace {

// Module name passed with every ReportAssertion raised here.
constexpr const char* kModule = "KPLPredicted/CSpreadSheet";

// The shortest text that reads back as the same double; "0" for -0.
std::string NumberText(double value) {
  // True for both +0 and -0, so both print "0"; otherwise to_chars gives the shortest round-trip
  // text, e.g. 0.1 gives "0.1".
  if (value == 0) return "0";
  char buffer[32];
  const auto [end, status] = std::to_chars(buffer, buffer + sizeof buffer, value);
  // Any conversion failure falls back to "0".
  if (status != std::errc()) return "0";
  return std::string(buffer, end);
}

// The value with a fixed number of decimals, as the cell shows it.
std::string DecimalsText(double value, int decimals) {
  // Decimals are at most 15 (SetDecimals), so the longest fixed text is a sign, 309 integer
  // digits, a point and 15 digits, 326 chars, within 400; a failure falls back to the shortest
  // form.
  char buffer[400];
  const auto [end, status] =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
  if (status != std::errc()) return NumberText(value);
  std::string text(buffer, end);
  // "-0.00" shows as "0.00".
  if (text.front() == '-' && text.find_first_not_of("-0.") == std::string::npos) text.erase(0, 1);
  return text;
}

// A whole text that is one number, with an optional sign and blanks around it.
bool ParseNumberText(std::string_view text, double& value) {
  // An empty or all-blank text is not a number, so SetValueText stores it as text or empty.
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return false;
  const auto last = text.find_last_not_of(" \t\r\n");
  // "  -1e-3 " is trimmed to "-1e-3" before the sign is taken off.
  text = text.substr(first, last - first + 1);
  bool negate = false;
  if (text.front() == '+' || text.front() == '-') {
    negate = text.front() == '-';
    text.remove_prefix(1);
  }
  // Only digits, a point and an exponent: no "inf", "nan" or hexadecimal.
  if (text.empty() || !(std::isdigit(static_cast<unsigned char>(text.front())) || text.front() == '.')) return false;
  double parsed = 0;
  const auto [end, status] = std::from_chars(text.data(), text.data() + text.size(), parsed);
  // The whole text must be read: "12abc" or "1e" is rejected and becomes a text cell; "1e999" is
  // out of range and is rejected too.
  if (status != std::errc() || end != text.data() + text.size() || !std::isfinite(parsed)) return false;
  // The sign is applied after parsing, so "-0" gives -0.0; the value readers turn that into 0.
  value = negate ? -parsed : parsed;
  return true;
}

}  // namespace

// Sizes of 2 cover index 0 (headers) and 1, matching maxRow_ = maxCol_ = 1.
CSpreadSheet::CSpreadSheet() : rows_(2), hiddenCols_(2, false), textIndex_(2) {}

void CSpreadSheet::SetRow(std::int32_t row) {
  if (row < 0 || row > maxRow_) {
    ReportAssertion(0, kModule, __LINE__, KplFormat("Invalid row: %d.", row));
    return;
  }
  row_ = row;
}

void CSpreadSheet::SetCol(std::int32_t col) {
  if (col < 0 || col > maxCol_) {
    ReportAssertion(0, kModule, __LINE__, KplFormat("Invalid column: %d.", col));
    return;
  }
  col_ = col;
}

void CSpreadSheet::SetMaxRow(std::int32_t rows) {
  if (rows < 0 || rows > kMaxRows) {
    ReportAssertion(0, kModule, __LINE__, KplFormat("Invalid row count: %d.", rows));
    return;
  }
  maxRow_ = rows;
  rows_.resize(static_cast<std::size_t>(rows) + 1);
  row_ = std::min(row_, maxRow_);
  row2_ = std::min(row2_, maxRow_);
  // Rows added or dropped can change which row holds a text first, so every column index is
  // rebuilt on the next FindRow.
  for (TextIndex& index : textIndex_) index = TextIndex{};
}

void CSpreadSheet::SetMaxCol(std::int32_t cols) {
  if (cols < 0 || cols > kMaxCols) {
    ReportAssertion(0, kModule, __LINE__, KplFormat("Invalid column count: %d.", cols));
    return;
  }
  maxCol_ = cols;
  const auto size = static_cast<std::size_t>(cols) + 1;
  for (Row& row : rows_) {
    // Rows are only shortened here; shorter rows stay short until CurrentCell grows them.
    if (row.size() > size) row.resize(size);
  }
  hiddenCols_.resize(size, false);
  // Indexes of dropped columns go away; new columns start unbuilt.
  textIndex_.resize(size);
  col_ = std::min(col_, maxCol_);
  col2_ = std::min(col2_, maxCol_);
}

CSpreadSheet::Cell& CSpreadSheet::CurrentCell() {
  Row& row = rows_[static_cast<std::size_t>(row_)];
  if (row.size() <= static_cast<std::size_t>(col_)) {
    row.reserve(static_cast<std::size_t>(std::max(col_, maxCol_)) + 1);  // one allocation per row
    row.resize(static_cast<std::size_t>(col_) + 1);
  }
  return row[static_cast<std::size_t>(col_)];
}

void CSpreadSheet::ChangedText(std::int32_t col) {
  TextIndex& index = textIndex_[static_cast<std::size_t>(col)];
  // An index that is not built is rebuilt on the next FindRow anyway, so only a built one needs
  // resetting.
  if (index.built) index = TextIndex{};
}

void CSpreadSheet::SetText(const std::string& text) {
  Cell& cell = CurrentCell();
  // A text or empty cell holds no value: the same text changes nothing.
  if ((cell.kind == CellKind::kText || cell.kind == CellKind::kEmpty) && cell.text == text) return;
  // Empty text makes an empty cell, so FindRow never indexes "".
  cell.kind = text.empty() ? CellKind::kEmpty : CellKind::kText;
  cell.text = text;
  cell.value = 0;
  cell.result = {};
  ChangedText(col_);
}

std::string CSpreadSheet::GetText() const {
  const Cell* cell = FindCell(col_, row_);
  if (cell == nullptr) return {};
  switch (cell->kind) {
    case CellKind::kEmpty:
      return {};
    case CellKind::kText:
      return cell->text;
    case CellKind::kFormula:
    case CellKind::kLiteral:
      return cell->decimals >= 0 ? DecimalsText(cell->value, cell->decimals) : NumberText(cell->value);
  }
  return {};
}

void CSpreadSheet::SetFormula(const std::string& formula) {
  Cell& cell = CurrentCell();
  // FindRow indexes only text cells, so the index is dropped only when a text cell stops being
  // one.
  const bool wasText = cell.kind == CellKind::kText;
  cell.kind = CellKind::kFormula;
  cell.text = formula;
  // The cache is cleared all at once at 4096 entries before the insert, so it never holds more
  // than that.
  if (evaluated_.size() >= kMaxEvaluated) evaluated_.clear();
  auto [known, added] = evaluated_.try_emplace(formula);
  // try_emplace inserts a default result; the formula is evaluated only when its text is new, and
  // a repeated text reuses the stored result.
  if (added) known->second = EvaluateFormula(formula);
  cell.result = known->second;
  cell.value = cell.result.value;
  if (wasText) ChangedText(col_);
}

void CSpreadSheet::SetFormula(const std::string& formula, const KplFormulaResult& result) {
  Cell& cell = CurrentCell();
  const bool wasText = cell.kind == CellKind::kText;
  if (cell.kind != CellKind::kFormula || cell.text != formula) cell.text = formula;
  cell.kind = CellKind::kFormula;
  cell.result = result;
  cell.value = result.value;
  if (wasText) ChangedText(col_);
}

std::string CSpreadSheet::GetFormula() const {
  const Cell* cell = FindCell(col_, row_);
  return cell != nullptr && cell->kind == CellKind::kFormula ? cell->text : std::string();
}

std::string CSpreadSheet::GetValueText() const {
  const Cell* cell = FindCell(col_, row_);
  if (cell == nullptr) return {};
  switch (cell->kind) {
    case CellKind::kEmpty:
      return {};
    case CellKind::kText:
      return cell->text;
    case CellKind::kFormula:
    case CellKind::kLiteral:
      // Ignores the cell's decimals, unlike GetText: 3.14159 with 2 decimals gives "3.14" there
      // but "3.14159" here.
      return NumberText(cell->value);
  }
  return {};
}

void CSpreadSheet::SetValueText(const std::string& text) {
  double value = 0;
  // A non-number goes through SetText, so "" gives an empty cell.
  if (!ParseNumberText(text, value)) {
    SetText(text);
    return;
  }
  SetValueNumber(value);
}

void CSpreadSheet::SetValueNumber(double value) {
  Cell& cell = CurrentCell();
  const bool wasText = cell.kind == CellKind::kText;
  cell.kind = CellKind::kLiteral;
  cell.text.clear();
  cell.value = value;
  cell.result = {};
  if (wasText) ChangedText(col_);
}

// A number source is copied without a text round trip; a text source goes through SetValueText, so
// a text cell " 12 " copies as the literal 12; a missing or empty source empties the target.
void CSpreadSheet::SetValueOf(std::int32_t col, std::int32_t row) {
  const Cell* from = FindCell(col, row);
  if (from != nullptr && (from->kind == CellKind::kFormula || from->kind == CellKind::kLiteral)) {
    // The value's text reads back as the same number, -0 as 0.
    SetValueNumber(from->value == 0 ? 0.0 : from->value);
    return;
  }
  SetValueText(from != nullptr && from->kind == CellKind::kText ? std::string(from->text) : std::string());
}

std::string CSpreadSheet::GetErrorText() const {
  const Cell* cell = FindCell(col_, row_);
  if (cell == nullptr || cell->kind != CellKind::kFormula) return {};
  return DescribeFormulaError(cell->result, cell->text);
}

bool CSpreadSheet::CheckCell(std::int32_t col, std::int32_t row) {
  // An outside cell is reported and answers false; a cell that was never touched counts as having
  // a value.
  if (row < 0 || row > maxRow_ || col < 0 || col > maxCol_) {
    ReportAssertion(0, kModule, __LINE__, KplFormat("Invalid cell: column %d, row %d.", col, row));
    return false;
  }
  const Cell* cell = FindCell(col, row);
  return cell == nullptr || cell->kind != CellKind::kFormula || cell->result.ok();
}

void CSpreadSheet::SetBlockMode(bool on) { blockMode_ = on; }

void CSpreadSheet::SetRow2(std::int32_t row) {
  // -1 stands for the last row and is resolved only when a block is applied, so a later SetMaxRow
  // still applies.
  if (row < -1 || row > maxRow_) {
    ReportAssertion(0, kModule, __LINE__, KplFormat("Invalid block row: %d.", row));
    return;
  }
  row2_ = row;
}

void CSpreadSheet::SetCol2(std::int32_t col) {
  if (col < -1 || col > maxCol_) {
    ReportAssertion(0, kModule, __LINE__, KplFormat("Invalid block column: %d.", col));
    return;
  }
  col2_ = col;
}

template <typename Apply>
void CSpreadSheet::ForEachFormattedCell(Apply apply) {
  if (!blockMode_) {
    apply(CurrentCell());
    return;
  }
  // With row_ 5, col_ 3, row2_ 2, col2_ -1 and maxCol_ 4, rows 2 to 5 and columns 3 to 4 are
  // covered, 8 cells, whichever corner is smaller.
  const std::int32_t row2 = row2_ < 0 ? maxRow_ : row2_;
  const std::int32_t col2 = col2_ < 0 ? maxCol_ : col2_;
  const std::int32_t savedRow = row_;
  const std::int32_t savedCol = col_;
  for (std::int32_t r = std::min(savedRow, row2); r <= std::max(savedRow, row2); ++r) {
    for (std::int32_t c = std::min(savedCol, col2); c <= std::max(savedCol, col2); ++c) {
      // Moving the current cell lets CurrentCell create each cell of the block; the saved cell is
      // restored afterwards.
      row_ = r;
      col_ = c;
      apply(CurrentCell());
    }
  }
  row_ = savedRow;
  col_ = savedCol;
}

void CSpreadSheet::SetBlockFormat(std::int32_t format) {
  ForEachFormattedCell([format](Cell& cell) { cell.format = format; });
}

void CSpreadSheet::SetBlockColor(std::uint32_t color) {
  // Only the low 24 bits are kept: 0xFF112233 is stored as 0x00112233.
  ForEachFormattedCell([color](Cell& cell) { cell.color = color & 0x00FFFFFFu; });
}

void CSpreadSheet::SetDecimals(std::int16_t decimals) {
  // 0 to 15 keeps DecimalsText within its buffer; -1, never set, cannot be set again.
  if (decimals < 0 || decimals > 15) {
    ReportAssertion(0, kModule, __LINE__, KplFormat("Invalid decimals: %d.", decimals));
    return;
  }
  ForEachFormattedCell([decimals](Cell& cell) { cell.decimals = decimals; });
}

// No check is needed: col_ never exceeds maxCol_, and hiddenCols_ always has maxCol_ + 1 entries.
void CSpreadSheet::SetColHidden(bool hidden) { hiddenCols_[static_cast<std::size_t>(col_)] = hidden; }

bool CSpreadSheet::GetColHidden() const { return hiddenCols_[static_cast<std::size_t>(col_)]; }

std::int32_t CSpreadSheet::GetCellFormat() const {
  const Cell* cell = FindCell(col_, row_);
  return cell != nullptr ? cell->format : 0;
}

std::uint32_t CSpreadSheet::GetCellColor() const {
  const Cell* cell = FindCell(col_, row_);
  // A cell that was never touched answers the default white, 0x00FFFFFF.
  return cell != nullptr ? cell->color : Cell{}.color;
}

std::int16_t CSpreadSheet::GetDecimals() const {
  const Cell* cell = FindCell(col_, row_);
  return cell != nullptr ? cell->decimals : std::int16_t{-1};
}

std::int32_t CSpreadSheet::FindRow(std::int32_t col, const std::string& text) const {
  if (col < 0 || col > maxCol_) {
    ReportAssertion(0, kModule, __LINE__, KplFormat("Invalid column: %d.", col));
    return 0;
  }
  // The index is mutable so this const lookup can build it on first use.
  TextIndex& index = textIndex_[static_cast<std::size_t>(col)];
  if (!index.built) {
    index.firstRow.clear();
    // Row 0 holds headers and is never searched.
    for (std::int32_t r = 1; r <= maxRow_; ++r) {
      const Cell* cell = FindCell(col, r);
      // emplace keeps the first entry, so a duplicate text answers its lowest row.
      if (cell != nullptr && cell->kind == CellKind::kText) index.firstRow.emplace(cell->text, r);
    }
    index.built = true;
  }
  const auto found = index.firstRow.find(text);
  return found != index.firstRow.end() ? found->second : 0;
}
