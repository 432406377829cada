// KPLSplineRows: the data lines of a spline reference table file, read
// whole and parsed once, so that any number of spline tables (one per
// patient) can take their rows from it without reading the file again. The
// rows are never changed once read: one object may serve several threads.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class KPLSplineRows {
 public:
  struct Row {
    double lineAge = 0;            // the line's leading number
    std::vector<double> columns;   // each tab-separated column's leading number, column 1 first
    std::vector<char> numeric;     // by column: whether the cell is one finite number and nothing else
    int lineNumber = 0;            // in the file, 1 first
    // Column `column` (1-based); 0 past the line's last column.
    [[nodiscard]] double Column(int column) const {
      const auto index = static_cast<std::size_t>(column - 1);
      return index < columns.size() ? columns[index] : 0.0;
    }
    // Whether column `column` (1-based) is there and one finite number.
    [[nodiscard]] bool IsNumber(int column) const {
      const auto index = static_cast<std::size_t>(column - 1);
      return index < numeric.size() && numeric[index] != 0;
    }
  };

  // Reads the file at `path` (the configuration folder spelt "Cfg" or "CFG":
  // the other spelling is tried when the file is missing). The three header
  // lines are skipped. A file that cannot be read gives rows with Error() set.
  [[nodiscard]] static std::shared_ptr<const KPLSplineRows> Read(const std::string& path);

  [[nodiscard]] const std::vector<Row>& Rows() const { return rows_; }
  // errno of the failed open or read; 0 when the file was read.
  [[nodiscard]] int Error() const { return error_; }
  // Whether the rows' ages never fall from one row to the next.
  [[nodiscard]] bool AgesAscend() const { return agesAscend_; }

  // Reads a text as the C library's text-to-double conversion does (leading
  // blanks, the longest number prefix, 0 when there is none), but with a "."
  // decimal point whatever the locale, and without "inf", "nan" or hexadecimal.
  [[nodiscard]] static double ParseLeadingDouble(std::string_view text);
  // One data line parsed; `lineNumber` is its place in the file.
  [[nodiscard]] static Row ParseRow(std::string_view line, int lineNumber);
  // Opens a table file by the rule of Read; null with errno set when it cannot.
  [[nodiscard]] static std::FILE* Open(const std::string& path);
  // The next line without its line end; false at the end of the file.
  [[nodiscard]] static bool ReadLine(std::FILE* file, std::string& line);

 private:
  std::vector<Row> rows_;
  int error_ = 0;
  bool agesAscend_ = true;
};
