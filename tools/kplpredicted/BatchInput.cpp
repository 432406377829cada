#include "tools/kplpredicted/BatchInput.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <set>

#include <nlohmann/json.hpp>

#include "KPLPredicted/KPLPlausibility.h"
#include "KPLSqliteStore/JsonText.h"
#include "tools/kplpredicted/CsvTable.h"

namespace kplcli {
namespace {

using nlohmann::json;

// A longer line is refused, so that one line cannot take the memory.
constexpr std::size_t kMaxLineBytes = 1 << 20;

constexpr const char* kRequiredColumns[] = {"id", "sex", "race", "age", "height", "weight"};
constexpr const char* kOptionalColumns[] = {"visitDate", "birthDate", "predSetName", "armSpan"};

bool EndsWith(const std::string& text, const char* suffix) {
  const std::size_t n = std::strlen(suffix);
  return text.size() >= n && text.compare(text.size() - n, n, suffix) == 0;
}

// A reader error names the visit file's path of the field; a CSV row names
// its columns.
std::string CsvFieldName(const std::string& error) {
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

void Refuse(BatchRecord& record, std::vector<std::string>& errors) {
  record.visit.reset();
  record.errors = std::move(errors);
}

// The visit of a JSON object, checked; refused with the reasons otherwise.
void ReadChecked(const json& object, BatchRecord& record, bool csv, const MeasuredChecks& measuredChecks) {
  std::vector<std::string> errors;
  record.visit = ReadVisit(object, errors);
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

BatchReader::BatchReader(std::string path, const std::string& format, std::map<std::int32_t, std::int32_t> testTypeOf,
                         const MeasuredChecks& measuredChecks)
    : path_(std::move(path)), testTypeOf_(std::move(testTypeOf)), measuredChecks_(measuredChecks) {
  if (format == "csv" || (format.empty() && EndsWith(path_, ".csv"))) format_ = Format::kCsv;
}

BatchReader::~BatchReader() {
  if (ownsFile_ && file_ != nullptr) std::fclose(file_);
}

bool BatchReader::Open() {
  if (path_ == "-") {
    file_ = stdin;
  } else {
    file_ = std::fopen(path_.c_str(), "rb");
    if (file_ == nullptr) {
      error_ = "cannot read " + path_ + ": " + std::strerror(errno);
      return false;
    }
    ownsFile_ = true;
    std::error_code ec;
    const auto size = std::filesystem::file_size(path_, ec);
    if (!ec) totalBytes_ = size;
  }
  return format_ != Format::kCsv || ReadHeader();
}

bool BatchReader::ReadLine(std::string& line) {
  line.clear();
  lineProblem_.clear();
  bool any = false;
  bool tooLong = false;
  for (;;) {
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
  if (std::ferror(file_) != 0) {
    error_ = "cannot read " + path_ + ": " + std::strerror(errno);
    return false;
  }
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
  while (names.empty()) {
    if (!ReadLine(line)) {
      if (error_.empty()) error_ = path_ + ": no header line (id, sex, race, age, height, weight, ...)";
      return false;
    }
    if (!lineProblem_.empty()) {
      error_ = path_ + " line " + std::to_string(lineNumber_) + ": " + lineProblem_;
      return false;
    }
    names = SplitCsvLine(line);
  }
  std::set<std::string> seen;
  std::vector<std::string> problems;
  for (const std::string& name : names) {
    Column column{name, 0};
    if (!seen.insert(name).second) problems.push_back("column \"" + name + "\" appears twice");
    const bool known = std::any_of(std::begin(kRequiredColumns), std::end(kRequiredColumns),
                                   [&](const char* c) { return name == c; }) ||
                       std::any_of(std::begin(kOptionalColumns), std::end(kOptionalColumns),
                                   [&](const char* c) { return name == c; });
    if (!known) {
      std::int32_t number = 0;
      const auto [end, ec] = std::from_chars(name.data(), name.data() + name.size(), number);
      if (name.empty() || ec != std::errc() || end != name.data() + name.size() || testTypeOf_.count(number) == 0) {
        problems.push_back("column \"" + name + "\" is neither a visit field nor a PF variable number");
      } else {
        column.variable = number;
      }
    }
    columns_.push_back(std::move(column));
  }
  for (const char* required : kRequiredColumns) {
    if (seen.count(required) == 0) problems.push_back(std::string("column \"") + required + "\" is missing");
  }
  if (!problems.empty()) {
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
    if (line.find_first_not_of(" \t") == std::string::npos) continue;
    if (format_ == Format::kCsv && line.front() == '#') continue;
    break;
  }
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
  if (document.is_discarded()) {
    record.errors.push_back(failure.where.empty() ? failure.what : failure.where + ": " + failure.what);
    return;
  }
  if (document.is_object()) {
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
  ReadChecked(document, record, false, measuredChecks_);
}

void BatchReader::FromCsvRow(const std::string& line, BatchRecord& record) const {
  const std::vector<std::string> fields = SplitCsvLine(line);
  if (fields.size() != columns_.size()) {
    record.errors.push_back(std::to_string(fields.size()) + " fields where the header names " +
                            std::to_string(columns_.size()));
    return;
  }
  json visit = json::object();
  json patient = json::object();
  std::map<std::int32_t, json> values;  // by test type
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const Column& column = columns_[i];
    const std::string& cell = fields[i];
    // The texts of a row go into the output; only well-formed text is taken.
    if (!IsUtf8(cell)) {
      record.errors.push_back(column.name + ": is not valid UTF-8 text");
      continue;
    }
    if (column.name == "id") {
      if (!cell.empty()) record.id = cell;
      continue;
    }
    if (cell.empty()) continue;
    if (column.name == "visitDate" || column.name == "predSetName") {
      visit[column.name] = cell;
      continue;
    }
    if (column.name == "birthDate") {
      patient["birthDate"] = cell;
      continue;
    }
    const std::optional<double> number = ParseFiniteNumber(cell);
    if (!number) {
      record.errors.push_back(column.name + ": \"" + cell + "\" is not a finite number");
      continue;
    }
    if (column.variable != 0) {
      values[testTypeOf_.at(column.variable)][column.name] = *number;
    } else if (column.name == "sex" || column.name == "race") {
      const double whole = std::trunc(*number);
      if (whole == *number && std::fabs(whole) < 1e9) {
        patient[column.name] = static_cast<std::int64_t>(whole);
      } else {
        patient[column.name] = *number;  // refused by the reader as not whole
      }
    } else {
      visit[column.name] = *number;
    }
  }
  if (!record.errors.empty()) return;
  visit["patient"] = std::move(patient);
  if (!values.empty()) {
    json efforts = json::array();
    for (auto& [testType, measured] : values) {
      efforts.push_back({{"testType", testType}, {"role", 2}, {"selected", true}, {"values", std::move(measured)}});
    }
    visit["efforts"] = std::move(efforts);
  }
  ReadChecked(visit, record, true, measuredChecks_);
}

}  // namespace kplcli
