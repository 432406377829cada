#include "KPLDomainObjects/KPLFOTData.h"

#include <algorithm>
#include <cstddef>

namespace {

// Points of the 4 … 48 Hz grid: the room an array gets when it first grows,
// since values are mostly stored one point at a time.
constexpr std::size_t kGridPoints = 23;

// Zeros appended up to `index`.
void GrowTo(std::vector<double>& values, std::size_t index) {
  if (values.capacity() <= index) values.reserve(std::max({index + 1, 2 * values.capacity(), kGridPoints}));
  while (values.size() <= index) values.push_back(0.0);
}

// values[index] = value, with zeros before it where the array was shorter.
[[gnu::always_inline]] inline void PutAt(std::vector<double>& values, std::size_t index, double value) {
  if (index == values.size() && index < values.capacity()) {
    values.push_back(value);  // the next point, as values mostly come
    return;
  }
  if (values.size() <= index) GrowTo(values, index);
  values[index] = value;
}

}  // namespace

void KPLFOTData::Clear() {
  dataType = kNone;
  coherence.clear();
  realValues.clear();
  imagValues.clear();
  frequencies.clear();
  frequencyCount = 0;
  startFrequency = 4.0;
  KPLDomainObject::Clear();
}

void KPLFOTData::SetFrequencies(const std::vector<double>& values) {
  frequencies = values;
  frequencyCount = static_cast<std::int32_t>(frequencies.size());
  if (!frequencies.empty()) startFrequency = frequencies.front();
}

void KPLFOTData::SetCoherence(const std::vector<double>& values) { coherence = values; }

void KPLFOTData::SetRealValues(const std::vector<double>& values) { realValues = values; }

void KPLFOTData::SetImagValues(const std::vector<double>& values) { imagValues = values; }

void KPLFOTData::SetCoherenceAt(std::int32_t k, double value) { SetAt(coherence, k, value); }

void KPLFOTData::SetRealAt(std::int32_t k, double value) { SetAt(realValues, k, value); }

void KPLFOTData::SetImagAt(std::int32_t k, double value) { SetAt(imagValues, k, value); }

void KPLFOTData::SetAt(std::vector<double>& values, std::int32_t k, double value) {
  if (k < 0) return;
  const auto index = static_cast<std::size_t>(k);
  PutAt(values, index, value);
  const double gridFrequency = 4.0 + 2.0 * k;  // [Hz]
  if (frequencies.empty()) {
    PutAt(frequencies, 0, gridFrequency);
  } else if (frequencies.size() <= index) {
    PutAt(frequencies, index, gridFrequency);
  }
  frequencyCount = static_cast<std::int32_t>(frequencies.size());
}
