#include "KPLDomainObjects/KPLSplineTable.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "KPLClassLibrary/KplFixed.h"
#include "KPLClassLibrary/KplGlobal.h"
#include "KPLPlatform/Prompt.h"

namespace {

constexpr const char* kModule = "KPLDomainObjects/KPLSplineTable";

// What a table replaces when its description cannot be used: nothing.
const KPLSplineTableDescription& Unusable() {
  static const KPLSplineTableDescription description;
  return description;
}

void ReplaceAll(std::string& text, std::string_view token, const std::string& value) {
  if (token.empty()) return;
  for (auto at = text.find(token); at != std::string::npos; at = text.find(token, at + value.size())) {
    text.replace(at, token.size(), value);
  }
}

}  // namespace

KPLSplineTable::KPLSplineTable(std::string path, double age, std::int32_t sex, std::int32_t race, double height,
                               double weight)
    : KPLSplineTable(KPLSplineTableDescription::Gli2012(), std::move(path), age, sex, race, height, weight) {}

KPLSplineTable::KPLSplineTable(const KPLSplineTableDescription& description, std::string path, double age,
                               std::int32_t sex, std::int32_t race, double height, double weight)
    : path_(std::move(path)), age_(age), sex_(sex), race_(race), height_(height), weight_(weight) {
  SetDescription(description);
  loaded_ = 0;
}

const KPLSplineTableDescription& KPLSplineTable::DescriptionOf(std::int32_t kind) {
  return kind == kGli2012 ? KPLSplineTableDescription::Gli2012() : KPLSplineTableDescription::Stanojevic();
}

void KPLSplineTable::SetTableKind(std::int32_t kind) {
  SetDescription(DescriptionOf(kind));
  tableKind_ = kind;
}

bool KPLSplineTable::SetDescription(const KPLSplineTableDescription& description) {
  const bool usable = description.variables.size() <= kMaxEntries && description.TokenCount() <= kMaxTokens;
  if (!usable) {
    ReportAssertion(0, kModule, __LINE__,
                    KplFormat("The %s table has too many variables or tokens.", description.name.c_str()));
  }
  description_ = usable ? &description : &Unusable();
  if (description_ == &KPLSplineTableDescription::Gli2012()) {
    tableKind_ = kGli2012;
  } else {
    tableKind_ = description_ == &KPLSplineTableDescription::Stanojevic() ? kStanojevic : kDescribed;
  }
  const auto& variables = description_->variables;
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    Entry& entry = entries_[i];
    const bool enabled = i < variables.size() && variables[i].enabled;
    entry.enabled = enabled ? 1 : 0;
    entry.firstValue.clear();
    entry.mValue.clear();
    entry.sValue.clear();
    entry.spareText.clear();
    entry.mToken = enabled ? std::string_view(variables[i].mToken) : std::string_view();
    entry.sToken = enabled ? std::string_view(variables[i].sToken) : std::string_view();
    entry.lToken = enabled ? std::string_view(variables[i].lToken) : std::string_view();
  }
  raceTermBit_ = 3 * variables.size();
  raceOnes_ = 0;
  for (std::size_t t = 0; t < description_->raceTerms.size(); ++t) {
    if (description_->RaceTermValue(t, race_)) raceOnes_ |= 1u << t;
  }
  return usable;
}

