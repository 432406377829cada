/*
 * Computes many visits' predicted values on a worker pool and hands their rows to a sink in input
 * order. Prepare loads the variable catalogues, names and checks, resolves the --variables list,
 * and builds a Context holding each row's fixed text and whether it was chosen. Run routes library
 * prompts and assertions to one-time notes and loads the content once. It then reads records in
 * chunks of kChunkRecords and submits each chunk to the pool. The reading thread writes the oldest
 * chunk once its done flag is set, so rows, messages and totals come out in input order.
 */
#include "KPLJobs/BatchRun.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <utility>

#include "KPLClassLibrary/KplGlobal.h"
#include "KPLDomainObjects/KPLPredSet.h"
#include "KPLJobs/SetChoices.h"
#include "KPLJobs/VisitRows.h"
#include "KPLJobs/WorkerPool.h"
#include "KPLPlatform/Installed.h"
#include "KPLPlatform/Prompt.h"
#include "KPLPredicted/KPLCalculationNotes.h"
#include "KPLPredicted/KPLGXPredDlg.h"
#include "KPLPredicted/KPLLoadedContent.h"
#include "KPLPredicted/KPLPlausibility.h"
#include "KPLPredicted/KPLPredDlg.h"
#include "KPLPredicted/KPLPredicted.h"
#include "KPLSqliteStore/VariableNames.h"

namespace kpljobs {
namespace {

// With kChunksPerWorker this bounds memory: with 8 jobs at most 32 chunks, so 2048 records, are
// held at once.
constexpr std::size_t kChunkRecords = 64;
constexpr std::size_t kChunksPerWorker = 4;

// Each distinct text once to the sink, from any thread.
class OnceNotes {
 public:
  explicit OnceNotes(BatchSink& sink) : sink_(sink) {}
  // The lock makes the set and the sink's Note calls one at a time, as BatchSink requires;
  // insert's second is true only on a text's first sighting.
  void Say(const std::string& text) {
    std::lock_guard lock(mutex_);
    if (said_.insert(text).second) sink_.Note(text);
  }

 private:
  BatchSink& sink_;
  std::mutex mutex_;
  std::set<std::string> said_;
};

// Answers every library question with its default answer and turns its text into a note, so no
// worker ever waits on a prompt.
class NotesPrompt final : public kpl::platform::Prompt {
 public:
  explicit NotesPrompt(OnceNotes& out) : out_(out) {}
  kpl::platform::PromptAnswer Ask(const kpl::platform::PromptRequest& request) override {
    out_.Say(request.text);
    return request.defaultAnswer;
  }

