/*
 * Reads one forced-manoeuvre curve from a file, either a volume-time-flow blob or a CSV table,
 * into an EffortInput. ReadEffortInput tells the two apart by a NUL byte and reads the samples. It
 * refuses sample counts, units and values that cannot belong to a manoeuvre, and derives flow from
 * volume when none is given. It then splits the curve at the volume maximum into expiration and
 * inspiration. LoadEffort copies both parts into an effort's expiratory and inspiratory curves,
 * replacing what they held.
 */
#include "KPLJobs/SpirometryInput.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>

#include "KPLClassLibrary/KplGlobal.h"
#include "KPLDomainObjects/KPLBlobData.h"
#include "KPLDomainObjects/KPLChannelName.h"
#include "KPLDomainObjects/KPLVolumeTimeFlowSourceData.h"
#include "KPLJobs/CsvTable.h"
#include "KPLClassLibrary/KplReportCollector.h"

namespace kpljobs {
namespace {

// ReadEffortInput refuses any curve with fewer samples than this.
constexpr std::size_t kMinimumSamples = 5;
// Bound on every volume and flow sample; larger values are refused so sums cannot overflow.
constexpr double kLargestAmount = 1000.0;  // [L], [L/s]
constexpr double kLargestTime = 100000.0;  // [s]
constexpr double kInspirationDrop = 0.25;  // [L] a smaller fall after the maximum is noise
// Beyond any forced manoeuvre: a larger span is a file in other units.
constexpr double kLongestCurve = 60.0;   // [s]
constexpr double kLargestVolume = 20.0;  // [L] between the smallest and largest volume
constexpr double kLargestFlow = 30.0;    // [L/s] of a given flow

// A text file holds no NUL byte; a blob's header always does.
bool LooksLikeBlob(const std::vector<std::uint8_t>& bytes) {
  // Only the first 24 bytes are scanned, or the whole file when it is shorter.
  const auto end = bytes.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(bytes.size(), 24));
  return std::find(bytes.begin(), end, std::uint8_t{0}) != end;
}

bool ReadBlob(const std::vector<std::uint8_t>& bytes, CurveSamples& curve, bool& hasFlow, std::string& error) {
  KPLVolumeTimeFlowSourceData data;
  std::vector<std::string> reports;
  {
    // Scoped so the messages are taken while the collector lives; a failed parse joins them to the
    // error with "; ".
    const KplReportCollector collector;
    data.ParseBlob(KPLBlobData(bytes));
    reports = collector.Messages();
  }
  if (data.GetStatus() != KPLSourceData::kParsed) {
    error = "not a readable curve blob";
    for (const std::string& r : reports) error += "; " + r;
    return false;
  }
  const auto channel = [&](std::int32_t id) {
    const std::vector<double>* samples = data.FindChannelSamples(id);
    // A missing channel gives an empty vector. A missing time channel therefore fails the
    // sample-count check in ReadEffortInput.
    return samples == nullptr ? std::vector<double>() : *samples;
  };
  curve.v = channel(kChannelVolume);
  curve.t = channel(kChannelTime);
  curve.f = channel(kChannelFlow);
  // A missing flow channel, or one holding only zeros, counts as no flow, so flow is derived from
  // volume later.
  hasFlow = std::any_of(curve.f.begin(), curve.f.end(), [](double x) { return x != 0.0; });
  return true;
}

bool ReadCsvCurve(const std::string& path, CurveSamples& curve, bool& hasFlow, std::string& error) {
  const std::vector<CsvRow> rows = ReadCsv(path, error);
  if (!error.empty()) return false;
  std::size_t columns = 0;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const CsvRow& row = rows[i];
    const std::string where = path + ":" + std::to_string(row.line) + ": ";
    // Only the first row may name columns, and only when it starts with time_s or time.
    if (i == 0 && !row.fields.empty() && (row.fields[0] == "time_s" || row.fields[0] == "time")) {
      const std::vector<std::string> withUnits = {"time_s", "volume_l", "flow_l_s"};
      const std::vector<std::string> plain = {"time", "volume", "flow"};
      const auto is = [&](const std::vector<std::string>& names) {
        return std::equal(row.fields.begin(), row.fields.end(), names.begin());
      };
      // The size is checked first, so std::equal never reads past the three names. All names must
      // come from one list, so "time,volume_l" is refused.
      const bool known = (row.fields.size() == 2 || row.fields.size() == 3) && (is(withUnits) || is(plain));
      if (!known) {
        error = where + "expected the columns time_s,volume_l[,flow_l_s] (or time,volume[,flow])";
        return false;
      }
      columns = row.fields.size();
      continue;
    }
    // Without a header, the first data row fixes the column count for all rows.
    if (columns == 0) columns = row.fields.size();
    if (row.fields.size() != columns || (columns != 2 && columns != 3)) {
      // The message says "2" for a 2-column file and also for any first row of another width, such
      // as four fields.
      error = where + "expected " + (columns == 3 ? "3" : "2") + " numbers: time_s,volume_l[,flow_l_s]";
      return false;
    }
    double values[3] = {0.0, 0.0, 0.0};
    for (std::size_t c = 0; c < columns; ++c) {
      const auto number = ParseFiniteNumber(row.fields[c]);
      if (!number) {
        error = where + "\"" + row.fields[c] + "\" is not a finite number";
        return false;
      }
      values[c] = *number;
    }
    curve.t.push_back(values[0]);
    curve.v.push_back(values[1]);
    if (columns == 3) curve.f.push_back(values[2]);
  }
  // Only a 3-column file has given flow; a 2-column file leaves f empty.
  hasFlow = columns == 3;
  return true;
}

