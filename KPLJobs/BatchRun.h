// The predicted values of many visits, streamed.
//
// Prepare reads the catalogues from the store once; Run reads records in
// chunks, hands each chunk to a worker pool, and gives the chunks' rows to a
// sink in input order as they complete, keeping at most a few chunks per
// worker in flight: memory stays flat whatever the input's size, and the
// output does not depend on the number of workers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "KPLClassLibrary/KPLRegistry.h"
#include "KPLDomainObjects/KPLVariableNames.h"
#include "KPLDomainObjects/KPLVariablesCollection.h"
#include "KPLJobs/BatchReader.h"
#include "KPLJobs/BatchRows.h"
#include "KPLJobs/MeasuredChecks.h"
#include "KPLPredicted/KPLResultValues.h"
#include "KPLSqliteStore/KPLContentStore.h"

namespace kpljobs {

struct BatchRequest {
  bool pf = true;
  bool gx = false;
  BatchFormat format = BatchFormat::kCsv;
  // Hand the rows to the sink as text (BatchSink::Rows), as values
  // (BatchSink::Values), or both.
  bool text = true;
  bool values = false;
  // The rows to compute: PF names or numbers and GX quantity names,
  // comma-separated; empty: every row.
  std::string variables;
  bool measuredOnly = false;  // only the PF rows of values the visit measured
  unsigned jobs = 0;          // worker threads; 0: every core
  std::string inputName;      // how the messages name the input
};

// One computed row, for a sink that takes values rather than text.
struct BatchValueRow {
  std::int64_t line = 0;  // the record's line of the input
  std::string id;
  std::size_t key = 0;  // index into BatchRun::Keys()
  KPLResultValues values;
};

// The fields of a row that are the same in every visit's row.
struct BatchRowFields {
  std::int32_t testType = 0;
  std::string test;
  std::int32_t variable = 0;
  std::string name;
  std::string unit;
};

// Where a run's results go. Every call but Values and Note comes from the
// thread that called Run, in input order.
class BatchSink {
 public:
  virtual ~BatchSink() = default;
  // Output text: the CSV header, then the rows of consecutive records.
  virtual void Rows(std::string_view text) = 0;
  // With BatchRequest::values: the rows of a chunk of records as values,
  // from the worker that computed them, as soon as it did; `chunk` numbers the
  // chunks in input order from 0. The sink may take the rows. Calls for
  // different chunks may come at the same time.
  virtual void Values(std::uint64_t /*chunk*/, std::vector<BatchValueRow>& /*rows*/) {}
  // The messages of those records, lines that end in "\n".
  virtual void Messages(std::string_view lines) = 0;
  // A message of the library (a missing table, a failed load), each text
  // once; from any thread, one call at a time.
  virtual void Note(const std::string& text) = 0;
  virtual void Progress(std::uint64_t /*records*/, std::uint64_t /*bytesRead*/, std::uint64_t /*totalBytes*/) {}
};

struct BatchSummary {
  std::uint64_t records = 0;
  std::size_t computed = 0;
  std::size_t incomplete = 0;  // computed, but a value asked for is missing
  std::size_t refused = 0;
  std::string readError;  // why the input stopped before its end; empty at its end
};

class BatchRun {
 public:
  enum class Refusal { kNone, kStore, kVariables };

  BatchRun();
  ~BatchRun();
  BatchRun(const BatchRun&) = delete;
  BatchRun& operator=(const BatchRun&) = delete;

  // Reads the catalogues from `store` (named `storePath` in messages) and
  // chooses the rows. kStore: the store cannot be read; kVariables: the
  // list names something that is not a variable. `error` says why.
  [[nodiscard]] Refusal Prepare(KPLContentStore& store, const std::string& storePath, const BatchRequest& request,
                                std::string& error);

  // For the reader: the PF variables a record may name, and their checks.
  [[nodiscard]] const KPLVariableNames& PfNames() const { return pfNames_; }
  [[nodiscard]] const MeasuredChecks& Checks() const { return measuredChecks_; }
  // The rows' fixed fields, by BatchValueRow::key.
  [[nodiscard]] const std::vector<BatchRowFields>& Keys() const { return keys_; }

  // Computes every record of `reader` (opened) with `settings`.
  BatchSummary Run(BatchReader& reader, KPLRegistry& settings, BatchSink& sink);

 private:
  struct Context;

  KPLContentStore* store_ = nullptr;
  BatchRequest request_;
  KPLVariablesCollection pfVariables_;
  KPLVariablesCollection gxVariables_;
  KPLVariableNames pfNames_;
  KPLVariableNames gxNames_;
  MeasuredChecks measuredChecks_;
  std::vector<BatchRowFields> keys_;
  std::unique_ptr<Context> context_;
};

}  // namespace kpljobs
