#include "KPLDomainObjects/KPLFlowCurve.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace {

// Channel ids of the curves.
constexpr std::int32_t kTimeChannel = 1;
constexpr std::int32_t kVolumeChannel = 2;
constexpr std::int32_t kFlowChannel = 3;

constexpr int kWindowSamples = KPLFlowCurve::kWindowSamples;
constexpr double kWindowSeconds = KPLFlowCurve::kWindowSeconds;
constexpr double kLowestFloat = -3.4028234663852886e38;
constexpr double kLargestFloat = 3.4028234663852886e38;

std::span<const double> Channel(const KPLSourceData& data, std::int32_t id) {
  const std::vector<double>* samples = data.FindChannelSamples(id);
  return samples == nullptr ? std::span<const double>() : std::span<const double>(*samples);
}

// Two doubles at a time through the compiler's vector extension (SSE2 on
// x86-64, plain code elsewhere). Comparisons give −1 (true) or 0 per lane.
using Pair = double __attribute__((vector_size(16)));
using Mask = long long __attribute__((vector_size(16)));

Pair Load(const double* p) {
  Pair x;
  std::memcpy(&x, p, sizeof x);
  return x;
}

void Store(double* p, Pair x) { std::memcpy(p, &x, sizeof x); }

// y when larger (smaller) than m, else m: a NaN y never replaces m.
Pair Up(Pair y, Pair m) { return y > m ? y : m; }
Pair Down(Pair y, Pair m) { return y < m ? y : m; }

// Whether x[0] … x[n − 1] never decrease and hold no NaN.
bool RisingVector(const double* x, int n) {
  if (n <= 0) return true;
  if (!(x[0] == x[0])) return false;
  Mask a0 = {0, 0};
  Mask a1 = {0, 0};
  int i = 1;
  for (; i + 4 <= n; i += 4) {
    a0 += reinterpret_cast<Mask>(Load(x + i) >= Load(x + i - 1));
    a1 += reinterpret_cast<Mask>(Load(x + i + 2) >= Load(x + i + 1));
  }
  const Mask a = a0 + a1;
  long long rising = -(a[0] + a[1]);
  for (; i < n; ++i) rising += x[i] >= x[i - 1] ? 1 : 0;
  return rising == n - 1;
}

// How many windows i in [0, windows) of times x reach their 20th step
// within 0.08 s.
long long FullWindowsVector(const double* x, int windows) {
  constexpr int kLast = kWindowSamples - 1;
  const Pair limit = {kWindowSeconds, kWindowSeconds};
  Mask a0 = {0, 0};
  Mask a1 = {0, 0};
  int i = 0;
  for (; i + 4 <= windows; i += 4) {
    a0 += reinterpret_cast<Mask>(Load(x + i + kLast) - Load(x + i) < limit);
    a1 += reinterpret_cast<Mask>(Load(x + i + 2 + kLast) - Load(x + i + 2) < limit);
  }
  const Mask a = a0 + a1;
  long long full = -(a[0] + a[1]);
  for (; i < windows; ++i) full += x[i + kLast] - x[i] < kWindowSeconds ? 1 : 0;
  return full;
}

// The largest and smallest of x[0] … x[n − 1] (x[0] a number; a NaN never
// replaces a number).
void ExtremesVector(const double* x, int n, double& largest, double& smallest) {
  Pair hi0 = {x[0], x[0]}, hi1 = hi0, hi2 = hi0, hi3 = hi0;
  Pair lo0 = hi0, lo1 = hi0, lo2 = hi0, lo3 = hi0;
  int i = 1;
  for (; i + 8 <= n; i += 8) {
    const Pair y0 = Load(x + i);
    const Pair y1 = Load(x + i + 2);
    const Pair y2 = Load(x + i + 4);
    const Pair y3 = Load(x + i + 6);
    hi0 = Up(y0, hi0), hi1 = Up(y1, hi1), hi2 = Up(y2, hi2), hi3 = Up(y3, hi3);
    lo0 = Down(y0, lo0), lo1 = Down(y1, lo1), lo2 = Down(y2, lo2), lo3 = Down(y3, lo3);
  }
  hi0 = Up(hi1, hi0), hi2 = Up(hi3, hi2), hi0 = Up(hi2, hi0);
  lo0 = Down(lo1, lo0), lo2 = Down(lo3, lo2), lo0 = Down(lo2, lo0);
  double hi = hi0[1] > hi0[0] ? hi0[1] : hi0[0];
  double lo = lo0[1] < lo0[0] ? lo0[1] : lo0[0];
  for (; i < n; ++i) {
    hi = x[i] > hi ? x[i] : hi;
    lo = x[i] < lo ? x[i] : lo;
  }
  largest = hi;
  smallest = lo;
}

