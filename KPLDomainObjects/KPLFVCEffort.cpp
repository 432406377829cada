#include "KPLDomainObjects/KPLFVCEffort.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <span>
#include <vector>

#include "KPLClassLibrary/KplGlobal.h"
#include "KPLDomainObjects/KPLTestType.h"
#include "KPLDomainObjects/KPLVisit.h"

namespace {

constexpr const char* kModule = "KPLDomainObjects/KPLFVCEffort";
// Report lines fixed by the design.
constexpr int kGetVariableLine = 625;
constexpr int kSetVariableLine = 411;
constexpr int kManualLine = 928;

// Channel ids of the curves.
constexpr std::int32_t kTimeChannel = 1;
constexpr std::int32_t kVolumeChannel = 2;
constexpr std::int32_t kFlowChannel = 3;

constexpr double kMinimumCapacity = 0.25;  // [L] smaller FVC or FIVC: no further values
constexpr int kMinimumSamples = 5;
constexpr int kWindowSamples = 20;       // steepest window: at most this many steps
constexpr double kWindowSeconds = 0.08;  // or until this much time has passed
constexpr double kLowestFloat = -3.4028234663852886e38;
// The plateau resampling stops after this many points (a curve with a time
// gap of hours would otherwise never finish).
constexpr std::size_t kMaxResampledPoints = 1000000;

// Position of every accepted variable number in the value array; −1 elsewhere.
constexpr std::int32_t kHighestNumber = 458;
constexpr auto kSlots = [] {
  std::array<std::int8_t, kHighestNumber + 1> slots{};
  slots.fill(-1);
  for (std::size_t i = 0; i < KPLFVCEffort::kVariableNumbers.size(); ++i) {
    slots[static_cast<std::size_t>(KPLFVCEffort::kVariableNumbers[i])] = static_cast<std::int8_t>(i);
  }
  return slots;
}();

int Slot(std::int32_t variableNumber) {
  if (variableNumber < 0 || variableNumber > kHighestNumber) return -1;
  return kSlots[static_cast<std::size_t>(variableNumber)];
}

}  // namespace

// The samples of a curve, with what one pass over the flow tells: its first
// largest and smallest sample and a bound of the sum of its magnitudes (these
// only with `peaks`). Every span holds at least n values; a curve lacking a
// channel has n = 0.
struct KPLFVCEffort::Curve {
  std::span<const double> t, v, f;
  int n = 0;
  double flowBound = 0.0;  // n × the largest flow magnitude: bounds Σ |flow|
  int peak = -1;    // first index of the largest flow
  int trough = -1;  // first index of the smallest flow
};