 private:
  OnceNotes& out_;
};

// One unit of work: a worker fills every field, then sets done under the completion mutex, and the
// reading thread touches the chunk only after it sees done.
struct Chunk {
  std::vector<BatchRecord> records;
  std::string output;
  std::vector<BatchValueRow> values;
  std::string messages;
  std::size_t computed = 0;
  std::size_t incomplete = 0;
  std::size_t refused = 0;
  bool done = false;  // guarded by the completion mutex
};

// The variables of a --variables list, by number: each item a PF name or
// number (with `pf`), else a GX quantity's name (with `gx`; its number when
// there is no PF). A name holding a comma ("Xrs, frequency point 1") is
// found from its pieces. False with `refused` saying which item and why.
bool ChooseVariables(const std::string& list, const KPLVariableNames* pf, const KPLVariableNames* gx,
                     std::set<std::int32_t>& pfChosen, std::set<std::int32_t>& gxChosen, std::string& refused) {
  // Splits on every comma and keeps empty items: "a,,b" gives "a", "", "b".
  std::vector<std::string> items;
  for (std::size_t from = 0;;) {
    const std::size_t comma = list.find(',', from);
    items.push_back(list.substr(from, comma == std::string::npos ? std::string::npos : comma - from));
    if (comma == std::string::npos) break;
    from = comma + 1;
  }
  constexpr std::size_t kMostPieces = 3;
  for (std::size_t i = 0; i < items.size(); ++i) {
    // Blank items are skipped, so a trailing comma or ", ," is accepted.
    if (items[i].find_first_not_of(" \t") == std::string::npos) continue;
    bool found = false;
    std::string text;
    // Tries the item alone, then joined to the next one or two items with their commas restored.
    // "Xrs, frequency point 1" splits into "Xrs" and " frequency point 1"; if "Xrs" alone finds
    // nothing, the joined text is tried next.
    for (std::size_t n = 0; n < kMostPieces && i + n < items.size() && !found; ++n) {
      text += (n ? "," : "") + items[i + n];
      // A text of digits and spaces is looked up among GX names only when there are no PF names,
      // because with PF a number is read as a PF variable number.
      const bool number = text.find_first_not_of(" 0123456789") == std::string::npos;
      if (pf) {
        if (const auto lookup = pf->Find(text); lookup.ok()) {
          pfChosen.insert(lookup.variable->variableNumber);
          found = true;
        } else if (lookup.match == KPLVariableNames::Match::kAmbiguous) {
          refused = pf->Refusal(text, lookup);
          return false;
        }
      }
      if (!found && gx && (!pf || !number)) {
        if (const auto lookup = gx->Find(text); lookup.ok()) {
          gxChosen.insert(lookup.variable->variableNumber);
          found = true;
        }
      }
      // Skips the pieces a match consumed; found also ends the inner loop.
      if (found) i += n;
    }
    // The refusal is worded for the unjoined item, using the PF names when they were given and the
    // GX names otherwise.
    if (!found) {
      const KPLVariableNames& names = pf ? *pf : *gx;
      refused = names.Refusal(items[i], names.Find(items[i]));
      return false;
    }
  }
  // A list of nothing but blanks and commas reaches here with both sets empty.
  if (pfChosen.empty() && gxChosen.empty()) {
    refused = "the list names no variable";
    return false;
  }
  return true;
}

}  // namespace

// What the workers share, read-only but for the sets' asked variables, which
// are learnt once per set name.
struct BatchRun::Context {
  KPLContentStore* store = nullptr;
  const KPLLoadedContent* content = nullptr;  // the sets and tables, loaded once
  // Set by Run, not Prepare; stays null until Run is called.
  KPLRegistry* registry = nullptr;
  const BatchRequest* request = nullptr;
  const KPLVariablesCollection* pfVariables = nullptr;
  // The fixed text of each PF variable's and GX quantity's rows, in the
  // order of pfVariables and of the GX grid.
  std::vector<std::string> pfRowKeys;
  std::vector<std::string> gxRowKeys;
  // By pfVariables' order: a predicted value must lie above 0.
  std::vector<char> pfPositiveOnly;
  // The rows asked for, by pfVariables' and the GX grid's order.
  std::vector<char> pfChosen;
  std::vector<char> gxChosen;
  // The stored sets, for the message of an unknown one.
  std::vector<std::string> pfSets;
  std::vector<std::string> gxSets;

  // By pfVariables' order, whether the set names an author for the
  // variable; null when the set cannot be read.
  std::shared_ptr<const std::vector<char>> AskedFor(const std::string& setName) const {
    // The load runs while the lock is held, so a new set is read only once, and other workers wait
    // for it meanwhile.
    std::lock_guard lock(askedMutex);
    auto found = asked.find(setName);
    if (found != asked.end()) return found->second;
    const auto answer = content->Pf(setName);
    // A failed load is not cached, so each later record of that set tries the load again.
    if (answer.load.result != KPLDataStore::DS_LOAD_OK) return nullptr;
    const std::set<std::int32_t> numbers = kpljobs::AskedFor(answer.content->set);
    auto byIndex = std::make_shared<std::vector<char>>();
    // The answer is indexed by pfVariables' order, so Compute can index it with the same i it uses
    // for pfChosen.
    for (const KPLVariable& v : pfVariables->Items()) byIndex->push_back(numbers.count(v.variableNumber) != 0);
    asked.emplace(setName, byIndex);
    return byIndex;
  }

  std::string Where(const BatchRecord& r) const {
    return "kplpredicted: " + request->inputName + " line " + std::to_string(r.line) + " (id " + r.id + "): ";
  }

