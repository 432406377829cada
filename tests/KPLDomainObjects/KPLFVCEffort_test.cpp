// FVC effort: the variables on sampled manoeuvres whose values follow by
// hand, the early ends, the checks, cross-test values and the code filter.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "KPLDomainObjects/KPLChannelName.h"
#include "KPLDomainObjects/KPLFVCEffort.h"
#include "KPLDomainObjects/KPLGenericEffort.h"
#include "KPLDomainObjects/KPLVisit.h"
#include "support/ReportCapture.h"

namespace {

using kpl::testing::ReportCapture;

constexpr double kStep = 1.0 / 64;  // exact in binary: sample times carry no rounding

void Fill(KPLSourceData& data, const std::vector<double>& t, const std::vector<double>& v,
          const std::vector<double>& f) {
  data.Clear();
  const auto time = data.FindChannelIndex(kChannelTime);
  const auto volume = data.FindChannelIndex(kChannelVolume);
  const auto flow = data.FindChannelIndex(kChannelFlow);
  for (std::size_t i = 0; i < v.size(); ++i) {
    std::vector<double> point(static_cast<std::size_t>(data.GetChannelCount()), 0.0);
    if (time >= 0) point[static_cast<std::size_t>(time)] = t[i];
    point[static_cast<std::size_t>(volume)] = v[i];
    point[static_cast<std::size_t>(flow)] = f[i];
    data.AddTracePoint(point);
  }
}

// Samples 0 … last of volume(t) and flow(t) at kStep, from `start`.
struct Samples {
  std::vector<double> t, v, f;
};
Samples Sample(int last, const std::function<double(double)>& volume, const std::function<double(double)>& flow,
               double start = 0.0) {
  Samples s;
  for (int i = 0; i <= last; ++i) {
    const double t = start + i * kStep;
    s.t.push_back(t);
    s.v.push_back(volume(t));
    s.f.push_back(flow(t));
  }
  return s;
}

// 4 L exhaled at 2 L/s from 0.2578125 s (half-way between samples 16 and 17)
// to 2.2578125 s, then a flat volume up to `end` seconds.
constexpr double kOnset = 0.2578125;
Samples Expiration(double end = 8.0) {
  return Sample(
      static_cast<int>(end / kStep), [](double t) { return std::clamp(2.0 * (t - kOnset), 0.0, 4.0); },
      [](double t) { return t > kOnset && t <= kOnset + 2.0 ? 2.0 : 0.0; });
}

// From 4 L at 10 s: still for one sample, then 3 L inspired at 2 L/s.
Samples Inspiration() {
  const double from = 10.0 + kStep;
  return Sample(
      160, [from](double t) { return std::clamp(4.0 - 2.0 * (t - from), 1.0, 4.0); },
      [from](double t) { return t > from && t <= from + 1.5 ? -2.0 : 0.0; }, 10.0);
}

struct Fixture {
  KPLFVCEffort effort;
  KPLVisit visit;
  explicit Fixture(const Samples& expiration, double age = 40.0) {
    Fill(effort.expiratoryCurve, expiration.t, expiration.v, expiration.f);
    visit.age = static_cast<float>(age);
  }
  double operator[](std::int32_t n) const { return effort.GetVariable(n); }
};

TEST(FVCEffortVariables, AcceptedNumbersAnd54) {
  KPLFVCEffort e;
  for (const std::int32_t n : KPLFVCEffort::kVariableNumbers) e.SetVariable(n, n + 0.5);
  for (const std::int32_t n : KPLFVCEffort::kVariableNumbers) EXPECT_EQ(e.GetVariable(n), n + 0.5) << n;
  ReportCapture capture;
  e.SetVariable(54, 1.0);
  EXPECT_EQ(capture.Count(), 0u);
  EXPECT_EQ(e.GetVariable(54), 0.0);
  e.SetVariable(1, 1.0);
  const auto reports = capture.Reports();
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports[0].message, "Invalid FVC variable: 54.");
  EXPECT_EQ(reports[0].lineNumber, 625);
  EXPECT_EQ(reports[1].message, "Invalid FVC variable: 1.");
  EXPECT_EQ(reports[1].lineNumber, 411);
  EXPECT_EQ(reports[1].moduleName, "KPLDomainObjects/KPLFVCEffort");
  e.Clear();
  EXPECT_EQ(e.GetVariable(2), 0.0);
  EXPECT_EQ(e.testType, 1);
}