namespace {

using Curve = KPLFVCEffort::Curve;

std::span<const double> Channel(const KPLSourceData& data, std::int32_t id) {
  const std::vector<double>* samples = data.FindChannelSamples(id);
  return samples == nullptr ? std::span<const double>() : std::span<const double>(*samples);
}

Curve View(const KPLSourceData& data, bool withTime, bool peaks = true) {
  Curve c;
  c.v = Channel(data, kVolumeChannel);
  c.f = Channel(data, kFlowChannel);
  std::size_t n = std::min({static_cast<std::size_t>(std::max<int>(data.GetTracePointCount(), 0)), c.v.size(), c.f.size()});
  if (withTime) {
    c.t = Channel(data, kTimeChannel);
    n = std::min(n, c.t.size());
  }
  c.n = static_cast<int>(n);
  if (c.n == 0) return c;
  if (!peaks) return c;
  // Locals: stores into the record could alias the samples.
  const double* f = c.f.data();
  double largest = f[0];
  double smallest = f[0];
  int peak = 0;
  int trough = 0;
  if (f[0] == f[0]) {
    // Branch-free extremes in four lanes (a NaN never replaces a number),
    // then the first sample equal to each.
    double hi0 = f[0], hi1 = f[0], hi2 = f[0], hi3 = f[0];
    double lo0 = f[0], lo1 = f[0], lo2 = f[0], lo3 = f[0];
    const auto up = [](double x, double& m) { m = x > m ? x : m; };
    const auto down = [](double x, double& m) { m = x < m ? x : m; };
    int i = 1;
    for (; i + 4 <= c.n; i += 4) {
      up(f[i], hi0), up(f[i + 1], hi1), up(f[i + 2], hi2), up(f[i + 3], hi3);
      down(f[i], lo0), down(f[i + 1], lo1), down(f[i + 2], lo2), down(f[i + 3], lo3);
    }
    for (; i < c.n; ++i) up(f[i], hi0), down(f[i], lo0);
    up(hi1, hi0), up(hi2, hi0), up(hi3, hi0);
    down(lo1, lo0), down(lo2, lo0), down(lo3, lo0);
    largest = hi0;
    smallest = lo0;
    while (!(f[peak] == largest)) ++peak;
    while (!(f[trough] == smallest)) ++trough;
  }
  c.peak = peak;
  c.trough = trough;
  // With NaN flows the running means are NaN and every window is a candidate.
  c.flowBound = c.n * std::max(std::fabs(largest), std::fabs(smallest));
  return c;
}

double At(std::span<const double> x, int i) { return x[static_cast<std::size_t>(i)]; }

// First index from `from` whose value is at or above `value`; −1 when none.
int FirstAtOrAbove(std::span<const double> x, int n, double value, int from = 0) {
  for (int i = std::max(from, 0); i < n; ++i) {
    if (At(x, i) >= value) return i;
  }
  return -1;
}

// The same for values that never decrease and hold no NaN: a binary search.
int FirstAtOrAboveSorted(std::span<const double> x, int n, double value, int from) {
  if (value != value) return -1;
  const int start = std::max(from, 0);
  if (start >= n) return -1;
  const double* p = x.data();
  const double* found = std::lower_bound(p + start, p + n, value);
  return found == p + n ? -1 : static_cast<int>(found - p);
}

// First index whose value is at or below `value`; −1 when none.
int FirstAtOrBelow(std::span<const double> x, int n, double value) {
  for (int i = 0; i < n; ++i) {
    if (At(x, i) <= value) return i;
  }
  return -1;
}

constexpr double kLargestFloat = 3.4028234663852886e38;

// Index of the value nearest to `value` (the first of equal distances); −1
// when there is none within the largest single-precision number.
int Nearest(std::span<const double> x, int n, double value) {
  // The smallest distance, branch-free in four lanes (NaN distances never
  // win), then the first sample at that distance.
  const double* p = x.data();
  double d0 = kLargestFloat, d1 = kLargestFloat, d2 = kLargestFloat, d3 = kLargestFloat;
  const auto down = [value](double sample, double& m) {
    const double distance = std::fabs(sample - value);
    m = distance < m ? distance : m;
  };
  int i = 0;
  for (; i + 4 <= n; i += 4) down(p[i], d0), down(p[i + 1], d1), down(p[i + 2], d2), down(p[i + 3], d3);
  for (; i < n; ++i) down(p[i], d0);
  const double best = std::min({d0, d1, d2, d3});
  if (!(best < kLargestFloat)) return -1;
  for (i = 0; i < n; ++i) {
    if (std::fabs(p[i] - value) == best) return i;
  }
  return -1;
}

// Index of the smallest value (the first of equal minima); −1 when empty.
int IndexOfMinimum(std::span<const double> x, int n) {
  if (n <= 0) return -1;
  double smallest = At(x, 0);
  int found = 0;
  for (int i = 1; i < n; ++i) {
    if (At(x, i) < smallest) {
      smallest = At(x, i);
      found = i;
    }
  }
  return found;
}

// y on the line through (x1, y1) and (x2, y2) at x, kept within the segment.
double Interpolate(double x, double x1, double x2, double y1, double y2) {
  if (std::fabs(x2 - x1) < 0.0001) return y1;
  double fraction = (x - x1) / (x2 - x1);
  fraction = std::clamp(fraction, 0.0, 1.0);
  return y1 + fraction * (y2 - y1);
}

// The expiratory flow when `fraction` of `fvc` is exhaled, and its time;
// the search starts at `from` (the index found for a smaller fraction) and
// leaves the index found there.
double FlowAt(const Curve& c, double fvc, double fraction, double* time, int* from) {
  const double x = At(c.v, 0) + fraction * fvc;
  const int idx = FirstAtOrAbove(c.v, c.n, x, from != nullptr ? *from : 0);
  if (idx <= 0) return 0.0;
  if (from != nullptr) *from = idx;
  if (time != nullptr) *time = Interpolate(x, At(c.v, idx - 1), At(c.v, idx), At(c.t, idx - 1), At(c.t, idx));
  return Interpolate(x, At(c.v, idx - 1), At(c.v, idx), At(c.f, idx - 1), At(c.f, idx));
}

double TimeAtVolume(const Curve& c, double litres) {
  const double x = At(c.v, 0) + litres;
  const int idx = FirstAtOrAbove(c.v, c.n, x, 0);
  if (idx < 1) return 0.0;
  return Interpolate(x, At(c.v, idx - 1), At(c.v, idx), At(c.t, idx - 1), At(c.t, idx));
}

// The inspiratory flow (positive) when `fraction` of `fivc` is inspired.
double InspFlowAt(const Curve& c, double fivc, double fraction, double* time) {
  const double x = At(c.v, 0) - fraction * fivc;
  const int idx = FirstAtOrBelow(c.v, c.n, x);
  if (idx <= 0) return 0.0;
  if (time != nullptr) *time = Interpolate(x, At(c.v, idx - 1), At(c.v, idx), At(c.t, idx - 1), At(c.t, idx));
  return -Interpolate(x, At(c.v, idx - 1), At(c.v, idx), At(c.f, idx - 1), At(c.f, idx));
}

// The mean flow of the window from i: f[i] and the following samples up to
// 20 steps or until 0.08 s have passed, summed in order. Its end goes to `end`.
double WindowMean(const double* t, const double* f, int i, int& end) {
  double sum = f[i];
  int k = 0;
  do {
    ++k;
    sum += f[i + k];
  } while (k < kWindowSamples && t[i + k] - t[i] < kWindowSeconds);
  end = i + k;
  return sum / (k + 1);
}

// Start and end index of the window of steepest mean flow, the earliest of
// equal windows (0, 0 with 20 or fewer samples).
std::pair<int, int> SteepestWindowDirect(const Curve& c) {
  double best = kLowestFloat;
  int start = 0;
  int end = 0;
  for (int i = 0; i < c.n - kWindowSamples; ++i) {
    int e = 0;
    const double mean = WindowMean(c.t.data(), c.f.data(), i, e);
    if (mean > best) {
      best = mean;
      start = i;
      end = e;
    }
  }
  return {start, end};
}

// The same window found in linear time: with times that never decrease the
// window ends only move forward, and means from running sums are within a
// bound of the summed ones, so only the windows within twice that bound of the
// largest need the summed mean. Other curves take the direct search.
// `rising` tells whether the times were found never to decrease (and hold no NaN).
std::pair<int, int> SteepestWindow(const Curve& c, bool& rising) {
  rising = false;
  const int windows = c.n - kWindowSamples;
  if (windows <= 0) return {0, 0};
  const double* t = c.t.data();
  const double* f = c.f.data();
  const double magnitude = c.flowBound;
  if (!std::isfinite(magnitude)) return SteepestWindowDirect(c);

  thread_local std::vector<double> prefix;
  thread_local std::vector<double> means;
  prefix.resize(static_cast<std::size_t>(c.n) + 1);
  means.resize(static_cast<std::size_t>(windows));
  prefix[0] = 0.0;
  int timeDrops = t[0] == t[0] ? 0 : 1;
  for (int i = 0; i < c.n; ++i) {
    prefix[static_cast<std::size_t>(i) + 1] = prefix[static_cast<std::size_t>(i)] + f[i];
    if (i > 0) timeDrops += t[i] >= t[i - 1] ? 0 : 1;
  }
  if (timeDrops != 0) return SteepestWindowDirect(c);
  rising = true;
  // Reciprocals of the window lengths: a product instead of a division per
  // window; its rounding is far within the bound below.
  static constexpr auto kReciprocal = [] {
    std::array<double, kWindowSamples + 2> r{};
    for (int k = 1; k < kWindowSamples + 2; ++k) r[static_cast<std::size_t>(k)] = 1.0 / k;
    return r;
  }();
  double largest = -std::numeric_limits<double>::infinity();
  int j = 1;
  for (int i = 0; i < windows; ++i) {
    j = std::max(j, i + 1);
    while (j < i + kWindowSamples && t[j] - t[i] < kWindowSeconds) ++j;
    const double mean = (prefix[static_cast<std::size_t>(j) + 1] - prefix[static_cast<std::size_t>(i)]) *
                        kReciprocal[static_cast<std::size_t>(j - i + 1)];
    means[static_cast<std::size_t>(i)] = mean;
    largest = std::max(largest, mean);
  }
  // Rounding of the running sums and of the summed means, generously bounded.
  const double bound = 4.0 * (2.0 * c.n + 64.0) * std::numeric_limits<double>::epsilon() * magnitude;
  double best = kLowestFloat;
  int start = 0;
  int end = 0;
  for (int i = 0; i < windows; ++i) {
    if (means[static_cast<std::size_t>(i)] < largest - 2.0 * bound) continue;
    int e = 0;
    const double mean = WindowMean(t, f, i, e);
    if (mean > best) {
      best = mean;
      start = i;
      end = e;
    }
  }
  return {start, end};
}

// Where the least-squares line through (t, v) of samples first … last reaches
// `volume`; NaN when the line has no finite slope.
double LineReaches(const Curve& c, int first, int last, double volume) {
  const int count = last - first + 1;
  double meanT = 0.0;
  double meanV = 0.0;
  for (int j = first; j <= last; ++j) {
    meanT += At(c.t, j);
    meanV += At(c.v, j);
  }
  meanT /= count;
  meanV /= count;
  double stt = 0.0;
  double stv = 0.0;
  for (int j = first; j <= last; ++j) {
    const double dt = At(c.t, j) - meanT;
    stt += dt * dt;
    stv += dt * (At(c.v, j) - meanV);
  }
  if (stt == 0.0 || stv == 0.0) return std::nan("");
  const double slope = stv / stt;
  const double intercept = meanV - slope * meanT;
  return (volume - intercept) / slope;
}

// Whether the flow drops by more than half after a local peak within the
// volume of the first second.
bool TransientFails(const Curve& c, double fev1) {
  const int p = c.peak;
  if (p < 0) return false;
  const double v1 = At(c.v, 0) + fev1;
  for (int i = p + 2; i < c.n; ++i) {
    const double fi = At(c.f, i);
    if (At(c.f, i - 2) < fi && fi < At(c.f, i - 1)) {
      for (int k = i; k >= p + 2; --k) {
        if (fi != 0.0 && (fi - At(c.f, k)) / fi > 0.5) return true;
      }
    }
    if (i + 1 == c.n || At(c.v, i + 1) > v1) break;
  }
  return false;
}

// Whether the last 2 s of the curve show a plateau: a volume change of at
// most 0.03 L over the last 2 s, or over 99 steps of 10 ms resampled.
bool PlateauPasses(const Curve& c) {
  if (c.n <= 0) return false;
  const int last = c.n - 1;
  int from = 0;
  for (int i = last - 1; i >= 0; --i) {
    if (At(c.t, last) - At(c.t, i) >= 2.0) {
      from = i;
      break;
    }
  }
  if (At(c.v, last) - At(c.v, from) <= 0.03) return true;
  std::vector<double> resampled;
  for (int s = from; s < last && resampled.size() < kMaxResampledPoints; ++s) {
    const double ts = At(c.t, s);
    const double tNext = At(c.t, s + 1);
    const double vs = At(c.v, s);
    const double vNext = At(c.v, s + 1);
    for (double tc = ts + 0.01; std::ceil(1000.0 * tc) < std::ceil(1000.0 * tNext); tc += 0.01) {
      resampled.push_back(vs + (tc - ts) / (tNext - ts) * (vNext - vs));
      if (resampled.size() >= kMaxResampledPoints) break;
    }
    resampled.push_back(vNext);
  }
  for (std::size_t k = 0; k + 99 < resampled.size(); ++k) {
    if (resampled[k + 99] - resampled[k] <= 0.03) return true;
  }
  return false;
}

}  // namespace