  // Writes the text form before the values are moved into a value row, so both forms come from the
  // same values.
  void Row(Chunk& chunk, const std::string& rowId, const BatchRecord& record, std::size_t key,
           const std::string& rowKey, KPLResultValues&& values) const {
    if (request->text) AppendBatchRow(chunk.output, request->format, rowId, rowKey, values);
    if (request->values) chunk.values.push_back({record.line, record.id, key, std::move(values)});
  }

  void Compute(BatchRecord& record, Chunk& chunk) const;
  void ComputeChunk(Chunk& chunk) const;

  mutable std::mutex askedMutex;
  mutable std::map<std::string, std::shared_ptr<const std::vector<char>>> asked;
};

// Each record adds to exactly one of refused, incomplete or computed. A PF or GX calculation
// failure refuses the whole record before any row is written, so a visit never gets partial rows.
void BatchRun::Context::Compute(BatchRecord& record, Chunk& chunk) const {
  if (!record.visit) {
    for (const auto& e : record.errors) chunk.messages += Where(record) + e + "\n";
    ++chunk.refused;
    return;
  }
  KPLVisit& visit = record.visit->visit;
  const std::string setName = visit.PfSetName();
  const std::string gxSetName = visit.GxSetName();
  CKPLPredictedDll entry(content);
  const auto refuse = [&](CKPLPredictedDll::PRED_RESULT result, const char* field, const std::string& name) {
    if (result == CKPLPredictedDll::PRED_UNKNOWN_SET) {
      // Tells "gxPredSetName" from "predSetName" by its first letter, to pick the set list and
      // wording of the suggestion.
      const bool gx = field[0] == 'g';
      chunk.messages += Where(record) + field + ": \"" + name + "\" is not a predicted set of the store. " +
                        SetChoices(name, gx ? gxSets : pfSets, gx) + "\n";
    } else {
      chunk.messages += Where(record) + "nothing was calculated: the store could not be read\n";
    }
    ++chunk.refused;
  };
  KPLCalculationNotes notes;
  if (request->pf) {
    const auto result = entry.Calculate(store, registry, &visit, CKPLPredictedDll::PRED_PF, &notes);
    if (result != CKPLPredictedDll::PRED_COMPUTED) return refuse(result, "predSetName", setName);
  }
  if (request->gx) {
    const auto result = entry.Calculate(store, registry, &visit, CKPLPredictedDll::PRED_GX, &notes);
    if (result != CKPLPredictedDll::PRED_COMPUTED) return refuse(result, "gxPredSetName", gxSetName);
  }
  std::string missing;
  const std::string rowId = BatchRowId(request->format, record.id);
  if (request->pf) {
    const auto asked = AskedFor(setName);
    if (!asked) {
      chunk.messages += Where(record) + "nothing was calculated: the store could not be read\n";
      ++chunk.refused;
      return;
    }
    const auto variables = pfVariables->Items();
    KPLResultValues::VisitEfforts efforts(visit);
    // Only chosen variables are considered. ListedOfPfVariable may return nothing, and such a
    // variable gets no row and is not counted as missing.
    for (std::size_t i = 0; i < variables.size(); ++i) {
      if (!pfChosen[i]) continue;
      const KPLVariable& v = variables[i];
      auto found = KPLResultValues::ListedOfPfVariable(efforts, v, (*asked)[i], notes, pfPositiveOnly[i]);
      if (!found) continue;
      KPLResultValues& values = *found;
      // With measuredOnly, a dropped row's missing value does not make the record incomplete,
      // because the drop happens before the reason is collected.
      if (request->measuredOnly && !values.measured) continue;
      if (!values.reason.empty()) missing += (missing.empty() ? "" : ", ") + v.name + " (" + values.reason + ")";
      Row(chunk, rowId, record, i, pfRowKeys[i], std::move(values));
    }
  }
  if (request->gx) {
    for (std::size_t i = 0; i < CKPLGXPredDlg::kGridRows.size(); ++i) {
      if (!gxChosen[i]) continue;
      const auto& grid = CKPLGXPredDlg::kGridRows[i];
      KPLResultValues values = KPLResultValues::OfGxQuantity(visit, grid.k, notes);
      // Only a reason that starts with "no value" counts as missing for GX. Rows with other
      // reasons are still written.
      if (values.reason.rfind("no value", 0) == 0) {
        missing += (missing.empty() ? "" : ", ") + std::string(grid.label) + " (" + values.reason + ")";
      }
      // A GX row's key is offset by the PF count, matching the order of keys_ built in Prepare.
      Row(chunk, rowId, record, pfRowKeys.size() + i, gxRowKeys[i], std::move(values));
    }
  }
  if (!missing.empty()) {
    chunk.messages += Where(record) + "no predicted value for " + missing + "\n";
    ++chunk.incomplete;
  } else {
    ++chunk.computed;
  }
}

void BatchRun::Context::ComputeChunk(Chunk& chunk) const {
  // The records of one set one after another: the worker's grid and plans
  // of a set stay in its caches. The rows go out in the records' order.
  std::vector<std::pair<std::string, std::string>> sets;
  sets.reserve(chunk.records.size());
  for (const BatchRecord& record : chunk.records) {
    if (record.visit) {
      sets.emplace_back(record.visit->visit.PfSetName(), record.visit->visit.GxSetName());
    } else {
      sets.emplace_back();
    }
  }
  // Stable sort by the (PF, GX) set-name pair keeps input order among records of one set. Records
  // without a visit have an empty pair and sort first.
  std::vector<std::uint32_t> order(chunk.records.size());
  for (std::uint32_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) { return sets[a] < sets[b]; });
  // If sorting moved nothing (for example, all records share a set), the output is already in
  // input order and no reordering is needed.
  const bool inOrder = std::is_sorted(order.begin(), order.end());
  // Where each record's output, messages and values begin and end.
  struct Pieces {
    std::size_t output[2], messages[2], values[2];
  };
  // Indexed by input position but filled in compute order: each entry records where that record's
  // output, messages and values begin and end.
  std::vector<Pieces> pieces(inOrder ? 0 : chunk.records.size());
  for (const std::uint32_t i : order) {
    Pieces* p = inOrder ? nullptr : &pieces[i];
    if (p) *p = {{chunk.output.size(), 0}, {chunk.messages.size(), 0}, {chunk.values.size(), 0}};
    Compute(chunk.records[i], chunk);
    chunk.records[i].visit.reset();  // the visit is no longer needed
    if (p) {
      p->output[1] = chunk.output.size();
      p->messages[1] = chunk.messages.size();
      p->values[1] = chunk.values.size();
    }
  }
  if (inOrder) return;
  // The output's buffer is the worker's, passed on from chunk to chunk.
  thread_local std::string output;
  std::string messages;
  std::vector<BatchValueRow> values;
  output.clear();
  output.reserve(chunk.output.size());
  messages.reserve(chunk.messages.size());
  values.reserve(chunk.values.size());
  // Walks the pieces in input order. If record 1 was computed before record 0, record 0's later
  // range is still appended first.
  for (const Pieces& p : pieces) {
    output.append(chunk.output, p.output[0], p.output[1] - p.output[0]);
    messages.append(chunk.messages, p.messages[0], p.messages[1] - p.messages[0]);
    for (std::size_t k = p.values[0]; k < p.values[1]; ++k) values.push_back(std::move(chunk.values[k]));
  }
  chunk.output.swap(output);
  chunk.messages.swap(messages);
  chunk.values.swap(values);
}

