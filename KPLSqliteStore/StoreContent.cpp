/*
 * Reads JSON content files of three shapes (PF predicted-value sets, GX sets and variable
 * catalogues) into their structs, and writes those structs back out as JSON. ReadContentText
 * parses the text. ReadContent then checks format and version and hands the document to ReadPf,
 * ReadGx or ReadCatalogue. Each reader walks the document with a Reader, which appends every
 * problem with its JSON path to the caller's vector instead of stopping at the first one. A reader
 * returns a value only when no problem was added since it began. For PF, the spline tables are
 * read before the authors, because equation checks look up table tokens held on the Reader.
 * Authors come before choices, because choices are checked against author GUIDs.
 */
#include "KPLSqliteStore/StoreContent.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <initializer_list>
#include <limits>
#include <map>
#include <set>
#include <tuple>

#include <nlohmann/json.hpp>

#include "KPLDomainObjects/KPLEquationNames.h"
#include "KPLDomainObjects/KPLSplineTable.h"
#include "KPLDomainObjects/KPLVariablesCollection.h"
#include "KPLSqliteStore/JsonText.h"

namespace kplstore {
namespace {

// A race factor scales a predicted value. Published corrections lie between
// 0.85 and 1 (Black and Asian adults against Caucasian equations); half or
// one and a half times the value leaves room for any of them, and anything
// beyond is a typing error.
constexpr double kRaceFactorLow = 0.5;
constexpr double kRaceFactorHigh = 1.5;

using json = nlohmann::json;
using ordered_json = nlohmann::ordered_json;

// Written as "format" by the writers below and matched by ReadContent; the same text selects the
// reader.
constexpr const char* kFormatPredSet = "kplpredicted-predset";
constexpr const char* kFormatVariables = "kplpredicted-variables";
// Going over this limit adds a problem, but every record is still read, so its own problems are
// reported too.
constexpr int kPfEquationLimit = 100;
constexpr int kGxEquationLimit = 50;
// Index 0 is male and 1 is female, wherever sex-split arrays are read or written; GX sex numbers 1
// and 2 map to index s - 1.
constexpr const char* kSexKeys[2] = {"male", "female"};
// The position of a name here is its index into options.flags in both ReadGx and WriteGx, so the
// key and the slot stay paired.
constexpr const char* kGxFlagNames[8] = {"vco2Option",        "trueGasOption", "perKilogramOption",
                                         "metsOption",        "oxygenPulseOption", "veVo2Option",
                                         "veVco2Option",      "obesityRuleOffOption"};
// The position of a name here is its index into options.factors, for reading and writing alike.
constexpr const char* kGxFactorNames[5] = {"vco2Factor", "maleBmiLimit", "femaleBmiLimit", "gasFactor",
                                           "fev1Factor"};

// Built once on first call. It holds 3 kinds times (5 GLI + 4 STAN) = 27 names, such as
// GLI_M_SPLINE_FEV1, which PF equations may use as they stand.
const std::set<std::string>& SplineNames() {
  static const std::set<std::string> names = [] {
    std::set<std::string> out;
    for (const char* kind : {"M", "S", "L"}) {
      for (const char* v : {"FEV1", "FVC", "FFEV1FVC", "FEF2575", "FEF75"})
        out.insert(std::string("GLI_") + kind + "_SPLINE_" + v);
      for (const char* v : {"FEV1", "FVC", "FFEV1FVC", "FEF2575"})
        out.insert(std::string("STAN_") + kind + "_SPLINE_" + v);
    }
    return out;
  }();
  return names;
}

// Linear search; N is deduced from the std::array passed, so each name list of any length works
// without a count.
template <std::size_t N>
bool IsOneOf(const std::string& name, const std::array<std::string_view, N>& names) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// Each byte goes through unsigned char, because std::toupper with a negative char value is
// undefined.
std::string Upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// The text must be exactly 38 characters, with braces and dashes where the shape has them and
// upper-case hex elsewhere; a lower-case "a" in a digit place fails.
bool IsGuid(const std::string& text) {
  static constexpr std::string_view kShape = "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}";
  if (text.size() != kShape.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (kShape[i] == 'X') {
      if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
    } else if (c != kShape[i]) {
      return false;
    }
  }
  return true;
}

// Walks a document, collecting problems with their JSON paths.
class Reader {
 public:
  // Holds a reference to the caller's vector, so problems pile up across every call and the Reader
  // must not outlive that vector.
  explicit Reader(std::vector<Problem>& problems) : problems_(problems) {}

  // A PF set's own spline tables: their tokens are names of its equations.
  std::vector<KPLSplineTableDescription> splineTables;

  void Add(const std::string& where, std::string what) { problems_.push_back({where, std::move(what)}); }
  // Callers take Count before a step and compare it after, to learn whether that step alone added
  // a problem.
  [[nodiscard]] std::size_t Count() const { return problems_.size(); }

  // An empty path gives the bare key: Field("", "authors") is "authors" and Field("predSet",
  // "name") is "predSet.name".
  static std::string Field(const std::string& path, const char* key) {
    return path.empty() ? std::string(key) : path + "." + key;
  }
  // Index("authors", 2) gives "authors[2]"; combined with Field it builds paths such as
  // authors[2].guid.
  static std::string Index(const std::string& path, std::size_t i) { return path + "[" + std::to_string(i) + "]"; }

  // True when `value` is an object; reports fields it does not know.
  bool Object(const json& value, const std::string& path, std::initializer_list<const char*> known) {
    // A non-object returns false, and callers then skip all of its members. Unknown keys are only
    // reported, and true is still returned so the known ones are read.
    if (!value.is_object()) {
      Add(path, "must be an object");
      return false;
    }
    for (const auto& item : value.items()) {
      const std::string& key = item.key();
      if (std::none_of(known.begin(), known.end(), [&](const char* k) { return key == k; }))
        Add(Field(path, key.c_str()), "unknown field");
    }
    return true;
  }

  // The pointer refers into `object` and is valid only while that json lives. A missing optional
  // key gives nullptr without a problem.
  const json* Member(const json& object, const std::string& path, const char* key, bool required) {
    auto it = object.find(key);
    if (it == object.end()) {
      if (required) Add(Field(path, key), "is missing");
      return nullptr;
    }
    return &*it;
  }

  // `out` is left untouched when the key is missing or not a string, so the caller's default
  // remains.
  void Text(const json& object, const std::string& path, const char* key, std::string& out, bool required = true,
            bool nonEmpty = false) {
    const json* v = Member(object, path, key, required);
    if (!v) return;
    if (!v->is_string()) {
      Add(Field(path, key), "must be a text");
      return;
    }
    out = v->get<std::string>();
    if (nonEmpty && out.empty()) Add(Field(path, key), "must not be empty");
  }

  // A name is looked up and shown: no NUL, and at most `limit` bytes.
  void NameRules(const std::string& where, const std::string& name, std::size_t limit) {
    if (name.find('\0') != std::string::npos) {
      Add(where, "a name must not hold a NUL character (\\u0000)");
    } else if (name.size() > limit) {
      Add(where, "a name of " + std::to_string(name.size()) + " bytes is longer than the limit of " +
                     std::to_string(limit) + " bytes");
    }
  }

  // The shape test runs only when Text added nothing, so a missing or non-string GUID is not also
  // reported as malformed.
  void Guid(const json& object, const std::string& path, const char* key, std::string& out) {
    const std::size_t before = Count();
    Text(object, path, key, out);
    if (Count() == before && !IsGuid(out))
      Add(Field(path, key), "\"" + out + "\" is not a GUID of the form {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX} in upper case");
  }

  // Unlike Text and Int, a missing key is not a problem unless `required` is set; `out` keeps its
  // prior value.
  void Bool(const json& object, const std::string& path, const char* key, bool& out, bool required = false) {
    const json* v = Member(object, path, key, required);
    if (!v) return;
    if (!v->is_boolean()) {
      Add(Field(path, key), "must be true or false");
      return;
    }
    out = v->get<bool>();
  }

  // The value is read as 64 bits so that numbers beyond 32 bits are range-checked before
  // narrowing. Every caller passes bounds inside the int32 range, so the cast keeps the value. A
  // JSON value such as 3.0 is not an integer and is rejected.
  bool IntValue(const json& v, const std::string& where, std::int32_t& out, std::int64_t lo, std::int64_t hi) {
    if (!v.is_number_integer()) {
      Add(where, "must be a whole number");
      return false;
    }
    const auto n = v.get<std::int64_t>();
    if (n < lo || n > hi) {
      Add(where, std::to_string(n) + " is outside " + std::to_string(lo) + " to " + std::to_string(hi));
      return false;
    }
    out = static_cast<std::int32_t>(n);
    return true;
  }

