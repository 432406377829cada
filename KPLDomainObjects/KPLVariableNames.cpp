/*
 * Indexes every name a catalogue variable goes by: its own, its aliases, and each of these with
 * its test's names in front. Each name is folded to lower case with single spaces and mapped to
 * the variable's position. Find answers a number with a linear search by number, and a name with a
 * binary search of the sorted keys; a key that several variables share returns their list.
 * UniqueName, Suggestion and Refusal are built on Find: they produce texts that find exactly one
 * variable and explain why a lookup failed.
 */
#include "KPLDomainObjects/KPLVariableNames.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <set>

#include "KPLClassLibrary/KplNearest.h"
#include "KPLDomainObjects/KPLTestType.h"
#include "KPLDomainObjects/KPLVariablesCollection.h"

namespace {

// Short names in common use for variables the catalogue names longer: each
// also finds the variable of that catalogue name. "FRC" of the body box is
// its TGV; "TLC" and "RV" of the single-breath DLCO test are the
// alveolar-volume ones.
struct Alias {
  std::string_view catalogueName;
  std::string_view alias;
};
constexpr Alias kAliases[] = {
    {"TLC (single breath)", "TLC"},
    {"RV (single breath)", "RV"},
    {"TGV (FRC pleth)", "FRC"},
    {"TGV (FRC pleth)", "TGV"},
    {"DLCO/VA (KCO)", "KCO"},
    {"DLCO/VA (KCO)", "DLCO/VA"},
    {"DLCOc (Hb corrected)", "DLCOc"},
    {"BEV (back-extrapolated volume)", "BEV"},
    {"CV (closing volume)", "CV"},
    {"CC (closing capacity)", "CC"},
    {"VPANT (panting volume)", "VPANT"},
    {"Fres (resonant frequency)", "Fres"},
};

// Longer texts name no variable; lookups fold into a buffer of this size.
constexpr std::size_t kMaxKey = 128;

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Lower case, blanks as single spaces, none at the ends; the length written,
// or kMaxKey + 1 when it does not fit.
std::size_t Fold(std::string_view text, char* out) {
  std::size_t n = 0;
  bool blank = false;
  for (const char c : text) {
    if (IsSpace(c)) {
      // A run of blanks only notes that a space is owed, and the space is written before the next
      // visible character. Leading and trailing blanks therefore vanish: "  Pleth \t TLC " folds
      // to "pleth tlc".
      blank = n > 0;
      continue;
    }
    if (blank) {
      if (n == kMaxKey) return kMaxKey + 1;
      out[n++] = ' ';
      blank = false;
    }
    if (n == kMaxKey) return kMaxKey + 1;
    out[n++] = Lower(c);
  }
  return n;
}

std::string Folded(std::string_view text) {
  std::array<char, kMaxKey> buffer{};
  const std::size_t n = Fold(text, buffer.data());
  // An overlong text becomes the empty key, which the constructor drops, so it is never indexed.
  return n > kMaxKey ? std::string() : std::string(buffer.data(), n);
}

// The names a test goes by in front of a variable's: its display name and
// the short form in its parentheses ("FRC (N2)", "N2").
std::vector<std::string> TestNames(std::int32_t testType) {
  std::vector<std::string> names;
  const std::string_view display = KPLTestType::DisplayName(testType);
  if (display.empty()) return names;
  names.emplace_back(display);
  const auto open = display.find('(');
  // The ')' search starts at the '(', so a ')' before it is ignored; "()" gives no short name
  // because close must be past open + 1.
  const auto close = display.find(')', open == std::string_view::npos ? 0 : open);
  if (open != std::string_view::npos && close != std::string_view::npos && close > open + 1)
    names.emplace_back(display.substr(open + 1, close - open - 1));
  return names;
}

std::optional<std::int32_t> Number(std::string_view text) {
  while (!text.empty() && IsSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsSpace(text.back())) text.remove_suffix(1);
  std::int32_t number = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), number);
  // The text is read in decimal, with no leading '+', and every trimmed character must be
  // consumed: " 12 " gives 12, while "12a" and values beyond int32 give none.
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return number;
}

}  // namespace

KPLVariableNames::KPLVariableNames(std::vector<Variable> variables) {
  std::set<std::int32_t> numbers;
  for (Variable& v : variables)
    if (numbers.insert(v.variableNumber).second) variables_.push_back(std::move(v));
  for (std::size_t i = 0; i < variables_.size(); ++i) {
    const Variable& v = variables_[i];
    std::vector<std::string_view> names{v.name};
    for (const Alias& a : kAliases)
      if (a.catalogueName == v.name) names.push_back(a.alias);
    const std::vector<std::string> tests = TestNames(v.testType);
    for (const std::string_view name : names) {
      keys_.emplace_back(Folded(name), i);
      for (const std::string& test : tests) {
        // Each test name adds two forms. For display "FRC (N2)" and name "TLC" the keys are "frc
        // (n2) - tlc", "frc (n2) tlc", "n2 - tlc" and "n2 tlc".
        keys_.emplace_back(Folded(test + " - " + std::string(name)), i);
        keys_.emplace_back(Folded(test + " " + std::string(name)), i);
      }
    }
  }
  // Empty keys come from blank or overlong names. Sorting by key and then index groups each key
  // into one run for lower_bound, and unique drops a pair produced twice for one variable, so a
  // variable counts once per key.
  std::erase_if(keys_, [](const auto& key) { return key.first.empty(); });
  std::sort(keys_.begin(), keys_.end());
  keys_.erase(std::unique(keys_.begin(), keys_.end()), keys_.end());
}

