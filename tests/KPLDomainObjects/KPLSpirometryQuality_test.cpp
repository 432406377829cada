// Session quality grades: per-effort criteria and acceptability on curves
// built here, and the session grade of FEV1 and FVC.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "KPLDomainObjects/KPLChannelName.h"
#include "KPLDomainObjects/KPLFVCEffort.h"
#include "KPLDomainObjects/KPLSpirometryQuality.h"
#include "KPLDomainObjects/KPLVisit.h"
#include "support/ReportCapture.h"

namespace {

constexpr double kStep = 0.01;

// One manoeuvre: an exponential blow of `fvc` litres (time constant `tau`)
// lasting `duration` seconds, optionally after a hesitant start, a recorded
// maximal inspiration and a pause, with a steady creep to the end and an
// inspiration after it.
struct Blow {
  double fvc = 4.0;
  double tau = 0.5;
  double duration = 8.0;
  double hesitant = 0.0;        // litres at 0.5 L/s before the blast
  double inspiredBefore = 0.0;  // litres inspired over 1 s before the blow
  double pause = 0.0;           // seconds held at the maximal inspiration
  double creep = 0.0;           // L/s added throughout the blow
  double fivc = 0.0;            // litres inspired after; 0: no inspiration recorded
  bool startsMidBlow = false;   // the recording begins 0.05 s into the blast
  bool cough = false;           // the flow falls to 30 % from 0.30 to 0.40 s into the blast
};

void Fill(KPLSourceData& data, const std::vector<double>& t, const std::vector<double>& v,
          const std::vector<double>& f) {
  data.Clear();
  const auto time = data.FindChannelIndex(kChannelTime);
  const auto volume = data.FindChannelIndex(kChannelVolume);
  const auto flow = data.FindChannelIndex(kChannelFlow);
  for (std::size_t i = 0; i < v.size(); ++i) {
    std::vector<double> point(static_cast<std::size_t>(data.GetChannelCount()), 0.0);
    point[static_cast<std::size_t>(time)] = t[i];
    point[static_cast<std::size_t>(volume)] = v[i];
    point[static_cast<std::size_t>(flow)] = f[i];
    data.AddTracePoint(point);
  }
}

std::unique_ptr<KPLFVCEffort> Make(const Blow& b, double age = 40.0) {
  std::vector<double> t, v, f;
  const auto add = [&](double time, double volume, double flow) {
    t.push_back(time);
    v.push_back(volume);
    f.push_back(flow);
  };
  double now = 0.0;
  double base = 0.0;
  if (b.startsMidBlow) {
    now = -0.05;
  } else {
    for (; now < 0.2 - 1e-9; now += kStep) add(now, 0.0, 0.0);
    if (b.inspiredBefore > 0.0) {
      for (double s = 0.0; s < 1.0 - 1e-9; s += kStep, now += kStep) add(now, -b.inspiredBefore * s, -b.inspiredBefore);
      base = -b.inspiredBefore;
      for (double s = 0.0; s < b.pause - 1e-9; s += kStep, now += kStep) add(now, base, 0.0);
    }
    for (double s = 0.0; s < b.hesitant / 0.5 - 1e-9; s += kStep, now += kStep) add(now, base + 0.5 * s, 0.5);
  }
  const double start = now;
  const double from = base + b.hesitant;
  const double blast = b.fvc - b.hesitant;
  const int samples = static_cast<int>(std::lround(b.duration / kStep));
  for (int i = b.startsMidBlow ? 5 : 0; i <= samples; ++i) {
    const double x = i * kStep;
    const double dip = b.cough && x >= 0.295 && x < 0.395 ? 0.3 : 1.0;
    add(start + x, from + blast * (1.0 - std::exp(-x / b.tau)) + b.creep * x,
        dip * blast / b.tau * std::exp(-x / b.tau) + b.creep);
  }
  auto e = std::make_unique<KPLFVCEffort>();
  Fill(e->expiratoryCurve, t, v, f);
  if (b.fivc > 0.0) {
    std::vector<double> ti, vi, fi;
    const double top = v.back();
    for (int i = 0; i <= 200; ++i) {
      ti.push_back(t.back() + i * kStep);
      vi.push_back(top - b.fivc * i / 200.0);
      fi.push_back(i == 0 ? 0.0 : -b.fivc / 2.0);
    }
    Fill(e->inspiratoryCurve, ti, vi, fi);
  }
  KPLVisit visit;
  visit.age = static_cast<float>(age);
  e->Calculate(&visit);
  return e;
}

struct Session {
  std::vector<std::unique_ptr<KPLFVCEffort>> owned;
  std::vector<const KPLFVCEffort*> efforts;
  KPLSessionQuality quality;
  Session(const std::vector<Blow>& blows, std::optional<double> age) {
    for (const Blow& b : blows) {
      owned.push_back(Make(b, age.value_or(40.0)));
      efforts.push_back(owned.back().get());
    }
    quality = KPLSpirometryQuality::Evaluate(efforts, age);
  }
  [[nodiscard]] const KPLCriterionResult& Criterion(std::size_t effort, const std::string& key) const {
    const KPLEffortQuality& e = quality.efforts.at(effort);
    for (const auto& r : e.criteria) {
      if (r.key == key) return r;
    }
    for (const auto& r : e.endOfExpiration) {
      if (r.key == key) return r;
    }
    throw std::runtime_error("no criterion " + key);
  }
};

std::string Result(KPLCheck c) { return KPLSpirometryQuality::Text(c); }
std::string Result(KPLAcceptability a) { return KPLSpirometryQuality::Text(a); }

Blow WithFvc(double fvc) {
  Blow b;
  b.fvc = fvc;
  return b;
}

TEST(SpirometryQualityEffort, Criteria) {
  Blow early;
  early.duration = 2.5;
  Blow hesitant;
  hesitant.hesitant = 0.5;
  Blow long15;  // still flowing at 15.5 s
  long15.duration = 15.5;
  long15.creep = 0.04;
  Blow longShort = long15;
  longShort.duration = 12.0;
  Blow fivcLarge;
  fivcLarge.fivc = 4.3;  // 0.3 L more than FVC, limit 0.200 L
  Blow fivcClose;
  fivcClose.fivc = 4.15;
  Blow paused;
  paused.inspiredBefore = 2.0;
  paused.pause = 0.5;
  Blow stalled = paused;
  stalled.pause = 3.0;
  Blow midBlow;
  midBlow.startsMidBlow = true;
  Blow cough;
  cough.cough = true;

  struct Case {
    const char* label;
    Blow blow;
    const char* key;
    const char* result;
    const char* fev1;
    const char* fvc;
  };
  const Case cases[] = {
      {"smooth 8 s blow: BEV passes", Blow{}, "bev", "pass", "acceptable", "acceptable"},
      {"smooth 8 s blow: plateau", Blow{}, "plateau", "pass", "acceptable", "acceptable"},
      {"0.5 L hesitant start: BEV over 0.200 L", hesitant, "bev", "fail", "not acceptable", "not acceptable"},
      {"ends at 2.5 s while flowing: no plateau", early, "plateau", "fail", "acceptable", "usable"},
      {"ends at 2.5 s while flowing: no end of expiration", early, "endOfForcedExpiration", "fail", "acceptable",
       "usable"},
      {"creeps 0.04 L/s for 15.5 s: no plateau", long15, "plateau", "fail", "acceptable", "acceptable"},
      {"creeps 0.04 L/s for 15.5 s: 15 s passes", long15, "endOfForcedExpiration", "pass", "acceptable",
       "acceptable"},
      {"creeps for 12 s: not ended", longShort, "endOfForcedExpiration", "fail", "acceptable", "usable"},
      {"FIVC 0.3 L above FVC", fivcLarge, "fivcMinusFvc", "fail", "usable", "usable"},
      {"FIVC 0.15 L above FVC", fivcClose, "fivcMinusFvc", "pass", "acceptable", "acceptable"},
      {"no inspiration after", Blow{}, "fivcMinusFvc", "not assessable", "acceptable", "acceptable"},
      {"no inspiration before", Blow{}, "hesitation", "not assessable", "acceptable", "acceptable"},
      {"0.5 s at maximal inspiration", paused, "hesitation", "pass", "acceptable", "acceptable"},
      {"BEV from the maximal inspiration", paused, "bev", "pass", "acceptable", "acceptable"},
      {"3 s at maximal inspiration", stalled, "hesitation", "fail", "usable", "usable"},
      {"recording starts mid-blow: BEV unknown", midBlow, "bev", "not assessable", "not acceptable",
       "not acceptable"},
      {"flow dip in the first second", cough, "cough", "fail", "not acceptable", "not acceptable"},
      {"first effort: no earlier FVC", Blow{}, "priorFvc", "not assessable", "acceptable", "acceptable"},
  };
  for (const Case& c : cases) {
    const Session s({c.blow}, 45.0);
    const KPLCriterionResult& r = s.Criterion(0, c.key);
    EXPECT_EQ(Result(r.result), c.result) << c.label << ": " << r.note;
    if (r.result == KPLCheck::kNotAssessable) {
      EXPECT_FALSE(r.value.has_value()) << c.label;
    }
    EXPECT_EQ(Result(s.quality.efforts[0].fev1), c.fev1) << c.label;
    EXPECT_EQ(Result(s.quality.efforts[0].fvc), c.fvc) << c.label;
  }
}

TEST(SpirometryQualityEffort, LimitsAndValues) {
  // BEV limit: 5 % of FVC above 2 L; the preschool 12.5 % or 0.080 L.
  const Session adult({WithFvc(4.0)}, 45.0);
  EXPECT_NEAR(*adult.Criterion(0, "bev").limit, 0.200, 1e-6);
  const Session small({WithFvc(1.2)}, 45.0);
  EXPECT_NEAR(*small.Criterion(0, "bev").limit, 0.100, 1e-12);
  const Session child({WithFvc(1.2)}, 6.0);
  EXPECT_NEAR(*child.Criterion(0, "bev").limit, 0.150, 1e-6);
  // The BEV and FET of an ordinary curve are the effort's own.
  EXPECT_NEAR(*adult.Criterion(0, "bev").value, adult.efforts[0]->GetVariable(KPLFVCEffort::kBEV), 1e-12);
  EXPECT_NEAR(*adult.Criterion(0, "fet15s").value, adult.efforts[0]->GetVariable(KPLFVCEffort::kFET), 1e-12);
  // Hesitation: from the end of the inspiration to the start of the blast.
  Blow paused;
  paused.inspiredBefore = 2.0;
  paused.pause = 0.5;
  const Session p({paused}, 45.0);
  EXPECT_NEAR(*p.Criterion(0, "hesitation").value, 0.5, 0.02);
  // Its FEV1 and FVC count from the maximal inspiration, not from the first
  // sample 2 L above it where the effort's own values start.
  const KPLEffortQuality& graded = p.quality.efforts[0];
  EXPECT_TRUE(graded.fromMaximalInspiration);
  EXPECT_NEAR(p.efforts[0]->GetVariable(KPLFVCEffort::kFVC), 2.0, 1e-3);
  EXPECT_NEAR(graded.fvcValue, 4.0, 1e-3);
  EXPECT_NEAR(graded.fev1Value, 4.0 * (1.0 - std::exp(-2.0)), 0.05);
  EXPECT_NEAR(*p.quality.fvc.reported, 4.0, 1e-3);
}

TEST(SpirometryQualityEffort, EndedByAnEarlierFvc) {
  Blow early;
  early.duration = 2.5;  // 3.8 L reached
  early.fvc = 4.0;
  const Session near({WithFvc(3.9), early}, 45.0);
  EXPECT_EQ(Result(near.Criterion(1, "priorFvc").result), "pass");
  EXPECT_EQ(Result(near.quality.efforts[1].fvc), "acceptable");
  const Session far({WithFvc(4.2), early}, 45.0);
  EXPECT_EQ(Result(far.Criterion(1, "priorFvc").result), "fail");
  EXPECT_EQ(Result(far.quality.efforts[1].fvc), "usable");
}

TEST(SpirometryQualitySession, Grades) {
  Blow early;  // FVC usable only
  early.duration = 2.5;
  Blow fivcLarge;  // FEV1 and FVC usable only
  fivcLarge.fivc = 4.3;
  Blow hesitant;  // neither
  hesitant.hesitant = 0.5;
  struct Case {
    const char* label;
    std::vector<Blow> blows;
    std::optional<double> age;
    char fev1;
    char fvc;
  };
  const Case cases[] = {
      // FEV1 is 0.865 of FVC here: its differences are smaller.
      {"3 acceptable within 0.150 L", {WithFvc(4.0), WithFvc(3.95), WithFvc(3.9)}, 45.0, 'A', 'A'},
      {"2 acceptable within 0.150 L", {WithFvc(4.0), WithFvc(3.9)}, 45.0, 'B', 'B'},
      {"FVC 0.160 L apart, FEV1 0.138 L", {WithFvc(4.0), WithFvc(3.84), WithFvc(3.7)}, 45.0, 'A', 'C'},
      {"FVC 0.220 L apart, FEV1 0.190 L", {WithFvc(4.0), WithFvc(3.78)}, 45.0, 'C', 'D'},
      {"FVC 0.400 L apart, FEV1 0.346 L", {WithFvc(4.0), WithFvc(3.6)}, 45.0, 'E', 'E'},
      {"1 acceptable", {WithFvc(4.0)}, 45.0, 'E', 'E'},
      {"0 acceptable, 1 usable", {fivcLarge}, 45.0, 'U', 'U'},
      {"FVC usable only: FEV1 still acceptable", {early}, 45.0, 'E', 'U'},
      {"none acceptable or usable", {hesitant}, 45.0, 'F', 'F'},
      // FVC 0.180 L, FEV1 0.156 L apart: within 10 % of the largest at age 6.
      {"age 6: 10 % of the largest", {WithFvc(2.0), WithFvc(1.82), WithFvc(1.8)}, 6.0, 'A', 'A'},
      {"age 7: the adult 0.150 L", {WithFvc(2.0), WithFvc(1.82), WithFvc(1.8)}, 7.0, 'C', 'C'},
      {"no age: adult limits", {WithFvc(2.0), WithFvc(1.82), WithFvc(1.8)}, std::nullopt, 'C', 'C'},
      // FVC 0.110 L apart, over both 0.100 L and 10 %; FEV1 0.095 L within.
      {"age 6: small values keep 0.100 L", {WithFvc(0.9), WithFvc(0.79), WithFvc(0.78)}, 6.0, 'A', 'C'},
  };
  for (const Case& c : cases) {
    const Session s(c.blows, c.age);
    EXPECT_EQ(s.quality.fev1.grade, c.fev1) << c.label << ": " << s.quality.fev1.note;
    EXPECT_EQ(s.quality.fvc.grade, c.fvc) << c.label << ": " << s.quality.fvc.note;
  }
}

TEST(SpirometryQualitySession, ReportedValues) {
  Blow early;
  early.duration = 2.5;
  Blow hesitant;
  hesitant.hesitant = 0.5;
  hesitant.fvc = 4.6;
  // The largest FVC is effort 2's, not acceptable: the acceptable effort 1 reports.
  const Session mixed({WithFvc(4.0), hesitant}, 45.0);
  ASSERT_TRUE(mixed.quality.fvc.reportedFrom.has_value());
  EXPECT_EQ(*mixed.quality.fvc.reportedFrom, 0u);
  EXPECT_FALSE(mixed.quality.fvc.reportedFromUsable);
  // No acceptable FVC: the usable one reports, and the notes say so.
  const Session usable({early}, 45.0);
  EXPECT_TRUE(usable.quality.fvc.reportedFromUsable);
  EXPECT_NEAR(*usable.quality.fvc.reported, usable.efforts[0]->GetVariable(KPLFVCEffort::kFVC), 1e-12);
  const KPLQualityGrades g = KPLSpirometryQuality::Grades(usable.quality);
  EXPECT_EQ(g.fvc, 'U');
  EXPECT_NE(g.fvcNote.find("usable: none acceptable"), std::string::npos) << g.fvcNote;
  ASSERT_FALSE(g.notes.empty());
  EXPECT_NE(g.notes.back().find("not assessable in effort 1"), std::string::npos) << g.notes.back();
  // Nothing acceptable or usable: nothing reported.
  const Session none({hesitant}, 45.0);
  EXPECT_FALSE(none.quality.fvc.reported.has_value());
}

TEST(SpirometryQualitySession, EffortsWithoutValuesAndBadAge) {
  KPLFVCEffort empty;
  const std::vector<const KPLFVCEffort*> efforts = {nullptr, &empty};
  kpl::testing::ReportCapture capture;
  const KPLSessionQuality q = KPLSpirometryQuality::Evaluate(efforts, std::nan(""));
  EXPECT_EQ(capture.Count(), 1u);
  EXPECT_FALSE(q.ageGiven);
  ASSERT_EQ(q.efforts.size(), 2u);
  for (const KPLEffortQuality& e : q.efforts) {
    EXPECT_FALSE(e.computed);
    EXPECT_EQ(e.fvc, KPLAcceptability::kNotAcceptable);
    for (const KPLCriterionResult& r : e.criteria) EXPECT_EQ(r.result, KPLCheck::kNotAssessable) << r.key;
  }
  EXPECT_EQ(q.fev1.grade, 'F');
  EXPECT_EQ(q.fvc.grade, 'F');
}

}  // namespace
