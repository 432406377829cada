// Reading the small CSV files of the measurement commands: one record per
// line, fields separated by commas, blanks around fields ignored, blank lines
// and lines starting with '#' skipped. Numbers must be finite.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kpljobs {

struct CsvRow {
  int line = 0;  // 1-based line number in the file
  std::vector<std::string> fields;
};

// The fields of one line, blanks around each trimmed; nothing for a blank
// line or a '#' comment.
[[nodiscard]] std::vector<std::string> SplitCsvLine(std::string_view line);

// The rows of `path`; empty with `error` set when the file cannot be read.
[[nodiscard]] std::vector<CsvRow> ReadCsv(const std::string& path, std::string& error);

// A finite number taking the whole field, or nothing.
[[nodiscard]] std::optional<double> ParseFiniteNumber(std::string_view text);

// The length of the well-formed UTF-8 character `text` starts with; 0 when
// it starts with none (or is empty).
[[nodiscard]] std::size_t Utf8CharLength(std::string_view text);
// Whether the whole text is well-formed UTF-8.
[[nodiscard]] bool IsUtf8(std::string_view text);

}  // namespace kpljobs
