/*
 * Turns a visit, given as JSON text, a parsed JSON object or a flat VisitRow, into a
 * VisitDocument: the KPLVisit with its efforts, the patient, each measured value with its path,
 * and the values after a bronchodilator. Fields readers check each key's type and range and add
 * "path: message" lines to the caller's errors instead of stopping, so a single pass reports every
 * problem. Efforts are built by test type, filled through StoreValues, and appended to the visit
 * only while no error has been added; any added error makes the reader return null. Value keys are
 * variable numbers, or names resolved per test type when a KPLVariableNames is given.
 */
#include "KPLJobs/VisitJson.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <set>
#include <span>
#include <string_view>

#include <nlohmann/json.hpp>

#include "KPLClassLibrary/KplGlobal.h"
#include "KPLDomainObjects/KPLEffortRole.h"
#include "KPLDomainObjects/KPLFOTEffort.h"
#include "KPLDomainObjects/KPLFVCEffort.h"
#include "KPLDomainObjects/KPLGenericEffort.h"
#include "KPLDomainObjects/KPLPEFEffort.h"
#include "KPLDomainObjects/KPLTestType.h"
#include "KPLSqliteStore/JsonText.h"

namespace kpljobs {
namespace {

using nlohmann::json;

// Quoted in messages for a sex or race value that is not a code.
constexpr const char* kSexCodes = "1 (male) or 2 (female)";
constexpr const char* kRaceCodes =
    "1 Caucasian, 2 Black, 3 Hispanic, 4 Asian, 5 unspecified, 6 NE Asian or 7 SE Asian";

// The visit's numbers, their names and ranges; a row gives the first four.
struct NumberField {
  const char* key;
  float KPLVisit::*member;
  double lo, hi;
};
// Order matters: ReadVisitRow pairs the first four entries (age, height, weight, armSpan) by index
// with its row's numbers. Bounds are inclusive; for example, a height of 301 gives "must lie
// between 0 and 300".
constexpr NumberField kNumberFields[] = {
    {"age", &KPLVisit::age, 0, 150},          {"height", &KPLVisit::height, 0, 300},
    {"weight", &KPLVisit::weight, 0, 700},    {"armSpan", &KPLVisit::armSpan, 0, 300},
    {"bsa", &KPLVisit::bsa, 0, 10},           {"bmi", &KPLVisit::bmi, 0, 200},
    {"yearsSmoked", &KPLVisit::yearsSmoked, 0, 150}, {"yearsQuit", &KPLVisit::yearsQuit, 0, 150},
    {"barometricPressure", &KPLVisit::barometricPressure, 0, 2000},
};

// Holds the caller's error vector by reference and must not outlive it. Number, String and Date
// leave their output unchanged when the key is absent, null or refused.
class Fields {
 public:
  explicit Fields(std::vector<std::string>& errors) : errors_(errors) {}

  void Error(const std::string& where, const std::string& what) { errors_.push_back(where + ": " + what); }

  void Known(const json& object, const std::string& path, std::initializer_list<std::string_view> names) {
    // Only the key names are checked here; their values are left to the typed readers.
    for (const auto& [key, unused] : object.items()) {
      if (std::find(names.begin(), names.end(), std::string_view(key)) == names.end())
        Error(Join(path, key), "unknown field");
    }
  }

  // Join("", "age") gives "age"; Join("patient", "sex") gives "patient.sex".
  static std::string Join(const std::string& path, const std::string& key) { return path.empty() ? key : path + "." + key; }

  // A finite number within [lo, hi], stored as float.
  void Number(const json& object, const std::string& path, const char* key, float& out, double lo, double hi) {
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) return;
    if (!it->is_number()) return Error(Join(path, key), "must be a number");
    NumberValue(it->get<double>(), path, key, out, lo, hi);
  }
  void NumberValue(double v, const std::string& path, const char* key, float& out, double lo, double hi) {
    // NaN and infinities fail isfinite, so they get the same range message; a row, unlike JSON,
    // can carry them.
    if (!std::isfinite(v) || v < lo || v > hi)
      return Error(Join(path, key), "must lie between " + Text(lo) + " and " + Text(hi));
    out = static_cast<float>(v);
  }