void KPLFVCEffort::Clear() {
  KPLPFEffort::Clear();
  testType = kTestType;
  codes.clear();
  inspiratoryCurve.Clear();
  expiratoryCurve.Clear();
  flowVolumeLoop.Clear();
  volumeTimeTrace.Clear();
  values_ = {};
}

double& KPLFVCEffort::Value(std::int32_t variableNumber) {
  return values_[static_cast<std::size_t>(Slot(variableNumber))];
}

double KPLFVCEffort::Value(std::int32_t variableNumber) const {
  return values_[static_cast<std::size_t>(Slot(variableNumber))];
}

double KPLFVCEffort::GetVariable(std::int32_t variableNumber) const {
  const int slot = Slot(variableNumber);
  if (slot < 0) {
    ReportAssertion(0, kModule, kGetVariableLine, KplFormat("Invalid FVC variable: %d.", variableNumber));
    return 0.0;
  }
  return values_[static_cast<std::size_t>(slot)];
}

void KPLFVCEffort::SetVariable(std::int32_t variableNumber, double value) {
  if (variableNumber == kIgnoredVariable) return;
  const int slot = Slot(variableNumber);
  if (slot < 0) {
    ReportAssertion(0, kModule, kSetVariableLine, KplFormat("Invalid FVC variable: %d.", variableNumber));
    return;
  }
  values_[static_cast<std::size_t>(slot)] = value;
}