KPLVariableNames KPLVariableNames::Of(const KPLVariablesCollection& collection) {
  std::vector<Variable> variables;
  for (const KPLVariable& v : collection.Items())
    variables.push_back({v.variableNumber, v.name, v.testType, v.text2, std::nullopt});
  return KPLVariableNames(std::move(variables));
}

const KPLVariableNames::Variable* KPLVariableNames::ByNumber(std::int32_t variableNumber) const {
  for (const Variable& v : variables_)
    if (v.variableNumber == variableNumber) return &v;
  return nullptr;
}

KPLVariableNames::Lookup KPLVariableNames::Find(std::string_view nameOrNumber, std::int32_t testType) const {
  Lookup lookup;
  // Text that parses as a number is looked up only by number, never as a name; a number belonging
  // to another test type finds nothing.
  if (const auto number = Number(nameOrNumber)) {
    const Variable* v = ByNumber(*number);
    if (v != nullptr && (testType == 0 || v->testType == testType)) {
      lookup.match = Match::kFound;
      lookup.variable = v;
    }
    return lookup;
  }
  std::array<char, kMaxKey> buffer{};
  const std::size_t n = Fold(nameOrNumber, buffer.data());
  if (n == 0 || n > kMaxKey) return lookup;
  const std::string_view key(buffer.data(), n);
  const auto less = [](const std::pair<std::string, std::size_t>& entry, std::string_view k) { return entry.first < k; };
  auto it = std::lower_bound(keys_.begin(), keys_.end(), key, less);
  const Variable* first = nullptr;
  std::size_t found = 0;
  // Counts the variables in the key's run that pass the test-type filter and remembers the first;
  // the returned pointers point into this object's variables_.
  for (auto at = it; at != keys_.end() && at->first == key; ++at) {
    const Variable& v = variables_[at->second];
    if (testType != 0 && v.testType != testType) continue;
    if (first == nullptr) first = &v;
    ++found;
  }
  if (found == 1) {
    lookup.match = Match::kFound;
    lookup.variable = first;
  } else if (found > 1) {
    lookup.match = Match::kAmbiguous;
    // The choices are collected in a second pass only when the key is ambiguous, so a lookup that
    // finds one variable or none allocates nothing.
    for (auto at = it; at != keys_.end() && at->first == key; ++at) {
      const Variable& v = variables_[at->second];
      if (testType == 0 || v.testType == testType) lookup.choices.push_back(&v);
    }
  }
  return lookup;
}

std::string KPLVariableNames::UniqueName(const Variable& variable) const {
  const auto findsIt = [&](const std::string& name) {
    const Lookup lookup = Find(name);
    // Comparing the pointer, not only ok(), rejects a name that uniquely finds some other
    // variable.
    return lookup.ok() && lookup.variable == &variable;
  };
  if (findsIt(variable.name)) return variable.name;
  for (const std::string& test : TestNames(variable.testType)) {
    const std::string qualified = test + " - " + variable.name;
    if (findsIt(qualified)) return qualified;
  }
  return std::to_string(variable.variableNumber);
}

namespace {

std::string Choice(const KPLVariableNames& names, const KPLVariableNames::Variable& v) {
  const std::string name = names.UniqueName(v);
  const std::string number = std::to_string(v.variableNumber);
  // Example: UniqueName "FVC" for number 2 gives "FVC (or 2)"; when UniqueName fell back to "2",
  // the choice is just "2".
  return name == number ? number : name + " (or " + number + ")";
}

}  // namespace

std::string KPLVariableNames::Suggestion(std::string_view text) const {
  std::vector<std::string> names;
  for (const Variable& v : variables_) names.push_back(v.name);
  const std::string nearest = KplNearest(text, names);
  if (nearest.empty()) return {};
  const Lookup meant = Find(nearest);
  // A nearest name that several variables share cannot be paired with one number, so it is
  // returned bare.
  return meant.ok() ? Choice(*this, *meant.variable) : nearest;
}

std::string KPLVariableNames::Refusal(std::string_view text, const Lookup& lookup) const {
  const std::string quoted = "\"" + std::string(text) + "\"";
  const auto choice = [&](const Variable& v) { return Choice(*this, v); };
  if (lookup.match == Match::kAmbiguous) {
    std::string list;
    for (const Variable* v : lookup.choices) list += (list.empty() ? "" : ", ") + choice(*v);
    return quoted + " stands for several variables; give one of " + list;
  }
  const std::string what = quoted + " is not a variable name or number";
  if (const std::string nearest = Suggestion(text); !nearest.empty()) {
    const Lookup meant = Find(nearest);
    // Suggestion's text is either "name (or number)", which Find does not know, or a bare shared
    // name, which is ambiguous. For the shared name the choices are appended by recursing once;
    // this ends because the ambiguous branch does not recurse.
    if (meant.match != Match::kAmbiguous) return what + "; did you mean " + nearest + "?";
    return what + "; did you mean " + nearest + "? " + Refusal(nearest, meant);
  }
  if (variables_.empty()) return what;
  // With no near name, the first variable serves as an example of valid input; an empty catalogue
  // gives the bare message.
  return what + " (" + choice(variables_.front()) + ", say)";
}
