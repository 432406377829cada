// Reading one FVC effort for the spirometry command: a version-10 curve blob
// (channels Volume, Time, Flow by position) or a CSV with the columns time_s,
// volume_l and optionally flow_l_s (or time, volume, flow). Flow missing from
// the file is derived from the volume (central differences). When the volume
// falls by 0.25 L or more after its maximum, the samples from the last one
// holding the maximum on are the inspiration that follows the forced
// expiration.
#pragma once

#include <string>
#include <vector>

#include "KPLDomainObjects/KPLCurveSamples.h"
#include "KPLDomainObjects/KPLFVCEffort.h"

namespace kpljobs {

using CurveSamples = KPLCurveSamples;

struct EffortInput {
  CurveSamples expiration;
  CurveSamples inspiration;  // empty when the record holds none
  bool flowDerived = false;
  bool fromBlob = false;
};

// Reads `path`; false with `error` set for a file that is empty, unreadable,
// malformed, holds non-finite values, times that do not increase, fewer than
// 5 samples or more than a curve holds, values plainly in other units (a
// volume span above 20 L, a curve longer than 60 s, a flow above 30 L/s) or
// a derived flow beyond ±1000 L/s.
bool ReadEffortInput(const std::string& path, EffortInput& input, std::string& error);

// Fills the effort's expiratory and inspiratory curves.
void LoadEffort(const EffortInput& input, KPLFVCEffort& effort);

}  // namespace kpljobs
