// KPLFlowCurve: the time, volume and flow samples of one curve as the FVC
// effort reads them, what one pass over them tells (extremes of the flow,
// whether times and volumes never decrease), and the searches the effort runs
// on them. Ordered channels are searched by bisection; every search returns
// what a plain scan of the samples returns.
#pragma once

#include <span>
#include <utility>

#include "KPLDomainObjects/KPLSourceData.h"

class KPLFlowCurve {
 public:
  // What the pass over the samples looks for.
  enum Scan : unsigned {
    kSamplesOnly = 0,
    kPeak = 1,    // first index of the largest flow, and the flow bound
    kTrough = 2,  // first index of the smallest flow, and the flow bound
    kOrder = 4,   // whether times and volumes never decrease
  };

  // The code of the scans over many samples: the results are the same.
  enum class Kernel {
    kPortable,  // plain code, one sample at a time
    kBest,      // two samples at a time through the compiler's vector extension
  };

  // A window of the steepest-window search spans at most this many steps,
  // or stops once this much time has passed.
  static constexpr int kWindowSamples = 20;
  static constexpr double kWindowSeconds = 0.08;

  KPLFlowCurve() = default;
  // The volume and flow channels (and time when `withTime`) of `data`; n is
  // the smallest of the trace point count and the channels' lengths, 0 when a
  // channel is missing.
  KPLFlowCurve(const KPLSourceData& data, bool withTime, unsigned scan, Kernel kernel = Kernel::kBest);
  // The same over given samples (each span holds at least n values; t may be
  // empty when no time search is run).
  KPLFlowCurve(std::span<const double> time, std::span<const double> volume, std::span<const double> flow, int count,
               unsigned scan, Kernel kernel = Kernel::kBest);

  // Start and end index of the window of steepest mean flow (the earliest of
  // equal windows); 0, 0 with 20 or fewer samples. A window runs from a
  // sample over the following ones up to 20 steps or until 0.08 s have
  // passed; its mean is its flows summed in order, over its sample count.
  [[nodiscard]] std::pair<int, int> SteepestWindow() const;
  // First index from `from` whose time (volume) is at or above `value`; −1 when none.
  [[nodiscard]] int FirstTimeAtOrAbove(double value, int from = 0) const;
  [[nodiscard]] int FirstVolumeAtOrAbove(double value, int from = 0) const;
  // First index from `from` whose volume is at or below `value`; −1 when none.
  [[nodiscard]] int FirstVolumeAtOrBelow(double value, int from = 0) const;
  // Index of the volume nearest to `value` (the first of equal distances);
  // −1 when none is within the largest single-precision number.
  [[nodiscard]] int NearestVolume(double value) const;
  // The last index before the last sample at least `seconds` before it; 0 when none.
  [[nodiscard]] int StartOfLast(double seconds) const;

  [[nodiscard]] std::span<const double> Times() const { return t; }
  [[nodiscard]] std::span<const double> Volumes() const { return v; }
  [[nodiscard]] std::span<const double> Flows() const { return f; }
  [[nodiscard]] int Count() const { return n; }
  // First index of the largest (smallest) flow, with kPeak (kTrough); −1 otherwise.
  [[nodiscard]] int Peak() const { return peak; }
  [[nodiscard]] int Trough() const { return trough; }
  // With kOrder: whether times (volumes) never decrease and hold no NaN.
  [[nodiscard]] bool TimeRising() const { return timeRising; }
  [[nodiscard]] bool VolumeRising() const { return volumeRising; }

 private:
  std::span<const double> t, v, f;
  int n = 0;
  double flowBound = 0.0;  // n × the largest flow magnitude: bounds Σ |flow|
  int peak = -1;
  int trough = -1;
  bool timeRising = false;
  bool volumeRising = false;
  Kernel kernel_ = Kernel::kBest;

  void Survey(unsigned scan);
  [[nodiscard]] std::pair<int, int> SteepestWindowDirect() const;
  [[nodiscard]] std::pair<int, int> SteepestWindowFixed() const;
  [[nodiscard]] std::pair<int, int> SteepestWindowRunning() const;
  // The summed window mean of the candidates at or above `threshold`.
  [[nodiscard]] std::pair<int, int> BestCandidate(std::span<const double> means, double threshold) const;
};
