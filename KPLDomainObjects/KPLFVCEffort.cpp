/*
 * Computes the spirometric variables of one forced-vital-capacity effort from its expiratory
 * curve, its inspiratory curve and its tidal flow-volume loop. Variable numbers map through a
 * compile-time slot table to one fixed array, which GetVariable, SetVariable and the private Value
 * accessors all share. Calculate wraps the expiratory curve once, then runs expiration,
 * inspiration, loop ratio and codes in that order, and the later steps read values the expiration
 * stored. A too-small FVC or FIVC stops the chain early, and the reason goes into the omission
 * bits. CalculateFlows, RecalculateRatios and the cross-test methods are separate entry points
 * that work on the values already stored.
 */
#include "KPLDomainObjects/KPLFVCEffort.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <span>
#include <utility>
#include <vector>

#include "KPLClassLibrary/KplGlobal.h"
#include "KPLDomainObjects/KPLFlowCurve.h"
#include "KPLDomainObjects/KPLTestType.h"
#include "KPLDomainObjects/KPLVisit.h"

namespace {

// Module name given to every ReportAssertion of this file.
constexpr const char* kModule = "KPLDomainObjects/KPLFVCEffort";
// Report lines fixed by the design.
constexpr int kGetVariableLine = 625;
constexpr int kSetVariableLine = 411;
constexpr int kManualLine = 928;

// Channel id of the volume.
constexpr std::int32_t kVolumeChannel = 2;

// The ratios in % of the FVC and of the FEV6: {ratio, numerator}.
using Effort = KPLFVCEffort;
// Each pair stores Value(ratio) = Value(numerator) / FVC × 100; e.g. FEV1 2.4 L with FVC 3.0 L
// gives 80 in variable 9.
constexpr std::pair<std::int32_t, std::int32_t> kPerFvc[] = {
    {8, Effort::kFEV0_5}, {9, Effort::kFEV1}, {10, Effort::kFEV2},    {11, Effort::kFEV3},
    {12, Effort::kFEV6},  {70, Effort::kPEF}, {293, Effort::kFEF50}, {294, Effort::kFEF75}};
// The same with FEV6 as divisor, used only by RecalculateRatios; CalculateExpiration fills just
// variable 69 itself.
constexpr std::pair<std::int32_t, std::int32_t> kPerFev6[] = {
    {241, Effort::kFEV0_5}, {69, Effort::kFEV1}, {242, Effort::kFEV2}, {243, Effort::kFEV3}, {244, Effort::kPEF}};

// The plateau resampling stops after this many points (a curve with a time
// gap of hours would otherwise never finish).
constexpr std::size_t kMaxResampledPoints = 1000000;

// Position of every accepted variable number in the value array; −1 elsewhere.
constexpr std::int32_t kHighestNumber = 458;
// Each slot holds the position of its number in kVariableNumbers, so the value array follows that
// list's order; e.g. 458 maps to slot 2. Unlisted numbers keep −1, and int8 is wide enough for the
// list's 63 entries.
constexpr auto kSlots = [] {
  std::array<std::int8_t, kHighestNumber + 1> slots{};
  slots.fill(-1);
  for (std::size_t i = 0; i < KPLFVCEffort::kVariableNumbers.size(); ++i) {
    slots[static_cast<std::size_t>(KPLFVCEffort::kVariableNumbers[i])] = static_cast<std::int8_t>(i);
  }
  return slots;
}();

// Numbers outside 0 … 458 answer −1 just like unlisted ones, so callers only test for a negative
// slot.
int Slot(std::int32_t variableNumber) {
  if (variableNumber < 0 || variableNumber > kHighestNumber) return -1;
  return kSlots[static_cast<std::size_t>(variableNumber)];
}

}  // namespace

