// The records of a batch: visits one per line, as JSON Lines (the visit
// format of `calculate` plus an optional "id") or as CSV with a header
// (id, sex, race, age, height, weight, optional visitDate, birthDate,
// predSetName, armSpan, then measured values in columns named by variable
// name or number). A line is read by ReadVisit, a row by ReadVisitRow as the
// JSON visit of its fields; both are checked by KPLPlausibility and
// MeasuredChecks, so a line and a row are refused for the same reasons as a
// visit of calculate.
// The input is read a line at a time: memory does not grow with its size.
#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "KPLJobs/MeasuredChecks.h"
#include "KPLJobs/VisitJson.h"

namespace kpljobs {

struct BatchRecord {
  std::int64_t line = 0;  // 1-based line of the input
  std::string id;         // the record's id; its line number when it has none
  std::unique_ptr<VisitDocument> visit;  // null when refused
  std::vector<std::string> errors;       // why it was refused, each naming the field
};

class BatchReader {
 public:
  enum class Format { kJsonLines, kCsv };

  // `path` "-" reads standard input. `format` "csv" or "jsonl"; "" chooses by
  // the file's extension (.csv, else JSON Lines). `names`, the PF variables
  // a CSV column or a visit's values may name, and `measuredChecks`, which
  // checks the measured values, outlive the reader.
  BatchReader(std::string path, const std::string& format, const KPLVariableNames& names,
              const MeasuredChecks& measuredChecks);
  // Reads an open stream the caller closes; `name` names it in messages.
  BatchReader(std::FILE* stream, std::string name, const std::string& format, const KPLVariableNames& names,
              const MeasuredChecks& measuredChecks);
  ~BatchReader();
  BatchReader(const BatchReader&) = delete;
  BatchReader& operator=(const BatchReader&) = delete;

  // Opens the input and reads a CSV header; false with Error() set.
  [[nodiscard]] bool Open();
  // The next record; false at the end of the input or on a read error
  // (Error() is then set).
  [[nodiscard]] bool Next(BatchRecord& record);

  [[nodiscard]] const std::string& Error() const { return error_; }
  [[nodiscard]] Format InputFormat() const { return format_; }
  // Bytes read so far and the file's size (0 for standard input or unknown).
  [[nodiscard]] std::uint64_t BytesRead() const { return bytesRead_; }
  [[nodiscard]] std::uint64_t TotalBytes() const { return totalBytes_; }

 private:
  bool ReadLine(std::string& line);
  void FromJsonLine(const std::string& line, BatchRecord& record) const;
  void FromCsvRow(const std::string& line, BatchRecord& record) const;
  bool ReadHeader();

  std::string path_;
  Format format_ = Format::kJsonLines;
  const KPLVariableNames& names_;
  const MeasuredChecks& measuredChecks_;
  std::FILE* file_ = nullptr;
  bool ownsFile_ = false;
  // The input read in blocks: a line is its bytes up to the line end, NULs
  // included.
  std::vector<char> buffer_;
  std::size_t bufferAt_ = 0;
  std::size_t bufferEnd_ = 0;
  std::string lineProblem_;  // why the last line read is refused, or empty
  std::int64_t lineNumber_ = 0;
  std::uint64_t bytesRead_ = 0;
  std::uint64_t totalBytes_ = 0;
  std::string error_;

  // CSV: the column names and, for each column, what it holds.
  enum class Field { kId, kSex, kRace, kAge, kHeight, kWeight, kVisitDate, kBirthDate, kPredSetName, kArmSpan, kValue };
  struct Column {
    std::string name;           // as the header gives it
    Field field = Field::kValue;
    std::string key;            // the visit's field or the variable's number
    std::int32_t variable = 0;  // kValue: the measured value's number
    std::int32_t testType = 0;  // kValue: its test
  };
  std::vector<Column> columns_;
};

}  // namespace kpljobs