  // `out` changes only when the value is present, whole and within [lo, hi]; both ends are
  // inclusive.
  void Int(const json& object, const std::string& path, const char* key, std::int32_t& out, std::int64_t lo,
           std::int64_t hi, bool required = true) {
    if (const json* v = Member(object, path, key, required)) IntValue(*v, Field(path, key), out, lo, hi);
  }

  // Accepts both integer and floating JSON numbers; booleans and strings are rejected.
  bool NumberValue(const json& v, const std::string& where, double& out) {
    if (!v.is_number()) {
      Add(where, "must be a number");
      return false;
    }
    out = v.get<double>();
    return true;
  }

  void Number(const json& object, const std::string& path, const char* key, double& out, bool required = true) {
    if (const json* v = Member(object, path, key, required)) NumberValue(*v, Field(path, key), out);
  }

  // An array of exactly `size` elements (any size when 0).
  const json* Array(const json& object, const std::string& path, const char* key, std::size_t size,
                    bool required = true) {
    const json* v = Member(object, path, key, required);
    if (!v) return nullptr;
    if (!v->is_array()) {
      Add(Field(path, key), "must be an array");
      return nullptr;
    }
    // With size 3 and a two-element array, this reports "must hold 3 elements, not 2" and returns
    // nullptr, so callers never index past the end.
    if (size != 0 && v->size() != size) {
      Add(Field(path, key), "must hold " + std::to_string(size) + " elements, not " + std::to_string(v->size()));
      return nullptr;
    }
    return v;
  }

  // Expects three [lower, upper] pairs, each bound a whole number from -1 to 200. A bad pair is
  // reported and skipped, so the other pairs are still read.
  void AgeRangesOf(const json& object, const std::string& path, AgeRanges& out) {
    const json* ranges = Array(object, path, "ageRanges", 3);
    if (!ranges) return;
    for (std::size_t k = 0; k < 3; ++k) {
      const std::string where = Index(Field(path, "ageRanges"), k);
      const json& pair = (*ranges)[k];
      if (!pair.is_array() || pair.size() != 2) {
        Add(where, "must be a [lower, upper] pair");
        continue;
      }
      IntValue(pair[0], Index(where, 0), out[k][0], -1, 200);
      IntValue(pair[1], Index(where, 1), out[k][1], -1, 200);
    }
  }

  // {"male": [n texts], "female": [n texts]} into out[(sex-1)*n + i].
  template <std::size_t N>
  void BySex(const json& object, const std::string& path, const char* key, std::array<std::string, N>& out,
             std::size_t perSex) {
    // The object may hold only male and female. A bad element is reported and its slot keeps its
    // prior text. `out` must have at least 2 * perSex slots; with perSex 3, female[1] lands in
    // out[4].
    const json* v = Member(object, path, key, true);
    if (!v) return;
    const std::string where = Field(path, key);
    if (!Object(*v, where, {"male", "female"})) return;
    for (int s = 0; s < 2; ++s) {
      const json* texts = Array(*v, where, kSexKeys[s], perSex);
      if (!texts) continue;
      for (std::size_t i = 0; i < perSex; ++i) {
        const json& t = (*texts)[i];
        if (!t.is_string()) {
          Add(Index(Field(where, kSexKeys[s]), i), "must be a text");
          continue;
        }
        out[static_cast<std::size_t>(s) * perSex + i] = t.get<std::string>();
      }
    }
  }

 private:
  std::vector<Problem>& problems_;
};

// Scans every token of every table; it returns at the first match.
bool IsTableToken(const std::string& name, const std::vector<KPLSplineTableDescription>& tables) {
  for (const auto& table : tables)
    for (std::size_t bit = 0; bit < table.TokenCount(); ++bit)
      if (table.TokenText(bit) == name) return true;
  return false;
}

// Turns equation text into a form the checker can parse. Each known name becomes "1", and numbers
// and other characters are copied. The first unknown name that is not a function call is reported
// through unknownName and firstUnknown. For instance, if HEIGHT is a known PF name,
// "0.5*HEIGHT+1E-3" becomes "0.5*1+1E-3".
std::string NamesOf(std::string_view text, bool gx, bool& unknownName, std::string& firstUnknown,
                    const std::vector<KPLSplineTableDescription>& splineTables) {
  std::string upper = Upper(text);
  // GX names containing a space would be split by the identifier scanner below, so they are
  // replaced by "1" in the whole text first.
  if (gx) {
    for (const std::string_view phrase : kpl::equation_names::kGx) {
      if (phrase.find(' ') == std::string_view::npos) continue;
      std::string replaced;
      std::size_t from = 0;
      // Each pass copies the text up to the next occurrence and then appends "1"; with phrase "A
      // B", "X A B Y" becomes "X 1 Y".
      for (auto pos = upper.find(phrase); pos != std::string::npos; pos = upper.find(phrase, from)) {
        replaced.append(upper, from, pos - from);
        replaced += '1';
        from = pos + phrase.size();
      }
      replaced.append(upper, from, std::string::npos);
      // The swap makes each later phrase search the already-replaced text.
      upper.swap(replaced);
    }
  }
  std::string out;
  for (std::size_t i = 0; i < upper.size();) {
    const char c = upper[i];
    // A number is a run of digits and dots. Because the text is upper-cased, a lower-case e
    // exponent is matched as E here.
    if (std::isdigit(static_cast<unsigned char>(c)) || c == '.') {
      // A number, with an exponent.
      std::size_t j = i;
      while (j < upper.size() && (std::isdigit(static_cast<unsigned char>(upper[j])) || upper[j] == '.')) ++j;
      // "1.5E-3" is taken whole. In "1.5EX" the E is followed by no digit, so scanning stops at E
      // and "EX" is read next as a name.
      if (j < upper.size() && upper[j] == 'E') {
        std::size_t k = j + 1;
        if (k < upper.size() && (upper[k] == '+' || upper[k] == '-')) ++k;
        if (k < upper.size() && std::isdigit(static_cast<unsigned char>(upper[k]))) {
          j = k;
          while (j < upper.size() && std::isdigit(static_cast<unsigned char>(upper[j]))) ++j;
        }
      }
      out.append(upper, i, j - i);
      i = j;
    } else if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
      std::size_t j = i;
      while (j < upper.size() && (std::isalnum(static_cast<unsigned char>(upper[j])) || upper[j] == '_')) ++j;
      const std::string name = upper.substr(i, j - i);
      bool known = false;
      // GX accepts only its own list. PF also accepts race terms, the built-in spline names and
      // the tokens of the set's own tables.
      if (gx) {
        known = IsOneOf(name, kpl::equation_names::kGx);
      } else {
        known = IsOneOf(name, kpl::equation_names::kPf) || IsOneOf(name, kpl::equation_names::kPfRaceTerms) ||
                SplineNames().count(name) != 0 || IsTableToken(name, splineTables);
      }
      // A function name stands before "(": the evaluator knows them.
      std::size_t k = j;
      while (k < upper.size() && upper[k] == ' ') ++k;
      // A call is a name followed, after any spaces, by "(".
      const bool call = k < upper.size() && upper[k] == '(';
      if (known) {
        // Known names are replaced by a number, so the checker sees valid arithmetic whatever the
        // name's value is.
        out += "1";
      } else {
        // Function names are not flagged here and go on unchanged, so the checker sees the call
        // syntax. Only the first unknown plain name is recorded.
        if (!call && !unknownName) {
          unknownName = true;
          firstUnknown = name;
        }
        out += name;
      }
      i = j;
    } else {
      // Operators, parentheses and blanks pass through as they are.
      out += c;
      ++i;
    }
  }
  return out;
}

// Ages are whole years; heights in cm, within what a person measures.
constexpr std::int32_t kRangeAgeLimit = 150;
constexpr double kRangeHeightLimit = 300.0;

// The range is optional, and so is each of its four bounds. Ordering checks run only when reading
// the bounds added no problem. For instance, ageLower 70 with ageUpper 18 gives "ageLower is above
// ageUpper".
void ReadReferenceRange(Reader& r, const json& author, const std::string& path, ReferenceRange& out) {
  const json* v = r.Member(author, path, "referenceRange", false);
  if (!v) return;
  const std::string where = Reader::Field(path, "referenceRange");
  if (!r.Object(*v, where, {"ageLower", "ageUpper", "heightLower", "heightUpper"})) return;
  const std::size_t before = r.Count();
  const auto age = [&](const char* key, std::optional<std::int32_t>& bound) {
    // -1 stays when the key is missing or rejected, because Int leaves it untouched. Accepted ages
    // start at 0, so the bound is set only from valid input.
    std::int32_t years = -1;
    r.Int(*v, where, key, years, 0, kRangeAgeLimit, false);
    if (years >= 0) bound = years;
  };
  const auto height = [&](const char* key, std::optional<double>& bound) {
    const json* h = r.Member(*v, where, key, false);
    double cm = 0;
    if (!h || !r.NumberValue(*h, Reader::Field(where, key), cm)) return;
    // 0 cm is rejected and 300 cm is accepted.
    if (cm > 0 && cm <= kRangeHeightLimit) {
      bound = cm;
    } else {
      r.Add(Reader::Field(where, key), "must be above 0 and at most 300 cm");
    }
  };
  age("ageLower", out.ageLower);
  age("ageUpper", out.ageUpper);
  height("heightLower", out.heightLower);
  height("heightUpper", out.heightUpper);
  // Stops when any bound failed, so one bad value does not also draw the checks below.
  if (r.Count() != before) return;
  if (out.Empty()) r.Add(where, "must hold at least one of ageLower, ageUpper, heightLower, heightUpper");
  if (out.ageLower && out.ageUpper && *out.ageLower > *out.ageUpper) r.Add(where, "ageLower is above ageUpper");
  if (out.heightLower && out.heightUpper && *out.heightLower > *out.heightUpper)
    r.Add(where, "heightLower is above heightUpper");
}

// Only set bounds are written, so reading the output back gives the same optionals.
ordered_json ReferenceRangeJson(const ReferenceRange& range) {
  ordered_json out = ordered_json::object();
  if (range.ageLower) out["ageLower"] = *range.ageLower;
  if (range.ageUpper) out["ageUpper"] = *range.ageUpper;
  if (range.heightLower) out["heightLower"] = *range.heightLower;
  if (range.heightUpper) out["heightUpper"] = *range.heightUpper;
  return out;
}

// ---- Spline tables ----

constexpr std::int32_t kColumnLimitMax = 256;
// The PF calculator takes eight tables, two of them built in.
constexpr std::size_t kSetTableLimit = 6;
constexpr double kTableAgeLimit = 150.0;

// Rejects empty names, either slash, ".." anywhere (so "a..b.csv" too) and NUL, which keeps the
// file inside one folder.
bool FileNameAllowed(const std::string& name) {
  return !name.empty() && name.find('/') == std::string::npos && name.find('\\') == std::string::npos &&
         name.find("..") == std::string::npos && name.find('\0') == std::string::npos;
}

// Every token of a table, with the path it stands at.
std::vector<std::pair<std::string, std::string>> TokensOf(const KPLSplineTableDescription& t, const std::string& path) {
  // Disabled variables are skipped, an L token only when it is non-empty, and race terms come
  // last. Later checks tell race terms apart by ".raceTerms[" in the path.
  std::vector<std::pair<std::string, std::string>> out;
  for (std::size_t i = 0; i < t.variables.size(); ++i) {
    const std::string at = Reader::Index(Reader::Field(path, "variables"), i);
    const auto& v = t.variables[i];
    if (!v.enabled) continue;
    out.emplace_back(v.mToken, Reader::Field(at, "mToken"));
    out.emplace_back(v.sToken, Reader::Field(at, "sToken"));
    if (!v.lToken.empty()) out.emplace_back(v.lToken, Reader::Field(at, "lToken"));
  }
  for (std::size_t i = 0; i < t.raceTerms.size(); ++i)
    out.emplace_back(t.raceTerms[i].token, Reader::Field(Reader::Index(Reader::Field(path, "raceTerms"), i), "token"));
  return out;
}

// Empty text and a leading digit fail. "_A1" passes, while "1A" and "Ab" fail.
bool IsIdentifier(const std::string& text) {
  if (text.empty() || std::isdigit(static_cast<unsigned char>(text[0]))) return false;
  return std::all_of(text.begin(), text.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return std::isupper(u) || std::isdigit(u) || c == '_';
  });
}