namespace {

using Curve = KPLFlowCurve;

double At(std::span<const double> x, int i) { return x[static_cast<std::size_t>(i)]; }

// Index of the smallest value (the first of equal minima); −1 when empty.
int IndexOfMinimum(std::span<const double> x, int n) {
  // Only the first n entries are compared, so n must not exceed the span's size.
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
  // Volume bounds closer than 0.0001 would divide by almost zero, so the first y is answered.
  if (std::fabs(x2 - x1) < 0.0001) return y1;
  double fraction = (x - x1) / (x2 - x1);
  // Clamping keeps the answer between y1 and y2 even for x outside the segment; e.g. x1 = 1, x2 =
  // 2, x = 2.5 gives fraction 1 and answers y2.
  fraction = std::clamp(fraction, 0.0, 1.0);
  return y1 + fraction * (y2 - y1);
}

// The expiratory flow when `fraction` of `fvc` is exhaled, and its time;
// the search starts at `from` (the index found for a smaller fraction) and
// leaves the index found there.
double FlowAt(const Curve& c, double fvc, double fraction, double* time, int* from) {
  // The target is counted from the first sample's volume; e.g. first volume 0.1 L, FVC 4 L and
  // fraction 0.5 search for 2.1 L.
  const double x = At(c.Volumes(), 0) + fraction * fvc;
  const int idx = c.FirstVolumeAtOrAbove(x, from != nullptr ? *from : 0);
  // An index of 0 or below leaves no segment idx − 1 … idx to interpolate on, so the flow is 0 and
  // *from and *time keep their values.
  if (idx <= 0) return 0.0;
  if (from != nullptr) *from = idx;
  if (time != nullptr) *time = Interpolate(x, At(c.Volumes(), idx - 1), At(c.Volumes(), idx), At(c.Times(), idx - 1), At(c.Times(), idx));
  return Interpolate(x, At(c.Volumes(), idx - 1), At(c.Volumes(), idx), At(c.Flows(), idx - 1), At(c.Flows(), idx));
}

// The time when `litres` are exhaled; the search starts at `from` (the index
// found for fewer litres) and leaves the index found there.
double TimeAtVolume(const Curve& c, double litres, int& from) {
  // Like FlowAt, the litres are counted from the first sample's volume, and a failed search leaves
  // `from` unchanged.
  const double x = At(c.Volumes(), 0) + litres;
  const int idx = c.FirstVolumeAtOrAbove(x, from);
  if (idx < 1) return 0.0;
  from = idx;
  return Interpolate(x, At(c.Volumes(), idx - 1), At(c.Volumes(), idx), At(c.Times(), idx - 1), At(c.Times(), idx));
}

// The inspiratory flow (positive) when `fraction` of `fivc` is inspired; the
// search starts at `from` (the index found for a smaller fraction) and
// leaves the index found there.
double InspFlowAt(const Curve& c, double fivc, double fraction, double* time, int& from) {
  // Inspiration lowers the volume, so the target lies below the first sample and the search walks
  // toward lower volumes.
  const double x = At(c.Volumes(), 0) - fraction * fivc;
  const int idx = c.FirstVolumeAtOrBelow(x, from);
  if (idx <= 0) return 0.0;
  from = idx;
  if (time != nullptr) *time = Interpolate(x, At(c.Volumes(), idx - 1), At(c.Volumes(), idx), At(c.Times(), idx - 1), At(c.Times(), idx));
  // The sign is flipped so that the negative sampled flows of inspiration come back positive.
  return -Interpolate(x, At(c.Volumes(), idx - 1), At(c.Volumes(), idx), At(c.Flows(), idx - 1), At(c.Flows(), idx));
}

// Where the least-squares line through (t, v) of samples first … last reaches
// `volume`; NaN when the line has no finite slope.
double LineReaches(const Curve& c, int first, int last, double volume) {
  // Two passes: means first, then sums of centred products, which stay small even for large time
  // values; first ≤ last is required.
  const int count = last - first + 1;
  double meanT = 0.0;
  double meanV = 0.0;
  for (int j = first; j <= last; ++j) {
    meanT += At(c.Times(), j);
    meanV += At(c.Volumes(), j);
  }
  meanT /= count;
  meanV /= count;
  double stt = 0.0;
  double stv = 0.0;
  for (int j = first; j <= last; ++j) {
    const double dt = At(c.Times(), j) - meanT;
    stt += dt * dt;
    stv += dt * (At(c.Volumes(), j) - meanV);
  }
  // stt = 0 means all times are equal, and stv = 0 means a flat line that never reaches another
  // volume; NaN tells CalculateExpiration to keep the first sample's time.
  if (stt == 0.0 || stv == 0.0) return std::nan("");
  const double slope = stv / stt;
  const double intercept = meanV - slope * meanT;
  // Solves volume = intercept + slope·t for t; e.g. slope 5 L/s, intercept −0.5 L and volume 0
  // give t = 0.1 s.
  return (volume - intercept) / slope;
}

// Whether the flow drops by more than half after a local peak within the
// volume of the first second.
bool TransientFails(const Curve& c, double fev1) {
  // The scan starts two samples after the peak, so index i − 2 never reaches back before it.
  const int p = c.Peak();
  if (p < 0) return false;
  const double v1 = At(c.Volumes(), 0) + fev1;
  for (int i = p + 2; i < c.Count(); ++i) {
    const double fi = At(c.Flows(), i);
    // Sample i − 1 lies above both of its neighbours, a local peak, and fi is the flow just after
    // it.
    if (At(c.Flows(), i - 2) < fi && fi < At(c.Flows(), i - 1)) {
      // Each flow from sample i back to p + 2 is compared with fi; one below half of fi, e.g. 1.5
      // L/s against 4 L/s, fails.
      for (int k = i; k >= p + 2; --k) {
        if (fi != 0.0 && (fi - At(c.Flows(), k)) / fi > 0.5) return true;
      }
    }
    // The scan stops at the last sample, or once the next sample's volume passes v1, so only the
    // part up to FEV1 is examined.
    if (i + 1 == c.Count() || At(c.Volumes(), i + 1) > v1) break;
  }
  return false;
}

// Whether the last 2 s of the curve show a plateau: a volume change of at
// most 0.03 L over the last 2 s, or over 99 steps of 10 ms resampled.
bool PlateauPasses(const Curve& c) {
  if (c.Count() <= 0) return false;
  const int last = c.Count() - 1;
  const int from = c.StartOfLast(2.0);
  // A rise of at most 0.03 L between the start of the last 2 s and the last sample passes without
  // resampling.
  if (At(c.Volumes(), last) - At(c.Volumes(), from) <= 0.03) return true;
  std::vector<double> resampled;
  for (int s = from; s < last && resampled.size() < kMaxResampledPoints; ++s) {
    const double ts = At(c.Times(), s);
    const double tNext = At(c.Times(), s + 1);
    const double vs = At(c.Volumes(), s);
    const double vNext = At(c.Volumes(), s + 1);
    // Points every 10 ms are compared in whole milliseconds rounded up, so drift in the sums never
    // adds a point at the next sample's time. E.g. samples at 0.00 s and 0.03 s add points at 0.01
    // s and 0.02 s, then the 0.03 s sample's own volume.
    for (double tc = ts + 0.01; std::ceil(1000.0 * tc) < std::ceil(1000.0 * tNext); tc += 0.01) {
      resampled.push_back(vs + (tc - ts) / (tNext - ts) * (vNext - vs));
      if (resampled.size() >= kMaxResampledPoints) break;
    }
    resampled.push_back(vNext);
  }
  // A window of 100 consecutive points spans 99 steps of 10 ms; any such window rising at most
  // 0.03 L passes.
  for (std::size_t k = 0; k + 99 < resampled.size(); ++k) {
    if (resampled[k + 99] - resampled[k] <= 0.03) return true;
  }
  return false;
}

}  // namespace

