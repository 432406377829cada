#include "tools/kplpredicted/CsvTable.h"

#include <charconv>
#include <cmath>
#include <fstream>
#include <sstream>

namespace kplcli {
namespace {

std::string Trim(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r");
  return std::string(text.substr(first, last - first + 1));
}

}  // namespace

std::vector<CsvRow> ReadCsv(const std::string& path, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot read " + path;
    return {};
  }
  std::vector<CsvRow> rows;
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    const std::string trimmed = Trim(line);
    if (trimmed.empty() || trimmed.front() == '#') continue;
    CsvRow row{number, {}};
    std::stringstream fields(trimmed);
    std::string field;
    while (std::getline(fields, field, ',')) row.fields.push_back(Trim(field));
    if (trimmed.back() == ',') row.fields.emplace_back();
    rows.push_back(std::move(row));
  }
  if (in.bad()) {
    error = "cannot read " + path;
    return {};
  }
  return rows;
}

std::optional<double> ParseFiniteNumber(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  double value = 0.0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) {
    return std::nullopt;
  }
  return value;
}

}  // namespace kplcli