// Central differences; one-sided at both ends.
std::vector<double> DeriveFlow(const std::vector<double>& t, const std::vector<double>& v) {
  const std::size_t n = t.size();
  std::vector<double> f(n, 0.0);
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t a = i == 0 ? 0 : i - 1;
    const std::size_t b = i + 1 == n ? i : i + 1;
    // Example: t 0,1,2 and v 0,1,3 give flows 1, 1.5 and 2. A single sample has a equal to b and
    // keeps flow 0. Strictly increasing times, checked before this runs, keep the divisor
    // non-zero.
    if (b > a) f[i] = (v[b] - v[a]) / (t[b] - t[a]);
  }
  return f;
}

CurveSamples Slice(const CurveSamples& c, std::size_t from, std::size_t to) {
  CurveSamples out;
  // Takes the half-open range [from, to); all three vectors must hold at least `to` samples.
  out.t.assign(c.t.begin() + static_cast<std::ptrdiff_t>(from), c.t.begin() + static_cast<std::ptrdiff_t>(to));
  out.v.assign(c.v.begin() + static_cast<std::ptrdiff_t>(from), c.v.begin() + static_cast<std::ptrdiff_t>(to));
  out.f.assign(c.f.begin() + static_cast<std::ptrdiff_t>(from), c.f.begin() + static_cast<std::ptrdiff_t>(to));
  return out;
}

void Fill(const CurveSamples& curve, KPLSourceData& data) {
  // A channel the data object lacks has a negative index and is skipped, so its slot in point
  // stays 0.
  const auto volume = data.FindChannelIndex(kChannelVolume);
  const auto time = data.FindChannelIndex(kChannelTime);
  const auto flow = data.FindChannelIndex(kChannelFlow);
  std::vector<double> point(static_cast<std::size_t>(data.GetChannelCount()), 0.0);
  for (std::size_t i = 0; i < curve.t.size(); ++i) {
    if (volume >= 0) point[static_cast<std::size_t>(volume)] = curve.v[i];
    if (time >= 0) point[static_cast<std::size_t>(time)] = curve.t[i];
    if (flow >= 0) point[static_cast<std::size_t>(flow)] = curve.f[i];
    // The same point is reused for every sample, and each written slot is overwritten each time.
    data.AddTracePoint(point);
  }
}

}  // namespace