BatchRun::BatchRun() = default;
BatchRun::~BatchRun() = default;

// The context points at the request_ copy, not the caller's request, so the request need only
// outlive this call.
BatchRun::Refusal BatchRun::Prepare(KPLContentStore& store, const std::string& storePath, const BatchRequest& request,
                                    std::string& error) {
  store_ = &store;
  request_ = request;
  // Uses the store's own error text when it has one, otherwise the generic text for the load code.
  const auto failed = [&](KPLDataStore::DS_LOAD_RETURN r) {
    error = "cannot read the variables from the store " + storePath + ": " +
            (store.Error().empty() ? KPLDataStore::LoadResultText(r) : store.Error());
    return Refusal::kStore;
  };
  {
    // The variable collections and the measured checks are loaded while one ReadSnapshot is held;
    // the names are loaded after it is released.
    const KPLDataStore::ReadSnapshot snapshot(store);
    pfVariables_.variableSet = KPLVariablesCollection::kPFVariables;
    gxVariables_.variableSet = KPLVariablesCollection::kGXVariables;
    KPLDataStore::DS_LOAD_RETURN r = snapshot.Result();
    // The first failing step skips the remaining ones, and its code is the one reported.
    if (r == KPLDataStore::DS_LOAD_OK) r = store.Load(&pfVariables_, 1);
    if (r == KPLDataStore::DS_LOAD_OK) r = store.Load(&gxVariables_, 1);
    if (r == KPLDataStore::DS_LOAD_OK) r = measuredChecks_.Load(store);
    if (r != KPLDataStore::DS_LOAD_OK) return failed(r);
  }
  KPLDataStore::DS_LOAD_RETURN r = kplstore::LoadVariableNames(store, KPLVariablesCollection::kPFVariables, pfNames_);
  if (r == KPLDataStore::DS_LOAD_OK)
    r = kplstore::LoadVariableNames(store, KPLVariablesCollection::kGXVariables, gxNames_);
  if (r != KPLDataStore::DS_LOAD_OK) return failed(r);

  std::set<std::int32_t> pfChosen, gxChosen;
  // An empty list skips choosing: both chosen sets stay empty, and the loops below then mark every
  // row as chosen. Only the catalogues of the requested computations are searched.
  if (!request.variables.empty() && !ChooseVariables(request.variables, request.pf ? &pfNames_ : nullptr,
                                                     request.gx ? &gxNames_ : nullptr, pfChosen, gxChosen, error)) {
    return Refusal::kVariables;
  }

  context_ = std::make_unique<Context>();
  Context& c = *context_;
  c.store = &store;
  c.request = &request_;
  c.pfVariables = &pfVariables_;
  // A failed list is left empty, which only affects the suggestions for unknown sets.
  if (store.LoadSetNames(&c.pfSets, false) != KPLDataStore::DS_LOAD_OK) c.pfSets.clear();
  if (store.LoadSetNames(&c.gxSets, true) != KPLDataStore::DS_LOAD_OK) c.gxSets.clear();
  keys_.clear();
  // keys_ holds the PF variables first, in pfVariables' order, then one entry per GX grid row;
  // BatchValueRow::key indexes into it.
  for (const auto& v : pfVariables_.Items()) {
    const char* test = CKPLPredDlg::TestLabel(v.testType);
    keys_.push_back({v.testType, test != nullptr ? test : "", v.variableNumber, v.name, v.text2});
    c.pfPositiveOnly.push_back(KPLPlausibility::PositiveOnly(measuredChecks_.Ranges(), v.variableNumber));
    c.pfChosen.push_back(request.variables.empty() || pfChosen.count(v.variableNumber) != 0);
  }
  for (const auto& grid : CKPLGXPredDlg::kGridRows) {
    // Defaults for a grid row with no GX variable: testType 0, test "GX", empty unit. If several
    // variables share the number, the last one wins.
    BatchRowFields key{0, "GX", grid.k, grid.label, ""};
    for (const auto& v : gxVariables_.Items()) {
      if (v.variableNumber != grid.k) continue;
      key.testType = v.testType;
      key.unit = v.text2;
    }
    keys_.push_back(std::move(key));
    c.gxChosen.push_back(request.variables.empty() || gxChosen.count(grid.k) != 0);
  }
  // Splits keys_ back at the PF count (pfChosen has one entry per PF variable) into the PF and GX
  // row-key texts.
  for (std::size_t i = 0; i < keys_.size(); ++i) {
    const BatchRowFields& k = keys_[i];
    (i < c.pfChosen.size() ? c.pfRowKeys : c.gxRowKeys)
        .push_back(BatchRowKey(request.format, k.testType, k.test, k.variable, k.name, k.unit));
  }
  return Refusal::kNone;
}