// Reads one table description into `t`; on a non-object it adds one problem and leaves `t` as it
// was.
void ReadTable(Reader& r, const json& v, const std::string& path, KPLSplineTableDescription& t) {
  if (!r.Object(v, path, {"name", "file", "tokenPrefix", "ages", "columnLimit", "variables", "raceTerms",
                          "raceAsEntered"}))
    return;
  r.Text(v, path, "name", t.name, true, true);
  const std::size_t beforeFile = r.Count();
  r.Text(v, path, "file", t.fileName);
  // The file-name rule is applied only when the text itself was read, to avoid a second problem
  // for a missing name.
  if (r.Count() == beforeFile && !FileNameAllowed(t.fileName))
    r.Add(Reader::Field(path, "file"),
          "\"" + t.fileName + "\" must be a file name under Cfg, without a folder or \"..\"");
  const std::size_t beforePrefix = r.Count();
  r.Text(v, path, "tokenPrefix", t.tokenPrefix);
  if (r.Count() == beforePrefix && !IsIdentifier(t.tokenPrefix))
    r.Add(Reader::Field(path, "tokenPrefix"), "\"" + t.tokenPrefix + "\" must be upper-case letters, digits and _");
  if (const json* ages = r.Array(v, path, "ages", 2)) {
    const std::string at = Reader::Field(path, "ages");
    // Both ages must read before the range test; [18, 18] fails because lowest must be below
    // highest.
    if (r.NumberValue((*ages)[0], Reader::Index(at, 0), t.minimumAge) &&
        r.NumberValue((*ages)[1], Reader::Index(at, 1), t.maximumAge) &&
        !(t.minimumAge >= 0 && t.minimumAge < t.maximumAge && t.maximumAge <= kTableAgeLimit))
      r.Add(at, "must be [lowest, highest] years with 0 <= lowest < highest <= 150");
  }
  // Read before the variables, whose column checks compare against it.
  r.Int(v, path, "columnLimit", t.columnLimit, 3, kColumnLimitMax);
  r.Bool(v, path, "raceAsEntered", t.raceAsEntered);
  if (const json* vars = r.Array(v, path, "variables", 0)) {
    const std::string where = Reader::Field(path, "variables");
    if (vars->empty()) r.Add(where, "must hold at least one variable");
    // Too many variables is reported, but all of them are still read and checked.
    if (vars->size() > KPLSplineTable::kMaxEntries)
      r.Add(where, "more than " + std::to_string(KPLSplineTable::kMaxEntries) + " variables");
    for (std::size_t i = 0; i < vars->size(); ++i) {
      const std::string at = Reader::Index(where, i);
      const json& jv = (*vars)[i];
      KPLSplineTableDescription::Variable var;
      if (r.Object(jv, at, {"mToken", "sToken", "lToken", "columns"})) {
        r.Text(jv, at, "mToken", var.mToken, true, true);
        r.Text(jv, at, "sToken", var.sToken, true, true);
        // Read before the columns, because an empty L token lets the L column be 0.
        r.Text(jv, at, "lToken", var.lToken, false);
        const json* cols = r.Member(jv, at, "columns", true);
        if (cols && r.Object(*cols, Reader::Field(at, "columns"), {"male", "female"})) {
          for (std::size_t sex = 0; sex < 2; ++sex) {
            const std::string cat = Reader::Field(Reader::Field(at, "columns"), kSexKeys[sex]);
            // Each sex holds three column numbers; index 0 is the L column.
            const json* lms = r.Array(*cols, Reader::Field(at, "columns"), kSexKeys[sex], 3);
            if (!lms) continue;
            for (std::size_t k = 0; k < 3; ++k) {
              std::int32_t column = 0;
              if (!r.IntValue((*lms)[k], Reader::Index(cat, k), column, 0, kColumnLimitMax)) continue;
              var.columns[sex][k] = column;
              // The L column may be 0: the table has no L spline.
              const bool none = k == 0 && column == 0 && var.lToken.empty();
              // The upper bound applies only when columnLimit is positive, as it is after a
              // successful read (at least 3). Column 1 always fails; with limit 10, column 10
              // fails and 9 passes.
              if (!none && (column < 2 || (t.columnLimit > 0 && column >= t.columnLimit)))
                r.Add(Reader::Index(cat, k), "column " + std::to_string(column) +
                                                 " must be at least 2 and below the column limit " +
                                                 std::to_string(t.columnLimit));
            }
          }
        }
      }
      // Pushed even when the entry was bad, so t.variables keeps the JSON indices that TokensOf
      // rebuilds paths from.
      t.variables.push_back(std::move(var));
    }
  }
  // raceTerms may be left out. When present it may hold any number of terms, each race a whole
  // number from 0 to 255.
  if (const json* terms = r.Array(v, path, "raceTerms", 0, false)) {
    for (std::size_t i = 0; i < terms->size(); ++i) {
      const std::string at = Reader::Index(Reader::Field(path, "raceTerms"), i);
      const json& jt = (*terms)[i];
      KPLSplineTableDescription::RaceTerm term;
      if (r.Object(jt, at, {"token", "races", "otherwise"})) {
        r.Text(jt, at, "token", term.token, true, true);
        r.Bool(jt, at, "otherwise", term.otherwise);
        if (const json* races = r.Array(jt, at, "races", 0)) {
          for (std::size_t k = 0; k < races->size(); ++k) {
            std::int32_t race = 0;
            if (r.IntValue((*races)[k], Reader::Index(Reader::Field(at, "races"), k), race, 0, 255))
              term.races.push_back(race);
          }
        }
      }
      // Pushed even when the entry was bad, so indices stay aligned with the JSON array.
      t.raceTerms.push_back(std::move(term));
    }
  }
  // Checked after all variables and race terms are in, so the count covers both.
  if (t.TokenCount() > KPLSplineTable::kMaxTokens)
    r.Add(path, std::to_string(t.TokenCount()) + " tokens (3 per variable and the race terms) are more than " +
                    std::to_string(KPLSplineTable::kMaxTokens));
}