void KPLFVCEffort::Calculate(KPLVisit* visit) {
  if (manual) {
    ReportAssertion(0, kModule, kManualLine, "Manually entered effort not allowed.");
    return;
  }
  if (visit == nullptr) {
    ReportAssertion(0, kModule, __LINE__, "Visit not initialized.");
    return;
  }
  const Curve expiration = View(expiratoryCurve, true);
  bool ended = false;
  CalculateExpiration(expiration, ended);
  if (ended) return;
  CalculateInspiration(ended);
  if (ended) return;
  CalculateLoopRatio(expiration);
  CalculateCodes(expiration, static_cast<double>(visit->age));
  SetSelected(0, 0);
}

void KPLFVCEffort::CalculateExpiration(const Curve& c, bool& ended) {
  if (c.n < kMinimumSamples) return;
  const int n = c.n;
  // E1
  const double fvc = std::fabs(At(c.v, n - 1) - At(c.v, 0));
  Value(kFVC) = fvc;
  if (fvc < kMinimumCapacity) {
    ended = true;
    return;
  }
  // E2. A peak in the first two samples has no mean of two samples: PEF keeps
  // its value and the peak's time is the sample's own.
  const int p = c.peak;
  double tPEF = At(c.t, p);
  if (p >= 2) {
    const double pef = (At(c.f, p - 1) + At(c.f, p)) / 2.0;
    Value(kPEF) = pef;
    Value(kPEFPerMinute) = pef * 60.0;
    tPEF = (At(c.t, p - 1) + At(c.t, p)) / 2.0;
  }
  // E3, E4. Without a window (20 samples or fewer) or a rising line, time
  // zero is the first sample's time.
  const double v0 = At(c.v, 0);
  const double tFirst = At(c.t, 0);
  const double tLast = At(c.t, n - 1);
  double t0 = tFirst;
  bool rising = false;
  if (n > kWindowSamples) {
    const auto [s, e] = SteepestWindow(c, rising);
    if (e > s) {
      const double reached = LineReaches(c, s, e, v0);
      if (std::isfinite(reached)) t0 = reached;
    }
  }
  if (t0 < tFirst) t0 = tFirst;
  if (t0 > tPEF) t0 = tPEF;
  // E5
  double bev = 0.0;
  if (t0 != 0.0 && t0 != tFirst) {
    const int idx = FirstAtOrAbove(c.t, n, t0);
    if (idx >= 1) {
      const double t1 = At(c.t, idx - 1);
      bev = At(c.v, idx - 1) + (t0 - t1) / (At(c.t, idx) - t1) * (At(c.v, idx) - At(c.v, idx - 1)) - v0;
    }
  }
  Value(kBEV) = bev;
  // E6
  Value(40) = tPEF - t0;
  Value(kFET) = tLast - t0;
  // E7. The times grow, so each search goes on from the index found before.
  static constexpr std::array<std::pair<double, std::int32_t>, 8> kTimed = {
      {{0.5, kFEV0_5}, {0.75, kFEV0_75}, {1.0, kFEV1}, {2.0, kFEV2}, {3.0, kFEV3}, {6.0, kFEV6}, {7.0, kFEV7},
       {10.0, kFEV10}}};
  int from = 0;
  for (const auto& [seconds, variable] : kTimed) {
    const double t = t0 + seconds;
    if (tLast <= t) {
      Value(variable) = fvc;
      continue;
    }
    const int idx = rising ? FirstAtOrAboveSorted(c.t, n, t, from) : FirstAtOrAbove(c.t, n, t, from);
    from = std::max(idx, 0);
    Value(variable) = idx < 0 ? fvc : At(c.v, idx) - v0;
  }
  // E8
  if (Value(kFEV6) != 0.0) Value(69) = Value(kFEV1) / Value(kFEV6) * 100.0;
  // E9
  if (fvc > 0.0) {
    int hint = 0;
    Value(kFEF50) = FlowAt(c, fvc, 0.5, nullptr, &hint);
    Value(kFEF75) = FlowAt(c, fvc, 0.75, nullptr, &hint);
    Value(8) = Value(kFEV0_5) / fvc * 100.0;
    Value(9) = Value(kFEV1) / fvc * 100.0;
    Value(10) = Value(kFEV2) / fvc * 100.0;
    Value(11) = Value(kFEV3) / fvc * 100.0;
    Value(12) = Value(kFEV6) / fvc * 100.0;
    Value(70) = Value(kPEF) / fvc * 100.0;
    Value(293) = Value(kFEF50) / fvc * 100.0;
    Value(294) = Value(kFEF75) / fvc * 100.0;
  }
  // E10
  const double t1 = TimeAtVolume(c, 0.2);
  const double t2 = TimeAtVolume(c, 1.2);
  if (t2 - t1 > 0.0) Value(26) = 1.0 / (t2 - t1);
}

