/*
 * Reads CSV files line by line for the measurement commands and validates numbers and UTF-8.
 * ReadCsv opens the file, passes each line to SplitCsvLine, and keeps only the lines that have
 * fields, each tagged with its line number. Callers then turn fields into values with
 * ParseFiniteNumber.
 */
#include "KPLJobs/CsvTable.h"

#include <charconv>
#include <cmath>
#include <fstream>

namespace kpljobs {
namespace {

std::string Trim(std::string_view text) {
  // Carriage returns count as blanks, so CRLF files read the same as LF files even in binary mode.
  const auto first = text.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r");
  return std::string(text.substr(first, last - first + 1));
}

}  // namespace

std::vector<std::string> SplitCsvLine(std::string_view line) {
  const std::string trimmed = Trim(line);
  // Only a '#' as the first non-blank character marks a comment; a '#' later in a line stays in
  // its field.
  if (trimmed.empty() || trimmed.front() == '#') return {};
  std::vector<std::string> fields;
  std::string_view rest(trimmed);
  // There is no quoting: every comma splits. So "1,,2" gives three fields with an empty middle
  // one, and a trailing comma gives an empty last field.
  for (;;) {
    const auto comma = rest.find(',');
    fields.push_back(Trim(rest.substr(0, comma)));
    if (comma == std::string_view::npos) return fields;
    rest.remove_prefix(comma + 1);
  }
}

std::vector<CsvRow> ReadCsv(const std::string& path, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot read " + path;
    return {};
  }
  std::vector<CsvRow> rows;
  std::string line;
  // Every line is counted, skipped ones too, so messages name the file's own line numbers.
  for (int number = 1; std::getline(in, line); ++number) {
    CsvRow row{number, SplitCsvLine(line)};
    if (!row.fields.empty()) rows.push_back(std::move(row));
  }
  // bad() tells a real read failure apart from the normal end of file that stops getline.
  if (in.bad()) {
    error = "cannot read " + path;
    return {};
  }
  return rows;
}

std::optional<double> ParseFiniteNumber(std::string_view text) {
  // from_chars accepts no leading '+', so it is dropped first.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  double value = 0.0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Refuses empty text, trailing characters ("1.5x") and out-of-range values such as "1e999". It
  // also refuses "inf" and "nan", which from_chars accepts but isfinite rejects.
  if (text.empty() || ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) {
    return std::nullopt;
  }
  return value;
}

std::size_t Utf8CharLength(std::string_view text) {
  if (text.empty()) return 0;
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80) return 1;
  // The second byte's range excludes overlong forms, surrogates and code
  // points above U+10FFFF.
  std::size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  // Example: E0 80 80 is an overlong form; its second byte is below A0, so the length is 0.
  if (text.size() < length || byte(1) < low || byte(1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i)
    if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
  return length;
}

bool IsUtf8(std::string_view text) {
  // Empty text counts as well-formed; each step removes one whole character.
  while (!text.empty()) {
    const std::size_t n = Utf8CharLength(text);
    if (n == 0) return false;
    text.remove_prefix(n);
  }
  return true;
}

}  // namespace kpljobs
