// The samples of one recorded curve: time, volume and flow, one per sample.
#pragma once

#include <vector>

struct KPLCurveSamples {
  std::vector<double> t, v, f;  // [s], [L], [L/s]
};
