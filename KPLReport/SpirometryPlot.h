// The spirometry command's plot: the volume-time curves (from each effort's
// time zero) and the flow-volume loops of the efforts, as one SVG file.
#pragma once

#include <string>
#include <vector>

#include "KPLDomainObjects/KPLFVCEffort.h"
#include "KPLDomainObjects/KPLCurveSamples.h"

namespace kplreport {

struct PlotCurve {
  std::string label;
  const KPLCurveSamples* expiration;
  const KPLCurveSamples* inspiration;  // empty when the record holds none
  const KPLFVCEffort* effort;  // computed: its FET places time zero
  bool best;
};

// The SVG picture of the curves.
[[nodiscard]] std::string SpirometryPlotSvg(const std::vector<PlotCurve>& curves);

}  // namespace kplreport