bool ReadEffortInput(const std::string& path, EffortInput& input, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot read " + path;
    return false;
  }
  const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (bytes.empty()) {
    error = path + ": empty file";
    return false;
  }
  CurveSamples all;
  bool hasFlow = false;
  // The choice rests only on a NUL byte near the start of the file.
  input.fromBlob = LooksLikeBlob(bytes);
  if (input.fromBlob ? !ReadBlob(bytes, all, hasFlow, error) : !ReadCsvCurve(path, all, hasFlow, error)) {
    // CSV errors already name the file and line, so only blob errors get the path added here.
    if (input.fromBlob) error = path + ": " + error;
    return false;
  }
  const std::size_t n = all.t.size();
  if (n < kMinimumSamples) {
    error = path + ": " + std::to_string(n) + " samples; a curve needs at least 5";
    return false;
  }
  if (n > static_cast<std::size_t>(KPLSourceData::kMaxTracePoints)) {
    error = path + ": " + std::to_string(n) + " samples; a curve holds at most 32767";
    return false;
  }
  // Plainly other units: a thousand times a plausible span is millilitres
  // or milliseconds. Larger values are refused as out of range below.
  const auto [low, high] = std::minmax_element(all.v.begin(), all.v.end());
  // Example: a volume span of 4500 exceeds 20 and is at most 20000, so it reads as mL. A span of
  // 25000 is not thousandfold and is refused later by the ±1000 L limit.
  const auto thousandfold = [](double x, double limit) { return x > limit && x <= 1000.0 * limit; };
  if (thousandfold(*high - *low, kLargestVolume)) {
    error = path + KplFormat(": the volume spans %.1f L: looks like mL: give litres", *high - *low);
    return false;
  }
  if (thousandfold(all.t.back() - all.t.front(), kLongestCurve)) {
    error = path + KplFormat(": the curve lasts %.1f s: looks like milliseconds: give seconds",
                             all.t.back() - all.t.front());
    return false;
  }
  // Only given flow is checked here; f is still empty for a CSV without flow.
  for (std::size_t i = 0; i < all.f.size(); ++i) {
    if (thousandfold(std::fabs(all.f[i]), kLargestFlow)) {
      error = path + KplFormat(": sample %zu has a flow of %.1f L/s: looks like mL/s: give litres per second", i + 1,
                               all.f[i]);
      return false;
    }
  }
  // Values far outside any manoeuvre would only overflow the sums.
  for (std::size_t i = 0; i < n; ++i) {
    const bool fits = std::fabs(all.t[i]) <= kLargestTime && std::fabs(all.v[i]) <= kLargestAmount &&
                      (all.f.empty() || std::fabs(all.f[i]) <= kLargestAmount);
    if (!fits) {
      error = path + ": sample " + std::to_string(i + 1) + " lies outside ±1000 L, ±1000 L/s or ±100000 s";
      return false;
    }
  }
  for (std::size_t i = 1; i < n; ++i) {
    // Written as a negated comparison so that a NaN time also fails.
    if (!(all.t[i] > all.t[i - 1])) {
      error = path + ": time does not increase at sample " + std::to_string(i + 1);
      return false;
    }
  }
  input.flowDerived = !hasFlow;
  if (!hasFlow) {
    all.f = DeriveFlow(all.t, all.v);
    for (std::size_t i = 0; i < n; ++i) {
      // Close sample times can make a derived flow huge or infinite; the negated test refuses
      // those as well.
      if (!(std::fabs(all.f[i]) <= kLargestAmount)) {
        error = path + ": sample " + std::to_string(i + 1) +
                ": the flow derived from the volume lies outside ±1000 L/s (times too close together)";
        return false;
      }
    }
  }

  // The inspiration starts at the last sample holding the largest volume
  // (a quantised plateau holds it for a while) before the volume first falls
  // 0.25 L below it.
  const std::size_t first = static_cast<std::size_t>(std::max_element(all.v.begin(), all.v.end()) - all.v.begin());
  const double largest = all.v[first];
  std::size_t drop = first;
  while (drop < n && all.v[drop] > largest - kInspirationDrop) ++drop;
  if (drop < n) {
    std::size_t top = first;
    // Example: v 2.0, 3.0, 3.0, 2.9, 2.7 gives first 1, drop 4 and top 2. The expiration is
    // samples 0–2 and the inspiration starts at sample 2, so both parts share that sample.
    for (std::size_t i = first; i < drop; ++i) {
      if (all.v[i] == largest) top = i;
    }
    input.expiration = Slice(all, 0, top + 1);
    input.inspiration = Slice(all, top, n);
  } else {
    // When the volume never falls by 0.25 L, the whole curve is the expiration.
    input.expiration = all;
  }
  return true;
}

void LoadEffort(const EffortInput& input, KPLFVCEffort& effort) {
  // Both curves are cleared first, so an empty inspiration leaves the inspiratory curve empty.
  effort.expiratoryCurve.Clear();
  effort.inspiratoryCurve.Clear();
  Fill(input.expiration, effort.expiratoryCurve);
  Fill(input.inspiration, effort.inspiratoryCurve);
}

}  // namespace kpljobs
