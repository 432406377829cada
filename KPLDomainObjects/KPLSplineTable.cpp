#include "KPLDomainObjects/KPLSplineTable.h"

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

#include "KPLPlatform/Prompt.h"

namespace {

// The variable part of each entry's tokens, in entry order.
constexpr const char* kTokenNames[KPLSplineTable::kEntryCount] = {"FEV1", "FVC", "FFEV1FVC", "FEF2575", "FEF75"};

// The M, S and L tokens of each entry, by table kind (0 Stanojevic, 1 GLI).
struct EntryTokens {
  std::string m, s, l;
};
using KindTokens = std::array<EntryTokens, KPLSplineTable::kEntryCount>;
const std::array<KindTokens, 2>& Tokens() {
  static const std::array<KindTokens, 2> tokens = [] {
    std::array<KindTokens, 2> all;
    for (int gli = 0; gli < 2; ++gli) {
      const std::string prefix = gli != 0 ? "GLI_" : "STAN_";
      for (int i = 0; i < KPLSplineTable::kEntryCount; ++i) {
        all[static_cast<std::size_t>(gli)][static_cast<std::size_t>(i)] = {prefix + "M_SPLINE_" + kTokenNames[i],
                                                                           prefix + "S_SPLINE_" + kTokenNames[i],
                                                                           prefix + "L_SPLINE_" + kTokenNames[i]};
      }
    }
    return all;
  }();
  return tokens;
}

// The columns of a data line (the age is column 1): three columns, L, M and S,
// per variable and sex, starting at `firstColumn`.
struct ColumnGroup {
  int firstColumn;
  KPLSplineTable::EntryIndex entry;
  std::int32_t sex;  // 1 male, 2 female
};
constexpr ColumnGroup kColumnGroups[] = {
    {2, KPLSplineTable::kFEV1, 1},     {5, KPLSplineTable::kFEV1, 2},     {8, KPLSplineTable::kFVC, 1},
    {11, KPLSplineTable::kFVC, 2},     {14, KPLSplineTable::kFEV1FVC, 1}, {17, KPLSplineTable::kFEV1FVC, 2},
    {20, KPLSplineTable::kFEF2575, 1}, {23, KPLSplineTable::kFEF2575, 2}, {26, KPLSplineTable::kFEF75, 1},
    {29, KPLSplineTable::kFEF75, 2},
};

void ReplaceAll(std::string& text, std::string_view token, const std::string& value) {
  if (token.empty()) return;
  for (auto at = text.find(token); at != std::string::npos; at = text.find(token, at + value.size())) {
    text.replace(at, token.size(), value);
  }
}

}  // namespace

KPLSplineTable::KPLSplineTable(std::string path, double age, std::int32_t sex, std::int32_t race, double height,
                               double weight)
    : path_(std::move(path)), age_(age), sex_(sex), race_(race), height_(height), weight_(weight) {
  SetTableKind(kGli2012);
  loaded_ = 0;
}

void KPLSplineTable::SetTableKind(std::int32_t kind) {
  tableKind_ = kind;
  const bool gli = kind == kGli2012;
  tokenPrefix_ = gli ? "GLI_" : "STAN_";
  minimumAge_ = 3.0;
  maximumAge_ = gli ? 95.0 : 80.0;
  columnLimit_ = gli ? 32 : 26;
  for (int i = 0; i < kEntryCount; ++i) {
    Entry& entry = entries_[static_cast<std::size_t>(i)];
    // Stanojevic has no FEF75 table.
    entry.enabled = (gli || i != kFEF75) ? 1 : 0;
    entry.firstValue.clear();
    entry.mValue.clear();
    entry.sValue.clear();
    entry.spareText.clear();
    if (entry.enabled != 0) {
      const EntryTokens& tokens = Tokens()[gli ? 1 : 0][static_cast<std::size_t>(i)];
      entry.mToken = tokens.m;
      entry.sToken = tokens.s;
      entry.lToken = tokens.l;
    } else {
      entry.mToken = {};
      entry.sToken = {};
      entry.lToken = {};
    }
  }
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
    return rowAge >= age_ || (age_ > maximumAge_ && rowAge == maximumAge_);
  };
  if (rows_) {
    if (rows_->Error() != 0) return fail(rows_->Error());
    const KPLSplineRows::Row* lower = nullptr;
    const KPLSplineRows::Row* upper = nullptr;
    for (const KPLSplineRows::Row& row : rows_->Rows()) {
      if (isUpper(row.lineAge)) {
        upper = &row;
        break;
      }
      lower = &row;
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
    if (age_ >= minimumAge_ && age_ <= maximumAge_) {
      char age[64];
      std::snprintf(age, sizeof age, "%g", age_);
      damage_ = path_ + ": no row at or above age " + age;
    }
    return;
  }
  const KPLSplineRows::Row& from = lower != nullptr ? *lower : *upper;
  const double upperAge = upper->Column(1);
  const double fromAge = lower != nullptr ? lower->lineAge : upperAge;
  // Columns of the other sex would be interpolated and dropped: skip them.
  for (const ColumnGroup& group : kColumnGroups) {
    if (group.sex != sex_ || group.firstColumn + 2 > columnLimit_ - 1) continue;
    Entry& entry = entries_[group.entry];
    std::string* targets[3] = {&entry.firstValue, &entry.mValue, &entry.sValue};
    for (int j = 0; j < 3; ++j) {
      const int column = group.firstColumn + j;
      for (const KPLSplineRows::Row* row : {upper, lower}) {
        if (damage_.empty() && row != nullptr && !row->IsNumber(column))
          damage_ = path_ + ": line " + std::to_string(row->lineNumber) + ", column " + std::to_string(column) +
                    " is not a number";
      }
      *targets[j] = Interpolate(age_, fromAge, upperAge, from.Column(column), upper->Column(column));
    }
  }
}