void KPLFVCEffort::CalculateInspiration(bool& ended) {
  const Curve c = View(inspiratoryCurve, true);
  if (c.n < kMinimumSamples) return;
  const int m = c.n;
  // I1
  const double fivc = std::fabs(At(c.v, m - 1) - At(c.v, 0));
  Value(kFIVC) = fivc;
  if (fivc < kMinimumCapacity) {
    ended = true;
    return;
  }
  // I2, I3
  const int q = c.trough;
  const double fq = At(c.f, q);
  if (q < 2) return;
  Value(kPIF) = -(At(c.f, q - 1) + fq) / 2.0;
  // I4
  const double r = fq != 0.0 ? -(At(c.v, 0) - At(c.v, q)) / fq : 0.0;
  const double start = At(c.t, 0) + r < At(c.t, q) ? At(c.t, q) - r : At(c.t, 0);
  // I5
  if (start != 0.0) {
    const double t = start + 1.0;
    double fiv1 = fivc;
    if (At(c.t, m - 1) > t) {
      const int idx = FirstAtOrAbove(c.t, m, t);
      if (idx >= 0) fiv1 = At(c.v, 0) - At(c.v, idx);
    }
    Value(kFIV1) = fiv1;
    if (fivc > 0.0) Value(31) = fiv1 / fivc * 100.0;
  }
}

