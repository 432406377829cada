#include "KPLDomainObjects/KPLSigTesterTable.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "KPLClassLibrary/KplGlobal.h"

namespace {

// Truncation toward zero kept inside the int range (NaN gives 0).
int TruncateToInt(double value) {
  if (std::isnan(value)) return 0;
  constexpr double kLow = std::numeric_limits<int>::min();
  constexpr double kHigh = std::numeric_limits<int>::max();
  return static_cast<int>(std::clamp(std::trunc(value), kLow, kHigh));
}

}  // namespace

KPLSigTesterTable::KPLSigTesterTable(std::string name, int columnCount) : name(std::move(name)) {
  columns.resize(static_cast<std::size_t>(std::clamp(columnCount, 0, kMaxColumns)));
  std::replace(this->name.begin(), this->name.end(), ' ', '_');
}

std::string KPLSigTesterTable::FormatCell(const Column& column, std::int32_t row) {
  const int width = column.width;
  if (row < 0) return KplFormat("%*.*s", width, width, column.name.c_str());
  const auto index = static_cast<std::size_t>(row);
  if (index >= column.values.size() || column.values[index] == std::numeric_limits<double>::lowest()) {
    return KplFormat("%*.*s", width, width, "");
  }
  const double value = column.values[index];
  if (column.format == 'f') return KplFormat("%*.*f", width, column.precision, value);
  if (column.format == 't') {
    // Whole minutes with two digits at least ("%02.2d" prints the same).
    const std::string time = KplFormat("%.2d:%07.3f", TruncateToInt(value * (1.0 / 60)), std::fmod(value, 60.0));
    return KplFormat("%*.*s", width, width, time.c_str());
  }
  return KplFormat("%*d", width, TruncateToInt(value));
}

std::string KPLSigTesterTable::Format() const {
  const std::int32_t rowCount = columns.empty() ? 0 : static_cast<std::int32_t>(columns.front().values.size());
  std::string text = KplFormat("<SigTester Table 1.00 %s %d,%d", name.c_str(), rowCount, ColumnCount());
  for (const Column& column : columns) {
    text += KplFormat(",%d,%d,%d,%c", column.id, column.width, column.precision, column.format);
  }
  text += ">\n";
  for (std::int32_t row = -1; row < rowCount; ++row) {
    text += marked.contains(row) ? '*' : ' ';
    for (std::size_t c = 0; c < columns.size(); ++c) {
      if (c > 0) text += ',';
      text += FormatCell(columns[c], row);
    }
    text += '\n';
  }
  text += "<SigTester Table End>\n";
  return text;
}

bool KPLSigTesterTable::Write(std::FILE* file) const {
  const std::string text = Format();
  return std::fwrite(text.data(), 1, text.size(), file) == text.size();
}