// Every table is read first. Cross-checks follow only when none of them added a problem, since the
// checks assume well-formed tokens and prefixes.
void ReadTables(Reader& r, const json& value, const std::string& path, std::vector<KPLSplineTableDescription>& out) {
  if (!value.is_array()) {
    r.Add(path, "must be an array");
    return;
  }
  const std::size_t before = r.Count();
  if (value.size() > kSetTableLimit)
    r.Add(path, std::to_string(value.size()) + " tables are more than the " + std::to_string(kSetTableLimit) +
                    " a set may describe");
  for (std::size_t i = 0; i < value.size(); ++i) {
    KPLSplineTableDescription t;
    ReadTable(r, value[i], Reader::Index(path, i), t);
    out.push_back(std::move(t));
  }
  if (r.Count() != before) return;
  // Tokens against prefixes and one another, the built-in tables' included.
  struct Entry {
    const KPLSplineTableDescription* table;
    std::string path;  // empty: built in
  };
  // The built-in tables sit at indices 0 and 1 with an empty path. The loops below start at 2, so
  // only the set's own tables are checked, though they are checked against all tables.
  std::vector<Entry> all = {{&KPLSplineTableDescription::Gli2012(), ""},
                            {&KPLSplineTableDescription::Stanojevic(), ""}};
  for (std::size_t i = 0; i < out.size(); ++i) all.push_back({&out[i], Reader::Index(path, i)});
  const auto label = [](const Entry& e) { return "the " + e.table->name + " table"; };
  // Shared across all set tables, so a token given in two tables is reported at its second place;
  // built-in tokens are never entered.
  std::map<std::string, std::string> seen;  // variable token -> where first
  for (std::size_t i = 2; i < all.size(); ++i) {
    const Entry& e = all[i];
    const KPLSplineTableDescription& t = *e.table;
    const std::string prefixAt = Reader::Field(e.path, "tokenPrefix");
    for (std::size_t j = 0; j < all.size(); ++j) {
      if (j == i) continue;
      const KPLSplineTableDescription& o = *all[j].table;
      // Containment counts either way, so "AB" clashes with "ABC". The continue skips token checks
      // against a table whose clash is already reported.
      if (o.tokenPrefix.find(t.tokenPrefix) != std::string::npos ||
          t.tokenPrefix.find(o.tokenPrefix) != std::string::npos) {
        r.Add(prefixAt, "\"" + t.tokenPrefix + "\" and the prefix \"" + o.tokenPrefix + "\" of " + label(all[j]) +
                            " occur in one another");
        continue;
      }
      // Another table's variable token containing this prefix could be mistaken for one of this
      // table's tokens.
      for (std::size_t v = 0; v < o.variables.size(); ++v) {
        for (const std::string* token : {&o.variables[v].mToken, &o.variables[v].sToken, &o.variables[v].lToken}) {
          if (!token->empty() && token->find(t.tokenPrefix) != std::string::npos)
            r.Add(prefixAt, "\"" + t.tokenPrefix + "\" occurs inside the token " + *token + " of " + label(all[j]));
        }
      }
      // Race terms are exempt here because they need not carry any table's prefix.
      for (const auto& [token, at] : TokensOf(t, e.path)) {
        if (at.find(".raceTerms[") == std::string::npos && token.find(o.tokenPrefix) != std::string::npos)
          r.Add(at, "the prefix \"" + o.tokenPrefix + "\" of " + label(all[j]) + " occurs inside " + token);
      }
    }
    // Every token must be an identifier, and each variable token must start with its own table's
    // prefix; rfind at position 0 tests only the start.
    for (const auto& [token, at] : TokensOf(t, e.path)) {
      const bool raceTerm = at.find(".raceTerms[") != std::string::npos;
      if (!IsIdentifier(token)) {
        r.Add(at, "\"" + token + "\" must be upper-case letters, digits and _");
      } else if (!raceTerm && token.rfind(t.tokenPrefix, 0) != 0) {
        r.Add(at, token + " does not start with the table's prefix " + t.tokenPrefix);
      }
    }
    // A race term may appear in several tables but only once within one. Only variable tokens go
    // into `seen`.
    std::set<std::string> ownRaceTerms;
    for (const auto& [token, at] : TokensOf(t, e.path)) {
      if (at.find(".raceTerms[") != std::string::npos) {
        if (!ownRaceTerms.insert(token).second) r.Add(at, "the race term " + token + " stands twice in its table");
        continue;
      }
      const auto [it, fresh] = seen.emplace(token, at);
      if (!fresh) r.Add(at, "the token " + token + " is given twice (first at " + it->second + ")");
    }
  }
  // Names are replaced as text: the calculator's own names first, then each
  // table's tokens in turn. A token holding another name would be cut apart.
  std::vector<std::string> others;
  // Includes the built-in tables' tokens and every race term, so a set token holding any of them
  // is caught.
  for (const Entry& e : all) {
    for (const auto& [token, at] : TokensOf(*e.table, e.path)) others.push_back(token);
  }
  for (std::size_t i = 2; i < all.size(); ++i) {
    for (const auto& [token, at] : TokensOf(*all[i].table, all[i].path)) {
      if (at.find(".raceTerms[") != std::string::npos) continue;
      // At most one calculator name is reported per token, because of the break.
      for (const std::string_view name : kpl::equation_names::kPf) {
        if (token.find(name) != std::string::npos) {
          r.Add(at, token + " holds " + std::string(name) + ", a name the calculator replaces before the tables");
          break;
        }
      }
      // Equal tokens are skipped here since `seen` reports them. A token such as XA_M12 holding
      // XA_M1 is reported at the longer one.
      for (const std::string& other : others) {
        if (other != token && token.find(other) != std::string::npos)
          r.Add(at, token + " holds the token " + other + ": name one of them otherwise");
      }
    }
  }
}

// ---- PF ----

void ReadPfEquationRecord(Reader& r, const json& v, const std::string& path, PfEquationRecord& out, bool single,
                          const FormulaChecker& checker) {
  // Field problems are reported while reading goes on; if the object shape or the equations member
  // fails, equations are left unread.
  if (!r.Object(v, path, {"variableNumber", "kind", "guid", "equations", "source"})) return;
  r.Int(v, path, "variableNumber", out.variableNumber, 0, std::numeric_limits<std::int32_t>::max());
  // Kind is 0 to 3; kinds 2 and 3 must come as a pair, which ReadPfAuthor checks.
  r.Int(v, path, "kind", out.kind, 0, 3);
  r.Guid(v, path, "guid", out.guid);
  r.Text(v, path, "source", out.source, false);
  const json* eq = r.Member(v, path, "equations", true);
  if (!eq) return;
  const std::string where = Reader::Field(path, "equations");
  if (!r.Object(*eq, where, {"raceGroup0", "raceGroup1", "raceGroup2", "raceGroup3"})) return;
  // Four race groups of six texts each: slots 0 to 2 are male and 3 to 5 female. Group g slot i is
  // stored at 6g + i, so group 2 female[1] is 16.
  for (int g = 0; g < 4; ++g) {
    const std::string key = "raceGroup" + std::to_string(g);
    std::array<std::string, 6> texts;
    r.BySex(*eq, where, key.c_str(), texts, 3);
    for (int i = 0; i < 6; ++i) {
      out.equations[static_cast<std::size_t>(6 * g + i)] = texts[static_cast<std::size_t>(i)];
      // The text is still stored, but not checked.
      if (single && g > 0) continue;  // ignored: race group 0 serves every race
      // For slot 4 the problem path ends in female[1], from i / 3 and i % 3.
      const std::string problem = CheckEquation(texts[static_cast<std::size_t>(i)], false, checker, r.splineTables);
      if (!problem.empty())
        r.Add(Reader::Index(Reader::Field(Reader::Field(where, key.c_str()), kSexKeys[i / 3]), static_cast<std::size_t>(i % 3)),
              problem);
    }
  }
}