void KPLFVCEffort::CalculateLoopRatio(const Curve& c) {
  // L1
  Value(kLoopRatio) = 0.0;
  const double fvc = Value(kFVC);
  if (!(fvc > 0.0)) return;
  // L2
  if (c.n <= 0) return;
  const double x70 = At(c.v, 0) + 0.7 * fvc;
  const int i70 = Nearest(c.v, c.n, x70);
  if (i70 < 1) return;
  const double f70 = At(c.f, i70);
  // L3. The breath of the loop with the largest rise in volume (the later of
  // equal rises).
  const Curve loop = View(flowVolumeLoop, false);
  constexpr double kTolerance = 0.1;
  double bestRise = -1.7976931348623157e308;
  int bestStart = -1;
  int bestEnd = -1;
  int e = flowVolumeLoop.FindLocalMinimum(kVolumeChannel, 0, kTolerance, true);
  while (e >= 0 && e < loop.n) {
    const int g = flowVolumeLoop.FindLocalMaximum(kVolumeChannel, e + 1, kTolerance, true);
    if (g < 0 || g >= loop.n) break;
    const double rise = At(loop.v, g) - At(loop.v, e);
    if (rise >= bestRise) {
      bestRise = rise;
      bestStart = e;
      bestEnd = g;
    }
    e = flowVolumeLoop.FindLocalMinimum(kVolumeChannel, g + 1, kTolerance, true);
  }
  // L4
  if (bestStart < 0 || bestEnd <= bestStart) return;
  for (int j = bestStart; j <= bestEnd; ++j) {
    if (At(loop.v, j) >= x70) {
      if (At(loop.f, j) > 0.0) Value(kLoopRatio) = f70 / At(loop.f, j);
      return;
    }
  }
}

