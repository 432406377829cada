/*
 * Turns a computed visit into the content of its one-page report, and picks the effort whose
 * curves that page draws. ComputeVisitReport checks the store and the measured values, runs the PF
 * calculation, loads the variables and the set, collects rows and passes them to
 * VisitReportContent. VisitReportContent builds the patient lines, the value tables with their
 * notes, the references and the interpretation. ReportedCurves works apart from these: it computes
 * each effort file, grades the session and returns the shifted curves of the best effort.
 */
#include "KPLJobs/VisitReport.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>
#include <utility>

#include "KPLClassLibrary/KplGlobal.h"
#include "KPLClassLibrary/KplReportCollector.h"
#include "KPLDomainObjects/KPLFVCEffort.h"
#include "KPLDomainObjects/KPLSpirometryQuality.h"
#include "KPLDomainObjects/KPLTestType.h"
#include "KPLJobs/SetChoices.h"
#include "KPLJobs/SpirometryInput.h"
#include "KPLPlatform/Installed.h"
#include "KPLPlatform/Prompt.h"
#include "KPLPredicted/KPLPredicted.h"

namespace kpljobs {
namespace {

// A test's heading on the report.
std::string TestTitle(std::int32_t testType, const std::string& label) {
  // Only these four test types get a fixed heading; any other keeps the row's label, which Collect
  // sets to "" when there is none.
  switch (testType) {
    case KPLTestType::kFVC: return "Spirometry";
    case KPLTestType::kSVC: return "Slow vital capacity";
    case KPLTestType::kDLCO: return "Transfer factor (single breath)";
    case KPLTestType::kPleth: return "Lung volumes (body plethysmography)";
    default: return label;
  }
}

std::string Decimal(double value, int decimals) { return KplFormat("%.*f", decimals, value); }

std::string Date(const KPLDateTimeValue& date, bool time) {
  if (!date.ok()) return "";
  std::string text = KplFormat("%04d-%02d-%02d", date.Year(), date.Month(), date.Day());
  if (time) text += KplFormat(" %02d:%02d", date.Hour(), date.Minute());
  return text;
}

// Patient and visit, as the page's label and text pairs.
std::vector<std::pair<std::string, std::string>> PatientLines(const VisitDocument& doc) {
  const KPLVisit& v = doc.visit;
  std::vector<std::pair<std::string, std::string>> lines;
  lines.emplace_back("Name", doc.patientName);
  lines.emplace_back("ID", doc.patientId);
  lines.emplace_back("Born", Date(doc.patient.birthDate, false));
  lines.emplace_back("Sex", std::string(KPLPatient::SexDisplayName(doc.patient.sex)));
  // A zero or negative age, height or weight counts as not given: its text stays empty, and the
  // pair is dropped below.
  lines.emplace_back("Age", v.age > 0 ? Decimal(v.age, 1) + " years" : "");
  // The display names of the codes without a race are bracketed for lists: "<Unspecified>".
  std::string race(KPLPatient::RaceDisplayName(doc.patient.race));
  // Only a name of three or more characters that starts with '<' and ends with '>' loses its
  // brackets, so "<Unspecified>" becomes "Unspecified".
  if (race.size() > 2 && race.front() == '<' && race.back() == '>') race = race.substr(1, race.size() - 2);
  lines.emplace_back("Race", race);
  lines.emplace_back("Height", v.height > 0 ? Decimal(v.height, 1) + " cm" : "");
  lines.emplace_back("Weight", v.weight > 0 ? Decimal(v.weight, 1) + " kg" : "");
  // Height is in cm, so BMI divides by metres squared: 80 kg at 175 cm gives 80 / 3.0625 = 26.1.
  const double metres = v.height / 100.0;
  lines.emplace_back("BMI",
                     v.height > 0 && v.weight > 0 ? Decimal(v.weight / (metres * metres), 1) + " kg/m\u00b2" : "");
  std::erase_if(lines, [](const auto& line) { return line.second.empty(); });
  return lines;
}

// The authors the set takes for the shown variables, each with its variables.
std::vector<std::string> References(const KPLPredSet& set, const std::vector<Row>& rows, std::int32_t sex, double age) {
  // A choice's author names are indexed by this sex and age-group combination; when it is
  // negative, every row is skipped and no reference is listed.
  const std::int32_t combination = KPLPredSelectedAuthor2::CombinationIndex(sex, set.ageGroups.AgeGroupOf(age));
  std::vector<std::pair<std::string, std::string>> authors;  // author, variables; in the rows' order
  for (const Row& r : rows) {
    if (!r.values.predicted || combination < 0) continue;
    for (const auto& choice : set.authorChoices.Items()) {
      if (choice.variableNumber != r.variable) continue;
      const std::string& author = choice.authorNames[static_cast<std::size_t>(combination)];
      if (author.empty()) continue;
      // Authors keep the order in which they are first met, and a later variable by the same
      // author is appended: FEV1 and FVC by one author give "author: FEV1, FVC".
      auto found = std::find_if(authors.begin(), authors.end(), [&](const auto& a) { return a.first == author; });
      if (found == authors.end()) {
        authors.emplace_back(author, r.name);
      } else {
        found->second += ", " + r.name;
      }
    }
  }
  std::vector<std::string> lines;
  for (const auto& [author, names] : authors) lines.push_back(author + ": " + names);
  return lines;
}

// The tests of the rows that have a measured value, in the rows' order.
std::vector<kplreport::ReportTest> Tests(const std::vector<Row>& rows) {
  std::vector<kplreport::ReportTest> tests;
  std::int32_t testType = -1;
  for (const Row& r : rows) {
    if (!r.values.measured) continue;
    // A new entry starts whenever the type differs from the last measured row's, so only
    // consecutive rows of one type share a heading; the -1 start makes the first measured row open
    // one.
    if (r.testType != testType) tests.push_back({TestTitle(r.testType, r.test), {}, {}});
    testType = r.testType;
    const KPLResultValues& v = r.values;
    tests.back().values.push_back({r.name, r.unit, std::clamp(r.decimals, 0, 6), v.measured, v.predicted, v.lln, v.uln,
                                   v.zScore, v.percentPredicted, v.extrapolated});
    if (!v.predicted && !v.reason.empty()) {
      // Drops a leading "no value: " (ten characters) so the note does not read "no predicted
      // value: no value: ...".
      const std::string why = v.reason.rfind("no value: ", 0) == 0 ? v.reason.substr(10) : v.reason;
      tests.back().notes.push_back(r.name + ": no predicted value: " + why);
    } else if (v.predicted && !v.zScore) {
      tests.back().notes.push_back(r.name + ": no z-score: the equation gives no SD or LMS model");
    }
  }
  return tests;
}

}  // namespace

std::optional<kplreport::ReportContent> ComputeVisitReport(LoadedVisit& loaded, const std::string& visitName,
                                                           const std::string& nothing, const Say& say,
                                                           bool& incomplete, VisitFailure* failure) {
  KPLContentStore& store = *loaded.store;
  const VisitDocument& doc = *loaded.doc;
  // Each store failure is said, sets kStore when the caller passed `failure`, and ends the call
  // with no content.
  const auto storeFailed = [&](const char* what, KPLDataStore::DS_LOAD_RETURN result) {
    say(StoreFailedText(loaded, what, result, nothing));
    if (failure != nullptr) *failure = VisitFailure::kStore;
    return std::nullopt;
  };
  const std::string setName = doc.visit.PfSetName();
  const std::set<std::int32_t> measuredTests = MeasuredTests(loaded.doc->visit);

  const KPLDataStore::ReadSnapshot snapshot(store);
  if (snapshot.Result() != KPLDataStore::DS_LOAD_OK) return storeFailed("the predicted sets", snapshot.Result());
  MeasuredChecks measuredChecks;
  // CheckMeasured fills measuredChecks, whose ranges are later passed to Collect; on a false
  // result this call returns with nothing more said here.
  if (!CheckMeasured(loaded, visitName, nothing, say, measuredChecks, failure)) return std::nullopt;

  const auto prompt = std::make_shared<OncePrompt>(say);
  const kpl::platform::ThreadScopedInstall<kpl::platform::Prompt> installed(prompt);
  CKPLPredictedDll entry(loaded.content);
  KPLCalculationNotes notes;
  if (const auto result = entry.Calculate(&store, &loaded.settings, &loaded.doc->visit, CKPLPredictedDll::PRED_PF, &notes);
      result != CKPLPredictedDll::PRED_COMPUTED) {
    // Only an unknown set is named, with the set names offered when the store can list them; every
    // result then ends with the "nothing was calculated" line and FailureOf's failure.
    if (result == CKPLPredictedDll::PRED_UNKNOWN_SET) {
      prompt->Ask({KplFormat("Unknown Predicted Set: %s.", setName.c_str())});
      std::vector<std::string> sets;
      if (store.LoadSetNames(&sets, false) == KPLDataStore::DS_LOAD_OK) say(SetChoices(setName, sets, false));
    }
    say("nothing was calculated; " + nothing);
    if (failure != nullptr) *failure = FailureOf(result);
    return std::nullopt;
  }
  KPLVariablesCollection variables;
  variables.variableSet = KPLVariablesCollection::kPFVariables;
  if (const auto r = store.Load(&variables, 1); r != KPLDataStore::DS_LOAD_OK) return storeFailed("the PF variables", r);
  KPLPredSet set;
  set.name = setName;
  if (const auto r = store.Load(&set); r != KPLDataStore::DS_LOAD_OK) return storeFailed("the predicted set", r);
  // With `all` false, only the listed rows of the measured tests reach the report.
  const std::vector<Row> rows =
      Collect(loaded.doc->visit, variables, AskedFor(set), measuredChecks.Ranges(), notes, measuredTests, false);

  kplreport::ReportContent content = VisitReportContent(doc, set, rows);
  incomplete = false;
  // Matches the exact text Tests writes for a measured value without a predicted value; each such
  // note is said and marks the report incomplete, while z-score notes do not.
  for (const auto& test : content.tests)
    for (const auto& note : test.notes)
      if (note.find(": no predicted value: ") != std::string::npos) {
        say(note);
        incomplete = true;
      }
  if (content.tests.empty()) say("the visit " + visitName + " has no measured values: the report shows none");
  return content;
}

kplreport::ReportContent VisitReportContent(const VisitDocument& doc, const KPLPredSet& set,
                                            const std::vector<Row>& rows) {
  kplreport::ReportContent content;
  content.visit = doc.visit.visitDate.ok() ? "Visit " + Date(doc.visit.visitDate, true) : "";
  content.patient = PatientLines(doc);
  content.predictedSet = set.name;
  content.tests = Tests(rows);
  std::vector<Row> shown;
  for (const Row& r : rows)
    if (r.values.measured) shown.push_back(r);
  // References count only rows with a measured value, as the tables do; the interpretation still
  // reads every row.
  content.references = References(set, shown, doc.patient.sex, doc.visit.age);
  content.footer = std::string("kplpredicted ") + kKplProductVersion;
  content.interpretation = Interpret(rows, doc).sentences;
  return content;
}

std::optional<kplreport::ReportCurves> ReportedCurves(const std::vector<std::string>& files, double age,
                                                      std::vector<std::string>& quality, bool& failed, const Say& say) {
  KPLVisit visit;
  visit.age = static_cast<float>(age > 0 ? age : 30.0);  // without an age the adult limits apply
  std::vector<EffortInput> inputs(files.size());
  std::vector<KPLFVCEffort> efforts(files.size());
  std::vector<std::size_t> computed, acceptable;
  for (std::size_t i = 0; i < files.size(); ++i) {
    std::string error;
    // A single unreadable file fails the whole call, even when other files were already read.
    if (!ReadEffortInput(files[i], inputs[i], error)) {
      say(error);
      failed = true;
      return std::nullopt;
    }
    LoadEffort(inputs[i], efforts[i]);
    const KplReportCollector collector;  // the effort's own reports are not the report's
    efforts[i].Calculate(&visit);
    // An effort with either omission is kept out of `computed`, so it is neither graded nor a
    // curve candidate.
    if (efforts[i].Omissions() & (KPLFVCEffort::kExpirationTooShort | KPLFVCEffort::kFvcBelowMinimum)) {
      say(files[i] + ": FVC below 0.25 L: the effort is not drawn");
      continue;
    }
    computed.push_back(i);
    if (efforts[i].FilteredCodes().empty()) acceptable.push_back(i);
  }
  // One slot per file, null where the effort was not computed, so positions in `graded` match
  // `files`.
  std::vector<const KPLFVCEffort*> graded(files.size(), nullptr);
  for (const std::size_t i : computed) graded[i] = &efforts[i];
  const KPLQualityGrades grades = KPLSpirometryQuality::Grades(
      KPLSpirometryQuality::Evaluate(graded, age > 0 ? std::optional<double>(age) : std::nullopt));
  quality.push_back(KplFormat("ATS/ERS 2019 grades: FEV1 %c, FVC %c", grades.fev1, grades.fvc));
  quality.push_back("FEV1: " + grades.fev1Note);
  quality.push_back("FVC: " + grades.fvcNote);
  // Upper-cases a note's first character only when it is an ASCII lower-case letter.
  for (std::string note : grades.notes) {
    if (!note.empty() && note[0] >= 'a' && note[0] <= 'z') note[0] = static_cast<char>(note[0] - 'a' + 'A');
    quality.push_back(std::move(note));
  }

  // Acceptable efforts are preferred, and all computed ones are used when there are none; with
  // none computed the call fails, although `quality` has already been filled.
  const std::vector<std::size_t>& pool = acceptable.empty() ? computed : acceptable;
  if (pool.empty()) {
    say("no effort could be computed: the report has no curves");
    failed = true;
    return std::nullopt;
  }
  std::size_t best = pool.front();
  // Starting at -1 lets the first effort win even with a zero sum, and a later effort must be
  // strictly larger: 4.0 + 3.2 = 7.2 beats a later 4.1 + 3.0 = 7.1 and a later equal 7.2.
  double bestSum = -1.0;
  for (const std::size_t i : pool) {
    const double sum = efforts[i].GetVariable(KPLFVCEffort::kFVC) + efforts[i].GetVariable(KPLFVCEffort::kFEV1);
    if (sum > bestSum) {
      bestSum = sum;
      best = i;
    }
  }
  const KPLCurveSamples& e = inputs[best].expiration;
  const KPLCurveSamples& in = inputs[best].inspiration;
  // Time zero lies FET seconds before the last expiration sample: a last sample at 8.0 s with FET
  // 6.5 s gives t0 = 1.5. Expired and inspired volumes are both measured from the first expiration
  // volume, and flows pass through unchanged.
  const double t0 = e.t.back() - efforts[best].GetVariable(KPLFVCEffort::kFET);
  const double v0 = e.v.front();
  kplreport::ReportCurves curves;
  for (std::size_t k = 0; k < e.t.size(); ++k) {
    curves.time.push_back(e.t[k] - t0);
    curves.volume.push_back(e.v[k] - v0);
    curves.flow.push_back(e.f[k]);
  }
  for (std::size_t k = 0; k < in.v.size(); ++k) {
    curves.inspiredVolume.push_back(in.v[k] - v0);
    curves.inspiredFlow.push_back(in.f[k]);
  }
  // With no '/', npos + 1 wraps to 0, so the whole path is kept.
  const std::string name = files[best].substr(files[best].find_last_of('/') + 1);
  curves.label = acceptable.empty()
                     ? KplFormat("Effort %s: largest FVC + FEV1; none of the %zu efforts is acceptable", name.c_str(),
                                 computed.size())
                     : KplFormat("Effort %s: largest FVC + FEV1 of %zu acceptable", name.c_str(), acceptable.size());
  return curves;
}

}  // namespace kpljobs