void ReadPfAuthor(Reader& r, const json& v, const std::string& path, PfAuthor& out, const FormulaChecker& checker) {
  if (!r.Object(v, path, {"name", "guid", "singleEquation", "siUnits", "flag3", "source", "referenceRange",
                          "equations"}))
    return;
  r.Text(v, path, "name", out.name);
  // Tells a present but empty name apart from a missing one, which Text already reported.
  if (v.contains("name") && v["name"].is_string() && out.name.empty())
    r.Add(Reader::Field(path, "name"), "empty author name (error code 1)");
  r.NameRules(Reader::Field(path, "name"), out.name, kAuthorNameLimit);
  r.Guid(v, path, "guid", out.guid);
  r.Bool(v, path, "singleEquation", out.singleEquation);
  r.Bool(v, path, "siUnits", out.siUnits);
  r.Bool(v, path, "flag3", out.flag3);
  r.Text(v, path, "source", out.source, false);
  ReadReferenceRange(r, v, path, out.referenceRange);
  const json* eqs = r.Array(v, path, "equations", 0);
  if (!eqs) return;
  const std::string where = Reader::Field(path, "equations");
  if (eqs->size() > kPfEquationLimit)
    r.Add(where, "more than " + std::to_string(kPfEquationLimit) + " equation records");
  // Keyed by (variable, kind), so the same variable may have one record of each kind.
  std::map<std::pair<std::int32_t, std::int32_t>, std::size_t> seen;
  for (std::size_t i = 0; i < eqs->size(); ++i) {
    PfEquationRecord record;
    ReadPfEquationRecord(r, (*eqs)[i], Reader::Index(where, i), record, out.singleEquation, checker);
    auto [it, fresh] = seen.emplace(std::make_pair(record.variableNumber, record.kind), i);
    if (!fresh)
      r.Add(Reader::Index(where, i), "duplicate equation record for variable " + std::to_string(record.variableNumber) +
                                         " kind " + std::to_string(record.kind) + " (error code 3; first at [" +
                                         std::to_string(it->second) + "])");
    out.equations.push_back(std::move(record));
  }
  // The LMS model needs both: an L without its S (or an S without its L) would be ignored.
  for (const auto& [key, index] : seen) {
    const auto [variable, kind] = key;
    if ((kind == 2 || kind == 3) && seen.count({variable, 5 - kind}) == 0)
      r.Add(Reader::Index(where, index), std::string(kind == 2 ? "an L" : "an S") + " record for variable " +
                                             std::to_string(variable) + " needs its " + (kind == 2 ? "S" : "L") +
                                             " record (kinds 2 and 3 go together)");
  }
}

// For each slot, the name and the GUID must be both empty or both set, and a set GUID must belong
// to an author of this file. Slot m maps to sex m / perSex, place m % perSex.
template <std::size_t N>
void CheckChoiceGuids(Reader& r, const std::string& path, const std::array<std::string, N>& names,
                      const std::array<std::string, N>& guids, const std::set<std::string>& authorGuids,
                      std::size_t perSex) {
  for (std::size_t m = 0; m < N; ++m) {
    const std::string where =
        Reader::Index(Reader::Field(Reader::Field(path, "authorGuids"), kSexKeys[m / perSex]), m % perSex);
    if (names[m].empty() != guids[m].empty()) {
      r.Add(where, "an author name needs its GUID and a GUID its name");
    } else if (!guids[m].empty() && authorGuids.count(guids[m]) == 0) {
      r.Add(where, "Can't find Pred Author GUID: " + guids[m] + ".");
    }
  }
}

// The author choices of a set; `Choice` holds two sexes of equal halves.
template <class Choice>
void ReadChoices(Reader& r, const json& set, const std::set<std::string>& authorGuids, std::vector<Choice>& out) {
  // Half of authorNames' fixed size; a six-slot array gives three per sex.
  constexpr std::size_t kPerSex = std::tuple_size_v<decltype(Choice::authorNames)> / 2;
  const json* choices = r.Array(set, "predSet", "authorChoices", 0);
  if (!choices) return;
  for (std::size_t i = 0; i < choices->size(); ++i) {
    // The path is fixed because choices always sit under predSet.
    const std::string where = Reader::Index("predSet.authorChoices", i);
    const json& v = (*choices)[i];
    Choice choice;
    if (r.Object(v, where, {"variableNumber", "authorNames", "authorGuids", "source"})) {
      r.Int(v, where, "variableNumber", choice.variableNumber, 0, std::numeric_limits<std::int32_t>::max());
      r.BySex(v, where, "authorNames", choice.authorNames, kPerSex);
      r.BySex(v, where, "authorGuids", choice.authorGuids, kPerSex);
      r.Text(v, where, "source", choice.source, false);
      CheckChoiceGuids(r, where, choice.authorNames, choice.authorGuids, authorGuids, kPerSex);
      for (std::size_t m = 0; m < choice.authorNames.size(); ++m) {
        const std::string names = Reader::Field(Reader::Field(where, "authorNames"), kSexKeys[m / kPerSex]);
        r.NameRules(Reader::Index(names, m % kPerSex), choice.authorNames[m], kAuthorNameLimit);
      }
    }
    // Pushed even when invalid, so indices stay aligned with the JSON array.
    out.push_back(std::move(choice));
  }
}

// Declared ahead so the GX overload of ReadAuthor below can call it before its definition.
void ReadGxAuthor(Reader& r, const json& v, const std::string& path, GxAuthor& out, const FormulaChecker& checker);

// These overloads let ReadAuthors pick the PF or GX reader from the Author type.
void ReadAuthor(Reader& r, const json& v, const std::string& path, PfAuthor& out, const FormulaChecker& checker) {
  ReadPfAuthor(r, v, path, out, checker);
}
void ReadAuthor(Reader& r, const json& v, const std::string& path, GxAuthor& out, const FormulaChecker& checker) {
  ReadGxAuthor(r, v, path, out, checker);
}

// The "authors" array of a file; answers their GUIDs, each of which may
// stand only once.
template <class Author>
std::set<std::string> ReadAuthors(Reader& r, const json& doc, const FormulaChecker& checker, std::vector<Author>& out) {
  std::set<std::string> guids;
  // An empty GUID is never entered, so a missing GUID is not also reported as a duplicate. A
  // malformed but non-empty one is still entered.
  const json* authors = r.Array(doc, "", "authors", 0);
  if (!authors) return guids;
  for (std::size_t i = 0; i < authors->size(); ++i) {
    Author author;
    ReadAuthor(r, (*authors)[i], Reader::Index("authors", i), author, checker);
    if (!author.guid.empty() && !guids.insert(author.guid).second)
      r.Add(Reader::Field(Reader::Index("authors", i), "guid"), "a second author with the GUID " + author.guid);
    out.push_back(std::move(author));
  }
  return guids;
}