TEST(FVCEffortCalculate, LinearManoeuvre) {
  Fixture x(Expiration());
  const Samples in = Inspiration();
  Fill(x.effort.inspiratoryCurve, in.t, in.v, in.f);
  x.effort.selected = 1;
  x.effort.codes = "7";
  x.effort.Calculate(&x.visit);
  x.effort.CalculateFlows(1, &x.visit);
  struct Expected {
    std::int32_t number;
    double value;
  };
  // Time zero is the onset; timed volumes take the first sample at or after
  // t0 + t; PEF is the mean of the peak sample and the one before it.
  const Expected expected[] = {
      {2, 4.0},          {3, 1.015625},     {4, 2.015625},   {5, 4.0},     {7, 4.0},   {45, 4.0},
      {9, 50.390625},    {69, 50.390625},   {23, 1.0},       {55, 60.0},   {41, 0.0078125},
      {27, 8.0 - kOnset}, {40, 0.0},        {16, 2.0},       {19, 2.0},    {26, 2.0},  {14, 2.0},
      {24, 2.0},         {28, 1.0},         {29, 3.0},       {30, 2.0},    {31, 200.0 / 3},
      {36, 1.0},         {33, 2.0},         {35, 2.0},       {37, 100.0},  {68, 0.0},
  };
  for (const Expected& e : expected) EXPECT_NEAR(x[e.number], e.value, 1e-9) << e.number;
  EXPECT_EQ(x.effort.codes, "");
  EXPECT_EQ(x.effort.selected, 0);
}

TEST(FVCEffortCalculate, EndOfTestByAgeAndPlateau) {
  struct Case {
    const char* label;
    double end;       // last sample time
    double creep;     // litres added at a steady rate over the last 2 s
    double jump;      // litres added over the last 0.25 s only
    double age;
    const char* codes;
  };
  const Case cases[] = {
      {"8 s, flat end", 8.0, 0.0, 0.0, 40, ""},
      {"FET under 6 s, age 11", 5.0, 0.0, 0.0, 11, "4"},
      {"FET under 6 s, age 10", 5.0, 0.0, 0.0, 10, ""},
      {"FET under 3 s, age 10", 3.0, 0.0, 0.0, 10, "4"},
      {"creeping 0.1 L over the last 2 s", 8.0, 0.1, 0.0, 40, "4"},
      {"creeping 0.05 L: 99 steps change 0.025 L", 8.0, 0.05, 0.0, 40, ""},
      {"flat, then 0.1 L in the last 0.25 s", 8.0, 0.0, 0.1, 40, ""},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.label);
    Samples s = Expiration(tc.end);
    for (std::size_t i = 0; i < s.t.size(); ++i) {
      const double left = tc.end - s.t[i];
      if (left < 2.0) s.v[i] += tc.creep * (2.0 - left) / 2.0;
      if (left < 0.25) s.v[i] += tc.jump * (0.25 - left) / 0.25;
    }
    Fixture x(s, tc.age);
    x.effort.Calculate(&x.visit);
    EXPECT_EQ(x.effort.codes, tc.codes);
    if (tc.end < 6.0) {
      EXPECT_EQ(x[7], x[2]);  // FEV6 is the FVC when the record ends earlier
    }
  }
}

