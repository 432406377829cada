// The variables an FVC effort computes, each named once: number, name and
// unit as the variable catalogue gives them (a flow over a volume is 1/s
// x100), the decimals shown, and whether the inspiration gives it; in the
// order a session shows them.
#pragma once

#include <cstdint>

struct KPLFVCVariableRow {
  std::int32_t number;
  const char* name;
  const char* unit;
  int decimals;
  bool inspiratory;
};

inline constexpr KPLFVCVariableRow kFVCComputedVariables[] = {
    {2, "FVC", "L", 3, false},
    {3, "FEV0.5", "L", 3, false},
    {458, "FEV0.75", "L", 3, false},
    {4, "FEV1", "L", 3, false},
    {5, "FEV2", "L", 3, false},
    {6, "FEV3", "L", 3, false},
    {7, "FEV6", "L", 3, false},
    {44, "FEV7", "L", 3, false},
    {45, "FEV10", "L", 3, false},
    {8, "FEV0.5/FVC", "%", 1, false},
    {9, "FEV1/FVC", "%", 1, false},
    {10, "FEV2/FVC", "%", 1, false},
    {11, "FEV3/FVC", "%", 1, false},
    {12, "FEV6/FVC", "%", 1, false},
    {69, "FEV1/FEV6", "%", 1, false},
    {23, "PEF", "L/s", 2, false},
    {55, "PEF", "L/min", 0, false},
    {70, "PEF/FVC", "1/s x100", 1, false},
    {40, "Time to PEF", "s", 3, false},
    {41, "BEV", "L", 3, false},
    {27, "FET", "s", 2, false},
    {13, "FEF10", "L/s", 2, false},
    {14, "FEF25", "L/s", 2, false},
    {15, "FEF40", "L/s", 2, false},
    {16, "FEF50", "L/s", 2, false},
    {17, "FEF60", "L/s", 2, false},
    {18, "FEF70", "L/s", 2, false},
    {19, "FEF75", "L/s", 2, false},
    {20, "FEF80", "L/s", 2, false},
    {21, "FEF85", "L/s", 2, false},
    {22, "FEF90", "L/s", 2, false},
    {24, "FEF25-75", "L/s", 2, false},
    {25, "FEF75-85", "L/s", 2, false},
    {28, "T25-75", "s", 3, false},
    {26, "FEF200-1200", "L/s", 2, false},
    {293, "FEF50/FVC", "1/s x100", 1, false},
    {294, "FEF75/FVC", "1/s x100", 1, false},
    {29, "FIVC", "L", 3, true},
    {30, "FIV1", "L", 3, true},
    {31, "FIV1/FIVC", "%", 1, true},
    {36, "PIF", "L/s", 2, true},
    {32, "FIF25", "L/s", 2, true},
    {33, "FIF50", "L/s", 2, true},
    {34, "FIF75", "L/s", 2, true},
    {35, "FIF25-75", "L/s", 2, true},
    {37, "FEF50/FIF50", "%", 1, true},
    {68, "FEF70/tidal flow", "ratio", 2, false},
};