// Returns the file only when nothing at all was added from the start, including problems in the
// tables and the authors.
std::optional<PfSetFile> ReadPf(Reader& r, const json& doc, const FormulaChecker& checker) {
  PfSetFile file;
  const std::size_t before = r.Count();
  // The set's spline tables first: its equations name their tokens.
  const auto docSet = doc.find("predSet");
  // The tables are taken from the raw document before predSet itself is validated, so that author
  // equations read just below can see their tokens. If predSet is not an object, no set tables are
  // read.
  if (docSet != doc.end() && docSet->is_object()) {
    if (const auto tables = docSet->find("splineTables"); tables != docSet->end())
      ReadTables(r, *tables, "predSet.splineTables", r.splineTables);
  }
  // Authors next: the set's choices refer to them.
  const std::set<std::string> authorGuids = ReadAuthors(r, doc, checker, file.authors);
  const json* set = r.Member(doc, "", "predSet", true);
  if (set && r.Object(*set, "predSet", {"name", "guid", "flag", "source", "ageGroups", "authorChoices",
                                        "raceCorrections", "splineTables"})) {
    // The set keeps its own copy of the tables read above.
    file.set.splineTables = r.splineTables;
    PfSet& s = file.set;
    r.Text(*set, "predSet", "name", s.name, true, true);
    r.NameRules("predSet.name", s.name, kSetNameLimit);
    r.Guid(*set, "predSet", "guid", s.guid);
    r.Bool(*set, "predSet", "flag", s.flag);
    r.Text(*set, "predSet", "source", s.source, false);
    if (const json* ag = r.Member(*set, "predSet", "ageGroups", true)) {
      const std::string where = "predSet.ageGroups";
      if (r.Object(*ag, where, {"guid", "vcUsesFvcEquation", "ageRanges"})) {
        r.Guid(*ag, where, "guid", s.ageGroupsGuid);
        // Unlike the other flags, this one is required.
        r.Bool(*ag, where, "vcUsesFvcEquation", s.vcUsesFvcEquation, true);
        r.AgeRangesOf(*ag, where, s.ageRanges);
      }
    }
    ReadChoices(r, *set, authorGuids, s.authorChoices);
    if (const json* corrections = r.Array(*set, "predSet", "raceCorrections", 0)) {
      for (std::size_t i = 0; i < corrections->size(); ++i) {
        const std::string where = Reader::Index("predSet.raceCorrections", i);
        const json& v = (*corrections)[i];
        RaceCorrection rc;
        if (r.Object(v, where, {"variableNumber", "factors", "source"})) {
          r.Int(v, where, "variableNumber", rc.variableNumber, 0, std::numeric_limits<std::int32_t>::max());
          if (const json* f = r.Array(v, where, "factors", 4)) {
            for (std::size_t k = 0; k < 4; ++k) {
              const std::string at = Reader::Index(Reader::Field(where, "factors"), k);
              // With 0.88 no problem is added; with 0.4 the message reads "race factor 0.4 is
              // outside 0.5 to 1.5".
              if (r.NumberValue((*f)[k], at, rc.factors[k]) &&
                  !(rc.factors[k] >= kRaceFactorLow && rc.factors[k] <= kRaceFactorHigh)) {
                // snprintf bounds the write to the buffer's size.
                char text[64];
                std::snprintf(text, sizeof text, "race factor %g is outside 0.5 to 1.5", rc.factors[k]);
                r.Add(at, text);
              }
            }
          }
          r.Text(v, where, "source", rc.source, false);
        }
        s.raceCorrections.push_back(std::move(rc));
      }
    }
  }
  if (r.Count() != before) return std::nullopt;
  return file;
}

// ---- GX ----

void ReadGxEquationRecord(Reader& r, const json& v, const std::string& path, GxEquationRecord& out,
                          const FormulaChecker& checker) {
  if (!r.Object(v, path, {"variableNumber", "guid", "equations", "source"})) return;
  r.Int(v, path, "variableNumber", out.variableNumber, 0, std::numeric_limits<std::int32_t>::max());
  r.Guid(v, path, "guid", out.guid);
  r.Text(v, path, "source", out.source, false);
  std::array<std::string, 8> byAgeGroup;
  r.BySex(v, path, "equations", byAgeGroup, 4);
  for (int s = 1; s <= 2; ++s) {
    for (int a = 0; a < 4; ++a) {
      const std::string& text = byAgeGroup[static_cast<std::size_t>(4 * (s - 1) + a)];
      out.equations[static_cast<std::size_t>(GxDeclaredIndex(s, a))] = text;
      const std::string problem = CheckEquation(text, true, checker);
      if (!problem.empty())
        r.Add(Reader::Index(Reader::Field(Reader::Field(path, "equations"), kSexKeys[s - 1]), static_cast<std::size_t>(a)),
              problem);
    }
  }
}

void ReadGxAuthor(Reader& r, const json& v, const std::string& path, GxAuthor& out, const FormulaChecker& checker) {
  if (!r.Object(v, path, {"name", "guid", "flag", "source", "referenceRange", "equations"})) return;
  r.Text(v, path, "name", out.name);
  if (v.contains("name") && v["name"].is_string() && out.name.empty())
    r.Add(Reader::Field(path, "name"), "empty author name (error code 1)");
  r.NameRules(Reader::Field(path, "name"), out.name, kAuthorNameLimit);
  r.Guid(v, path, "guid", out.guid);
  r.Bool(v, path, "flag", out.flag);
  r.Text(v, path, "source", out.source, false);
  ReadReferenceRange(r, v, path, out.referenceRange);
  const json* eqs = r.Array(v, path, "equations", 0);
  if (!eqs) return;
  const std::string where = Reader::Field(path, "equations");
  if (eqs->size() > kGxEquationLimit)
    r.Add(where, "more than " + std::to_string(kGxEquationLimit) + " equation records");
  // Keyed by variable number alone, since GX records have no kind.
  std::map<std::int32_t, std::size_t> seen;
  for (std::size_t i = 0; i < eqs->size(); ++i) {
    GxEquationRecord record;
    ReadGxEquationRecord(r, (*eqs)[i], Reader::Index(where, i), record, checker);
    auto [it, fresh] = seen.emplace(record.variableNumber, i);
    if (!fresh)
      r.Add(Reader::Index(where, i), "duplicate equation record for variable " + std::to_string(record.variableNumber) +
                                         " (error code 3; first at [" + std::to_string(it->second) + "])");
    out.equations.push_back(std::move(record));
  }
}

// Like ReadPf, but with no spline tables: authors first, then the set and its options, whose eight
// flags and five factors are all required.
std::optional<GxSetFile> ReadGx(Reader& r, const json& doc, const FormulaChecker& checker) {
  GxSetFile file;
  const std::size_t before = r.Count();
  const std::set<std::string> authorGuids = ReadAuthors(r, doc, checker, file.authors);
  const json* set = r.Member(doc, "", "predSet", true);
  if (set && r.Object(*set, "predSet", {"name", "guid", "flag", "source", "options", "authorChoices"})) {
    GxSet& s = file.set;
    r.Text(*set, "predSet", "name", s.name, true, true);
    r.NameRules("predSet.name", s.name, kSetNameLimit);
    r.Guid(*set, "predSet", "guid", s.guid);
    r.Bool(*set, "predSet", "flag", s.flag);
    r.Text(*set, "predSet", "source", s.source, false);
    if (const json* o = r.Member(*set, "predSet", "options", true)) {
      const std::string where = "predSet.options";
      if (r.Object(*o, where, {"guid", "vco2Option", "trueGasOption", "perKilogramOption", "metsOption",
                               "oxygenPulseOption", "veVo2Option", "veVco2Option", "obesityRuleOffOption",
                               "ageRanges", "mvvMethod", "vco2Factor", "maleBmiLimit", "femaleBmiLimit",
                               "gasFactor", "fev1Factor"})) {
        r.Guid(*o, where, "guid", s.options.guid);
        for (int k = 0; k < 8; ++k) r.Bool(*o, where, kGxFlagNames[k], s.options.flags[static_cast<std::size_t>(k)], true);
        r.AgeRangesOf(*o, where, s.options.ageRanges);
        r.Int(*o, where, "mvvMethod", s.options.mvvMethod, 0, 3);
        for (int k = 0; k < 5; ++k) r.Number(*o, where, kGxFactorNames[k], s.options.factors[static_cast<std::size_t>(k)]);
      }
    }
    ReadChoices(r, *set, authorGuids, s.authorChoices);
  }
  if (r.Count() != before) return std::nullopt;
  return file;
}

// ---- Catalogue ----

bool TestTypeAllowed(std::int32_t t) { return t >= 0 && t <= 27 && t != 6 && t != 7 && t != 14 && t != 24; }

