// KPLSigTesterTable: a text table of named numeric columns, written in the
// "SigTester" layout: a header line with the table name and column formats,
// a row of column names, one row per value (marked rows start with "*"), and
// an end line.
#pragma once

#include <cstdint>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

class KPLSigTesterTable {
 public:
  static constexpr int kMaxColumns = 17;

  struct Column {
    std::int32_t id = 0;
    std::int32_t width = 12;
    std::int32_t precision = 5;
    char format = 'f';  // 'f' fixed, 't' minutes:seconds, other: integer
    std::string name;
    std::vector<double> values;
  };

  // `columnCount` is limited to 0 to kMaxColumns.
  KPLSigTesterTable(std::string name, int columnCount);

  [[nodiscard]] int ColumnCount() const { return static_cast<int>(columns.size()); }
  Column& GetColumn(int index) { return columns.at(static_cast<std::size_t>(index)); }
  void MarkRow(std::int32_t row) { marked.insert(row); }

  // The whole table as text, lines ended with "\n".
  [[nodiscard]] std::string Format() const;
  // Writes Format() to an open file; false when the write fails.
  bool Write(std::FILE* file) const;

  // A value cell: blank for a missing value (the most negative double).
  [[nodiscard]] static std::string FormatCell(const Column& column, std::int32_t row);

 private:
  std::string name;
  std::vector<Column> columns;
  std::set<std::int32_t> marked;
};