void KPLFVCEffort::CalculateCodes(const Curve& c, double age) {
  std::string found;
  if (Value(kFVC) > 0.0) {
    const double fvc = Value(kFVC);
    const double limit = 0.05 * fvc > 0.15 ? 0.05 * fvc : 0.15;
    if (Value(kBEV) > limit) found += kCodeBackExtrapolation;
    if (TransientFails(c, Value(kFEV1))) found += kCodeTransient;
    const double minimumTime = age > 10.0 ? 6.0 : 3.0;
    if (!(Value(kFET) >= minimumTime) || !PlateauPasses(c)) found += kCodeEndOfTest;
  }
  codes = found;
}

void KPLFVCEffort::CalculateFlows(std::int32_t flag, KPLVisit* /*visit*/) {
  if (manual || flag == 0) return;
  static constexpr std::array<std::pair<double, std::int32_t>, 10> kFractions = {
      {{0.1, 13}, {0.25, 14}, {0.4, 15}, {0.5, 16}, {0.6, 17}, {0.7, 18}, {0.75, 19}, {0.8, 20}, {0.85, 21},
       {0.9, 22}}};
  const double fvc = Value(kFVC);
  if (fvc != 0.0) {
    const Curve c = View(expiratoryCurve, true, false);
    double t25 = 0.0;
    double t75 = 0.0;
    double t85 = 0.0;
    int hint = 0;
    for (const auto& [fraction, variable] : kFractions) {
      double time = 0.0;
      // A curve without samples finds nothing.
      Value(variable) = c.n > 0 ? FlowAt(c, fvc, fraction, &time, fvc > 0.0 ? &hint : nullptr) : 0.0;
      if (variable == 14) t25 = time;
      if (variable == 19) t75 = time;
      if (variable == 21) t85 = time;
    }
    Value(24) = t75 - t25 > 0.0 ? 0.5 * fvc / (t75 - t25) : 0.0;
    Value(25) = t85 - t75 > 0.0 ? 0.1 * fvc / (t85 - t75) : 0.0;
    Value(28) = t75 - t25;
  } else {
    for (const auto& [fraction, variable] : kFractions) Value(variable) = 0.0;
    Value(24) = 0.0;
    Value(25) = 0.0;
    Value(28) = 0.0;
  }
  const double fivc = Value(kFIVC);
  if (fivc != 0.0) {
    const Curve c = View(inspiratoryCurve, true, false);
    double t25 = 0.0;
    double t75 = 0.0;
    Value(32) = c.n > 0 ? InspFlowAt(c, fivc, 0.25, &t25) : 0.0;
    Value(kFIF50) = c.n > 0 ? InspFlowAt(c, fivc, 0.5, nullptr) : 0.0;
    Value(34) = c.n > 0 ? InspFlowAt(c, fivc, 0.75, &t75) : 0.0;
    if (t75 - t25 > 0.0) Value(35) = 0.5 * fivc / (t75 - t25);
    if (Value(kFIF50) > 0.0) Value(37) = Value(kFEF50) / Value(kFIF50) * 100.0;
  } else {
    for (const std::int32_t variable : {32, 33, 34, 35, 37}) Value(variable) = 0.0;
  }
}

