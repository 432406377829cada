// What `batch` writes for one visit: a row per computed variable, as CSV or
// JSON Lines, every number from KPLResultValues (empty, or null, where there
// is none) in the shortest text that reads back as the same double. The
// fields are those of calculate's rows (docs/output.schema.json).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "KPLPredicted/KPLResultValues.h"

namespace kpljobs {

enum class BatchFormat { kCsv, kJsonLines };

// The CSV header line, with its line end.
[[nodiscard]] std::string BatchCsvHeader();

// The start of every row of a visit: its id, written once per visit.
[[nodiscard]] std::string BatchRowId(BatchFormat format, std::string_view id);
// The fields of a variable that are the same in every visit's row (testType,
// test, variable, name, unit), written once per run.
[[nodiscard]] std::string BatchRowKey(BatchFormat format, std::int32_t testType, std::string_view test,
                                      std::int32_t variable, std::string_view name, std::string_view unit);
// Appends one row: the visit's BatchRowId, the variable's BatchRowKey, then
// predicted, sd, lln, uln, measured, percentPredicted, zScore, zMethod,
// extrapolated, reason.
void AppendBatchRow(std::string& out, BatchFormat format, std::string_view rowId, std::string_view rowKey,
                    const KPLResultValues& values);

// Appends a CSV field: quoted when it holds a comma, a quote or a line end.
void AppendCsvField(std::string& out, std::string_view text);

// The shortest decimal text of a finite double that reads back as it.
[[nodiscard]] std::string ShortestText(double value);

}  // namespace kpljobs
