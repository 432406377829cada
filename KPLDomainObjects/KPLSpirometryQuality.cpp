#include "KPLDomainObjects/KPLSpirometryQuality.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "KPLClassLibrary/KplGlobal.h"
#include "KPLDomainObjects/KPLFVCEffort.h"
#include "KPLDomainObjects/KPLFlowCurve.h"

namespace {

constexpr const char* kModule = "KPLDomainObjects/KPLSpirometryQuality";
constexpr double kSlack = 1e-9;  // a value at a limit is within it
constexpr double kMinimumCapacity = 0.25;  // [L] the effort computes nothing below it
constexpr int kMinimumSamples = 5;

using Curve = KPLFlowCurve;

double At(std::span<const double> x, int i) { return x[static_cast<std::size_t>(i)]; }

// The volume at time `t` on the line between the samples around it.
double VolumeAt(const Curve& c, double t) {
  const int idx = c.FirstTimeAtOrAbove(t);
  if (idx < 0) return At(c.Volumes(), c.Count() - 1);
  if (idx == 0) return At(c.Volumes(), 0);
  const double t1 = At(c.Times(), idx - 1);
  const double t2 = At(c.Times(), idx);
  if (!(t2 > t1)) return At(c.Volumes(), idx);
  return At(c.Volumes(), idx - 1) + (t - t1) / (t2 - t1) * (At(c.Volumes(), idx) - At(c.Volumes(), idx - 1));
}

bool AllFinite(const Curve& c) {
  for (int i = 0; i < c.Count(); ++i) {
    if (!std::isfinite(At(c.Times(), i)) || !std::isfinite(At(c.Volumes(), i)) || !std::isfinite(At(c.Flows(), i))) return false;
  }
  return true;
}

KPLCriterionResult Judge(const char* key, double value, double limit, bool atMost, std::string note = {}) {
  if (!std::isfinite(value) || !std::isfinite(limit)) {
    return {key, KPLCheck::kNotAssessable, std::nullopt, std::nullopt, "the values are not finite"};
  }
  const bool pass = atMost ? value <= limit + kSlack : value >= limit - kSlack;
  return {key, pass ? KPLCheck::kPass : KPLCheck::kFail, value, limit, std::move(note)};
}

KPLCriterionResult NotAssessable(const char* key, std::string why) {
  return {key, KPLCheck::kNotAssessable, std::nullopt, std::nullopt, std::move(why)};
}

double RepeatabilityLimit(double litres, double largest, bool preschool) {
  return preschool ? std::max(litres, 0.10 * largest) : litres;
}

// The repeatability levels of the session grade: the fewest acceptable
// values and the largest difference of the two largest [L], for adults and
// at age 6 or below (or 10 % of the largest value there).
struct Level {
  char grade;
  std::size_t fewest;
  double adult;
  double preschool;
};
constexpr Level kLevels[] = {
    {'A', 3, 0.150, 0.100},
    {'B', 2, 0.150, 0.100},
    {'C', 2, 0.200, 0.150},
    {'D', 2, 0.250, 0.200},
};

// The criteria of one computed effort; `priorFvc` is the largest FVC of the
// efforts before it, if any.
KPLEffortQuality Assess(const KPLFVCEffort& e, std::optional<double> priorFvc, bool preschool) {
  KPLEffortQuality q;
  q.computed = true;
  double fvc = e.GetVariable(KPLFVCEffort::kFVC);
  q.fvcValue = fvc;
  q.fev1Value = e.GetVariable(KPLFVCEffort::kFEV1);
  const Curve c(e.expiratoryCurve, true, Curve::kPeak | Curve::kOrder);
  const bool curveReadable = c.Count() >= kMinimumSamples && c.TimeRising() && c.Peak() >= 0 && AllFinite(c);

  // Time zero: the effort's own when the curve starts at the baseline; when
  // it first falls to a maximal inspiration, the tangent at the peak flow
  // down to the volume there (the effort's is measured from the first sample).
  double t0 = std::nan("");  // stays NaN when the curve cannot be read
  std::optional<int> inspired;  // index of the maximal inspiration before the blow
  double baseline = 0.0;
  if (curveReadable) {
    const int p = c.Peak();
    int lowest = 0;
    for (int i = 1; i <= p; ++i) {
      if (At(c.Volumes(), i) < At(c.Volumes(), lowest)) lowest = i;
    }
    baseline = At(c.Volumes(), 0);
    if (At(c.Volumes(), 0) - At(c.Volumes(), lowest) >= KPLSpirometryQuality::kInspirationBefore) {
      inspired = lowest;
      baseline = At(c.Volumes(), lowest);
      const double pef = At(c.Flows(), p);
      const double start = pef > 0.0 ? At(c.Times(), p) - (At(c.Volumes(), p) - baseline) / pef : At(c.Times(), lowest);
      t0 = std::clamp(start, At(c.Times(), lowest), At(c.Times(), p));
      // FEV1 takes the first sample at or after t0 + 1 s, as the effort's does.
      double top = baseline;
      for (int i = lowest; i < c.Count(); ++i) top = std::max(top, At(c.Volumes(), i));
      fvc = top - baseline;
      const int second = c.FirstTimeAtOrAbove(t0 + 1.0);
      q.fvcValue = fvc;
      q.fev1Value = second < 0 ? fvc : At(c.Volumes(), second) - baseline;
      q.fromMaximalInspiration = true;
    } else {
      const double tPEF = p >= 2 ? (At(c.Times(), p - 1) + At(c.Times(), p)) / 2.0 : At(c.Times(), p);
      t0 = tPEF - e.GetVariable(40);
    }
  }

  // BEV
  const double bevLimit =
      preschool ? std::max(KPLSpirometryQuality::kPreschoolBevFloor, KPLSpirometryQuality::kPreschoolBevFraction * fvc)
                : std::max(KPLSpirometryQuality::kBevFloor, KPLSpirometryQuality::kBevFraction * fvc);
  KPLCriterionResult bev;
  const bool haveTimeZero = std::isfinite(t0);
  if (!haveTimeZero) {
    bev = NotAssessable("bev", "the expiratory curve cannot be read");
  } else if (!inspired && !(t0 > At(c.Times(), 0))) {
    bev = NotAssessable("bev", "the curve starts at time zero: the volume before it is not recorded");
  } else {
    bev = Judge("bev", VolumeAt(c, t0) - baseline, bevLimit, true,
                inspired ? "from the maximal inspiration before the blow" : "");
  }

  // End of forced expiration: any one of three.
  KPLCriterionResult plateau;
  KPLCriterionResult longBlow;
  if (!curveReadable) {
    plateau = NotAssessable("plateau", "the expiratory curve cannot be read");
    longBlow = NotAssessable("fet15s", "the expiratory curve cannot be read");
  } else {
    const double tLast = At(c.Times(), c.Count() - 1);
    if (tLast - At(c.Times(), 0) < 1.0) {
      plateau = NotAssessable("plateau", "the curve lasts less than 1 s");
    } else {
      plateau = Judge("plateau", At(c.Volumes(), c.Count() - 1) - VolumeAt(c, tLast - 1.0), KPLSpirometryQuality::kPlateau, true,
                      "volume change in the last second");
    }
    longBlow = haveTimeZero ? Judge("fet15s", tLast - t0, KPLSpirometryQuality::kLongExpiration, false,
                                    "forced expiratory time")
                            : NotAssessable("fet15s", "no time zero");
  }
  KPLCriterionResult prior;
  if (!priorFvc) {
    prior = NotAssessable("priorFvc", "no effort before it");
  } else {
    const double tolerance =
        preschool ? RepeatabilityLimit(KPLSpirometryQuality::kPreschoolRepeatability, *priorFvc, true)
                  : KPLSpirometryQuality::kRepeatability;
    prior = Judge("priorFvc", fvc, *priorFvc - tolerance, false,
                  "FVC against the largest before it less the repeatability tolerance");
  }
  KPLCriterionResult ended{"endOfForcedExpiration", KPLCheck::kFail, std::nullopt, std::nullopt, {}};
  for (const KPLCriterionResult* way : {&plateau, &longBlow, &prior}) {
    if (way->result == KPLCheck::kPass) {
      ended.result = KPLCheck::kPass;
      ended.note = "by " + std::string(KPLSpirometryQuality::Name(*way));
      break;
    }
  }
  if (ended.result != KPLCheck::kPass && plateau.result == KPLCheck::kNotAssessable) {
    ended.result = KPLCheck::kNotAssessable;
    ended.note = "plateau: " + plateau.note + "; neither 15 s nor an FVC near an earlier one";
  }

  // FIVC − FVC, when an inspiration follows.
  KPLCriterionResult fivc;
  const Curve after(e.inspiratoryCurve, false, Curve::kSamplesOnly);
  const double inspiredVolume = e.GetVariable(KPLFVCEffort::kFIVC);
  if (after.Count() < kMinimumSamples || !(inspiredVolume > 0.0)) {
    fivc = NotAssessable("fivcMinusFvc", "no inspiration recorded after the expiration");
  } else {
    fivc = Judge("fivcMinusFvc", inspiredVolume - fvc, std::max(KPLSpirometryQuality::kFivcExcessFloor, 0.05 * fvc),
                 true, inspiredVolume > fvc ? "" : "FIVC does not exceed FVC");
  }

  // Hesitation: maximal inspiration to time zero.
  KPLCriterionResult hesitation;
  if (!inspired || !haveTimeZero) {
    hesitation = NotAssessable("hesitation", "the curve does not record the maximal inspiration before the blow");
  } else {
    hesitation = Judge("hesitation", t0 - At(c.Times(), *inspired), KPLSpirometryQuality::kHesitation, true);
  }

  // Cough in the first second, as a flow transient.
  KPLCriterionResult cough = NotAssessable("cough", "the expiratory curve cannot be read");
  if (curveReadable) {
    const bool transient = e.HasFlowTransient();
    cough = {"cough", transient ? KPLCheck::kFail : KPLCheck::kPass, std::nullopt, std::nullopt,
             transient ? "the flow falls by more than half after a peak within the first second"
                       : "no fall of the flow by more than half after a peak within the first second"};
  }

  // A criterion that applies only to a recorded inspiration bars nothing without one.
  const auto allows = [](const KPLCriterionResult& r) { return r.result != KPLCheck::kFail; };
  const bool usable = bev.result == KPLCheck::kPass && cough.result == KPLCheck::kPass;
  const bool fev1Acceptable = usable && allows(fivc) && allows(hesitation);
  const auto grade = [&](bool acceptable) {
    if (acceptable) return KPLAcceptability::kAcceptable;
    return usable ? KPLAcceptability::kUsable : KPLAcceptability::kNotAcceptable;
  };
  q.fev1 = grade(fev1Acceptable);
  q.fvc = grade(fev1Acceptable && ended.result == KPLCheck::kPass);
  q.criteria = {bev, cough, ended, fivc, hesitation};
  q.endOfExpiration = {plateau, longBlow, prior};
  return q;
}

KPLEffortQuality NotComputed() {
  KPLEffortQuality q;
  const char* why = "the effort gave no values";
  for (const char* key : {"bev", "cough", "endOfForcedExpiration", "fivcMinusFvc", "hesitation"}) {
    q.criteria.push_back(NotAssessable(key, why));
  }
  for (const char* key : {"plateau", "fet15s", "priorFvc"}) q.endOfExpiration.push_back(NotAssessable(key, why));
  return q;
}

std::string Litres(double v) { return KplFormat("%.3f L", v); }

KPLSessionGrade GradeOf(const std::vector<KPLEffortQuality>& efforts, bool isFev1, bool preschool) {
  KPLSessionGrade g;
  const auto value = [&](std::size_t i) { return isFev1 ? efforts[i].fev1Value : efforts[i].fvcValue; };
  for (std::size_t i = 0; i < efforts.size(); ++i) {
    const KPLAcceptability a = isFev1 ? efforts[i].fev1 : efforts[i].fvc;
    if (a == KPLAcceptability::kAcceptable) g.acceptable.push_back(i);
    if (a == KPLAcceptability::kUsable) g.usable.push_back(i);
  }
  const auto largestOf = [&](const std::vector<std::size_t>& pool) {
    std::optional<std::size_t> best;
    for (const std::size_t i : pool) {
      if (!best || value(i) > value(*best)) best = i;
    }
    return best;
  };
  const std::size_t count = g.acceptable.size();
  if (count >= 2) {
    std::vector<double> sorted;
    for (const std::size_t i : g.acceptable) sorted.push_back(value(i));
    std::sort(sorted.begin(), sorted.end(), std::greater<>());
    g.difference = sorted[0] - sorted[1];
    g.grade = 'E';
    for (const Level& level : kLevels) {
      const double limit = RepeatabilityLimit(preschool ? level.preschool : level.adult, sorted[0], preschool);
      if (count >= level.fewest && *g.difference <= limit + kSlack) {
        g.grade = level.grade;
        g.tolerance = limit;
        break;
      }
    }
    g.note = KplFormat("%zu acceptable, the two largest %s apart", count, Litres(*g.difference).c_str());
    g.note += g.tolerance ? " (at most " + Litres(*g.tolerance) + ")" : " (more than grade D allows)";
  } else if (count == 1) {
    g.grade = 'E';
    g.note = "1 acceptable";
  } else if (!g.usable.empty()) {
    g.grade = 'U';
    g.note = KplFormat("none acceptable, %zu usable", g.usable.size());
  } else {
    g.grade = 'F';
    g.note = "none acceptable or usable";
  }
  g.reportedFrom = count > 0 ? largestOf(g.acceptable) : largestOf(g.usable);
  g.reportedFromUsable = count == 0 && g.reportedFrom.has_value();
  if (g.reportedFrom) g.reported = value(*g.reportedFrom);
  return g;
}

}  // namespace