// The same in plain code, one sample at a time.
bool RisingPortable(const double* x, int n) {
  if (n <= 0) return true;
  if (!(x[0] == x[0])) return false;
  for (int i = 1; i < n; ++i) {
    if (!(x[i] >= x[i - 1])) return false;
  }
  return true;
}

long long FullWindowsPortable(const double* x, int windows) {
  long long full = 0;
  for (int i = 0; i < windows; ++i) full += x[i + kWindowSamples - 1] - x[i] < kWindowSeconds ? 1 : 0;
  return full;
}

void ExtremesPortable(const double* x, int n, double& largest, double& smallest) {
  double hi = x[0];
  double lo = x[0];
  for (int i = 1; i < n; ++i) {
    hi = x[i] > hi ? x[i] : hi;
    lo = x[i] < lo ? x[i] : lo;
  }
  largest = hi;
  smallest = lo;
}

using Kernel = KPLFlowCurve::Kernel;

bool Rising(const double* x, int n, Kernel kernel) {
  return kernel == Kernel::kPortable ? RisingPortable(x, n) : RisingVector(x, n);
}

long long FullWindows(const double* x, int windows, Kernel kernel) {
  return kernel == Kernel::kPortable ? FullWindowsPortable(x, windows) : FullWindowsVector(x, windows);
}

void Extremes(const double* x, int n, double& largest, double& smallest, Kernel kernel) {
  if (kernel == Kernel::kPortable) {
    ExtremesPortable(x, n, largest, smallest);
  } else {
    ExtremesVector(x, n, largest, smallest);
  }
}

// The largest of x[0] … x[n − 1] (none NaN, n > 0).
double Largest(const double* x, int n, Kernel kernel) {
  double largest = 0.0;
  double smallest = 0.0;
  Extremes(x, n, largest, smallest, kernel);
  return largest;
}

// Reciprocals of the window sample counts: a product instead of a division
// per window; its rounding is far within the screening bound.
constexpr auto kReciprocal = [] {
  std::array<double, kWindowSamples + 2> r{};
  for (int k = 1; k < kWindowSamples + 2; ++k) r[static_cast<std::size_t>(k)] = 1.0 / k;
  return r;
}();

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

// Rounding of the running sums and of the summed means, generously bounded
// (`magnitude` bounds the sum of the flow magnitudes).
double ScreeningBound(int n, double magnitude) {
  return 4.0 * (2.0 * n + 64.0) * std::numeric_limits<double>::epsilon() * magnitude;
}

}  // namespace

KPLFlowCurve::KPLFlowCurve(const KPLSourceData& data, bool withTime, unsigned scan, Kernel kernel) : kernel_(kernel) {
  v = Channel(data, kVolumeChannel);
  f = Channel(data, kFlowChannel);
  std::size_t count =
      std::min({static_cast<std::size_t>(std::max<int>(data.GetTracePointCount(), 0)), v.size(), f.size()});
  if (withTime) {
    t = Channel(data, kTimeChannel);
    count = std::min(count, t.size());
  }
  n = static_cast<int>(count);
  Survey(scan);
}

KPLFlowCurve::KPLFlowCurve(std::span<const double> time, std::span<const double> volume,
                           std::span<const double> flow, int count, unsigned scan, Kernel kernel)
    : t(time), v(volume), f(flow), n(count), kernel_(kernel) {
  Survey(scan);
}

void KPLFlowCurve::Survey(unsigned scan) {
  if (n <= 0) return;
  if ((scan & kOrder) != 0) {
    timeRising = static_cast<int>(t.size()) >= n && Rising(t.data(), n, kernel_);
    volumeRising = Rising(v.data(), n, kernel_);
  }
  if ((scan & (kPeak | kTrough)) == 0) return;
  // Locals: stores into the object could alias the samples.
  const double* x = f.data();
  double largest = x[0];
  double smallest = x[0];
  int first = 0;
  int last = 0;
  if (x[0] == x[0]) {
    // The extremes, then the first sample equal to the one asked for.
    Extremes(x, n, largest, smallest, kernel_);
    if ((scan & kPeak) != 0) {
      while (!(x[first] == largest)) ++first;
    }
    if ((scan & kTrough) != 0) {
      while (!(x[last] == smallest)) ++last;
    }
  }
  if ((scan & kPeak) != 0) peak = first;
  if ((scan & kTrough) != 0) trough = last;
  // With NaN flows the running means are NaN and every window is a candidate.
  flowBound = n * std::max(std::fabs(largest), std::fabs(smallest));
}

