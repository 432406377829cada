// What `batch` writes for one visit: a row per computed variable, as CSV or
// JSON Lines, every number from KPLResultValues (empty where there is none)
// in the shortest text that reads back as the same double.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "KPLPredicted/KPLResultValues.h"

namespace kplcli {

enum class BatchFormat { kCsv, kJsonLines };

// The CSV header line, with its line end.
[[nodiscard]] std::string BatchCsvHeader();

// Appends one row: id, testType, variable, name, predicted, sd, lln, uln,
// measured, percent, z.
void AppendBatchRow(std::string& out, BatchFormat format, std::string_view id, std::int32_t testType,
                    std::int32_t variable, std::string_view name, const KPLResultValues& values);

// The shortest decimal text of a finite double that reads back as it.
[[nodiscard]] std::string ShortestText(double value);

}  // namespace kplcli