KPLSessionQuality KPLSpirometryQuality::Evaluate(std::span<const KPLFVCEffort* const> efforts,
                                                 std::optional<double> age) {
  KPLSessionQuality s;
  if (age && !(std::isfinite(*age) && *age >= 0.0)) {
    ReportAssertion(0, kModule, __LINE__, "Age is not a number of years: the adult limits apply.");
    age.reset();
  }
  s.ageGiven = age.has_value();
  s.preschool = age && *age <= kPreschoolAge;
  std::optional<double> largestFvc;
  for (const KPLFVCEffort* e : efforts) {
    const bool computed = e != nullptr && e->GetVariable(KPLFVCEffort::kFVC) >= kMinimumCapacity;
    if (!computed) {
      s.efforts.push_back(NotComputed());
      continue;
    }
    s.efforts.push_back(Assess(*e, largestFvc, s.preschool));
    const double fvc = s.efforts.back().fvcValue;
    largestFvc = std::max(largestFvc.value_or(fvc), fvc);
  }
  s.fev1 = GradeOf(s.efforts, true, s.preschool);
  s.fvc = GradeOf(s.efforts, false, s.preschool);
  return s;
}

KPLQualityGrades KPLSpirometryQuality::Grades(const KPLSessionQuality& quality) {
  KPLQualityGrades out;
  const auto describe = [](const KPLSessionGrade& g) {
    std::string note = g.note;
    if (g.reported) {
      note += KplFormat("; reported %s from effort %zu", Litres(*g.reported).c_str(), *g.reportedFrom + 1);
      if (g.reportedFromUsable) note += " (usable: none acceptable)";
    }
    return note;
  };
  out.fev1 = quality.fev1.grade;
  out.fvc = quality.fvc.grade;
  out.fev1Note = describe(quality.fev1);
  out.fvcNote = describe(quality.fvc);
  if (quality.preschool) {
    out.notes.emplace_back("age 6 or below: BEV within 0.080 L or 12.5 % of FVC, repeatability 0.100 L or 10 %");
  } else if (!quality.ageGiven) {
    out.notes.emplace_back("age not given: the limits of adults apply");
  }
  // Criteria no effort could decide, each named once with the efforts.
  std::vector<std::pair<std::string, std::string>> undecided;  // name, effort list
  for (std::size_t i = 0; i < quality.efforts.size(); ++i) {
    const KPLEffortQuality& e = quality.efforts[i];
    if (!e.computed) continue;
    for (const KPLCriterionResult& r : e.criteria) {
      if (r.result != KPLCheck::kNotAssessable) continue;
      auto it = std::find_if(undecided.begin(), undecided.end(), [&](const auto& u) { return u.first == Name(r); });
      if (it == undecided.end()) it = undecided.insert(undecided.end(), {Name(r), ""});
      it->second += (it->second.empty() ? "" : ", ") + std::to_string(i + 1);
    }
  }
  std::string measured;
  for (std::size_t i = 0; i < quality.efforts.size(); ++i) {
    if (quality.efforts[i].fromMaximalInspiration) measured += (measured.empty() ? "" : ", ") + std::to_string(i + 1);
  }
  if (!measured.empty()) {
    out.notes.push_back("FEV1 and FVC graded from the maximal inspiration before the blow in effort" +
                        std::string(measured.find(',') == std::string::npos ? " " : "s ") + measured);
  }
  for (const auto& [name, list] : undecided) {
    out.notes.push_back(name + " not assessable in effort" + (list.find(',') == std::string::npos ? " " : "s ") + list);
  }
  return out;
}

const char* KPLSpirometryQuality::Text(KPLCheck check) {
  switch (check) {
    case KPLCheck::kPass: return "pass";
    case KPLCheck::kFail: return "fail";
    case KPLCheck::kNotAssessable: break;
  }
  return "not assessable";
}

const char* KPLSpirometryQuality::Text(KPLAcceptability acceptability) {
  switch (acceptability) {
    case KPLAcceptability::kAcceptable: return "acceptable";
    case KPLAcceptability::kUsable: return "usable";
    case KPLAcceptability::kNotAcceptable: break;
  }
  return "not acceptable";
}

const char* KPLSpirometryQuality::Name(const KPLCriterionResult& criterion) {
  static constexpr std::pair<const char*, const char*> kNames[] = {
      {"bev", "BEV"},
      {"cough", "first second free of cough"},
      {"endOfForcedExpiration", "end of forced expiration"},
      {"fivcMinusFvc", "FIVC - FVC"},
      {"hesitation", "hesitation time"},
      {"plateau", "plateau"},
      {"fet15s", "15 s of expiration"},
      {"priorFvc", "FVC near an earlier one"},
  };
  for (const auto& [key, name] : kNames) {
    if (criterion.key == key) return name;
  }
  return "criterion";
}
