// The spirometry command's plot: the volume-time curves (from each effort's
// time zero) and the flow-volume loops of the efforts, as one SVG file.
#pragma once

#include <string>
#include <vector>

#include "KPLDomainObjects/KPLFVCEffort.h"
#include "tools/kplpredicted/SpirometryInput.h"

namespace kplcli {

struct PlotCurve {
  std::string label;
  const EffortInput* input;
  const KPLFVCEffort* effort;  // computed: its FET places time zero
  bool best;
};

// False with `error` set when the file cannot be written.
bool WriteSpirometryPlot(const std::string& path, const std::vector<PlotCurve>& curves, std::string& error);

}  // namespace kplcli