  // `codes` lists what the numbers mean ("1 male, 2 female"), for the message.
  void Int(const json& object, const std::string& path, const char* key, std::int32_t& out, bool required,
           const char* codes = nullptr) {
    auto it = object.find(key);
    // A missing required key is an error that names the codes when there are some. A present value
    // that is not a JSON integer (null, 1.0 or a text) is refused.
    if (it == object.end()) {
      if (required) Error(Join(path, key), Missing(codes));
      return;
    }
    if (!it->is_number_integer()) {
      if (codes == nullptr) return Error(Join(path, key), "must be a whole number");
      return Error(Join(path, key), it->dump() + " is not a code: give " + codes);
    }
    WholeValue(it->get<std::int64_t>(), path, key, out);
  }
  void WholeValue(std::int64_t v, const std::string& path, const char* key, std::int32_t& out) {
    // The range check comes before the narrowing to int32, so the cast cannot overflow.
    if (v < -1000000 || v > 1000000) return Error(Join(path, key), "is out of range");
    out = static_cast<std::int32_t>(v);
  }
  // A code given as a number of a row: a whole one below 1e9 reads as JSON's
  // integer would; any other as its floating-point number.
  static bool IsWholeCode(double v) { return std::trunc(v) == v && std::fabs(v) < 1e9; }
  void CodeValue(double v, const std::string& path, const char* key, std::int32_t& out, const char* codes) {
    // For example, 2.0 reads as 2, while 1.5 or 1e10 is refused as not a code.
    if (IsWholeCode(v)) return WholeValue(static_cast<std::int64_t>(v), path, key, out);
    Error(Join(path, key), json(v).dump() + " is not a code: give " + codes);
  }
  // A whole number given for the sex that is not one of its codes.
  void SexCode(std::int32_t sex) {
    // Callers run this only after a whole value was read, so a value that is not whole gets one
    // message, not two.
    if (sex != 1 && sex != 2) Error("patient.sex", std::to_string(sex) + " is not a code: give " + kSexCodes);
  }
  static std::string Missing(const char* codes) {
    // Missing(nullptr) gives "is missing"; Missing(kSexCodes) gives "is missing: give 1 (male) or
    // 2 (female)".
    return std::string("is missing") + (codes ? std::string(": give ") + codes : "");
  }

  void String(const json& object, const std::string& path, const char* key, std::string& out) {
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) return;
    if (!it->is_string()) return Error(Join(path, key), "must be a text");
    out = it->get<std::string>();
  }

  void Date(const json& object, const std::string& path, const char* key, KPLDateTimeValue& out) {
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) return;
    if (!it->is_string()) return Error(Join(path, key), "must be a date text (YYYY-MM-DD or YYYY-MM-DDTHH:MM:SS)");
    DateValue(it->get_ref<const std::string&>(), path, key, out);
  }
  void DateValue(std::string_view text, const std::string& path, const char* key, KPLDateTimeValue& out) {
    // The parsed value is stored even when it is not ok; the added error keeps the document from
    // being returned.
    out = KPLDateTimeValue::ParseIso(text);
    if (!out.ok())
      Error(Join(path, key), "\"" + std::string(text) + "\" is not a valid date (YYYY-MM-DD or YYYY-MM-DDTHH:MM:SS)");
  }

 private:
  static std::string Text(double v) {
    // Prints a bound briefly: to_string gives six decimals, then trailing zeros and a bare point
    // are dropped, so 300 gives "300.000000" and then "300", 0 gives "0", and 0.5 gives "0.5".
    std::string s = std::to_string(v);
    s.erase(s.find_last_not_of('0') + 1);
    if (!s.empty() && s.back() == '.') s.pop_back();
    return s;
  }
  std::vector<std::string>& errors_;
};

// "16 (Pleth)"
std::string TestText(std::int32_t testType) {
  const std::string_view name = KPLTestType::DisplayName(testType);
  // A type without a display name shows as its number alone.
  return std::to_string(testType) + (name.empty() ? "" : " (" + std::string(name) + ")");
}