std::int32_t KPLSplineTable::ReadTable() {
  // Tells the user why the file cannot be read; the table stays unread.
  auto fail = [this](int error) {
    std::string message = path_ + ": " + std::strerror(error);
    if (message.size() > 1024) message.resize(1024);
    kpl::platform::Ask({message, kpl::platform::PromptButtons::kOk, kpl::platform::PromptIcon::kNone,
                        kpl::platform::PromptAnswer::kOk});
    return 0;
  };
  // The rows around the age: the first at or above it (or the last of the
  // table for an age beyond it) and the one before.
  const auto isUpper = [this](double rowAge) {
    const double maximumAge = description_->maximumAge;
    return rowAge >= age_ || (age_ > maximumAge && rowAge == maximumAge);
  };
  if (rows_) {
    if (rows_->Error() != 0) return fail(rows_->Error());
    const KPLSplineRows::Row* lower = nullptr;
    const KPLSplineRows::Row* upper = nullptr;
    const std::vector<KPLSplineRows::Row>& rows = rows_->Rows();
    if (rows_->AgesAscend() && age_ <= description_->maximumAge) {
      // The row the scan below finds, by halving.
      const auto at = std::partition_point(rows.begin(), rows.end(),
                                           [this](const KPLSplineRows::Row& row) { return !(row.lineAge >= age_); });
      if (at != rows.end()) upper = &*at;
      if (at != rows.begin()) lower = &*(at - 1);
    } else {
      for (const KPLSplineRows::Row& row : rows) {
        if (isUpper(row.lineAge)) {
          upper = &row;
          break;
        }
        lower = &row;
      }
    }
    TakeValues(lower, upper);
    loaded_ = 1;
    return 1;
  }
  // Without shared rows the file is read only as far as the age.
  std::FILE* file = KPLSplineRows::Open(path_);
  if (file == nullptr) return fail(errno);
  std::string line;
  std::string lowerLine;
  bool haveLower = false;
  bool haveUpper = false;
  int upperNumber = 0;
  int lowerNumber = 0;
  for (int lineNumber = 1; KPLSplineRows::ReadLine(file, line); ++lineNumber) {
    if (lineNumber <= 3) continue;  // headers
    if (isUpper(KPLSplineRows::ParseLeadingDouble(line))) {
      haveUpper = true;
      upperNumber = lineNumber;
      break;
    }
    lowerLine.swap(line);
    haveLower = true;
    lowerNumber = lineNumber;
  }
  // A folder opens here but cannot be read: it fails as it would to open.
  const int readError = std::ferror(file) != 0 ? errno : 0;
  std::fclose(file);
  if (readError != 0) return fail(readError);
  if (haveUpper) {
    const KPLSplineRows::Row upper = KPLSplineRows::ParseRow(line, upperNumber);
    if (haveLower) {
      const KPLSplineRows::Row lower = KPLSplineRows::ParseRow(lowerLine, lowerNumber);
      TakeValues(&lower, &upper);
    } else {
      TakeValues(nullptr, &upper);
    }
  } else {
    TakeValues(nullptr, nullptr);
  }
  loaded_ = 1;
  return 1;
}

void KPLSplineTable::TakeValues(const KPLSplineRows::Row* lower, const KPLSplineRows::Row* upper) {
  damage_.clear();
  if (upper == nullptr) {
    // Without an upper row the values stay as they are.
    if (age_ >= description_->minimumAge && age_ <= description_->maximumAge) {
      char age[64];
      std::snprintf(age, sizeof age, "%g", age_);
      damage_ = path_ + ": no row at or above age " + age;
    }
    return;
  }
  const KPLSplineRows::Row& from = lower != nullptr ? *lower : *upper;
  const double upperAge = upper->Column(1);
  const double fromAge = lower != nullptr ? lower->lineAge : upperAge;
  // Only the patient's sex is read (1 male, 2 female); a variable whose
  // columns reach the column limit is not.
  if (sex_ != 1 && sex_ != 2) return;
  const auto sex = static_cast<std::size_t>(sex_ - 1);
  const auto& variables = description_->variables;
  for (std::size_t i = 0; i < variables.size(); ++i) {
    if (!variables[i].enabled) continue;
    const std::array<std::int32_t, 3>& columns = variables[i].columns[sex];
    if (std::any_of(columns.begin(), columns.end(),
                    [this](std::int32_t column) { return column >= description_->columnLimit; })) {
      continue;
    }
    Entry& entry = entries_[i];
    std::string* targets[3] = {&entry.firstValue, &entry.mValue, &entry.sValue};
    for (std::size_t j = 0; j < 3; ++j) {
      const int column = columns[j];
      if (column <= 0) continue;  // no L spline
      for (const KPLSplineRows::Row* row : {upper, lower}) {
        if (damage_.empty() && row != nullptr && !row->IsNumber(column))
          damage_ = path_ + ": line " + std::to_string(row->lineNumber) + ", column " + std::to_string(column) +
                    " is not a number";
      }
      *targets[j] = Interpolate(age_, fromAge, upperAge, from.Column(column), upper->Column(column));
    }
  }
}