TEST(FVCEffortCalculate, BackExtrapolationAndTransientChecks) {
  // A slow lead-in of 0.3 L before the blast: time zero lies after it.
  Samples slow = Sample(
      512, [](double t) { return t < 0.6 ? 0.5 * t : std::min(0.3 + 4.0 * (t - 0.6), 4.3); },
      [](double t) { return t < 0.6 ? 0.5 : (t < 0.6 + 1.0 ? 4.0 : 0.0); });
  Fixture lead(slow);
  lead.effort.Calculate(&lead.visit);
  EXPECT_GT(lead[41], 0.215);
  EXPECT_EQ(lead.effort.codes, "1");

  // The flow drops to a tenth after its peak, then passes a smaller peak
  // (samples 39 to 41) on its way back within the first second.
  Samples cough = Expiration();
  for (std::size_t i = 0; i < cough.t.size(); ++i) {
    if (cough.t[i] > 0.5 && cough.t[i] < 0.6) cough.f[i] = 0.2;
  }
  cough.f[39] = 1.5;
  cough.f[40] = 1.8;
  cough.f[41] = 1.6;
  Fixture x(cough);
  x.effort.Calculate(&x.visit);
  EXPECT_EQ(x.effort.codes, "2");
}

TEST(FVCEffortCalculate, EarlyEndsAndChoicesAtTheEdges) {
  ReportCapture capture;
  {
    // FVC below 0.25 L: stored, nothing after it; codes and selection stay.
    Fixture x(Sample(100, [](double t) { return 0.1 * t; }, [](double) { return 0.1; }));
    x.effort.codes = "4";
    x.effort.selected = 1;
    x.effort.SetVariable(4, 9.0);
    x.effort.Calculate(&x.visit);
    EXPECT_NEAR(x[2], 0.15625, 1e-12);
    EXPECT_EQ(x.effort.Omissions(), KPLFVCEffort::kFvcBelowMinimum);
    EXPECT_EQ(x[4], 9.0);
    EXPECT_EQ(x.effort.codes, "4");
    EXPECT_EQ(x.effort.selected, 1);
  }
  {
    // An inspiration below 0.25 L ends after the expiratory values.
    Fixture x(Expiration());
    const Samples in = Sample(20, [](double t) { return 4.0 - 0.01 * (t - 10.0); }, [](double) { return -0.01; }, 10);
    Fill(x.effort.inspiratoryCurve, in.t, in.v, in.f);
    x.effort.codes = "4";
    x.effort.Calculate(&x.visit);
    EXPECT_EQ(x[2], 4.0);
    EXPECT_NEAR(x[4], 2.015625, 1e-12);
    EXPECT_EQ(x.effort.codes, "4");
    EXPECT_EQ(x.effort.Omissions(), KPLFVCEffort::kFivcBelowMinimum);
  }
  {
    // The inspiratory peak on the first sample: no PIF, nor the FIV1 timed from it.
    Fixture x(Expiration());
    const Samples in = Sample(
        100, [](double t) { return 4.0 - 3.0 * (1.0 - std::exp(-(t - 10.0) / 0.3)); },
        [](double t) { return -10.0 * std::exp(-(t - 10.0) / 0.3); }, 10);
    Fill(x.effort.inspiratoryCurve, in.t, in.v, in.f);
    x.effort.Calculate(&x.visit);
    EXPECT_EQ(x.effort.Omissions(), KPLFVCEffort::kInspiratoryPeakInFirstSamples);
    EXPECT_EQ(x[36], 0.0);
    EXPECT_EQ(x[30], 0.0);
    EXPECT_GT(x[29], 2.5);
  }
  {
    // The peak flow on the first sample: PEF keeps its value, time zero is
    // the first sample's time and there is no BEV.
    Fixture x(Sample(
        512, [](double t) { return 4.0 * (1.0 - std::exp(-t / 0.5)); }, [](double t) { return 8.0 * std::exp(-t / 0.5); },
        1.0));
    x.effort.SetVariable(23, 7.0);
    x.effort.Calculate(&x.visit);
    EXPECT_EQ(x[23], 7.0);
    EXPECT_EQ(x[41], 0.0);
    EXPECT_EQ(x[40], 0.0);
    EXPECT_EQ(x[27], 8.0);
    EXPECT_EQ(x.effort.Omissions(), KPLFVCEffort::kPeakInFirstSamples | KPLFVCEffort::kNoInspiration);
  }
  {
    // 20 samples or fewer: no steepest window; time zero is the first sample's time.
    Fixture x(Sample(19, [](double t) { return 0.5 * t * 64; }, [](double t) { return t < kStep ? 0.0 : 32.0; }));
    x.effort.Calculate(&x.visit);
    EXPECT_EQ(x[2], 9.5);
    EXPECT_EQ(x[27], 19 * kStep);
    EXPECT_EQ(x[41], 0.0);
  }
  {
    // Fewer than 5 samples in both curves: nothing is computed.
    Fixture x(Sample(3, [](double t) { return t; }, [](double) { return 1.0; }));
    Fill(x.effort.inspiratoryCurve, {10.0, 10.1}, {4.0, 3.0}, {-1.0, -1.0});
    x.effort.Calculate(&x.visit);
    EXPECT_EQ(x[2], 0.0);
    EXPECT_EQ(x.effort.Omissions(), KPLFVCEffort::kExpirationTooShort | KPLFVCEffort::kInspirationTooShort);
  }
  EXPECT_EQ(capture.Count(), 0u);

  KPLFVCEffort manual;
  manual.manual = true;
  KPLVisit visit;
  manual.Calculate(&visit);
  ASSERT_EQ(capture.Count(), 1u);
  EXPECT_EQ(capture.Reports()[0].message, "Manually entered effort not allowed.");
  EXPECT_EQ(capture.Reports()[0].lineNumber, 928);
}

