// A computed visit as text tables for a terminal: the PF table with its
// notes and interpretation, then the GX table.
#pragma once

#include <string>

#include "KPLJobs/VisitCalculation.h"

namespace kpljobs {

// Narrow: Name, Unit, Measured, Predicted, LLN, z, %Pred, long names cut to
// fit, each reason for a missing value below the table. `wide` adds the
// variable number, SD, ULN, the z method, the range and the note.
[[nodiscard]] std::string VisitResultText(const VisitResult& result, bool wide);

}  // namespace kpljobs