std::uint32_t KPLSplineTable::TokensIn(std::string_view equation, const KPLSplineTableDescription& description) {
  // A value put in before may supply a token's digits ("FEV" and a height of
  // "1.7…"), never its letters: a token counts when the part before its
  // first digit occurs.
  const auto mayHold = [equation](std::string_view token) {
    return !token.empty() &&
           equation.find(token.substr(0, token.find_first_of("0123456789"))) != std::string_view::npos;
  };
  std::uint32_t tokens = 0;
  const std::size_t variableBits = 3 * description.variables.size();
  for (std::size_t bit = 0; bit < variableBits && bit < kMaxTokens; ++bit) {
    if (mayHold(description.TokenText(bit))) tokens |= 1u << bit;
  }
  for (std::size_t bit = variableBits; bit < description.TokenCount() && bit < kMaxTokens; ++bit) {
    if (equation.find(description.TokenText(bit)) != std::string_view::npos) tokens |= 1u << bit;
  }
  return tokens;
}

KPLSplineTable::Use KPLSplineTable::PrepareValues() {
  if (loaded_ == 0 && ReadTable() == 0) return Use::kUnreadable;
  if (age_ < description_->minimumAge || age_ > description_->maximumAge) return Use::kOutsideAges;
  return Use::kValues;
}

const std::string& KPLSplineTable::TokenValue(std::size_t bit) const {
  static const std::string kOne = "1";
  static const std::string kZero = "0";
  if (bit >= raceTermBit_) return (raceOnes_ >> (bit - raceTermBit_) & 1u) != 0 ? kOne : kZero;
  const Entry& entry = entries_[bit / 3];
  return bit % 3 == 0 ? entry.mValue : (bit % 3 == 1 ? entry.sValue : entry.firstValue);
}

void KPLSplineTable::SubstituteSplines(std::string& equation, std::int32_t /*variableNumber*/, std::uint32_t tokens) {
  const auto first = equation.find(description_->tokenPrefix);
  if (first == std::string::npos || first == 0) return;
  switch (PrepareValues()) {
    case Use::kUnreadable:
      return;
    case Use::kOutsideAges:
      equation.clear();
      return;
    case Use::kValues:
      break;
  }
  const std::size_t count = description_->TokenCount();
  for (std::size_t bit = 0; bit < count; ++bit) {
    if ((tokens >> bit & 1u) == 0) continue;
    if (bit < raceTermBit_ && entries_[bit / 3].enabled == 0) continue;
    ReplaceAll(equation, description_->TokenText(bit), TokenValue(bit));
  }
}

std::string KPLSplineTable::Interpolate(double age, double lowerAge, double upperAge, double lowerValue,
                                        double upperValue) {
  double result = lowerValue;
  if (std::fabs(upperAge - lowerAge) < 0.0001) {
    result = lowerValue;
  } else if (lowerAge < upperAge) {
    if (age <= lowerAge) {
      result = lowerValue;
    } else if (age >= upperAge) {
      result = upperValue;
    } else {
      result = lowerValue + (age - lowerAge) / (upperAge - lowerAge) * (upperValue - lowerValue);
    }
  } else {
    // Rows out of order: the same line through the two points.
    if (age <= upperAge) {
      result = upperValue;
    } else if (age >= lowerAge) {
      result = lowerValue;
    } else {
      result = upperValue + (age - upperAge) / (lowerAge - upperAge) * (lowerValue - upperValue);
    }
  }
  // "%f", with a "." whatever the locale.
  char buffer[400];
  if (char* fixed = KplWriteFixed(buffer, result, 6)) return std::string(buffer, fixed);
  const auto [end, status] = std::to_chars(buffer, buffer + sizeof buffer, result, std::chars_format::fixed, 6);
  return status == std::errc() ? std::string(buffer, end) : std::string("0.000000");
}