namespace {
// The race terms of the equations, and bit of the first in a token mask: the
// M, S and L tokens of entry i are bits 3i to 3i + 2.
constexpr std::string_view kRaceTerms[] = {"AFRICAN_AMERICAN", "NEASIA", "SEASIA", "OTHER"};
constexpr int kRaceTermBit = 3 * KPLSplineTable::kEntryCount;
}  // namespace

std::uint32_t KPLSplineTable::TokensIn(std::string_view equation, std::int32_t kind) {
  // A value put in before may supply a token's digits ("FEV" and a height of
  // "1.7…"), never its letters: a token counts when the part before its
  // first digit occurs.
  const auto mayHold = [equation](std::string_view token) {
    return equation.find(token.substr(0, token.find_first_of("0123456789"))) != std::string_view::npos;
  };
  std::uint32_t tokens = 0;
  const KindTokens& names = Tokens()[kind == kGli2012 ? 1 : 0];
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (mayHold(names[i].m)) tokens |= 1u << (3 * i);
    if (mayHold(names[i].s)) tokens |= 1u << (3 * i + 1);
    if (mayHold(names[i].l)) tokens |= 1u << (3 * i + 2);
  }
  for (std::size_t t = 0; t < std::size(kRaceTerms); ++t) {
    if (equation.find(kRaceTerms[t]) != std::string_view::npos) tokens |= 1u << (kRaceTermBit + t);
  }
  return tokens;
}

KPLSplineTable::Use KPLSplineTable::PrepareValues() {
  if (loaded_ == 0 && ReadTable() == 0) return Use::kUnreadable;
  if (age_ < minimumAge_ || age_ > maximumAge_) return Use::kOutsideAges;
  return Use::kValues;
}

std::string_view KPLSplineTable::TokenText(std::int32_t kind, std::size_t bit) {
  if (bit >= static_cast<std::size_t>(kRaceTermBit)) return kRaceTerms[bit - kRaceTermBit];
  const std::size_t entry = bit / 3;
  // Stanojevic has no FEF75 table.
  if (kind != kGli2012 && entry == kFEF75) return {};
  const EntryTokens& tokens = Tokens()[kind == kGli2012 ? 1 : 0][entry];
  return bit % 3 == 0 ? tokens.m : (bit % 3 == 1 ? tokens.s : tokens.l);
}

const std::string& KPLSplineTable::TokenValue(std::size_t bit) const {
  static const std::string kOne = "1";
  static const std::string kZero = "0";
  if (bit >= static_cast<std::size_t>(kRaceTermBit)) {
    const bool namedRace = race_ == 1 || race_ == 2 || race_ == 3 || race_ == 6 || race_ == 7;
    const bool termValues[] = {race_ == 2, race_ == 6, race_ == 7, !namedRace};
    return termValues[bit - kRaceTermBit] ? kOne : kZero;
  }
  const Entry& entry = entries_[bit / 3];
  return bit % 3 == 0 ? entry.mValue : (bit % 3 == 1 ? entry.sValue : entry.firstValue);
}

void KPLSplineTable::SubstituteSplines(std::string& equation, std::int32_t /*variableNumber*/, std::uint32_t tokens) {
  const auto first = equation.find(tokenPrefix_);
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
  for (std::size_t bit = 0; bit < kTokenCount; ++bit) {
    if ((tokens >> bit & 1u) == 0) continue;
    if (bit < static_cast<std::size_t>(kRaceTermBit) && entries_[bit / 3].enabled == 0) continue;
    ReplaceAll(equation, TokenText(tableKind_, bit), TokenValue(bit));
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
  const auto [end, status] = std::to_chars(buffer, buffer + sizeof buffer, result, std::chars_format::fixed, 6);
  return status == std::errc() ? std::string(buffer, end) : std::string("0.000000");
}