BatchSummary BatchRun::Run(BatchReader& reader, KPLRegistry& settings, BatchSink& sink) {
  BatchSummary summary;
  // Run requires a successful Prepare; otherwise it returns an empty summary.
  if (context_ == nullptr) {
    KPL_REPORT("BatchRun", "Run before a successful Prepare.");
    return summary;
  }
  Context& context = *context_;
  context.registry = &settings;

  // The library's messages (a missing table, a failed load) once each.
  OnceNotes once(sink);
  // The prompt and the assertion interceptor are replaced only for this call. The interception's
  // destructor puts the previous interceptor back, even on an early exit.
  const kpl::platform::ScopedInstall<kpl::platform::Prompt> prompt(std::make_shared<NotesPrompt>(once));
  struct Interception {
    explicit Interception(OnceNotes& o)
        : previous(SetAssertionInterceptor([&o](const KplAssertionReport& report) {
            o.Say(report.message);
            return true;
          })) {}
    ~Interception() { SetAssertionInterceptor(std::move(previous)); }
    KplAssertionInterceptor previous;
  } interception(once);

  // The content is loaded once per run and shared read-only by all workers. It dies when Run
  // returns, which is why context.content is cleared at the end.
  const KPLLoadedContent content(*store_);
  context.content = &content;
  if (request_.text && request_.format == BatchFormat::kCsv) sink.Rows(BatchCsvHeader());

  // hardware_concurrency may return 0, so at least one worker is used.
  const unsigned jobs = request_.jobs != 0 ? request_.jobs : std::max(1u, std::thread::hardware_concurrency());
  std::mutex doneMutex;
  std::condition_variable doneSignal;
  std::deque<std::shared_ptr<Chunk>> inFlight;
  // Written chunks' output buffers, for the next chunks: a buffer this large
  // given back to the system costs its pages again when the next one grows.
  std::vector<std::string> spareOutputs;
  std::vector<std::vector<BatchValueRow>> spareValues;
  std::uint64_t chunks = 0;
  {
    WorkerPool pool(jobs, jobs * kChunksPerWorker);
    // Waits for the oldest chunk even if later ones are done, so output follows input order.
    // Cleared buffers keep their capacity and are reused by the next chunks.
    const auto writeOldest = [&] {
      std::shared_ptr<Chunk> chunk = inFlight.front();
      {
        std::unique_lock lock(doneMutex);
        doneSignal.wait(lock, [&] { return chunk->done; });
      }
      inFlight.pop_front();
      if (!chunk->output.empty()) sink.Rows(chunk->output);
      chunk->output.clear();
      spareOutputs.push_back(std::move(chunk->output));
      chunk->values.clear();
      spareValues.push_back(std::move(chunk->values));
      if (!chunk->messages.empty()) sink.Messages(chunk->messages);
      summary.computed += chunk->computed;
      summary.incomplete += chunk->incomplete;
      summary.refused += chunk->refused;
      summary.records += chunk->records.size();
      sink.Progress(summary.records, reader.BytesRead(), reader.TotalBytes());
    };
    // Fills a chunk with up to kChunkRecords records. A failed Next ends the input, and readError
    // is empty at a normal end.
    for (bool end = false; !end;) {
      auto chunk = std::make_shared<Chunk>();
      chunk->records.reserve(kChunkRecords);
      if (!spareOutputs.empty()) {
        chunk->output = std::move(spareOutputs.back());
        spareOutputs.pop_back();
      }
      if (!spareValues.empty()) {
        chunk->values = std::move(spareValues.back());
        spareValues.pop_back();
      }
      while (chunk->records.size() < kChunkRecords) {
        BatchRecord record;
        if (!reader.Next(record)) {
          end = true;
          summary.readError = reader.Error();
          break;
        }
        chunk->records.push_back(std::move(record));
      }
      if (!chunk->records.empty()) {
        // Chunk numbers follow submission order, which is input order. The shared_ptr copy keeps
        // the chunk alive until both the worker and the writer are finished with it.
        pool.Submit([&, chunk, number = chunks++] {
          context.ComputeChunk(*chunk);
          // The sink sees the values before done is set, so it may take the rows before
          // writeOldest clears them.
          if (request_.values) sink.Values(number, chunk->values);
          {
            std::lock_guard lock(doneMutex);
            chunk->done = true;
          }
          doneSignal.notify_all();
        });
        inFlight.push_back(std::move(chunk));
      }
      while (!inFlight.empty() && (end || inFlight.size() >= jobs * kChunksPerWorker)) writeOldest();
    }
  }
  // Clears the pointer to the local content, which is destroyed on return.
  context.content = nullptr;
  return summary;
}

}  // namespace kpljobs
