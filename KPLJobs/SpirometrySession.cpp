/*
 * Computes a session of FVC efforts and renders it as text, as JSON and as plot curves.
 * ComputeSpirometry reads every file first, then computes each effort alone through Compute and
 * NoteMissing. It places the computed efforts in one stage to get the reproducibility and
 * composite codes, then picks best values with FindBest and grades quality. The results vector is
 * the spine: placed, best pool, best curve and quality efforts all hold indices into it. The
 * printing and JSON functions only read the finished SpirometrySession, and they show indices
 * one-based.
 */
#include "KPLJobs/SpirometrySession.h"

#include <algorithm>

#include "KPLClassLibrary/KplGlobal.h"
#include "KPLClassLibrary/KplReportCollector.h"
#include "KPLDomainObjects/KPLFVCEffortsCollection.h"
#include "KPLDomainObjects/KPLFVCVariables.h"
#include "KPLDomainObjects/KPLTestType.h"
#include "KPLDomainObjects/KPLVisit.h"
#include "KPLJobs/SpirometryCodes.h"

namespace kpljobs {
namespace {


// Values the calculations leave untouched, with the reason the effort gives.
void NoteMissing(EffortResult& r) {
  // Omissions is a bit set, so several reasons can hold at once; each block below tests its own
  // bit.
  const unsigned omitted = r.effort.Omissions();
  // Adds every inspiratory row of kFVCComputedVariables; with withFivc false, FIVC itself stays as
  // a value and only the rest are marked absent.
  const auto inspiratory = [&](const char* why, bool withFivc) {
    for (const KPLFVCVariableRow& s : kFVCComputedVariables) {
      if (s.inspiratory && (withFivc || s.number != KPLFVCEffort::kFIVC))
        r.missing.emplace_back(s.number, why);
    }
  };
  // The inspiration reasons form an else-if chain, so only the first bit that is set names the
  // reason for the inspiratory values.
  if (omitted & KPLFVCEffort::kNoInspiration) {
    inspiratory("no inspiration recorded", true);
  } else if (omitted & KPLFVCEffort::kInspirationTooShort) {
    inspiratory("inspiration of fewer than 5 samples", true);
  } else if (omitted & KPLFVCEffort::kFivcBelowMinimum) {
    inspiratory("inspiration below 0.25 L", false);
    // The calculation ends there: the checks are not evaluated.
    r.notComputed = "the inspiration after the expiration is below 0.25 L: no acceptability checks";
  }
  // These variable numbers are marked absent together whenever the expiratory peak falls in the
  // first two samples; 23 and 55 are the PEF rows FindBest reports.
  if (omitted & KPLFVCEffort::kPeakInFirstSamples) {
    for (const std::int32_t n : {23, 55, 70, 40}) r.missing.emplace_back(n, "peak flow in the first two samples");
  }
  if (omitted & KPLFVCEffort::kInspiratoryPeakInFirstSamples) {
    for (const std::int32_t n : {36, 30, 31})
      r.missing.emplace_back(n, "inspiratory peak flow in the first two samples");
  }
  // A zero for variable 26 is read as absent, not as a measured zero.
  if (r.effort.GetVariable(26) == 0.0) r.missing.emplace_back(26, "less than 1.2 L expired");
  // Added for every computed effort, so variable 68 is never reported.
  r.missing.emplace_back(68, "no tidal loop recorded");
}

void Compute(EffortResult& r, KPLVisit& visit) {
  LoadEffort(r.input, r.effort);
  {
    // Messages raised while the collector exists, during the two calculations, become this
    // effort's reports; the block scope ends the collecting right after.
    const KplReportCollector collector;
    r.effort.Calculate(&visit);
    r.effort.CalculateFlows(1, &visit);
    r.reports.insert(r.reports.end(), collector.Messages().begin(), collector.Messages().end());
  }
  // When the expiration is too short or the FVC is below minimum, NoteMissing is skipped, so
  // `missing` stays empty and `notComputed` alone marks the effort.
  if (r.effort.Omissions() & (KPLFVCEffort::kExpirationTooShort | KPLFVCEffort::kFvcBelowMinimum)) {
    r.notComputed =
        KplFormat("FVC %.3f L is below 0.25 L: nothing else is computed", r.effort.GetVariable(KPLFVCEffort::kFVC));
    return;
  }
  NoteMissing(r);
}

// Returns nothing when no effort was computed, and the text and JSON outputs then print no best
// section.
std::optional<Best> FindBest(const std::vector<EffortResult>& results, const std::vector<std::size_t>& computed) {
  if (computed.empty()) return std::nullopt;
  Best best;
  for (const std::size_t i : computed) {
    // An effort is acceptable when no filtered code remains.
    if (results[i].effort.FilteredCodes().empty()) best.pool.push_back(i);
  }
  best.acceptable = !best.pool.empty();
  // With no acceptable effort, every computed effort forms the pool, and `acceptable` stays false
  // so the outputs can say so.
  if (!best.acceptable) best.pool = computed;
  // Takes the largest value of `number` over the pool, skipping efforts that mark it absent. A tie
  // keeps the earlier effort, so `from` holds one index; the value stays absent when every pool
  // effort lacks it.
  const auto largest = [&](std::int32_t number) {
    BestValue found{number, "", "", 0, std::nullopt, {}};
    for (const std::size_t i : best.pool) {
      const double v = results[i].effort.GetVariable(number);
      if (!IsMissing(results[i], number) && (!found.value || v > *found.value)) {
        found.value = v;
        found.from = {i};
      }
    }
    return found;
  };
  const BestValue fvc = largest(KPLFVCEffort::kFVC);
  const BestValue fev1 = largest(KPLFVCEffort::kFEV1);
  const BestValue pef = largest(KPLFVCEffort::kPEF);
  // FEV1/FVC cites both source efforts. For example, FEV1 from index 0 and FVC from index 2 give
  // {0, 2}; when both come from the same effort it is listed once.
  std::vector<std::size_t> both = fev1.from;
  if (fvc.from != fev1.from) both.insert(both.end(), fvc.from.begin(), fvc.from.end());
  // Scales a value, keeping it absent when it is absent; FEV1 3.0 L over FVC 4.0 L times 100 gives
  // 75 %, and PEF 8.5 L/s times 60 gives 510 L/min.
  const auto times = [](const std::optional<double>& v, double k) { return v ? std::optional(*v * k) : v; };
  best.values = {
      {2, "FVC", "L", 3, fvc.value, fvc.from},
      {4, "FEV1", "L", 3, fev1.value, fev1.from},
      {9, "FEV1/FVC", "%", 1, times(fev1.value, 100.0 / *fvc.value), both},
      {23, "PEF", "L/s", 2, pef.value, pef.from},
      {55, "PEF", "L/min", 0, times(pef.value, 60.0), pef.from},
  };
  // Starting below zero lets the first effort with a non-negative sum be taken; a later effort
  // must be strictly larger to replace it.
  double bestSum = -1.0;
  for (const std::size_t i : best.pool) {
    const KPLFVCEffort& e = results[i].effort;
    const double sum = e.GetVariable(KPLFVCEffort::kFVC) + e.GetVariable(KPLFVCEffort::kFEV1);
    if (sum > bestSum) {
      bestSum = sum;
      best.curve = i;
    }
  }
  return best;
}

nlohmann::ordered_json CriterionJson(const KPLCriterionResult& r) {
  using nlohmann::ordered_json;
  // Absent value, limit, unit and note become JSON null, so every key is always present.
  const auto number = [](const std::optional<double>& v) { return v ? ordered_json(*v) : ordered_json(nullptr); };
  const char* unit = CriterionUnit(r);
  return ordered_json{{"criterion", r.key},
                      {"name", KPLSpirometryQuality::Name(r)},
                      {"result", KPLSpirometryQuality::Text(r.result)},
                      {"value", number(r.value)},
                      {"limit", number(r.limit)},
                      {"unit", unit != nullptr ? ordered_json(unit) : ordered_json(nullptr)},
                      {"note", r.note.empty() ? ordered_json(nullptr) : ordered_json(r.note)}};
}

nlohmann::ordered_json GradeJson(const KPLSessionGrade& g) {
  using nlohmann::ordered_json;
  // Effort indices are zero-based in the results and written one-based.
  const auto numbers = [](const std::vector<std::size_t>& indices) {
    ordered_json list = ordered_json::array();
    for (const std::size_t i : indices) list.push_back(i + 1);
    return list;
  };
  const auto number = [](const std::optional<double>& v) { return v ? ordered_json(*v) : ordered_json(nullptr); };
  ordered_json reported = nullptr;
  // `reportedFrom` is read only when a reported value exists.
  if (g.reported) {
    reported = ordered_json{{"value", *g.reported},
                            {"effort", *g.reportedFrom + 1},
                            {"from", g.reportedFromUsable ? "usable" : "acceptable"}};
  }
  return ordered_json{{"grade", std::string(1, g.grade)}, {"acceptable", numbers(g.acceptable)},
                      {"usable", numbers(g.usable)},      {"difference", number(g.difference)},
                      {"tolerance", number(g.tolerance)}, {"reported", std::move(reported)},
                      {"note", g.note}};
}

nlohmann::ordered_json QualityJson(const KPLSessionQuality& q, const KPLQualityGrades& grades,
                                   std::optional<double> age) {
  using nlohmann::ordered_json;
  ordered_json out;
  out["age"] = age ? ordered_json(*age) : ordered_json(nullptr);
  out["preschool"] = q.preschool;
  out["efforts"] = ordered_json::array();
  for (std::size_t i = 0; i < q.efforts.size(); ++i) {
    const KPLEffortQuality& e = q.efforts[i];
    ordered_json criteria = ordered_json::array();
    for (const KPLCriterionResult& r : e.criteria) criteria.push_back(CriterionJson(r));
    ordered_json ways = ordered_json::array();
    for (const KPLCriterionResult& r : e.endOfExpiration) ways.push_back(CriterionJson(r));
    // An effort that was not computed gets `graded` null but still lists its criteria.
    ordered_json graded = nullptr;
    if (e.computed) {
      graded = ordered_json{
          {"fev1", e.fev1Value}, {"fvc", e.fvcValue}, {"fromMaximalInspiration", e.fromMaximalInspiration}};
    }
    out["efforts"].push_back(ordered_json{{"effort", i + 1},
                                          {"fev1", KPLSpirometryQuality::Text(e.fev1)},
                                          {"fvc", KPLSpirometryQuality::Text(e.fvc)},
                                          {"graded", std::move(graded)},
                                          {"criteria", std::move(criteria)},
                                          {"endOfExpiration", std::move(ways)}});
  }
  out["fev1"] = GradeJson(q.fev1);
  out["fvc"] = GradeJson(q.fvc);
  out["notes"] = grades.notes;
  return out;
}

// The precision is passed as an argument to `%.*f`: Fixed(3.14159, 2) gives "3.14".
std::string Fixed(double v, int decimals) { return KplFormat("%.*f", decimals, v); }

void PrintEffort(std::string& out, const EffortResult& r, std::size_t index) {
  out += KplFormat("Effort %zu: %s%s\n", index + 1, r.file.c_str(),
                   r.input.flowDerived ? " (flow derived from volume)" : "");
  for (const std::string& report : r.reports) out += KplFormat("  report: %s\n", report.c_str());
  // A not-computed effort prints only its reason, with no values or codes.
  if (!r.notComputed.empty()) {
    out += KplFormat("  not computed: %s\n\n", r.notComputed.c_str());
    return;
  }
  // Rows absent for this effort are skipped here; their reasons are printed once each below.
  for (const KPLFVCVariableRow& v : kFVCComputedVariables) {
    if (IsMissing(r, v.number)) continue;
    out += KplFormat("  %4d  %-18s %10s  %s\n", v.number, v.name,
                     Fixed(r.effort.GetVariable(v.number), v.decimals).c_str(), v.unit);
  }
  // Reasons are de-duplicated in first-seen order, because one reason usually covers several
  // variables.
  std::vector<std::string> reasons;
  for (const auto& [n, why] : r.missing) {
    bool seen = false;
    for (const std::string& x : reasons) seen = seen || x == why;
    if (!seen) reasons.push_back(why);
  }
  for (const std::string& why : reasons) out += KplFormat("  not computed: %s\n", why.c_str());
  const std::string codes = r.effort.FilteredCodes();
  if (codes.empty()) {
    out += "  Acceptable\n\n";
  } else {
    out += KplFormat("  Not acceptable, codes \"%s\":\n", codes.c_str());
    // Each code character is printed on its own line with its text.
    for (const char c : codes) out += KplFormat("    %c  %s\n", c, CodeText(c));
    out += "\n";
  }
}

std::string EffortList(const std::vector<std::size_t>& indices) {
  std::string text;
  // Gives one-based numbers joined by ", ": {0, 2} gives "1, 3".
  for (const std::size_t i : indices) text += (text.empty() ? "" : ", ") + std::to_string(i + 1);
  return text;
}

void PrintQuality(std::string& out, const KPLSessionQuality& q, const KPLQualityGrades& g) {
  out += KplFormat("Quality grades (ATS/ERS 2019): FEV1 %c, FVC %c\n", g.fev1, g.fvc);
  out += KplFormat("  FEV1: %s\n", g.fev1Note.c_str());
  out += KplFormat("  FVC: %s\n", g.fvcNote.c_str());
  for (std::size_t i = 0; i < q.efforts.size(); ++i) {
    const KPLEffortQuality& e = q.efforts[i];
    // Efforts without values hold no grades, so only a note is printed for them.
    if (!e.computed) {
      out += KplFormat("  Effort %zu: not graded (no values)\n", i + 1);
      continue;
    }
    out += KplFormat("  Effort %zu: FEV1 %s, FVC %s%s\n", i + 1, KPLSpirometryQuality::Text(e.fev1),
                     KPLSpirometryQuality::Text(e.fvc), Shortfalls(e).c_str());
  }
  for (const std::string& note : g.notes) out += KplFormat("  Note: %s\n", note.c_str());
}

}  // namespace

std::string SpirometryText(const SpirometrySession& s) {
  std::string out;
  // With no age, ComputeSpirometry sets the visit age to 30, so the adult minimum applies; this
  // line tells the reader.
  if (!s.age) out += "Age not given: the end-of-test check uses the adult minimum of 6 s.\n\n";
  for (std::size_t i = 0; i < s.results.size(); ++i) PrintEffort(out, s.results[i], i);
  // The best section, reproducibility and session codes appear only when at least one effort was
  // computed.
  if (const auto& best = s.best) {
    if (best->acceptable) {
      out += KplFormat("Best values of %zu acceptable effort%s (best curve: effort %zu, largest FVC + FEV1)\n",
                       best->pool.size(), best->pool.size() == 1 ? "" : "s", best->curve + 1);
    } else {
      out += KplFormat(
          "No effort is acceptable: best values of all %zu efforts, each failing a check (best curve: "
          "effort %zu, largest FVC + FEV1)\n",
          best->pool.size(), best->curve + 1);
    }
    for (const BestValue& v : best->values) {
      if (v.value) {
        out += KplFormat("  %4d  %-18s %10s  %-5s  effort %s\n", v.number, v.name, Fixed(*v.value, v.decimals).c_str(),
                         v.unit, EffortList(v.from).c_str());
      } else {
        // A best value can be absent only when every pool effort marks it absent, so one fixed
        // reason is printed.
        out += KplFormat("  %4d  %-18s not computed: %s\n", v.number, v.name, kNoBestPef);
      }
    }
    // An empty code string means reproducible, as stored by CalculateReproducibilityATSCode.
    if (s.reproducibility.empty()) {
      out += "Reproducibility: FVC and FEV1 reproducible\n";
    } else {
      out += KplFormat("Reproducibility: \"%s\"\n", s.reproducibility.c_str());
      for (const char c : s.reproducibility) out += KplFormat("    %c  %s\n", c, CodeText(c));
    }
    if (!s.compositeCodes.empty()) {
      out += KplFormat("Session codes \"%s\":\n", s.compositeCodes.c_str());
      for (const char c : s.compositeCodes) out += KplFormat("    %c  %s\n", c, CodeText(c));
    }
  }
  PrintQuality(out, s.quality, s.grades);
  return out;
}

// Linear search over the reasons; any entry for `number` makes it absent.
bool IsMissing(const EffortResult& r, std::int32_t number) {
  for (const auto& [n, why] : r.missing) {
    if (n == number) return true;
  }
  return false;
}

const char* CriterionUnit(const KPLCriterionResult& r) {
  // The keys are compared as text, so any key not listed here gets litres.
  if (r.key == "hesitation" || r.key == "fet15s") return "s";
  if (r.key == "endOfForcedExpiration" || r.key == "cough") return nullptr;
  return "L";
}

std::string Shortfalls(const KPLEffortQuality& e) {
  std::string text;
  for (const KPLCriterionResult& r : e.criteria) {
    // A failure always bars, and "not assessable" does too except for these two criteria.
    const bool bars = r.result == KPLCheck::kFail ||
                      (r.result == KPLCheck::kNotAssessable && r.key != "fivcMinusFvc" && r.key != "hesitation");
    if (!bars) continue;
    // Gives text such as ": <name> <result> (3.100 L, limit 3.200); <name> <result>", ready to
    // follow an effort line.
    text += text.empty() ? ": " : "; ";
    text += std::string(KPLSpirometryQuality::Name(r)) + " " + KPLSpirometryQuality::Text(r.result);
    const char* unit = CriterionUnit(r);
    // The numbers are added only for a failure that has a value, a limit and a unit.
    if (r.result == KPLCheck::kFail && r.value && r.limit && unit != nullptr) {
      text += KplFormat(" (%.3f %s, limit %.3f)", *r.value, unit, *r.limit);
    }
  }
  return text;
}

bool ComputeSpirometry(const std::vector<std::string>& files, std::optional<double> age, const Say& say,
                       SpirometrySession& s) {
  KPLVisit visit;
  // Without an age the adult limits apply.
  visit.age = static_cast<float>(age.value_or(30.0));
  s.age = age;
  // One result per file in file order, so result indices match the file positions.
  s.results.assign(files.size(), EffortResult{});
  bool failed = false;
  // Every file is read before any computation, so each unreadable file is reported through `say`
  // before the false return.
  for (std::size_t i = 0; i < files.size(); ++i) {
    EffortResult& r = s.results[i];
    r.file = files[i];
    std::string error;
    if (!ReadEffortInput(r.file, r.input, error)) {
      say(error);
      failed = true;
    }
  }
  if (failed) return false;
  for (EffortResult& r : s.results) {
    Compute(r, visit);
    // The session is incomplete when any effort was not computed or raised reports, even though
    // computation continues.
    s.incomplete = s.incomplete || !r.notComputed.empty() || !r.reports.empty();
  }

  // All computed efforts, selected, in one stage with its composite effort.
  KPLFVCEffortsCollection efforts;
  KPLPFProtocolStage stage;
  stage.label = "Baseline";
  stage.order = 1;
  const KPLDateTimeValue start = KPLDateTimeValue::FromParts(2026, 1, 1, 9, 0, 0);
  for (std::size_t i = 0; i < s.results.size(); ++i) {
    // Only computed efforts enter the stage; `placed` maps each stage position back to its result
    // index.
    if (!s.results[i].notComputed.empty()) continue;
    KPLFVCEffort effort = s.results[i].effort;
    effort.stage = stage;
    // Efforts are spaced one minute apart (1/1440 of a day) from a fixed start, in placement
    // order.
    effort.effortTime = KPLDateTimeValue(start.DayNumber() + static_cast<double>(s.placed.size()) / 1440.0);
    effort.selected = 1;
    efforts.Append(effort);
    s.placed.push_back(i);
  }
  if (!s.placed.empty()) {
    // After the composite effort is inserted, it is the collection's last item, and its index is
    // `last`.
    efforts.InsertArtificialEfforts(&visit);
    const auto last = efforts.count - 1;
    std::int32_t a = 0;
    std::int32_t b = 0;
    // The two out-parameters receive values that SetEffortSelected then uses.
    efforts.SetEffortRole(last, kRoleReporting, a, b, &visit);
    efforts.SetEffortSelected(0, a, 1, &visit, 0);  // recomputes the composite effort with its role
    s.reproducibility = efforts.CalculateReproducibilityATSCode(&stage);
    s.compositeCodes = efforts.GetItem(last)->codes;
  }
  s.best = FindBest(s.results, s.placed);
  std::vector<const KPLFVCEffort*> graded;
  // A null entry keeps the position of each effort that was not computed, so quality efforts line
  // up one-to-one with results.
  for (const EffortResult& r : s.results) graded.push_back(r.notComputed.empty() ? &r.effort : nullptr);
  s.quality = KPLSpirometryQuality::Evaluate(graded, s.age);
  s.grades = KPLSpirometryQuality::Grades(s.quality);

  return true;
}

std::vector<kplreport::PlotCurve> PlotCurves(const SpirometrySession& s) {
  std::vector<kplreport::PlotCurve> curves;
  for (std::size_t i = 0; i < s.results.size(); ++i) {
    const EffortResult& r = s.results[i];
    if (!r.notComputed.empty()) continue;
    // The pointers refer into `s`, so the curves are valid only while the session lives unchanged;
    // the flag marks the best curve.
    curves.push_back({r.file, &r.input.expiration, &r.input.inspiration, &r.effort, s.best && s.best->curve == i});
  }
  return curves;
}

nlohmann::ordered_json SpirometryJson(const SpirometrySession& s) {
  // The fields of docs/output.schema.json: every one always there, null
  // where there is no value.
  using nlohmann::ordered_json;
  // Empty strings are written as null.
  const auto text = [](const std::string& t) { return t.empty() ? ordered_json(nullptr) : ordered_json(t); };
  const auto value = [&](std::int32_t number, const char* name, const char* unit, std::optional<double> measured,
                         const std::string& reason) {
    return ordered_json{{"testType", KPLTestType::kFVC},
                        {"test", "FVC"},
                        {"variable", number},
                        {"name", name},
                        {"unit", unit},
                        {"measured", measured ? ordered_json(*measured) : nullptr},
                        {"reason", text(reason)}};
  };
  // One-based effort numbers, as in the text output.
  const auto numbers = [](const std::vector<std::size_t>& indices) {
    ordered_json list = ordered_json::array();
    for (const std::size_t i : indices) list.push_back(i + 1);
    return list;
  };
  ordered_json out;
  out["efforts"] = ordered_json::array();
  for (std::size_t i = 0; i < s.results.size(); ++i) {
    const EffortResult& r = s.results[i];
    ordered_json e;
    e["effort"] = i + 1;
    e["file"] = r.file;
    e["flowDerived"] = r.input.flowDerived;
    e["notComputed"] = text(r.notComputed);
    if (r.notComputed.empty()) {
      ordered_json values = ordered_json::array();
      for (const KPLFVCVariableRow& v : kFVCComputedVariables) {
        std::string why;
        // Only the first reason listed for a variable is written.
        for (const auto& [n, reason] : r.missing) {
          if (n == v.number && why.empty()) why = reason;
        }
        values.push_back(value(v.number, v.name, v.unit,
                               why.empty() ? std::optional(r.effort.GetVariable(v.number)) : std::nullopt, why));
      }
      e["values"] = std::move(values);
      e["codes"] = r.effort.FilteredCodes();
      // The codes and acceptability come from the same filtered codes the text output uses.
      e["acceptable"] = r.effort.FilteredCodes().empty();
    } else {
      // For an effort that was not computed, these keys are null rather than dropped.
      e["values"] = nullptr;
      e["codes"] = nullptr;
      e["acceptable"] = nullptr;
    }
    e["reports"] = r.reports;
    out["efforts"].push_back(std::move(e));
  }
  if (s.best) {
    ordered_json b;
    b["acceptable"] = s.best->acceptable;
    b["efforts"] = numbers(s.best->pool);
    b["bestCurve"] = s.best->curve + 1;
    b["values"] = ordered_json::array();
    for (const BestValue& v : s.best->values) {
      // An absent best value gets the fixed PEF reason and a null measurement.
      ordered_json row = value(v.number, v.name, v.unit, v.value, v.value ? "" : kNoBestPef);
      row["efforts"] = numbers(v.from);
      b["values"].push_back(std::move(row));
    }
    out["best"] = std::move(b);
    out["reproducibility"] = s.reproducibility;
    out["compositeCodes"] = s.compositeCodes;
  } else {
    // Without any computed effort, these keys are null.
    out["best"] = nullptr;
    out["reproducibility"] = nullptr;
    out["compositeCodes"] = nullptr;
  }
  out["quality"] = QualityJson(s.quality, s.grades, s.age);
  return out;
}

}  // namespace kpljobs
