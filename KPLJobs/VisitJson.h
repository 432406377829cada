// Reading a visit for the main job from JSON:
//   {"predSetName": "", "gxPredSetName": "", "visitDate": "2026-03-01T10:30:00",
//    "age": 45.5, "height": 175.0, "weight": 80.0, "armSpan": 0, "bsa": 0, "bmi": 0,
//    "yearsSmoked": 0, "yearsQuit": 0, "barometricPressure": 760,
//    "patient": {"sex": 1, "race": 1, "birthDate": "1980-09-01", "name": "", "id": ""},
//    "efforts": [{"testType": 4, "role": 2, "selected": true,
//                 "time": "2026-03-01T10:40:00", "values": {"106": 5.9, "DLCO": 8.1}}]}
// Height and arm span in cm, weight in kg, pressure in mmHg; measured values
// in stored (SI) units, keyed by variable number or name. The patient's name
// and id are shown on reports only. Every field is optional except
// patient.sex.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "KPLDomainObjects/KPLPatient.h"
#include "KPLDomainObjects/KPLVariableNames.h"
#include "KPLDomainObjects/KPLVisit.h"
#include "KPLPredicted/KPLPlausibility.h"

namespace kpljobs {

// A visit with the patient record it points to.
struct VisitDocument {
  KPLPatient patient;
  KPLVisit visit;
  std::vector<KPLPlausibility::Measured> measured;  // every measured value, as the file named it
  // The measured values of each effort recorded after a bronchodilator
  // ("stage": "post"), and whether a test's reporting effort is one of them.
  struct AfterBronchodilator {
    std::int32_t testType = 0;
    bool reporting = false;
    std::map<std::int32_t, double> values;
  };
  std::vector<AfterBronchodilator> afterBronchodilator;
  std::string patientName;  // for reports; the calculators do not read them
  std::string patientId;
  VisitDocument() { visit.patient = &patient; }
  VisitDocument(const VisitDocument&) = delete;
  VisitDocument& operator=(const VisitDocument&) = delete;
};

// A visit as a table's row gives it: each field given or not, the measured
// values by variable. It reads as the JSON visit of the same fields, with one
// selected reporting effort a test type whose values are keyed by number, and
// is refused for the same reasons in the same words.
struct VisitRow {
  std::string_view predSetName, visitDate, birthDate;  // empty: not given
  std::optional<double> age, height, weight, armSpan;
  std::optional<double> sex, race;  // the codes as numbers
  struct Value {
    std::int32_t testType = 0;
    std::int32_t number = 0;
    std::string_view key;  // the number's text
    double value = 0;
  };
  std::vector<Value> values;  // any order; no number twice
};

// The visit, or nothing with `errors` naming each bad field ("efforts[1].testType: ...").
// With `names`, measured values may be keyed by variable name as well as number.
[[nodiscard]] std::unique_ptr<VisitDocument> ReadVisit(const nlohmann::json& document, std::vector<std::string>& errors,
                                                       const KPLVariableNames* names = nullptr);
// The visit of a row; sorts its values.
[[nodiscard]] std::unique_ptr<VisitDocument> ReadVisitRow(VisitRow& row, std::vector<std::string>& errors);
[[nodiscard]] std::unique_ptr<VisitDocument> ReadVisitText(const std::string& text, std::vector<std::string>& errors,
                                                           const KPLVariableNames* names = nullptr);

}  // namespace kpljobs