TEST(FVCEffortCalculate, LoopRatioTakesTheLargestBreath) {
  Fixture x(Expiration());
  // Two tidal breaths, the second larger; its flow at 2.8 L (70 % of the FVC
  // above the first volume sample) is 0.5 L/s.
  std::vector<double> v = {0.0, 1.0, 2.0, 1.0, 0.0, 1.5, 2.8, 3.0, 1.0};
  std::vector<double> f = {0.2, 0.2, 0.2, -0.2, -0.2, 0.4, 0.5, 0.6, -0.5};
  Fill(x.effort.flowVolumeLoop, {}, v, f);
  x.effort.Calculate(&x.visit);
  // The expiratory flow nearest to 2.8 L is 2 L/s.
  EXPECT_DOUBLE_EQ(x[68], 2.0 / 0.5);
}

TEST(FVCEffortCrossTest, PairsFromOtherTestsInOrder) {
  struct Case {
    const char* label;
    std::vector<std::pair<std::int32_t, std::vector<std::pair<std::int32_t, double>>>> efforts;
    double v62, v61;
  };
  const Case cases[] = {
      {"Pleth 77 is 0, FRC (N2) next", {{16, {{77, 0.0}, {76, 3.0}}}, {5, {{62, 6.1}, {61, 2.0}}}}, 6.1, 2.0},
      {"Pleth first", {{16, {{77, 6.5}, {76, 3.0}}}, {5, {{62, 6.1}, {61, 2.0}}}}, 6.5, 3.0},
      {"SBN2 only: second value 98 − 99", {{12, {{98, 5.5}, {99, 0.15}}}}, 5.5, 5.35},
      {"none", {}, 0.0, 0.0},
  };
  const KPLDateTimeValue when = KPLDateTimeValue::FromParts(2026, 3, 3, 10, 0);
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.label);
    Fixture x(Expiration());
    x.effort.effortTime = when;
    for (const auto& [type, values] : tc.efforts) {
      KPLGenericEffort other(type);
      other.effortTime = when;
      for (const auto& [n, value] : values) other.SetVariable(n, value);
      x.visit.EffortsCollection(type)->Append(other);
    }
    KPLGenericEffort svc(3);
    svc.effortTime = when;
    svc.SetVariable(52, 4.0);
    svc.SetVariable(53, 1.5);
    x.visit.EffortsCollection(3)->Append(svc);
    x.effort.SetVariable(4, 3.0);
    x.effort.ComputeCrossTestVariables(&x.visit);
    EXPECT_NEAR(x[62], tc.v62, 1e-12);
    EXPECT_NEAR(x[61], tc.v61, 1e-12);
    EXPECT_EQ(x[52], 4.0);
    EXPECT_EQ(x[53], 1.5);
    EXPECT_EQ(x[204], 75.0);
    // Flow where the volume is nearest to 40 % of value 62 above the lowest volume.
    EXPECT_EQ(x[71], tc.v62 != 0.0 ? 2.0 / tc.v62 : 0.0);
    EXPECT_TRUE(x.effort.IsModified());
  }
}