std::optional<VariableCatalogue> ReadCatalogue(Reader& r, const json& doc) {
  VariableCatalogue catalogue;
  const std::size_t before = r.Count();
  // Both ends of the range are inclusive.
  r.Int(doc, "", "variableSet", catalogue.variableSet, KPLVariablesCollection::kGXVariables,
        KPLVariablesCollection::kPFVariables);
  std::map<std::int32_t, std::size_t> seen;
  if (const json* vars = r.Array(doc, "", "variables", 0)) {
    for (std::size_t i = 0; i < vars->size(); ++i) {
      const std::string path = Reader::Index("variables", i);
      const json& v = (*vars)[i];
      CatalogueVariable var;
      if (r.Object(v, path, {"variableNumber", "name", "testType", "decimals", "unit", "conventionalUnit", "source",
                             "text5", "text6", "value1", "flag1", "values", "flags", "plausibleRange"})) {
        r.Int(v, path, "variableNumber", var.variableNumber, 0, std::numeric_limits<std::int32_t>::max());
        r.Text(v, path, "name", var.name, true, true);
        r.Int(v, path, "testType", var.testType, 0, 27);
        if (!TestTypeAllowed(var.testType)) r.Add(Reader::Field(path, "testType"), "is not a test type");
        r.Int(v, path, "decimals", var.decimals, 0, 255);
        r.Text(v, path, "unit", var.unit, false);
        r.Text(v, path, "conventionalUnit", var.conventionalUnit, false);
        r.Text(v, path, "source", var.source, false);
        r.Text(v, path, "text5", var.text5, false);
        r.Text(v, path, "text6", var.text6, false);
        r.Number(v, path, "value1", var.value1, false);
        r.Bool(v, path, "flag1", var.flag1);
        // Optional, but when present it must hold exactly nine numbers.
        if (const json* values = r.Array(v, path, "values", 9, false)) {
          for (std::size_t k = 0; k < 9; ++k) r.NumberValue((*values)[k], Reader::Index(Reader::Field(path, "values"), k), var.values[k]);
        }
        if (const json* flags = r.Array(v, path, "flags", 3, false)) {
          for (std::size_t k = 0; k < 3; ++k) {
            if (!(*flags)[k].is_boolean()) {
              r.Add(Reader::Index(Reader::Field(path, "flags"), k), "must be true or false");
            } else {
              var.flags[k] = (*flags)[k].get<bool>();
            }
          }
        }
        if (const json* range = r.Array(v, path, "plausibleRange", 2, false)) {
          std::array<double, 2> bounds{};
          const std::string at = Reader::Field(path, "plausibleRange");
          if (r.NumberValue((*range)[0], Reader::Index(at, 0), bounds[0]) &&
              r.NumberValue((*range)[1], Reader::Index(at, 1), bounds[1])) {
            // Equal ends are accepted.
            if (bounds[0] <= bounds[1]) {
              var.plausibleRange = bounds;
            } else {
              r.Add(at, "the low end lies above the high end");
            }
          }
        }
        // Only variables whose object passed reach the duplicate check.
        auto [it, fresh] = seen.emplace(var.variableNumber, i);
        if (!fresh)
          r.Add(Reader::Field(path, "variableNumber"), "variable " + std::to_string(var.variableNumber) +
                                                           " is listed twice (first at [" + std::to_string(it->second) + "])");
      }
      // Pushed even when invalid, so indices stay aligned with the JSON array.
      catalogue.variables.push_back(std::move(var));
    }
  }
  if (r.Count() != before) return std::nullopt;
  return catalogue;
}

// ---- Writing ----

template <std::size_t N>
ordered_json BySexJson(const std::array<std::string, N>& texts, std::size_t perSex) {
  ordered_json out = ordered_json::object();
  for (std::size_t s = 0; s < 2; ++s) {
    ordered_json list = ordered_json::array();
    for (std::size_t i = 0; i < perSex; ++i) list.push_back(texts[s * perSex + i]);
    out[kSexKeys[s]] = std::move(list);
  }
  return out;
}

ordered_json AgeRangesJson(const AgeRanges& ranges) {
  ordered_json out = ordered_json::array();
  // Each pair is written as a two-number array [lower, upper], the form AgeRangesOf reads.
  for (const auto& r : ranges) out.push_back({r[0], r[1]});
  return out;
}

template <class Choice>
ordered_json ChoicesJson(const std::vector<Choice>& choices) {
  constexpr std::size_t kPerSex = std::tuple_size_v<decltype(Choice::authorNames)> / 2;
  ordered_json out = ordered_json::array();
  for (const auto& c : choices) {
    ordered_json j;
    j["variableNumber"] = c.variableNumber;
    j["authorNames"] = BySexJson(c.authorNames, kPerSex);
    j["authorGuids"] = BySexJson(c.authorGuids, kPerSex);
    j["source"] = c.source;
    out.push_back(std::move(j));
  }
  return out;
}

// What PF and GX authors and equation records write of their own.
void OwnJson(const PfAuthor& a, ordered_json& j) {
  j["singleEquation"] = a.singleEquation;
  j["siUnits"] = a.siUnits;
  j["flag3"] = a.flag3;
}
void OwnJson(const GxAuthor& a, ordered_json& j) { j["flag"] = a.flag; }
void OwnJson(const PfEquationRecord& q, ordered_json& j) { j["kind"] = q.kind; }
void OwnJson(const GxEquationRecord& /*q*/, ordered_json& /*j*/) {}

// The inverse of the 6g + i layout in ReadPfEquationRecord, one raceGroup key per group.
ordered_json EquationsJson(const PfEquationRecord& q) {
  ordered_json groups;
  for (std::size_t g = 0; g < 4; ++g) {
    std::array<std::string, 6> texts;
    std::copy_n(q.equations.begin() + static_cast<std::ptrdiff_t>(6 * g), 6, texts.begin());
    groups["raceGroup" + std::to_string(g)] = BySexJson(texts, 3);
  }
  return groups;
}

// Gathers the texts back from their GxDeclaredIndex slots into male and female lists of four.
ordered_json EquationsJson(const GxEquationRecord& q) {
  std::array<std::string, 8> byAgeGroup;
  for (int sx = 1; sx <= 2; ++sx)
    for (int ag = 0; ag < 4; ++ag)
      byAgeGroup[static_cast<std::size_t>(4 * (sx - 1) + ag)] = q.equations[static_cast<std::size_t>(GxDeclaredIndex(sx, ag))];
  return BySexJson(byAgeGroup, 4);
}

template <class Author>
ordered_json AuthorsJson(const std::vector<Author>& authors) {
  ordered_json out = ordered_json::array();
  for (const auto& a : authors) {
    ordered_json j;
    j["name"] = a.name;
    j["guid"] = a.guid;
    OwnJson(a, j);
    j["source"] = a.source;
    // Left out when empty, so reading the file back leaves the range unset.
    if (!a.referenceRange.Empty()) j["referenceRange"] = ReferenceRangeJson(a.referenceRange);
    ordered_json records = ordered_json::array();
    for (const auto& q : a.equations) {
      ordered_json rj;
      rj["variableNumber"] = q.variableNumber;
      OwnJson(q, rj);
      rj["guid"] = q.guid;
      rj["source"] = q.source;
      rj["equations"] = EquationsJson(q);
      records.push_back(std::move(rj));
    }
    j["equations"] = std::move(records);
    out.push_back(std::move(j));
  }
  return out;
}

// Keys are written in a fixed order; version 1 is the only one ReadContent accepts.
ordered_json FileJson(const char* kind, ordered_json set, ordered_json authors) {
  ordered_json out;
  out["format"] = kFormatPredSet;
  out["version"] = 1;
  out["kind"] = kind;
  out["predSet"] = std::move(set);
  out["authors"] = std::move(authors);
  return out;
}

ordered_json WritePf(const PfSetFile& file) {
  const PfSet& s = file.set;
  ordered_json set;
  set["name"] = s.name;
  set["guid"] = s.guid;
  set["flag"] = s.flag;
  set["source"] = s.source;
  set["ageGroups"] = {{"guid", s.ageGroupsGuid}, {"vcUsesFvcEquation", s.vcUsesFvcEquation},
                      {"ageRanges", AgeRangesJson(s.ageRanges)}};
  set["authorChoices"] = ChoicesJson(s.authorChoices);
  ordered_json corrections = ordered_json::array();
  for (const auto& rc : s.raceCorrections) {
    ordered_json j;
    j["variableNumber"] = rc.variableNumber;
    j["factors"] = rc.factors;
    j["source"] = rc.source;
    corrections.push_back(std::move(j));
  }
  set["raceCorrections"] = std::move(corrections);
  // Written only when the set has its own tables, since ReadPf treats the key as optional.
  if (!s.splineTables.empty()) set["splineTables"] = WriteSplineTables(s.splineTables);

  return FileJson("pf", std::move(set), AuthorsJson(file.authors));
}

ordered_json WriteGx(const GxSetFile& file) {
  const GxSet& s = file.set;
  ordered_json set;
  set["name"] = s.name;
  set["guid"] = s.guid;
  set["flag"] = s.flag;
  set["source"] = s.source;
  ordered_json options;
  options["guid"] = s.options.guid;
  for (int k = 0; k < 8; ++k) options[kGxFlagNames[k]] = s.options.flags[static_cast<std::size_t>(k)];
  options["ageRanges"] = AgeRangesJson(s.options.ageRanges);
  options["mvvMethod"] = s.options.mvvMethod;
  for (int k = 0; k < 5; ++k) options[kGxFactorNames[k]] = s.options.factors[static_cast<std::size_t>(k)];
  set["options"] = std::move(options);
  set["authorChoices"] = ChoicesJson(s.authorChoices);

  return FileJson("gx", std::move(set), AuthorsJson(file.authors));
}