void KPLFVCEffort::RecalculateRatios(std::int32_t /*unused*/) {
  const double fvc = Value(kFVC);
  if (fvc > 0.0) {
    Value(8) = Value(kFEV0_5) / fvc * 100.0;
    Value(9) = Value(kFEV1) / fvc * 100.0;
    Value(10) = Value(kFEV2) / fvc * 100.0;
    Value(11) = Value(kFEV3) / fvc * 100.0;
    Value(12) = Value(kFEV6) / fvc * 100.0;
    Value(70) = Value(kPEF) / fvc * 100.0;
    Value(293) = Value(kFEF50) / fvc * 100.0;
    Value(294) = Value(kFEF75) / fvc * 100.0;
  }
  const double fev6 = Value(kFEV6);
  if (fev6 != 0.0) {
    Value(241) = Value(kFEV0_5) / fev6 * 100.0;
    Value(69) = Value(kFEV1) / fev6 * 100.0;
    Value(242) = Value(kFEV2) / fev6 * 100.0;
    Value(243) = Value(kFEV3) / fev6 * 100.0;
    Value(244) = Value(kPEF) / fev6 * 100.0;
  }
  const double fivc = Value(kFIVC);
  if (fivc > 0.0) Value(31) = Value(kFIV1) / fivc * 100.0;
}

void KPLFVCEffort::LookupCrossTestVariables(KPLVisit* visit) {
  if (visit == nullptr) {
    ReportAssertion(0, kModule, __LINE__, "Visit not initialized.");
    return;
  }
  // The effort of another test that matches this one by time or stage.
  const auto matching = [&](std::int32_t type) -> const KPLPFEffort* {
    KPLPFEffortsCollection* efforts = visit->EffortsCollection(type);
    return efforts == nullptr || efforts->count <= 0 ? nullptr : efforts->FindMatchingEffort(*this, 0);
  };
  const auto value = [](const KPLPFEffort* effort, std::int32_t number) {
    return effort == nullptr ? 0.0 : effort->GetVariable(number);
  };
  const KPLPFEffort* svc = matching(KPLTestType::kSVC);
  Value(52) = value(svc, 52);
  Value(53) = value(svc, 53);
  if (manual) return;
  const KPLPFEffort* pleth = matching(KPLTestType::kPleth);
  const KPLPFEffort* frc = matching(KPLTestType::kFRCN2);
  const KPLPFEffort* dlco = matching(KPLTestType::kDLCO);
  const KPLPFEffort* sbn2 = matching(KPLTestType::kSBN2);
  const std::array<std::pair<double, double>, 4> pairs = {{
      {value(pleth, 77), value(pleth, 76)},
      {value(frc, 62), value(frc, 61)},
      {value(dlco, 112), value(dlco, 110)},
      {value(sbn2, 98), value(sbn2, 98) - value(sbn2, 99)},
  }};
  Value(62) = 0.0;
  Value(61) = 0.0;
  for (const auto& [first, second] : pairs) {
    if (first != 0.0) {
      Value(62) = first;
      Value(61) = second;
      break;
    }
  }
}

void KPLFVCEffort::ComputeCrossTestVariables(KPLVisit* visit) {
  LookupCrossTestVariables(visit);
  static constexpr std::array<std::pair<double, std::int32_t>, 3> kFractions = {{{0.4, 71}, {0.3, 72}, {0.2, 73}}};
  for (const auto& [fraction, variable] : kFractions) Value(variable) = 0.0;
  const double volume = Value(62);
  const Curve c = View(expiratoryCurve, true);
  if (volume != 0.0 && c.n > 0) {
    const double lowest = At(c.v, IndexOfMinimum(c.v, c.n));
    for (const auto& [fraction, variable] : kFractions) {
      const int idx = Nearest(c.v, c.n, lowest + fraction * volume);
      if (idx >= 0) Value(variable) = At(c.f, idx) / volume;
    }
  }
  Value(204) = Value(52) != 0.0 ? Value(kFEV1) / Value(52) * 100.0 : 0.0;
  SetModified(true);
}

void KPLFVCEffort::CopyMeasurements(const KPLFVCEffort& source) {
  if (&source == this) return;
  codes = source.codes;
  inspiratoryCurve = source.inspiratoryCurve;
  expiratoryCurve = source.expiratoryCurve;
  flowVolumeLoop = source.flowVolumeLoop;
  volumeTimeTrace = source.volumeTimeTrace;
  values_ = source.values_;
}

std::string KPLFVCEffort::FilteredCodes() const {
  static constexpr std::string_view kKnown = "123478ABzm";
  std::string filtered;
  for (const char code : kKnown) {
    if (codes.find(code) != std::string::npos) filtered += code;
  }
  return filtered;
}