TEST(FVCEffortCalculate, BadCurvesNeverCrashOrStoreInfinities) {
  // Random short curves: times that stall or go back, NaN and infinite
  // samples, flat and wild volumes. Curves of finite samples with rising
  // times must leave every value finite.
  std::mt19937 random(11);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  ReportCapture capture;
  for (int round = 0; round < 400; ++round) {
    const bool clean = round % 2 == 0;
    std::uniform_int_distribution<int> length(0, 80);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const auto curve = [&](double direction) {
      Samples s;
      const int n = length(random);
      double t = unit(random);
      double v = unit(random);
      for (int i = 0; i < n; ++i) {
        t += clean ? 0.001 + 0.05 * unit(random) : 0.05 * (unit(random) - 0.2);
        const double flow = direction * 10.0 * (unit(random) - 0.1);
        v += flow * 0.01;
        s.t.push_back(t);
        s.v.push_back(v);
        s.f.push_back(flow);
        if (!clean && unit(random) < 0.05) s.v.back() = unit(random) < 0.5 ? nan : inf;
        if (!clean && unit(random) < 0.05) s.f.back() = unit(random) < 0.5 ? nan : -inf;
        if (!clean && unit(random) < 0.05) s.t.back() = nan;
      }
      return s;
    };
    Fixture x(curve(1.0), unit(random) * 20.0);
    const Samples in = curve(-1.0);
    Fill(x.effort.inspiratoryCurve, in.t, in.v, in.f);
    const Samples loop = curve(1.0);
    Fill(x.effort.flowVolumeLoop, {}, loop.v, loop.f);
    x.effort.Calculate(&x.visit);
    x.effort.CalculateFlows(1, &x.visit);
    x.effort.ComputeCrossTestVariables(&x.visit);
    x.effort.RecalculateRatios(0);
    if (!clean) continue;
    for (const std::int32_t n : KPLFVCEffort::kVariableNumbers) {
      EXPECT_TRUE(std::isfinite(x[n])) << "round " << round << ", variable " << n << ": " << x[n];
    }
  }
  EXPECT_EQ(capture.Count(), 0u);
}

TEST(FVCEffort, RatiosCopiesAndCodeFilter) {
  KPLFVCEffort e;
  for (const auto& [n, v] : std::vector<std::pair<std::int32_t, double>>{
           {2, 5.0}, {3, 2.0}, {4, 4.0}, {7, 4.5}, {23, 9.0}, {29, 4.0}, {30, 3.0}, {241, -1.0}}) {
    e.SetVariable(n, v);
  }
  e.RecalculateRatios(0);
  EXPECT_DOUBLE_EQ(e.GetVariable(9), 80.0);
  EXPECT_DOUBLE_EQ(e.GetVariable(70), 180.0);
  EXPECT_DOUBLE_EQ(e.GetVariable(241), 2.0 / 4.5 * 100);
  EXPECT_DOUBLE_EQ(e.GetVariable(244), 200.0);
  EXPECT_DOUBLE_EQ(e.GetVariable(31), 75.0);
  e.SetVariable(7, 0.0);
  e.SetVariable(241, -1.0);
  e.RecalculateRatios(0);
  EXPECT_EQ(e.GetVariable(241), -1.0);  // no FEV6: the FEV6 ratios stay

  e.codes = "4zX21";
  EXPECT_EQ(e.FilteredCodes(), "124z");
  const Samples s = Expiration();
  Fill(e.expiratoryCurve, s.t, s.v, s.f);
  KPLFVCEffort copy;
  copy.selected = 1;
  copy.stage.label = "B";
  copy.CopyMeasurements(e);
  EXPECT_EQ(copy.codes, e.codes);
  EXPECT_EQ(copy.GetVariable(9), 80.0);
  EXPECT_EQ(copy.expiratoryCurve.GetTracePointCount(), e.expiratoryCurve.GetTracePointCount());
  EXPECT_EQ(copy.selected, 1);
  EXPECT_EQ(copy.stage.label, "B");
}

}  // namespace