std::pair<int, int> KPLFlowCurve::SteepestWindowDirect() const {
  double best = kLowestFloat;
  int start = 0;
  int end = 0;
  for (int i = 0; i < n - kWindowSamples; ++i) {
    int e = 0;
    const double mean = WindowMean(t.data(), f.data(), i, e);
    if (mean > best) {
      best = mean;
      start = i;
      end = e;
    }
  }
  return {start, end};
}

// Means from sums that differ from the summed ones by at most a bound select
// the candidates: only windows within twice the bound of the largest such
// mean can have the largest summed mean, and the earliest of equal windows is
// among them.
std::pair<int, int> KPLFlowCurve::BestCandidate(std::span<const double> means, double threshold) const {
  double best = kLowestFloat;
  int start = 0;
  int end = 0;
  const double* m = means.data();
  const int windows = static_cast<int>(means.size());
  int i = 0;
  const auto take = [&](int j) {
    int e = 0;
    const double mean = WindowMean(t.data(), f.data(), j, e);
    if (mean > best) {
      best = mean;
      start = j;
      end = e;
    }
  };
  const Pair limit = {threshold, threshold};
  for (; kernel_ == Kernel::kBest && i + 4 <= windows; i += 4) {
    const Mask below = (Load(m + i) < limit) & (Load(m + i + 2) < limit);
    if ((below[0] & below[1]) != 0) continue;
    for (int j = i; j < i + 4; ++j) {
      if (!(m[j] < threshold)) take(j);
    }
  }
  for (; i < windows; ++i) {
    if (!(m[i] < threshold)) take(i);
  }
  return {start, end};
}

std::pair<int, int> KPLFlowCurve::SteepestWindow() const {
  const int windows = n - kWindowSamples;
  if (windows <= 0) return {0, 0};
  if (!timeRising || !std::isfinite(flowBound)) return SteepestWindowDirect();
  // With times that never decrease, a window spans all 20 steps when its
  // 19th step comes within 0.08 s; when every window does, all have one width.
  // (The four stretches of that search need a few windows each.)
  constexpr int kFewestFixed = 16;
  const bool fixed = windows >= kFewestFixed && FullWindows(t.data(), windows, kernel_) == windows;
  return fixed ? SteepestWindowFixed() : SteepestWindowRunning();
}

// Windows of 21 samples each: running sums in four independent stretches of
// the curve, so that the additions do not wait for each other.
std::pair<int, int> KPLFlowCurve::SteepestWindowFixed() const {
  constexpr int kLanes = 4;
  constexpr int kWidth = kWindowSamples + 1;
  const int windows = n - kWindowSamples;
  const int per = (windows + kLanes - 1) / kLanes;
  const int stride = per + kWidth;
  thread_local std::vector<double> prefix;
  thread_local std::vector<double> means;
  prefix.resize(static_cast<std::size_t>(kLanes) * static_cast<std::size_t>(stride));
  means.resize(static_cast<std::size_t>(windows));
  const double* x = f.data();
  double* p0 = prefix.data();
  double* p1 = p0 + stride;
  double* p2 = p1 + stride;
  double* p3 = p2 + stride;
  double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
  p0[0] = p1[0] = p2[0] = p3[0] = 0.0;
  // The last stretch runs past the end of the curve: it adds zeros there.
  const int whole = std::min(stride - 1, n - 3 * per);
  int k = 0;
  for (; k < whole; ++k) {
    s0 += x[k];
    s1 += x[per + k];
    s2 += x[2 * per + k];
    s3 += x[3 * per + k];
    p0[k + 1] = s0;
    p1[k + 1] = s1;
    p2[k + 1] = s2;
    p3[k + 1] = s3;
  }
  for (; k + 1 < stride; ++k) {
    s0 += x[k];
    s1 += x[per + k];
    s2 += x[2 * per + k];
    s3 += 3 * per + k < n ? x[3 * per + k] : 0.0;
    p0[k + 1] = s0;
    p1[k + 1] = s1;
    p2[k + 1] = s2;
    p3[k + 1] = s3;
  }
  constexpr double kReciprocalWidth = kReciprocal[kWidth];
  double* m = means.data();
  // The means (none NaN) and the largest of them.
  double largest = -std::numeric_limits<double>::infinity();
  Pair hi0 = {largest, largest};
  Pair hi1 = hi0;
  for (int lane = 0; lane < kLanes; ++lane) {
    const double* p = prefix.data() + static_cast<std::ptrdiff_t>(lane) * stride;
    const int first = lane * per;
    const int count = std::min(per, windows - first);
    double* out = m + first;
    const Pair r = {kReciprocalWidth, kReciprocalWidth};
    int j = 0;
    for (; kernel_ == Kernel::kBest && j + 4 <= count; j += 4) {
      const Pair y0 = (Load(p + j + kWidth) - Load(p + j)) * r;
      const Pair y1 = (Load(p + j + 2 + kWidth) - Load(p + j + 2)) * r;
      Store(out + j, y0);
      Store(out + j + 2, y1);
      hi0 = Up(y0, hi0);
      hi1 = Up(y1, hi1);
    }
    for (; j < count; ++j) {
      out[j] = (p[j + kWidth] - p[j]) * kReciprocalWidth;
      largest = out[j] > largest ? out[j] : largest;
    }
  }
  hi0 = Up(hi1, hi0);
  largest = std::max({largest, hi0[0], hi0[1]});
  return BestCandidate(means, largest - 2.0 * ScreeningBound(n, flowBound));
}

