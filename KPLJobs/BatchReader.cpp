/*
 * Reads batch input line by line through a 64 KiB block buffer and turns each line into a
 * BatchRecord. Open must succeed before Next: it picks standard input or the file and, for CSV,
 * reads the header into columns_, mapping each column to a visit field or a variable. Next skips
 * blank lines and CSV comment lines, starts the record with its line number as id, and parses the
 * line as JSON or as a CSV row into a visit. Check then runs KPLPlausibility and MeasuredChecks on
 * that visit. A refused record keeps its errors with a null visit, and an overlong or NUL-holding
 * line becomes such a record instead of ending the input.
 */
#include "KPLJobs/BatchReader.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <set>

#include <nlohmann/json.hpp>

#include "KPLPredicted/KPLPlausibility.h"
#include "KPLSqliteStore/JsonText.h"
#include "KPLClassLibrary/KplNearest.h"
#include "KPLJobs/CsvTable.h"

namespace kpljobs {
namespace {

using nlohmann::json;

// A longer line is refused, so that one line cannot take the memory.
constexpr std::size_t kMaxLineBytes = 1 << 20;

// The visit fields a CSV column may hold, in the order of BatchReader::Field;
// the first six must be there.
constexpr const char* kFieldColumns[] = {"id",     "sex",       "race",      "age",         "height",
                                         "weight", "visitDate", "birthDate", "predSetName", "armSpan"};
// Counts the leading entries of kFieldColumns, id through weight, that ReadHeader requires.
constexpr std::size_t kRequiredColumns = 6;

// The result is "id, sex, race, ...", used in the message for an unknown column.
std::string FieldList() {
  std::string list;
  for (const char* f : kFieldColumns) list += (list.empty() ? "" : ", ") + std::string(f);
  return list;
}

// Header names match fields regardless of letter case, so "Height" or "ID" is taken as the field.
bool SameLetters(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// The comparison is case-sensitive, so a path ending in ".CSV" is read as JSON Lines unless "csv"
// is given.
bool EndsWith(const std::string& text, const char* suffix) {
  const std::size_t n = std::strlen(suffix);
  return text.size() >= n && text.compare(text.size() - n, n, suffix) == 0;
}

// A reader error names the visit file's path of the field; a CSV row names
// its columns.
std::string CsvFieldName(const std::string& error) {
  // Strips "patient." and rewrites a measured value's path. For example, "efforts[0].values.FVC:
  // ..." becomes "FVC: ...", while "efforts[0].values: ..." becomes "measured values: ...".
  std::string text = error;
  if (text.rfind("patient.", 0) == 0) text.erase(0, 8);
  if (text.rfind("efforts[", 0) == 0) {
    const auto values = text.find("].values");
    if (values != std::string::npos) {
      text.erase(0, values + 8);
      text = text.rfind('.', 0) == 0 ? text.substr(1) : "measured values" + text;
    }
  }
  return text;
}

// A null visit is what marks the record as refused.
void Refuse(BatchRecord& record, std::vector<std::string>& errors) {
  record.visit.reset();
  record.errors = std::move(errors);
}

// Checks the visit read with `errors`; refused with the reasons otherwise.
void Check(BatchRecord& record, std::vector<std::string>& errors, bool csv, const MeasuredChecks& measuredChecks) {
  // MeasuredChecks runs only when plausibility passes, so a refused record carries the errors of
  // one stage. When the visit could not be read, the reader's own errors stay.
  if (record.visit) errors = KPLPlausibility::Check(record.visit->visit);
  if (errors.empty() && record.visit) errors = measuredChecks.Check(record.visit->measured);
  if (!errors.empty()) {
    if (csv) {
      for (auto& e : errors) e = CsvFieldName(e);
    }
    return Refuse(record, errors);
  }
  // The GX calculator takes the stored age: store the age at the visit when
  // only the birth date is given, as calculate does.
  if (record.visit->visit.age == 0.0f) record.visit->visit.age = static_cast<float>(record.visit->visit.AgeAtVisit());
}

}  // namespace

BatchReader::BatchReader(std::string path, const std::string& format, const KPLVariableNames& names,
                         const MeasuredChecks& measuredChecks)
    : path_(std::move(path)), names_(names), measuredChecks_(measuredChecks) {
  // Only "csv", or an empty format with a path ending in ".csv", selects CSV; "jsonl" and any
  // other text keep JSON Lines. With the stream constructor, `name` plays the role of the path
  // here.
  if (format == "csv" || (format.empty() && EndsWith(path_, ".csv"))) format_ = Format::kCsv;
}

BatchReader::BatchReader(std::FILE* stream, std::string name, const std::string& format,
                         const KPLVariableNames& names, const MeasuredChecks& measuredChecks)
    : BatchReader(std::move(name), format, names, measuredChecks) {
  // ownsFile_ stays false, so the destructor leaves the caller's stream open.
  file_ = stream;
}

BatchReader::~BatchReader() {
  // Standard input and streams passed in are never closed here.
  if (ownsFile_ && file_ != nullptr) std::fclose(file_);
}

bool BatchReader::Open() {
  // Standard input is not owned, and totalBytes_ stays 0 for it.
  if (file_ == nullptr && path_ == "-") {
    file_ = stdin;
  } else if (file_ == nullptr) {
    file_ = std::fopen(path_.c_str(), "rb");
    if (file_ == nullptr) {
      error_ = "cannot read " + path_ + ": " + std::strerror(errno);
      return false;
    }
    ownsFile_ = true;
    std::error_code ec;
    // The error_code form does not throw. When the size is unknown, for example for a pipe,
    // totalBytes_ stays 0.
    const auto size = std::filesystem::file_size(path_, ec);
    if (!ec) totalBytes_ = size;
  }
  // JSON Lines has no header. For CSV, a bad header makes Open fail.
  return format_ != Format::kCsv || ReadHeader();
}

bool BatchReader::ReadLine(std::string& line) {
  line.clear();
  lineProblem_.clear();
  bool any = false;
  bool tooLong = false;
  for (;;) {
    // The buffer is refilled only once it is consumed. A line spanning blocks is assembled from
    // pieces, each piece up to and including the next '\n'.
    if (bufferAt_ == bufferEnd_) {
      if (buffer_.empty()) buffer_.resize(1 << 16);
      bufferAt_ = 0;
      bufferEnd_ = std::fread(buffer_.data(), 1, buffer_.size(), file_);
      if (bufferEnd_ == 0) break;
    }
    any = true;
    const char* from = buffer_.data() + bufferAt_;
    const std::size_t available = bufferEnd_ - bufferAt_;
    const void* newline = std::memchr(from, '\n', available);
    const std::size_t n =
        newline ? static_cast<std::size_t>(static_cast<const char*>(newline) - from) + 1 : available;
    bufferAt_ += n;
    bytesRead_ += n;
    // After the limit is passed, the bytes are still consumed up to the newline but no longer
    // stored, so the next call starts on the following line. bytesRead_ counts the dropped bytes
    // too.
    if (!tooLong) {
      if (line.size() + n > kMaxLineBytes) {
        tooLong = true;
        line.clear();
      } else {
        line.append(from, n);
      }
    }
    if (newline) break;
  }
  // A zero fread means end of input or an error; ferror tells which, after the partial line is
  // taken.
  if (std::ferror(file_) != 0) {
    error_ = "cannot read " + path_ + ": " + std::strerror(errno);
    return false;
  }
  // Only input with no bytes left ends reading; a last line without '\n' still counts.
  if (!any) return false;
  ++lineNumber_;
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  if (tooLong) {
    lineProblem_ = "the line is longer than " + std::to_string(kMaxLineBytes) + " bytes";
    line.clear();
  } else if (const auto nul = line.find('\0'); nul != std::string::npos) {
    lineProblem_ = "the line holds a NUL byte (byte " + std::to_string(nul + 1) + ")";
    line.clear();
  }
  return true;
}

bool BatchReader::ReadHeader() {
  std::string line;
  std::vector<std::string> names;
  // Lines are read until SplitCsvLine gives at least one name. A read error or a refused line
  // stops Open.
  while (names.empty()) {
    if (!ReadLine(line)) {
      // A read error already set by ReadLine is kept.
      if (error_.empty()) error_ = path_ + ": no header line (id,sex,race,age,height,weight, then values: FVC,FEV1,...)";
      return false;
    }
    if (!lineProblem_.empty()) {
      error_ = path_ + " line " + std::to_string(lineNumber_) + ": " + lineProblem_;
      return false;
    }
    names = SplitCsvLine(line);
  }
  // One field holding the separator of another convention: say which to use.
  if (names.size() == 1) {
    for (const char separator : {';', '\t'}) {
      if (names[0].find(separator) != std::string::npos) {
        error_ = path_ + " line " + std::to_string(lineNumber_) + ": the columns are separated by " +
                 (separator == ';' ? "semicolons" : "tabs") + ": separate them with commas (id,sex,race,age,...)";
        return false;
      }
    }
  }
  std::set<std::string> seen;
  std::vector<std::string> problems;
  std::vector<std::string> fieldNames(std::begin(kFieldColumns), std::end(kFieldColumns));
  for (const std::string& name : names) {
    Column column;
    column.name = name;
    // Fields are matched first, so a name equal to a field is never looked up as a variable.
    const auto* field = std::find_if(std::begin(kFieldColumns), std::end(kFieldColumns),
                                     [&](const char* f) { return SameLetters(name, f); });
    if (field != std::end(kFieldColumns)) {
      column.field = static_cast<Field>(field - std::begin(kFieldColumns));
      column.key = *field;
    } else {
      const auto lookup = names_.Find(name);
      if (lookup.ok()) {
        column.variable = lookup.variable->variableNumber;
        column.testType = lookup.variable->testType;
        // The key is the variable's number, so two columns resolving to the same variable collide
        // in `seen`.
        column.key = std::to_string(column.variable);
      } else if (lookup.match == KPLVariableNames::Match::kAmbiguous) {
        problems.push_back("column " + names_.Refusal(name, lookup));
      } else if (const std::string nearField = KplNearest(name, fieldNames); !nearField.empty()) {
        problems.push_back("column \"" + name + "\" names no visit field and no variable; did you mean \"" +
                           nearField + "\"?");
      } else if (const std::string nearVariable = names_.Suggestion(name); !nearVariable.empty()) {
        problems.push_back("column \"" + name + "\" names no visit field and no variable; did you mean " +
                           nearVariable + "?");
      } else {
        problems.push_back("column \"" + name + "\" names no visit field (" + FieldList() +
                           ") and no variable (a name or number: FVC or 2, FEV1 or 4, ...; " +
                           "kplpredicted variables list shows them)");
      }
    }
    // Unresolved columns have an empty key and are not checked for duplicates.
    if (!column.key.empty() && !seen.insert(column.key).second) {
      problems.push_back("column \"" + name + "\" appears twice" +
                         (column.variable != 0 ? " (variable " + column.key + ")" : ""));
    }
    columns_.push_back(std::move(column));
  }
  // Field columns are keyed by their kFieldColumns text, and variables by digits, so a variable
  // never stands in for a required field.
  for (std::size_t i = 0; i < kRequiredColumns; ++i) {
    if (seen.count(kFieldColumns[i]) == 0) problems.push_back(std::string("column \"") + kFieldColumns[i] + "\" is missing");
  }
  if (!problems.empty()) {
    // All problems are reported together, joined by "; ", under the header's line number.
    error_ = path_ + " line " + std::to_string(lineNumber_) + ": ";
    for (std::size_t i = 0; i < problems.size(); ++i) error_ += (i ? "; " : "") + problems[i];
    return false;
  }
  return true;
}

bool BatchReader::Next(BatchRecord& record) {
  std::string line;
  for (;;) {
    if (!ReadLine(line)) return false;
    if (!lineProblem_.empty()) break;
    // Lines of only spaces and tabs are skipped. A '#' line is a comment in CSV only; in JSON
    // Lines it reaches the parser and is refused there.
    if (line.find_first_not_of(" \t") == std::string::npos) continue;
    if (format_ == Format::kCsv && line.front() == '#') continue;
    break;
  }
  // The record is reset so that nothing carries over from the previous one. Its id defaults to the
  // line number until the line gives another.
  record = BatchRecord{};
  record.line = lineNumber_;
  record.id = std::to_string(lineNumber_);
  if (!lineProblem_.empty()) {
    record.errors.push_back(lineProblem_);
    return true;
  }
  if (format_ == Format::kCsv) {
    FromCsvRow(line, record);
  } else {
    FromJsonLine(line, record);
  }
  return true;
}

void BatchReader::FromJsonLine(const std::string& line, BatchRecord& record) const {
  kplstore::JsonFailure failure;
  json document = kplstore::ParseJsonText(line, failure);
  // The location of a parse failure, when known, is prefixed to the message.
  if (document.is_discarded()) {
    record.errors.push_back(failure.where.empty() ? failure.what : failure.where + ": " + failure.what);
    return;
  }
  if (document.is_object()) {
    // "id" is erased before ReadVisit, so the visit reader never sees it. An integer id is kept as
    // its text, for example 42 as "42"; a fraction, boolean or null is refused. A document that is
    // not an object goes to ReadVisit as it is.
    if (auto id = document.find("id"); id != document.end()) {
      if (id->is_string()) {
        record.id = id->get<std::string>();
        if (record.id.find('\0') != std::string::npos) {
          record.id = std::to_string(lineNumber_);
          record.errors.push_back("id: holds a NUL character");
          return;
        }
      } else if (id->is_number_integer()) {
        record.id = id->dump();
      } else {
        record.errors.push_back("id: must be a text or a whole number");
        return;
      }
      document.erase(id);
    }
  }
  std::vector<std::string> errors;
  record.visit = ReadVisit(document, errors, &names_);
  Check(record, errors, false, measuredChecks_);
}

void BatchReader::FromCsvRow(const std::string& line, BatchRecord& record) const {
  const std::vector<std::string> fields = SplitCsvLine(line);
  // For example, 7 fields under an 8-column header refuse the row with "7 fields where the header
  // names 8".
  if (fields.size() != columns_.size()) {
    record.errors.push_back(std::to_string(fields.size()) + " fields where the header names " +
                            std::to_string(columns_.size()));
    return;
  }
  VisitRow row;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const Column& column = columns_[i];
    const std::string& cell = fields[i];
    // The texts of a row go into the output; only well-formed text is taken.
    if (!IsUtf8(cell)) {
      record.errors.push_back(column.name + ": is not valid UTF-8 text");
      continue;
    }
    if (column.field == Field::kId) {
      // An empty id cell keeps the line-number id.
      if (!cell.empty()) record.id = cell;
      continue;
    }
    // Empty cells leave their field unset rather than zero.
    if (cell.empty()) continue;
    switch (column.field) {
      case Field::kVisitDate: row.visitDate = cell; continue;
      case Field::kPredSetName: row.predSetName = cell; continue;
      case Field::kBirthDate: row.birthDate = cell; continue;
      default: break;
    }
    // Sex and race are parsed as numbers too; the message names their codes only for the reader's
    // guidance.
    const std::optional<double> number = ParseFiniteNumber(cell);
    if (!number) {
      record.errors.push_back(column.name + ": \"" + cell + "\" is not " +
                              (column.field == Field::kSex    ? "a code: give 1 (male) or 2 (female)"
                               : column.field == Field::kRace ? "a code: give 1 Caucasian, 2 Black, 3 Hispanic, 4 "
                                                                "Asian, 5 unspecified, 6 NE Asian or 7 SE Asian"
                                                              : "a finite number"));
      continue;
    }
    switch (column.field) {
      case Field::kSex: row.sex = number; break;
      case Field::kRace: row.race = number; break;
      case Field::kAge: row.age = number; break;
      case Field::kHeight: row.height = number; break;
      case Field::kWeight: row.weight = number; break;
      case Field::kArmSpan: row.armSpan = number; break;
      // Value columns are appended in column order, each carrying its test, variable number and
      // key.
      default: row.values.push_back({column.testType, column.variable, column.key, *number}); break;
    }
  }
  // Any cell error refuses the row before ReadVisitRow, so record.visit stays null.
  if (!record.errors.empty()) return;
  std::vector<std::string> errors;
  record.visit = ReadVisitRow(row, errors);
  Check(record, errors, true, measuredChecks_);
}

}  // namespace kpljobs