// values and flags are always written; plausibleRange only when it is set.
ordered_json WriteCatalogue(const VariableCatalogue& catalogue) {
  ordered_json vars = ordered_json::array();
  for (const auto& v : catalogue.variables) {
    ordered_json j;
    j["variableNumber"] = v.variableNumber;
    j["name"] = v.name;
    j["testType"] = v.testType;
    j["decimals"] = v.decimals;
    j["unit"] = v.unit;
    j["conventionalUnit"] = v.conventionalUnit;
    j["source"] = v.source;
    j["text5"] = v.text5;
    j["text6"] = v.text6;
    j["value1"] = v.value1;
    j["flag1"] = v.flag1;
    j["values"] = v.values;
    j["flags"] = v.flags;
    if (v.plausibleRange) j["plausibleRange"] = *v.plausibleRange;
    vars.push_back(std::move(j));
  }
  ordered_json out;
  out["format"] = kFormatVariables;
  out["version"] = 1;
  out["variableSet"] = catalogue.variableSet;
  out["variables"] = std::move(vars);
  return out;
}

}  // namespace

// Returns an empty string when the text is acceptable, and otherwise one problem. The text is
// upper-cased and trimmed. GX drops every '=' and PF drops one leading '='. NamesOf must find no
// unknown name, and then the checker must parse the numeric form.
std::string CheckEquation(std::string_view text, bool gx, const FormulaChecker& checker,
                          const std::vector<KPLSplineTableDescription>& splineTables) {
  const std::string upper = Upper(text);
  // Blanks around the text do not change it.
  const auto first = upper.find_first_not_of(" \t");
  // Text of blanks alone is accepted.
  if (first == std::string::npos) return {};
  // "  =A+1 \t" becomes "=A+1"; only spaces and tabs are trimmed.
  std::string body = upper.substr(first, upper.find_last_not_of(" \t") - first + 1);
  if (!gx && body == "CAUCASIAN") return {};  // asks for the race-1 text
  if (gx) {
    body.erase(std::remove(body.begin(), body.end(), '='), body.end());
  } else if (!body.empty() && body[0] == '=') {
    body.erase(0, 1);
  }
  bool unknown = false;
  std::string unknownName;
  const std::string numeric = NamesOf(body, gx, unknown, unknownName, splineTables);
  if (unknown) return "unknown name " + unknownName;
  // With an empty checker, the names alone decide.
  if (!checker) return {};
  const std::string problem = checker(numeric);
  return problem.empty() ? std::string() : "equation does not parse: " + problem;
}

// Format and version come first, and any problem there stops reading. The format then picks the
// catalogue reader, or the PF or GX reader by kind. A value is returned only when nothing was
// added to `problems` during the call.
std::optional<ContentFile> ReadContent(const json& document, const FormulaChecker& checker,
                                       std::vector<Problem>& problems) {
  Reader r(problems);
  const std::size_t before = r.Count();
  if (!document.is_object()) {
    r.Add("", "the file must hold one JSON object");
    return std::nullopt;
  }
  std::string format;
  r.Text(document, "", "format", format);
  std::int32_t version = 0;
  // The full int32 range is accepted, so any whole number reaches the version message below rather
  // than a range problem.
  r.Int(document, "", "version", version, std::numeric_limits<std::int32_t>::min(),
        std::numeric_limits<std::int32_t>::max());
  if (r.Count() != before) return std::nullopt;
  if (version != 1) {
    r.Add("version", "version " + std::to_string(version) + " is not supported (this program reads version 1)");
    return std::nullopt;
  }
  if (format == kFormatVariables) {
    // Unknown top-level keys are reported while reading goes on; the count check below still
    // rejects the result.
    r.Object(document, "", {"format", "version", "variableSet", "variables"});
    auto catalogue = ReadCatalogue(r, document);
    if (!catalogue || r.Count() != before) return std::nullopt;
    return ContentFile(std::move(*catalogue));
  }
  if (format != kFormatPredSet) {
    r.Add("format", "\"" + format + "\" is not a format of this program (" + kFormatPredSet + " or " +
                        kFormatVariables + ")");
    return std::nullopt;
  }
  r.Object(document, "", {"format", "version", "kind", "predSet", "authors"});
  std::string kind;
  r.Text(document, "", "kind", kind);
  if (kind == "pf") {
    auto file = ReadPf(r, document, checker);
    if (!file || r.Count() != before) return std::nullopt;
    return ContentFile(std::move(*file));
  }
  if (kind == "gx") {
    auto file = ReadGx(r, document, checker);
    if (!file || r.Count() != before) return std::nullopt;
    return ContentFile(std::move(*file));
  }
  // The message is added only when no earlier problem stands, such as a missing kind or an unknown
  // top-level key.
  if (r.Count() == before) r.Add("kind", "\"" + kind + "\" must be \"pf\" or \"gx\"");
  return std::nullopt;
}

std::optional<ContentFile> ReadContentText(std::string_view text, const FormulaChecker& checker,
                                           std::vector<Problem>& problems) {
  JsonFailure failure;
  const json document = ParseJsonText(text, failure);
  // A parse failure becomes one problem, taken from the place and text that ParseJsonText reports.
  if (document.is_discarded()) {
    problems.push_back({failure.where, failure.what});
    return std::nullopt;
  }
  return ReadContent(document, checker, problems);
}

// Writes the keys ReadTable reads. lToken and raceTerms are left out when empty, as ReadTable
// allows.
ordered_json WriteSplineTables(const std::vector<KPLSplineTableDescription>& tables) {
  ordered_json out = ordered_json::array();
  for (const auto& t : tables) {
    ordered_json j;
    j["name"] = t.name;
    j["file"] = t.fileName;
    j["tokenPrefix"] = t.tokenPrefix;
    j["ages"] = {t.minimumAge, t.maximumAge};
    j["columnLimit"] = t.columnLimit;
    ordered_json vars = ordered_json::array();
    for (const auto& v : t.variables) {
      ordered_json jv;
      jv["mToken"] = v.mToken;
      jv["sToken"] = v.sToken;
      if (!v.lToken.empty()) jv["lToken"] = v.lToken;
      jv["columns"] = {{"male", v.columns[0]}, {"female", v.columns[1]}};
      vars.push_back(std::move(jv));
    }
    j["variables"] = std::move(vars);
    if (!t.raceTerms.empty()) {
      ordered_json terms = ordered_json::array();
      for (const auto& term : t.raceTerms) {
        ordered_json jt;
        jt["token"] = term.token;
        jt["races"] = term.races;
        jt["otherwise"] = term.otherwise;
        terms.push_back(std::move(jt));
      }
      j["raceTerms"] = std::move(terms);
    }
    j["raceAsEntered"] = t.raceAsEntered;
    out.push_back(std::move(j));
  }
  return out;
}

// Reads tables on their own with a fresh Reader. Problems are appended to the caller's vector, and
// nullopt is returned when any was added.
std::optional<std::vector<KPLSplineTableDescription>> ReadSplineTables(const json& value, const std::string& path,
                                                                       std::vector<Problem>& problems) {
  Reader r(problems);
  const std::size_t before = r.Count();
  std::vector<KPLSplineTableDescription> tables;
  ReadTables(r, value, path, tables);
  if (r.Count() != before) return std::nullopt;
  return tables;
}

// The built-in tables come first at indices 0 and 1, then the set's tables. The pointers into
// setTables stay valid only while that vector is neither destroyed nor reallocated.
std::vector<const KPLSplineTableDescription*> SplineTableList(const std::vector<KPLSplineTableDescription>& setTables) {
  std::vector<const KPLSplineTableDescription*> list = {&KPLSplineTableDescription::Gli2012(),
                                                        &KPLSplineTableDescription::Stanojevic()};
  for (const auto& t : setTables) list.push_back(&t);
  return list;
}

// Dispatches on the variant; whatever is neither PF nor GX is written as a catalogue.
ordered_json WriteContent(const ContentFile& content) {
  if (const auto* pf = std::get_if<PfSetFile>(&content)) return WritePf(*pf);
  if (const auto* gx = std::get_if<GxSetFile>(&content)) return WriteGx(*gx);
  return WriteCatalogue(std::get<VariableCatalogue>(content));
}

}  // namespace kplstore