// The number of the variable of `testType` a name stands for; -1 with
// `refused` saying why when it stands for none (another test's variable, a
// name several share, no name at all).
long NumberOfName(const KPLVariableNames& names, const std::string& name, std::int32_t testType, std::string& refused) {
  // The name is first looked up within the effort's test type. Only when it is unknown there but
  // known elsewhere does the message list every test it belongs to, from the choices plus a single
  // match. An ambiguity within the test, or a name unknown everywhere, gets the catalogue's own
  // refusal text.
  const auto lookup = names.Find(name, testType);
  if (lookup.ok()) return lookup.variable->variableNumber;
  const auto anyTest = names.Find(name);
  if (lookup.match == KPLVariableNames::Match::kUnknown && anyTest.match != KPLVariableNames::Match::kUnknown) {
    std::vector<const KPLVariableNames::Variable*> others = anyTest.choices;
    if (anyTest.ok()) others.push_back(anyTest.variable);
    std::string tests;
    for (const auto* other : others) tests += (tests.empty() ? "" : ", ") + TestText(other->testType);
    refused = "\"" + name + "\" is a variable of test type " + tests + ", not of this effort's " + TestText(testType);
  } else {
    refused = names.Refusal(name, lookup.match == KPLVariableNames::Match::kAmbiguous ? lookup : anyTest);
  }
  return -1;
}

// The visit's efforts of a test type; null, said, for a type without them.
KPLPFEffortsCollection* EffortsOf(Fields& f, KPLVisit& v, const std::string& path, std::int32_t testType) {
  // Without a valid type that has a collection, the error goes under path.testType and null is
  // returned, so the effort is still built but never appended.
  if (KPLTestType::IsValid(testType) && KPLTestType::HasCollection(testType)) return v.EffortsCollection(testType);
  f.Error(path + ".testType", std::to_string(testType) + " is not a test type with efforts");
  return nullptr;
}

std::unique_ptr<KPLPFEffort> MakeEffort(std::int32_t testType) {
  // FVC, FOT and PEF get their own effort classes; every other type gets a generic effort holding
  // its number, which is -1 when the test type is missing.
  switch (testType) {
    case KPLTestType::kFVC: return std::make_unique<KPLFVCEffort>();
    case KPLTestType::kFOT: return std::make_unique<KPLFOTEffort>();
    case KPLTestType::kPEF: return std::make_unique<KPLPEFEffort>();
    default: return std::make_unique<KPLGenericEffort>(testType);
  }
}

constexpr long kMaxVariableNumber = 100000;

// A measured value of an effort, its key read: a variable number or a name.
struct KeyedValue {
  std::string key;
  std::int32_t number;
  double value;
};

// Sets the values into the effort and notes them in the document; the
// numbers the effort does not know are refused at once, after the others.
void StoreValues(Fields& f, VisitDocument& doc, KPLPFEffort& effort, const std::string& path, std::int32_t testType,
                 bool post, std::span<const KeyedValue> values) {
  // The effort reports a number it does not know: gather them here.
  std::vector<std::string> unknown;
  // current points at the key being set so that the interceptor can name it. It is null outside
  // the loop, so an assertion there is not claimed, and the previous interceptor is restored
  // afterwards.
  const std::string* current = nullptr;
  auto previous = SetThreadAssertionInterceptor([&](const KplAssertionReport& /*report*/) {
    if (current != nullptr) unknown.push_back(*current);
    return current != nullptr;
  });
  for (const KeyedValue& v : values) {
    current = &v.key;
    effort.SetVariable(v.number, v.value);
    // back() is the entry ReadVisit pushed for this effort just before calling, so a post effort
    // relies on that push.
    if (post) doc.afterBronchodilator.back().values[v.number] = v.value;
    // Each value is noted in measured under its full path, whether the effort knows its number or
    // not.
    doc.measured.push_back({path + ".values." + v.key, v.number, v.value});
  }
  current = nullptr;
  SetThreadAssertionInterceptor(std::move(previous));
  if (unknown.empty()) return;
  std::string list;
  // At most ten keys are listed; for example, 13 unknown keys give the first ten and then "and 3
  // more", in one error under path.values.
  for (std::size_t k = 0; k < unknown.size() && k < 10; ++k) list += (k ? ", " : "") + unknown[k];
  if (unknown.size() > 10) list += " and " + std::to_string(unknown.size() - 10) + " more";
  f.Error(path + ".values", (unknown.size() == 1 ? "variable " : "variables ") + list +
                                (unknown.size() == 1 ? " is not a variable" : " are not variables") + " of test type " +
                                std::to_string(testType));
}

}  // namespace