// The base reset runs first and testType is set after it, so an effort reports type 1 after Clear.
void KPLFVCEffort::Clear() {
  KPLPFEffort::Clear();
  testType = kTestType;
  codes.clear();
  inspiratoryCurve.Clear();
  expiratoryCurve.Clear();
  flowVolumeLoop.Clear();
  volumeTimeTrace.Clear();
  values_ = {};
  omissions_ = 0;
}

// Callers pass only listed variable numbers; GetVariable and SetVariable are the entry points that
// check the slot.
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

// Number 54 is accepted without storing anything, ahead of the slot check that would report it.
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
  // One curve with peak and ordering data serves the expiration, loop-ratio and codes steps; the
  // inspiration builds its own.
  const Curve expiration(expiratoryCurve, true, Curve::kPeak | Curve::kOrder);
  // Only the omission bits are reset: a step that returns early leaves the values of an earlier
  // run in place.
  omissions_ = 0;
  bool ended = false;
  CalculateExpiration(expiration, ended);
  // A too-small FVC stops here, with no inspiration, loop ratio or codes, and the selection is
  // left as it was.
  if (ended) return;
  CalculateInspiration(ended);
  if (ended) return;
  CalculateLoopRatio(expiration);
  CalculateCodes(expiration, static_cast<double>(visit->age));
  SetSelected(0, 0);
}