// Windows cut short by time: the window ends only move forward with times
// that never decrease.
std::pair<int, int> KPLFlowCurve::SteepestWindowRunning() const {
  const int windows = n - kWindowSamples;
  const double* x = t.data();
  const double* y = f.data();
  thread_local std::vector<double> prefix;
  thread_local std::vector<double> means;
  prefix.resize(static_cast<std::size_t>(n) + 1);
  means.resize(static_cast<std::size_t>(windows));
  prefix[0] = 0.0;
  for (int i = 0; i < n; ++i) prefix[static_cast<std::size_t>(i) + 1] = prefix[static_cast<std::size_t>(i)] + y[i];
  int j = 1;
  for (int i = 0; i < windows; ++i) {
    j = std::max(j, i + 1);
    while (j < i + kWindowSamples && x[j] - x[i] < kWindowSeconds) ++j;
    means[static_cast<std::size_t>(i)] = (prefix[static_cast<std::size_t>(j) + 1] - prefix[static_cast<std::size_t>(i)]) *
                                         kReciprocal[static_cast<std::size_t>(j - i + 1)];
  }
  const double largest = Largest(means.data(), windows, kernel_);
  return BestCandidate(means, largest - 2.0 * ScreeningBound(n, flowBound));
}

int KPLFlowCurve::FirstTimeAtOrAbove(double value, int from) const {
  const int start = std::max(from, 0);
  if (start >= n) return -1;
  const double* x = t.data();
  if (timeRising) {
    if (value != value) return -1;
    const double* found = std::lower_bound(x + start, x + n, value);
    return found == x + n ? -1 : static_cast<int>(found - x);
  }
  for (int i = start; i < n; ++i) {
    if (x[i] >= value) return i;
  }
  return -1;
}

int KPLFlowCurve::FirstVolumeAtOrAbove(double value, int from) const {
  const int start = std::max(from, 0);
  if (start >= n) return -1;
  const double* x = v.data();
  if (volumeRising) {
    if (value != value) return -1;
    const double* found = std::lower_bound(x + start, x + n, value);
    return found == x + n ? -1 : static_cast<int>(found - x);
  }
  for (int i = start; i < n; ++i) {
    if (x[i] >= value) return i;
  }
  return -1;
}

int KPLFlowCurve::FirstVolumeAtOrBelow(double value, int from) const {
  const double* x = v.data();
  for (int i = std::max(from, 0); i < n; ++i) {
    if (x[i] <= value) return i;
  }
  return -1;
}

int KPLFlowCurve::NearestVolume(double value) const {
  const double* p = v.data();
  if (volumeRising && std::isfinite(value)) {
    // The distances fall up to the first volume at or above the value and
    // rise from there.
    const int above = static_cast<int>(std::lower_bound(p, p + n, value) - p);
    const double dAbove = above < n ? std::fabs(p[above] - value) : std::numeric_limits<double>::infinity();
    const double dBelow = above > 0 ? std::fabs(p[above - 1] - value) : std::numeric_limits<double>::infinity();
    if (dAbove < dBelow) return dAbove < kLargestFloat ? above : -1;
    if (!(dBelow < kLargestFloat)) return -1;
    // The first of the volumes below at that distance.
    return static_cast<int>(std::partition_point(p, p + above, [&](double x) { return std::fabs(x - value) > dBelow; }) - p);
  }
  // The smallest distance, branch-free in four lanes (NaN distances never
  // win), then the first sample at that distance.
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

int KPLFlowCurve::StartOfLast(double seconds) const {
  if (n <= 0) return 0;
  const int last = n - 1;
  const double* x = t.data();
  if (timeRising) {
    // The samples far enough back form a leading stretch.
    const int reached = static_cast<int>(
        std::partition_point(x, x + last, [&](double y) { return x[last] - y >= seconds; }) - x);
    return reached > 0 ? reached - 1 : 0;
  }
  for (int i = last - 1; i >= 0; --i) {
    if (x[last] - x[i] >= seconds) return i;
  }
  return 0;
}
