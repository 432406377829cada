// Flow curve: the fast searches against plain scans (kept here as the
// reference) on randomised curves: even and uneven time steps, windows cut
// short by time, repeated and falling samples, ties, NaN.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "KPLDomainObjects/KPLFlowCurve.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

struct Samples {
  std::vector<double> t, v, f;
};

// The reference computations: a scan from the first sample each.
double WindowMean(const Samples& s, int i, int& end) {
  double sum = s.f[i];
  int k = 0;
  do {
    ++k;
    sum += s.f[i + k];
  } while (k < 20 && s.t[i + k] - s.t[i] < 0.08);
  end = i + k;
  return sum / (k + 1);
}

std::pair<int, int> SteepestWindow(const Samples& s) {
  double best = -3.4028234663852886e38;
  std::pair<int, int> found{0, 0};
  for (int i = 0; i + 20 < static_cast<int>(s.f.size()); ++i) {
    int e = 0;
    const double mean = WindowMean(s, i, e);
    if (mean > best) {
      best = mean;
      found = {i, e};
    }
  }
  return found;
}

int FirstAtOrAbove(const std::vector<double>& x, double value, int from) {
  for (int i = std::max(from, 0); i < static_cast<int>(x.size()); ++i) {
    if (x[i] >= value) return i;
  }
  return -1;
}

int FirstAtOrBelow(const std::vector<double>& x, double value, int from) {
  for (int i = std::max(from, 0); i < static_cast<int>(x.size()); ++i) {
    if (x[i] <= value) return i;
  }
  return -1;
}

int Nearest(const std::vector<double>& x, double value) {
  double best = 3.4028234663852886e38;
  int found = -1;
  for (int i = 0; i < static_cast<int>(x.size()); ++i) {
    const double d = std::fabs(x[i] - value);
    if (d < best) {
      best = d;
      found = i;
    }
  }
  return found;
}

int StartOfLast(const std::vector<double>& t, double seconds) {
  const int last = static_cast<int>(t.size()) - 1;
  for (int i = last - 1; i >= 0; --i) {
    if (t[last] - t[i] >= seconds) return i;
  }
  return 0;
}

// First index of the largest (smallest) flow; a NaN never wins.
int FirstExtreme(const std::vector<double>& f, bool largest) {
  int found = 0;
  for (int i = 1; i < static_cast<int>(f.size()); ++i) {
    if (largest ? f[i] > f[found] : f[i] < f[found]) found = i;
  }
  return found;
}

bool Rising(const std::vector<double>& x) {
  for (std::size_t i = 0; i < x.size(); ++i) {
    if (x[i] != x[i] || (i > 0 && !(x[i] >= x[i - 1]))) return false;
  }
  return true;
}

// A forced expiration (or its noisy, quantised, disordered variants) of n
// samples with time step `step`.
enum Flaw { kClean, kJitter, kRepeats, kTimeDrop, kGap, kNaNFlow, kNaNTime, kFlat, kQuantised, kNoise };
constexpr Flaw kFlaws[] = {kClean, kJitter, kRepeats, kTimeDrop, kGap, kNaNFlow, kNaNTime, kFlat, kQuantised, kNoise};

Samples Curve(std::mt19937_64& rng, int n, double step, Flaw flaw) {
  std::uniform_real_distribution<double> u(0.0, 1.0);
  Samples s;
  const double tau = 0.2 + u(rng);
  const double rise = 0.005 + 0.1 * u(rng);
  const double scale = (0.5 + 6.0 * u(rng)) / (tau - rise);
  double clock = 2.0 * u(rng);
  for (int i = 0; i < n; ++i) {
    const double x = i * step;
    double f = scale * (std::exp(-x / tau) - std::exp(-x / rise));
    double v = scale * (tau * (1 - std::exp(-x / tau)) - rise * (1 - std::exp(-x / rise)));
    double t = clock;
    switch (flaw) {
      case kJitter: t += 0.4 * step * (u(rng) - 0.5); break;
      case kRepeats: if (u(rng) < 0.1 && i > 0) t = s.t.back(); break;
      case kTimeDrop: if (u(rng) < 0.01) t -= 3 * step; break;
      case kGap: if (u(rng) < 0.02) clock += 30 * step; break;
      case kNaNFlow: if (u(rng) < 0.01) f = kNaN; break;
      case kNaNTime: if (u(rng) < 0.01) t = kNaN; break;
      case kFlat: f = std::round(f); v = std::round(4 * v) / 4; break;
      case kQuantised: f = std::round(f * 100) / 100; v = std::round(v * 1000) / 1000; break;
      case kNoise: f += 0.2 * (u(rng) - 0.5); v += 0.003 * (u(rng) - 0.5); break;
      case kClean: break;
    }
    s.t.push_back(t);
    s.v.push_back(v);
    s.f.push_back(f);
    clock += step;
  }
  return s;
}