void KPLFVCEffort::CalculateExpiration(const Curve& c, bool& ended) {
  // A short curve records the omission without setting `ended`, so inspiration, loop ratio and
  // codes still run.
  if (c.Count() < kMinimumSamples) {
    omissions_ |= kExpirationTooShort;
    return;
  }
  const int n = c.Count();
  // E1
  const double fvc = std::fabs(At(c.Volumes(), n - 1) - At(c.Volumes(), 0));
  Value(kFVC) = fvc;
  // FVC is stored before the check, so even a too-small FVC reads back.
  if (fvc < kMinimumCapacity) {
    omissions_ |= kFvcBelowMinimum;
    ended = true;
    return;
  }
  // E2. A peak in the first two samples has no mean of two samples: PEF keeps
  // its value and the peak's time is the sample's own.
  const int p = c.Peak();
  double tPEF = At(c.Times(), p);
  // The peak is averaged with the sample before it; e.g. flows 8.0 and 8.4 L/s give PEF 8.2 L/s,
  // or 492 per minute, at the mean of their times.
  if (p >= 2) {
    const double pef = (At(c.Flows(), p - 1) + At(c.Flows(), p)) / 2.0;
    Value(kPEF) = pef;
    Value(kPEFPerMinute) = pef * 60.0;
    tPEF = (At(c.Times(), p - 1) + At(c.Times(), p)) / 2.0;
  } else {
    omissions_ |= kPeakInFirstSamples;
  }
  // E3, E4. Without a window (20 samples or fewer) or a rising line, time
  // zero is the first sample's time.
  const double v0 = At(c.Volumes(), 0);
  const double tFirst = At(c.Times(), 0);
  const double tLast = At(c.Times(), n - 1);
  double t0 = tFirst;
  // Back extrapolation: the least-squares line through the steepest window is followed back to the
  // first sample's volume.
  if (n > Curve::kWindowSamples) {
    const auto [s, e] = c.SteepestWindow();
    if (e > s) {
      const double reached = LineReaches(c, s, e, v0);
      if (std::isfinite(reached)) t0 = reached;
    }
  }
  // t0 is kept between the first sample's time and the peak time; e.g. a line reaching v0 at −0.02
  // s with the first sample at 0 s gives t0 = 0.
  if (t0 < tFirst) t0 = tFirst;
  if (t0 > tPEF) t0 = tPEF;
  // E5
  double bev = 0.0;
  // BEV is the volume already exhaled at t0, interpolated between the samples around it; it stays
  // 0 when t0 is the first sample's time or exactly 0.
  if (t0 != 0.0 && t0 != tFirst) {
    const int idx = c.FirstTimeAtOrAbove(t0);
    if (idx >= 1) {
      const double t1 = At(c.Times(), idx - 1);
      bev = At(c.Volumes(), idx - 1) + (t0 - t1) / (At(c.Times(), idx) - t1) * (At(c.Volumes(), idx) - At(c.Volumes(), idx - 1)) - v0;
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
    // A time at or past the curve's end takes the full FVC; e.g. t0 0.05 s with the last sample at
    // 4 s gives FEV6, FEV7 and FEV10 equal to FVC.
    if (tLast <= t) {
      Value(variable) = fvc;
      continue;
    }
    const int idx = c.FirstTimeAtOrAbove(t, from);
    // A search that finds nothing stores FVC and sends the next search back to index 0.
    from = std::max(idx, 0);
    Value(variable) = idx < 0 ? fvc : At(c.Volumes(), idx) - v0;
  }
  // E8
  if (Value(kFEV6) != 0.0) Value(69) = Value(kFEV1) / Value(kFEV6) * 100.0;
  // E9
  if (fvc > 0.0) {
    // The 75 % search goes on from the index the 50 % search found.
    int hint = 0;
    Value(kFEF50) = FlowAt(c, fvc, 0.5, nullptr, &hint);
    Value(kFEF75) = FlowAt(c, fvc, 0.75, nullptr, &hint);
    for (const auto& [ratio, numerator] : kPerFvc) Value(ratio) = Value(numerator) / fvc * 100.0;
  }
  // E10
  int at = 0;
  // One index carries from 0.2 L to 1.2 L; variable 26 is the reciprocal of the time for that
  // litre, e.g. 0.25 s gives 4.
  const double t1 = TimeAtVolume(c, 0.2, at);
  const double t2 = TimeAtVolume(c, 1.2, at);
  if (t2 - t1 > 0.0) Value(26) = 1.0 / (t2 - t1);
}

void KPLFVCEffort::CalculateInspiration(bool& ended) {
  const Curve c(inspiratoryCurve, true, Curve::kTrough);
  if (c.Count() < kMinimumSamples) {
    // An empty curve and a short one set different bits, and neither ends the calculation.
    omissions_ |= c.Count() == 0 ? kNoInspiration : kInspirationTooShort;
    return;
  }
  const int m = c.Count();
  // I1
  const double fivc = std::fabs(At(c.Volumes(), m - 1) - At(c.Volumes(), 0));
  Value(kFIVC) = fivc;
  // Only a too-small FIVC sets `ended`; the other early returns here still let the loop ratio and
  // codes run.
  if (fivc < kMinimumCapacity) {
    omissions_ |= kFivcBelowMinimum;
    ended = true;
    return;
  }
  // I2, I3
  const int q = c.Trough();
  const double fq = At(c.Flows(), q);
  // A trough in the first two samples has no pair to average, so PIF, FIV1 and variable 31 keep
  // their earlier values.
  if (q < 2) {
    omissions_ |= kInspiratoryPeakInFirstSamples;
    return;
  }
  // The trough flow and the one before it are averaged and negated; e.g. −6.0 and −6.4 L/s give
  // PIF 6.2.
  Value(kPIF) = -(At(c.Flows(), q - 1) + fq) / 2.0;
  // I4
  const double r = fq != 0.0 ? -(At(c.Volumes(), 0) - At(c.Volumes(), q)) / fq : 0.0;
  // The start is the trough time less r when that falls after the first sample; e.g. trough 0.5 s,
  // first 0.1 s and r 0.2 s give 0.3 s.
  const double start = At(c.Times(), 0) + r < At(c.Times(), q) ? At(c.Times(), q) - r : At(c.Times(), 0);
  // I5
  if (start != 0.0) {
    const double t = start + 1.0;
    double fiv1 = fivc;
    // A curve that ends within one second of the start keeps FIV1 equal to FIVC.
    if (At(c.Times(), m - 1) > t) {
      const int idx = c.FirstTimeAtOrAbove(t);
      if (idx >= 0) fiv1 = At(c.Volumes(), 0) - At(c.Volumes(), idx);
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
  if (c.Count() <= 0) return;
  // The expiratory flow at 70 % of FVC comes from the nearest sample, not from interpolation.
  const double x70 = At(c.Volumes(), 0) + 0.7 * fvc;
  const int i70 = c.NearestVolume(x70);
  if (i70 < 1) return;
  const double f70 = At(c.Flows(), i70);
  // L3. The breath of the loop with the largest rise in volume (the later of
  // equal rises).
  const Curve loop(flowVolumeLoop, false, Curve::kSamplesOnly);
  constexpr double kTolerance = 0.1;
  // Starts at the lowest finite double, so the first breath found is always taken.
  double bestRise = -1.7976931348623157e308;
  int bestStart = -1;
  int bestEnd = -1;
  // Breaths are alternating volume minima and maxima of channel 2, and each search starts just
  // past the previous extreme.
  int e = flowVolumeLoop.FindLocalMinimum(kVolumeChannel, 0, kTolerance, true);
  // The scan ends once a search answers an index outside the loop's samples.
  while (e >= 0 && e < loop.Count()) {
    const int g = flowVolumeLoop.FindLocalMaximum(kVolumeChannel, e + 1, kTolerance, true);
    if (g < 0 || g >= loop.Count()) break;
    const double rise = At(loop.Volumes(), g) - At(loop.Volumes(), e);
    if (rise >= bestRise) {
      bestRise = rise;
      bestStart = e;
      bestEnd = g;
    }
    e = flowVolumeLoop.FindLocalMinimum(kVolumeChannel, g + 1, kTolerance, true);
  }
  // L4
  if (bestStart < 0 || bestEnd <= bestStart) return;
  // Within the chosen breath, the first sample at or above the expiratory 70 % volume is the
  // divisor; e.g. 3.0 against 1.5 L/s gives 2. A flow of 0 or below leaves 0.
  for (int j = bestStart; j <= bestEnd; ++j) {
    if (At(loop.Volumes(), j) >= x70) {
      if (At(loop.Flows(), j) > 0.0) Value(kLoopRatio) = f70 / At(loop.Flows(), j);
      return;
    }
  }
}

void KPLFVCEffort::CalculateCodes(const Curve& c, double age) {
  std::string found;
  if (Value(kFVC) > 0.0) {
    const double fvc = Value(kFVC);
    // The limit is 5 % of FVC but at least 0.15 L; e.g. FVC 4 L gives 0.2 L, FVC 2 L gives 0.15 L.
    const double limit = 0.05 * fvc > 0.15 ? 0.05 * fvc : 0.15;
    if (Value(kBEV) > limit) found += kCodeBackExtrapolation;
    if (TransientFails(c, Value(kFEV1))) found += kCodeTransient;
    // Ages above 10 need 6 s of exhalation, others 3 s; a short or NaN FET and a missing plateau
    // give the same single code.
    const double minimumTime = age > 10.0 ? 6.0 : 3.0;
    if (!(Value(kFET) >= minimumTime) || !PlateauPasses(c)) found += kCodeEndOfTest;
  }
  // The string is replaced, so the codes of an earlier Calculate are dropped.
  codes = found;
}

void KPLFVCEffort::CalculateFlows(std::int32_t flag, KPLVisit* /*visit*/) {
  if (manual || flag == 0) return;
  static constexpr std::array<std::pair<double, std::int32_t>, 10> kFractions = {
      {{0.1, 13}, {0.25, 14}, {0.4, 15}, {0.5, 16}, {0.6, 17}, {0.7, 18}, {0.75, 19}, {0.8, 20}, {0.85, 21},
       {0.9, 22}}};
  const double fvc = Value(kFVC);
  if (fvc != 0.0) {
    const Curve c(expiratoryCurve, true, Curve::kSamplesOnly);
    double t25 = 0.0;
    double t75 = 0.0;
    double t85 = 0.0;
    int hint = 0;
    for (const auto& [fraction, variable] : kFractions) {
      double time = 0.0;
      // A curve without samples finds nothing.
      Value(variable) = c.Count() > 0 ? FlowAt(c, fvc, fraction, &time, fvc > 0.0 ? &hint : nullptr) : 0.0;
      // A fraction that is not found leaves its time 0, which the guards below then treat as no
      // time span.
      if (variable == 14) t25 = time;
      if (variable == 19) t75 = time;
      if (variable == 21) t85 = time;
    }
    // Half the FVC over the 25–75 % time; e.g. 4 L over 0.8 s gives 2.5 L/s.
    Value(24) = t75 - t25 > 0.0 ? 0.5 * fvc / (t75 - t25) : 0.0;
    // A tenth of the FVC over the 75–85 % time.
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
    const Curve c(inspiratoryCurve, true, Curve::kSamplesOnly);
    double t25 = 0.0;
    double t75 = 0.0;
    // The inspired fractions grow, so each search goes on from the index found before.
    int from = 0;
    // The inspired fractions grow, so `from` carries from 25 % to 50 % to 75 %.
    Value(32) = c.Count() > 0 ? InspFlowAt(c, fivc, 0.25, &t25, from) : 0.0;
    Value(kFIF50) = c.Count() > 0 ? InspFlowAt(c, fivc, 0.5, nullptr, from) : 0.0;
    Value(34) = c.Count() > 0 ? InspFlowAt(c, fivc, 0.75, &t75, from) : 0.0;
    // Variables 35 and 37 change only when their divisors are positive; otherwise they keep their
    // earlier values.
    if (t75 - t25 > 0.0) Value(35) = 0.5 * fivc / (t75 - t25);
    if (Value(kFIF50) > 0.0) Value(37) = Value(kFEF50) / Value(kFIF50) * 100.0;
  } else {
    // With no FIVC, every inspiratory flow and ratio is cleared.
    for (const std::int32_t variable : {32, 33, 34, 35, 37}) Value(variable) = 0.0;
  }
}

void KPLFVCEffort::RecalculateRatios(std::int32_t /*unused*/) {
  // The FVC and FIVC ratios need a positive divisor, the FEV6 ratios only a non-zero one.
  const double fvc = Value(kFVC);
  if (fvc > 0.0) {
    for (const auto& [ratio, numerator] : kPerFvc) Value(ratio) = Value(numerator) / fvc * 100.0;
  }
  const double fev6 = Value(kFEV6);
  if (fev6 != 0.0) {
    for (const auto& [ratio, numerator] : kPerFev6) Value(ratio) = Value(numerator) / fev6 * 100.0;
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
    // An absent or empty collection gives no match, and every value read from it is 0.
    return efforts == nullptr || efforts->count <= 0 ? nullptr : efforts->FindMatchingEffort(*this, 0);
  };
  const auto value = [](const KPLPFEffort* effort, std::int32_t number) {
    return effort == nullptr ? 0.0 : effort->GetVariable(number);
  };
  const KPLPFEffort* svc = matching(KPLTestType::kSVC);
  Value(52) = value(svc, 52);
  Value(53) = value(svc, 53);
  // A manual effort takes only the SVC values; 62 and 61 keep what they held.
  if (manual) return;
  const KPLPFEffort* pleth = matching(KPLTestType::kPleth);
  const KPLPFEffort* frc = matching(KPLTestType::kFRCN2);
  const KPLPFEffort* dlco = matching(KPLTestType::kDLCO);
  const KPLPFEffort* sbn2 = matching(KPLTestType::kSBN2);
  // Sources in priority order kPleth, kFRCN2, kDLCO, kSBN2; for kSBN2 the second value is 98 minus
  // 99.
  const std::array<std::pair<double, double>, 4> pairs = {{
      {value(pleth, 77), value(pleth, 76)},
      {value(frc, 62), value(frc, 61)},
      {value(dlco, 112), value(dlco, 110)},
      {value(sbn2, 98), value(sbn2, 98) - value(sbn2, 99)},
  }};
  // Both are cleared first, so with no source having a non-zero first value they read 0.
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
  // Cleared first, so with no volume or no samples they stay 0.
  for (const auto& [fraction, variable] : kFractions) Value(variable) = 0.0;
  const double volume = Value(62);
  const Curve c(expiratoryCurve, true, Curve::kOrder);
  if (volume != 0.0 && c.Count() > 0) {
    // Targets lie above the curve's lowest volume by fractions of variable 62; e.g. lowest 0.1 L,
    // volume 5 L and 0.4 give 2.1 L.
    const double lowest = At(c.Volumes(), IndexOfMinimum(c.Volumes(), c.Count()));
    for (const auto& [fraction, variable] : kFractions) {
      const int idx = c.NearestVolume(lowest + fraction * volume);
      if (idx >= 0) Value(variable) = At(c.Flows(), idx) / volume;
    }
  }
  // 0 when the SVC value 52 is 0, so no division by zero.
  Value(204) = Value(52) != 0.0 ? Value(kFEV1) / Value(52) * 100.0 : 0.0;
  // Marked modified even when no value changed.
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
  omissions_ = source.omissions_;
}

// Builds its own curve, so it answers without a prior Calculate, using the FEV1 as stored now.
bool KPLFVCEffort::HasFlowTransient() const {
  const Curve c(expiratoryCurve, true, Curve::kPeak);
  return TransientFails(c, Value(kFEV1));
}

// The order comes from kKnown, not from `codes`, and repeats collapse; e.g. codes "42" gives "24".
std::string KPLFVCEffort::FilteredCodes() const {
  static constexpr std::string_view kKnown = "123478ABzm";
  std::string filtered;
  for (const char code : kKnown) {
    if (codes.find(code) != std::string::npos) filtered += code;
  }
  return filtered;
}
