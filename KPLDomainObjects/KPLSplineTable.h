// KPLSplineTable: a spline reference table that replaces the spline and race
// tokens of an equation text by numbers. What the table holds and which
// tokens it replaces is its description (KPLSplineTableDescription); GLI 2012
// and Stanojevic are two descriptions, picked by SetTableKind.
//
// The PF calculator makes one object per table and computation and passes
// every equation through SubstituteSplines, which reads the table file at its
// first use and interpolates the patient's row in age. The file is
// tab-separated: three header lines, then one line per age with the age and
// the columns (L, M, S spline) of each variable and sex.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "KPLDomainObjects/KPLSplineRows.h"
#include "KPLDomainObjects/KPLSplineTableDescription.h"

class KPLSplineTable {
 public:
  // One variable's values for the patient and the tokens they replace. The
  // first value is the L spline; it replaces the L token.
  struct Entry {
    std::int32_t enabled = 0;  // takes part in the substitution
    std::string firstValue;    // L spline, "%f"
    std::string mValue;        // M spline, "%f"
    std::string sValue;        // S spline, "%f"
    std::string spareText;     // emptied by SetDescription, otherwise unused
    std::string_view mToken;   // "GLI_M_SPLINE_FEV1"; the texts live in the description
    std::string_view sToken;   // "GLI_S_SPLINE_FEV1"
    std::string_view lToken;   // "GLI_L_SPLINE_FEV1"
  };

  // The entries of the GLI 2012 and Stanojevic tables, in table order; a
  // description has at most kMaxEntries, in the order of its variables.
  enum EntryIndex { kFEV1, kFVC, kFEV1FVC, kFEF2575, kFEF75, kEntryCount };
  static constexpr std::size_t kMaxEntries = 10;
  // Table kinds for SetTableKind; GetTableKind of any other description.
  static constexpr std::int32_t kGli2012 = 1;
  static constexpr std::int32_t kStanojevic = 0;
  static constexpr std::int32_t kDescribed = -1;

  // Keeps the arguments (height in cm and weight in kg are kept only), sets
  // the GLI 2012 kind and marks the table as not read.
  KPLSplineTable(std::string path, double age, std::int32_t sex, std::int32_t race, double height, double weight);
  // The same with `description`, which must outlive the table.
  KPLSplineTable(const KPLSplineTableDescription& description, std::string path, double age, std::int32_t sex,
                 std::int32_t race, double height, double weight);
  virtual ~KPLSplineTable() = default;

  // Takes the prefix, age range, column limit, tokens, enabled entries and
  // race terms of `description`, which must outlive the table, and empties
  // every value. Does not change whether the file has been read. A
  // description with more than kMaxEntries variables or kMaxTokens tokens is
  // reported and gives a table that replaces nothing: false.
  bool SetDescription(const KPLSplineTableDescription& description);
  // SetDescription with the GLI 2012 (kind 1) or Stanojevic (any other
  // value) description; GetTableKind then answers `kind`.
  void SetTableKind(std::int32_t kind);
  // The description of a kind as SetTableKind reads it.
  [[nodiscard]] static const KPLSplineTableDescription& DescriptionOf(std::int32_t kind);

  // Reads the file and takes the patient's values from the rows around the
  // age. 1 when the file could be opened (whether or not the age was found);
  // 0 after telling the user why it could not.
  [[nodiscard]] std::int32_t ReadTable();

  // Takes the rows from `rows` (the file at the path, read once for many
  // tables) instead of reading the file.
  void UseRows(std::shared_ptr<const KPLSplineRows> rows) { rows_ = std::move(rows); }

  // Replaces the tokens of this table in `equation`: nothing happens unless the
  // token prefix occurs after the first character, or when the file cannot be
  // read; an age outside the table's range empties the equation. The variable
  // number is not used. `tokens` may leave out tokens the equation lacks
  // (TokensIn); replacing one never makes another appear.
  static constexpr std::uint32_t kAllTokens = ~0u;
  static constexpr std::size_t kMaxTokens = 32;  // bits of a mask
  void SubstituteSplines(std::string& equation, std::int32_t variableNumber, std::uint32_t tokens = kAllTokens);
  // The tokens of a table so described (or of `kind`) that may be in
  // `equation` once the names before them are replaced, as a mask for
  // SubstituteSplines.
  [[nodiscard]] static std::uint32_t TokensIn(std::string_view equation, const KPLSplineTableDescription& description);
  [[nodiscard]] static std::uint32_t TokensIn(std::string_view equation, std::int32_t kind) {
    return TokensIn(equation, DescriptionOf(kind));
  }

  // What SubstituteSplines does to an equation holding the token prefix:
  // nothing (the file cannot be read), empty it (an age outside the table) or
  // replace the tokens with TokenValue. Reads the file at the first call.
  enum class Use { kUnreadable, kOutsideAges, kValues };
  [[nodiscard]] Use PrepareValues();
  // The token of a mask bit: its text (empty for a disabled entry) and the
  // value that replaces it; the description's TokenCount bits in all.
  [[nodiscard]] static std::string_view TokenText(std::int32_t kind, std::size_t bit) {
    return DescriptionOf(kind).TokenText(bit);
  }
  [[nodiscard]] const std::string& TokenValue(std::size_t bit) const;

  // Linear interpolation in age between (lowerAge, lowerValue) and (upperAge,
  // upperValue), held at the ends and also when the rows are reversed, as "%f".
  [[nodiscard]] static std::string Interpolate(double age, double lowerAge, double upperAge, double lowerValue,
                                               double upperValue);

  [[nodiscard]] const Entry& GetEntry(EntryIndex index) const { return entries_[static_cast<std::size_t>(index)]; }
  [[nodiscard]] const KPLSplineTableDescription& Description() const { return *description_; }
  [[nodiscard]] bool IsLoaded() const { return loaded_ != 0; }
  // After a read: why the patient's values cannot be trusted (a row around
  // the age with a missing or non-numeric cell, no row at or above an age
  // within the table's range); empty when they can. The values are taken as
  // ReadTable describes all the same.
  [[nodiscard]] const std::string& Damage() const { return damage_; }
  [[nodiscard]] std::int32_t GetTableKind() const { return tableKind_; }
  [[nodiscard]] const std::string& GetTokenPrefix() const { return description_->tokenPrefix; }
  [[nodiscard]] double GetMinimumAge() const { return description_->minimumAge; }
  [[nodiscard]] double GetMaximumAge() const { return description_->maximumAge; }
  [[nodiscard]] std::int32_t GetColumnLimit() const { return description_->columnLimit; }

 private:
  // Interpolates the patient's values between the rows around the age (no
  // lower row: the upper one's) and notes what makes them untrustworthy.
  void TakeValues(const KPLSplineRows::Row* lower, const KPLSplineRows::Row* upper);

  std::string path_;
  double age_ = 0;
  std::int32_t sex_ = 0;   // 1 male, 2 female
  std::int32_t race_ = 0;  // as chosen, not mapped
  double height_ = 0;      // [cm]
  double weight_ = 0;      // [kg]
  std::int32_t loaded_ = 0;
  std::int32_t tableKind_ = kGli2012;
  const KPLSplineTableDescription* description_ = nullptr;
  std::array<Entry, kMaxEntries> entries_;
  std::size_t raceTermBit_ = 0;   // the first race term's bit in a mask
  std::uint32_t raceOnes_ = 0;    // bit t: race term t is 1 for the patient
  std::string damage_;
  std::shared_ptr<const KPLSplineRows> rows_;
};