KPLFlowCurve View(const Samples& s, unsigned scan, KPLFlowCurve::Kernel kernel = KPLFlowCurve::Kernel::kBest) {
  return KPLFlowCurve(s.t, s.v, s.f, static_cast<int>(s.f.size()), scan | KPLFlowCurve::kPeak | KPLFlowCurve::kTrough,
                      kernel);
}

constexpr KPLFlowCurve::Kernel kKernels[] = {KPLFlowCurve::Kernel::kPortable, KPLFlowCurve::Kernel::kBest};

TEST(FlowCurve, SearchesMatchPlainScansOnRandomCurves) {
  std::mt19937_64 rng(20261213);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  // Even steps whose 20 steps end within 0.08 s, on it, or past it (windows cut short).
  const double steps[] = {0.001, 1.0 / 64, 0.004, 0.0043, 0.01, 0.002};
  const int sizes[] = {0, 1, 5, 20, 21, 22, 36, 37, 41, 300, 4001};
  for (const double step : steps) {
    for (const int n : sizes) {
      for (const Flaw flaw : kFlaws) {
        const Samples s = Curve(rng, n, step, flaw);
        SCOPED_TRACE("step " + std::to_string(step) + ", " + std::to_string(n) + " samples, flaw " +
                     std::to_string(static_cast<int>(flaw)));
        for (const auto& [scan, kernel] : {std::pair{0u, kKernels[1]},
                                          std::pair{static_cast<unsigned>(KPLFlowCurve::kOrder), kKernels[0]},
                                          std::pair{static_cast<unsigned>(KPLFlowCurve::kOrder), kKernels[1]}}) {
          SCOPED_TRACE(kernel == KPLFlowCurve::Kernel::kBest ? "vector kernel" : "portable kernel");
          const KPLFlowCurve c = View(s, scan, kernel);
          if (n == 0) {
            EXPECT_EQ(c.Peak(), -1);
            continue;
          }
          EXPECT_EQ(c.Peak(), FirstExtreme(s.f, true));
          EXPECT_EQ(c.Trough(), FirstExtreme(s.f, false));
          if (scan != 0) {
            EXPECT_EQ(c.TimeRising(), Rising(s.t));
            EXPECT_EQ(c.VolumeRising(), Rising(s.v));
          }
          EXPECT_EQ(c.SteepestWindow(), SteepestWindow(s));
          EXPECT_EQ(c.StartOfLast(2.0), StartOfLast(s.t, 2.0));
          EXPECT_EQ(c.StartOfLast(0.05), StartOfLast(s.t, 0.05));
          // Sought values: samples themselves, midpoints, beyond the ends, NaN.
          std::vector<double> sought = {kNaN, -1e300, 1e300, std::numeric_limits<double>::infinity()};
          for (int k = 0; k < 12; ++k) {
            const auto i = static_cast<std::size_t>(u(rng) * n);
            const auto j = std::min(i + 1, s.v.size() - 1);
            sought.push_back(s.v[i]);
            sought.push_back((s.v[i] + s.v[j]) / 2);
            sought.push_back(s.t[i]);
          }
          for (const double x : sought) {
            const int from = static_cast<int>(u(rng) * n / 2);
            EXPECT_EQ(c.NearestVolume(x), Nearest(s.v, x)) << x;
            EXPECT_EQ(c.FirstVolumeAtOrAbove(x, from), FirstAtOrAbove(s.v, x, from)) << x;
            EXPECT_EQ(c.FirstVolumeAtOrBelow(x, from), FirstAtOrBelow(s.v, x, from)) << x;
            EXPECT_EQ(c.FirstTimeAtOrAbove(x, from), FirstAtOrAbove(s.t, x, from)) << x;
          }
        }
      }
    }
  }
}

// Equal windows: the earliest wins, whichever search runs.
TEST(FlowCurve, EqualWindowsGiveTheEarliest) {
  for (const double step : {0.001, 0.0043}) {
    Samples s;
    for (int i = 0; i < 200; ++i) {
      s.t.push_back(i * step);
      s.v.push_back(i * 0.01);
      s.f.push_back(i >= 50 && i < 120 ? 3.0 : i % 7 * 0.1);
    }
    for (const auto kernel : kKernels) {
      const KPLFlowCurve c = View(s, KPLFlowCurve::kOrder, kernel);
      EXPECT_EQ(c.SteepestWindow(), SteepestWindow(s)) << step;
      EXPECT_EQ(c.SteepestWindow().first, 50) << step;
    }
  }
}

}  // namespace