std::unique_ptr<VisitDocument> ReadVisit(const json& document, std::vector<std::string>& errors,
                                         const KPLVariableNames* names) {
  Fields f(errors);
  // The vector may already hold the caller's lines, so before lets the reader tell whether it
  // added any; any added error makes it return null.
  const std::size_t before = errors.size();
  if (!document.is_object()) {
    f.Error("visit", "must be a JSON object");
    return nullptr;
  }
  auto doc = std::make_unique<VisitDocument>();
  KPLVisit& v = doc->visit;
  f.Known(document, "", {"predSetName", "gxPredSetName", "visitDate", "age", "height", "weight", "armSpan", "bsa",
                         "bmi", "yearsSmoked", "yearsQuit", "barometricPressure", "patient", "efforts"});
  f.String(document, "", "predSetName", v.predSetName);
  f.String(document, "", "gxPredSetName", v.gxPredSetName);
  f.Date(document, "", "visitDate", v.visitDate);
  for (const NumberField& field : kNumberFields) f.Number(document, "", field.key, v.*field.member, field.lo, field.hi);

  auto patient = document.find("patient");
  if (patient == document.end() || !patient->is_object()) {
    f.Error("patient", patient == document.end() ? "is missing" : "must be an object");
  } else {
    f.Known(*patient, "patient", {"sex", "race", "birthDate", "name", "id"});
    f.String(*patient, "patient", "name", doc->patientName);
    f.String(*patient, "patient", "id", doc->patientId);
    f.Int(*patient, "patient", "sex", doc->patient.sex, true, kSexCodes);
    f.Int(*patient, "patient", "race", doc->patient.race, false, kRaceCodes);
    f.Date(*patient, "patient", "birthDate", doc->patient.birthDate);
    if (patient->contains("sex") && (*patient)["sex"].is_number_integer()) f.SexCode(doc->patient.sex);
  }

  auto efforts = document.find("efforts");
  if (efforts != document.end()) {
    if (!efforts->is_array()) {
      f.Error("efforts", "must be an array");
    } else {
      // The reporting effort of each test type, whose measured values are
      // compared: the one marked with role 2, or the only effort of its type.
      std::map<std::int32_t, std::size_t> effortsOf;
      std::set<std::int32_t> marked;
      // The first pass counts efforts per test type and notes types with a reporting effort.
      // Entries without an integer testType from 0 to 1000000 are skipped here and reported in the
      // second pass.
      for (const json& e : *efforts) {
        if (!e.is_object() || !e.contains("testType") || !e["testType"].is_number_integer()) continue;
        const auto testType = e["testType"].get<std::int64_t>();
        if (testType < 0 || testType > 1000000) continue;
        ++effortsOf[static_cast<std::int32_t>(testType)];
        if (e.contains("role") && e["role"].is_number_integer() && e["role"].get<std::int64_t>() == kRoleReporting)
          marked.insert(static_cast<std::int32_t>(testType));
      }
      // Several efforts of one type with none marked reporting is a single document error; for
      // example, two FVC efforts without "role": 2.
      for (const auto& [testType, count] : effortsOf) {
        if (count > 1 && marked.count(testType) == 0)
          f.Error("efforts", std::to_string(count) + " efforts of test type " + std::to_string(testType) +
                                 " and none is the reporting one: mark it with \"role\": 2");
      }
      for (std::size_t i = 0; i < efforts->size(); ++i) {
        const std::string path = "efforts[" + std::to_string(i) + "]";
        const json& e = (*efforts)[i];
        if (!e.is_object()) {
          f.Error(path, "must be an object");
          continue;
        }
        f.Known(e, path, {"testType", "role", "selected", "time", "stage", "values"});
        std::int32_t testType = -1, role = 0;
        f.Int(e, path, "testType", testType, true);
        f.Int(e, path, "role", role, false);
        if (role < 0 || role > 255) f.Error(path + ".role", "must be 0 to 255");
        // A lone effort of its type whose role is kRoleNone becomes the reporting one.
        if (const auto n = effortsOf.find(testType); role == kRoleNone && n != effortsOf.end() && n->second == 1)
          role = kRoleReporting;
        // Without a testType key no collection is looked up; Int has already reported the missing
        // key.
        KPLPFEffortsCollection* collection = e.contains("testType") ? EffortsOf(f, v, path, testType) : nullptr;
        auto effort = MakeEffort(testType);
        // The clamp keeps the byte cast in range even for a refused role, whose error already
        // stops the document.
        effort->roleInfo.roleCode = static_cast<std::uint8_t>(std::clamp(role, 0, 255));
        if (auto s = e.find("selected"); s != e.end()) {
          if (!s->is_boolean()) {
            f.Error(path + ".selected", "must be true or false");
          } else {
            effort->selected = s->get<bool>() ? 1 : 0;
          }
        }
        f.Date(e, path, "time", effort->effortTime);
        bool post = false;
        if (auto s = e.find("stage"); s != e.end()) {
          // A stage that is not text reads as empty and gets the same message.
          const std::string stage = s->is_string() ? s->get<std::string>() : std::string();
          if (stage != "pre" && stage != "post")
            f.Error(path + ".stage", "must be \"pre\" or \"post\" (before or after a bronchodilator)");
          post = stage == "post";
        }
        // Pushed before the values are stored so that StoreValues can fill back(); the flag
        // records whether the final role is reporting.
        if (post) doc->afterBronchodilator.push_back({testType, role == kRoleReporting, {}});
        if (auto values = e.find("values"); values != e.end()) {
          if (!values->is_object()) {
            f.Error(path + ".values", "must be an object of variable name or number: value");
          } else {
            std::vector<KeyedValue> accepted;
            std::vector<long> named;  // the numbers names stood for, to refuse one given twice
            for (const auto& [key, value] : values->items()) {
              char* end = nullptr;
              // A key counts as a number only if strtol consumes all of it; "20" gives 20, while
              // "FEV1" stops early. A key like "-5" parses to -5 and is then refused as out of
              // range.
              long number = std::strtol(key.c_str(), &end, 10);
              const std::string field = path + ".values." + key;
              // Without a catalogue, a key that is not a number keeps -1 and gets the "key must
              // be" error.
              const bool byName = names != nullptr && (key.empty() || *end != '\0');
              if (key.empty() || *end != '\0') number = -1;
              if (byName) {
                std::string refused;
                number = NumberOfName(*names, key, testType, refused);
                if (!refused.empty()) {
                  f.Error(field, refused);
                  continue;
                }
              }
              if (number < 0 || number > kMaxVariableNumber) {
                f.Error(field, "the key must be a variable name or number");
              } else if (!value.is_number() || !std::isfinite(value.get<double>())) {
                f.Error(field, "must be a number");
              } else if (byName && (values->contains(std::to_string(number)) ||
                                    std::find(named.begin(), named.end(), number) != named.end())) {
                f.Error(field, "variable " + std::to_string(number) + " is given twice");
              } else {
                if (byName) named.push_back(number);
                accepted.push_back({key, static_cast<std::int32_t>(number), value.get<double>()});
              }
            }
            // The accepted values are stored even when other keys in the same object were refused;
            // those errors still stop the document.
            StoreValues(f, *doc, *effort, path, testType, post, accepted);
          }
        }
        // Once any error exists, no later effort is appended either, though reading goes on to
        // gather messages.
        if (collection && errors.size() == before) collection->AppendMoved(*effort);
      }
    }
  }
  if (errors.size() != before) return nullptr;
  return doc;
}

// Sorts row.values in place, so the caller's row is reordered. Row values are checked only for
// their number's range; they are neither resolved by name nor checked for doubles.
std::unique_ptr<VisitDocument> ReadVisitRow(VisitRow& row, std::vector<std::string>& errors) {
  Fields f(errors);
  const std::size_t before = errors.size();
  auto doc = std::make_unique<VisitDocument>();
  KPLVisit& v = doc->visit;
  if (!row.predSetName.empty()) v.predSetName = row.predSetName;
  if (!row.visitDate.empty()) f.DateValue(row.visitDate, "", "visitDate", v.visitDate);
  // The order matches the first four entries of kNumberFields.
  const std::optional<double>* numbers[] = {&row.age, &row.height, &row.weight, &row.armSpan};
  for (std::size_t i = 0; i < std::size(numbers); ++i) {
    const NumberField& field = kNumberFields[i];
    if (*numbers[i]) f.NumberValue(**numbers[i], "", field.key, v.*field.member, field.lo, field.hi);
  }
  if (!row.sex) {
    f.Error("patient.sex", Fields::Missing(kSexCodes));
  } else {
    f.CodeValue(*row.sex, "patient", "sex", doc->patient.sex, kSexCodes);
  }
  if (row.race) f.CodeValue(*row.race, "patient", "race", doc->patient.race, kRaceCodes);
  if (!row.birthDate.empty()) f.DateValue(row.birthDate, "patient", "birthDate", doc->patient.birthDate);
  // Called only for a whole code, so a sex that is not whole gets one message.
  if (row.sex && Fields::IsWholeCode(*row.sex)) f.SexCode(doc->patient.sex);

  // One selected reporting effort a test type, in the order of the types;
  // its values in the order of their keys' texts.
  std::stable_sort(row.values.begin(), row.values.end(), [](const VisitRow::Value& a, const VisitRow::Value& b) {
    return a.testType != b.testType ? a.testType < b.testType : a.key < b.key;
  });
  std::vector<KeyedValue> accepted;
  std::size_t index = 0;
  // Each run of one test type becomes one effort, selected and reporting, indexed in sorted order.
  // For example, values of types 16, 1, 16 sort to 1, 16, 16 and give efforts[0] of type 1 and
  // efforts[1] of type 16.
  for (auto at = row.values.begin(); at != row.values.end(); ++index) {
    const std::int32_t testType = at->testType;
    const auto end = std::find_if(at, row.values.end(), [&](const VisitRow::Value& value) { return value.testType != testType; });
    const std::string path = "efforts[" + std::to_string(index) + "]";
    KPLPFEffortsCollection* collection = EffortsOf(f, v, path, testType);
    auto effort = MakeEffort(testType);
    effort->roleInfo.roleCode = kRoleReporting;
    effort->selected = 1;
    accepted.clear();
    for (; at != end; ++at) {
      if (at->number < 0 || at->number > kMaxVariableNumber) {
        f.Error(path + ".values." + std::string(at->key), "the key must be a variable name or number");
      } else {
        accepted.push_back({std::string(at->key), at->number, at->value});
      }
    }
    StoreValues(f, *doc, *effort, path, testType, false, accepted);
    if (collection && errors.size() == before) collection->AppendMoved(*effort);
  }
  if (errors.size() != before) return nullptr;
  return doc;
}

std::unique_ptr<VisitDocument> ReadVisitText(const std::string& text, std::vector<std::string>& errors,
                                             const KPLVariableNames* names) {
  kplstore::JsonFailure failure;
  const json document = kplstore::ParseJsonText(text, failure);
  // On a parse failure the single error is "where: what", or just what when no position was given.
  if (document.is_discarded()) {
    errors.push_back(failure.where.empty() ? failure.what : failure.where + ": " + failure.what);
    return nullptr;
  }
  return ReadVisit(document, errors, names);
}

}  // namespace kpljobs
