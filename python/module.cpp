// The compiled half of the Python package kplpredicted: a visit's JSON text
// in, the result JSON text out; a batch's CSV text in, its rows as columns
// out. The package's __init__.py turns dicts and data frames into these.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <string>
#include <unordered_map>
#include <vector>

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include "KPLClassLibrary/KPLRegistry.h"
#include "KPLClassLibrary/KplGlobal.h"
#include "KPLJobs/BatchReader.h"
#include "KPLJobs/BatchRows.h"
#include "KPLJobs/BatchRun.h"
#include "KPLJobs/VisitCalculation.h"
#include "KPLJobs/StoreOpen.h"
#include "KPLSqliteStore/KPLContentStore.h"

namespace py = pybind11;

namespace {

// The library's messages of one call, kept to be raised or warned of.
struct Messages {
  std::vector<std::string> lines;
  kpljobs::Say Sayer() {
    return [this](const std::string& text) { lines.push_back(text); };
  }
  std::string Joined() const {
    std::string text;
    for (const auto& l : lines) text += (text.empty() ? "" : "\n") + l;
    return text;
  }
};

// The library's prompt and report interception are the process's: one
// calculation or batch at a time (a batch's workers run side by side).
std::mutex& CallMutex() {
  static std::mutex mutex;
  return mutex;
}

// Collects the assertion reports of a call instead of starting the report program.
class Interception {
 public:
  explicit Interception(Messages& m)
      : previous_(SetAssertionInterceptor([&m](const KplAssertionReport& report) {
          m.lines.push_back(report.message);
          return true;
        })) {}
  ~Interception() { SetAssertionInterceptor(std::move(previous_)); }

 private:
  KplAssertionInterceptor previous_;
};

bool LoadSettings(KPLRegistry& settings, Messages& messages) {
  settings.Open();
  settings.Load();
  const auto outside = settings.FieldsOutsideDomain();
  for (const auto& line : outside) messages.lines.push_back("setting " + line);
  if (!outside.empty()) messages.lines.push_back("the settings are outside their domains; nothing was calculated");
  return outside.empty();
}

// (ok, result JSON text or "", messages, incomplete)
py::tuple Calculate(const std::string& visitJson, const std::string& type, bool all, const std::string& storePath) {
  Messages messages;
  std::string json;
  bool ok = false;
  bool incomplete = false;
  {
    py::gil_scoped_release release;
    const std::lock_guard one(CallMutex());
    const Interception interception(messages);
    kpljobs::LoadedVisit loaded;
    loaded.text = visitJson;
    const std::string nothing = "nothing was calculated";
    if (LoadSettings(loaded.settings, messages) &&
        kpljobs::OpenVisit(storePath, "the visit", nothing, messages.Sayer(), loaded)) {
      if (const auto result = kpljobs::CalculateVisit(loaded, "the visit", type, all, messages.Sayer())) {
        json = kpljobs::ResultJson(*result).dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
        ok = true;
        incomplete = result->incomplete;
      }
    }
  }
  return py::make_tuple(ok, json, messages.Joined(), incomplete);
}

std::vector<std::string> Sets(const std::string& storePath, bool gx) {
  KPLContentStore store;
  if (!kpljobs::OpenStore(store, storePath)) throw std::runtime_error(store.Error());
  std::vector<std::string> names;
  if (const auto r = store.LoadSetNames(&names, gx); r != KPLDataStore::DS_LOAD_OK) {
    throw std::runtime_error("cannot read the predicted sets from the store " + storePath + ": " +
                             (store.Error().empty() ? KPLDataStore::LoadResultText(r) : store.Error()));
  }
  return names;
}

// The rows of one chunk of records as columns; texts that repeat (methods,
// reasons) as codes into the chunk's list of its distinct texts.
struct Columns {
  std::vector<std::string> ids;      // one per record with rows
  std::vector<std::int64_t> record;  // into ids
  std::vector<std::int32_t> key;
  std::vector<double> predicted, sd, lln, uln, measured, percentPredicted, zScore;
  std::vector<std::int32_t> zMethod, reason;  // into texts
  std::vector<std::uint8_t> extrapolated;
  std::vector<std::string> texts{""};  // code 0: none

  void Add(std::vector<kpljobs::BatchValueRow>& rows) {
    std::int64_t lastLine = -1;
    const std::size_t n = rows.size();
    for (auto* v : {&predicted, &sd, &lln, &uln, &measured, &percentPredicted, &zScore}) v->reserve(n);
    for (auto* v : {&key, &zMethod, &reason}) v->reserve(n);
    record.reserve(n);
    extrapolated.reserve(n);
    for (auto& r : rows) {
      if (ids.empty() || r.line != lastLine) {
        ids.push_back(std::move(r.id));
        lastLine = r.line;
      }
      record.push_back(static_cast<std::int64_t>(ids.size() - 1));
      key.push_back(static_cast<std::int32_t>(r.key));
      const KPLResultValues& v = r.values;
      const auto number = [](const std::optional<double>& x) { return x ? *x : std::nan(""); };
      predicted.push_back(number(v.predicted));
      sd.push_back(number(v.sd));
      lln.push_back(number(v.lln));
      uln.push_back(number(v.uln));
      measured.push_back(number(v.measured));
      percentPredicted.push_back(number(v.percentPredicted));
      zScore.push_back(number(v.zScore));
      zMethod.push_back(Code(v.method, methodSeen_, r.key));
      extrapolated.push_back(v.extrapolated ? 1 : 0);
      reason.push_back(Code(v.reason, reasonSeen_, r.key));
    }
  }

 private:
  // A row's text is mostly the one its variable had in the record before:
  // that code is tried first, then the hash of every text.
  std::int32_t Code(const std::string& text, std::vector<std::int32_t>& seen, std::size_t key) {
    if (text.empty()) return 0;
    if (key >= seen.size()) seen.resize(key + 1, 0);
    std::int32_t& last = seen[key];
    if (last != 0 && texts[static_cast<std::size_t>(last)] == text) return last;
    const auto [at, added] = codes_.emplace(text, static_cast<std::int32_t>(texts.size()));
    if (added) texts.push_back(text);
    last = at->second;
    return last;
  }

  std::unordered_map<std::string, std::int32_t> codes_;
  std::vector<std::int32_t> methodSeen_, reasonSeen_;  // by key: the code of its last text
};

// Each chunk's rows turned into columns by the worker that computed them;
// joined in input order at the end.
class ColumnSink final : public kpljobs::BatchSink {
 public:
  void Rows(std::string_view) override {}
  void Values(std::uint64_t chunk, std::vector<kpljobs::BatchValueRow>& rows) override {
    auto columns = std::make_unique<Columns>();
    columns->Add(rows);
    std::lock_guard lock(mutex_);
    if (chunks_.size() <= chunk) chunks_.resize(chunk + 1);
    chunks_[chunk] = std::move(columns);
  }
  void Messages(std::string_view lines) override { messages.append(lines); }
  void Note(const std::string& text) override { messages += "kplpredicted: " + text + "\n"; }

  // Where CopyInto writes the columns of every row.
  struct Out {
    std::int64_t* record;
    std::int32_t* key;
    double *predicted, *sd, *lln, *uln, *measured, *percentPredicted, *zScore;
    std::int32_t *zMethod, *reason;
    bool* extrapolated;
  };

  [[nodiscard]] std::size_t RowCount() const {
    std::size_t rows = 0;
    for (const auto& c : chunks_) rows += c ? c->key.size() : 0;
    return rows;
  }

  // The columns of every chunk in input order, the texts' codes made common;
  // each chunk freed once copied. Two threads copy: the pages of the columns
  // are new, and touching them is most of the work.
  void CopyInto(const Out& o, std::vector<std::string>& ids, std::vector<std::string>& texts) {
    std::erase(chunks_, nullptr);
    std::unordered_map<std::string, std::int32_t> codes;
    std::vector<std::vector<std::int32_t>> common(chunks_.size());
    std::vector<std::size_t> at(chunks_.size() + 1, 0);
    std::vector<std::int64_t> firstRecord(chunks_.size(), 0);
    for (std::size_t k = 0; k < chunks_.size(); ++k) {
      Columns& c = *chunks_[k];
      common[k].assign(c.texts.size(), 0);
      for (std::size_t i = 1; i < c.texts.size(); ++i) {
        const auto [found, added] = codes.emplace(c.texts[i], static_cast<std::int32_t>(texts.size()));
        if (added) texts.push_back(c.texts[i]);
        common[k][i] = found->second;
      }
      firstRecord[k] = static_cast<std::int64_t>(ids.size());
      for (auto& id : c.ids) ids.push_back(std::move(id));
      at[k + 1] = at[k] + c.key.size();
    }
    const auto copy = [&](std::size_t from, std::size_t to) {
      for (std::size_t k = from; k < to; ++k) {
        const Columns& c = *chunks_[k];
        const std::size_t a = at[k];
        for (std::size_t r = 0; r < c.key.size(); ++r) {
          o.record[a + r] = firstRecord[k] + c.record[r];
          o.zMethod[a + r] = common[k][static_cast<std::size_t>(c.zMethod[r])];
          o.reason[a + r] = common[k][static_cast<std::size_t>(c.reason[r])];
          o.extrapolated[a + r] = c.extrapolated[r] != 0;
        }
        std::copy(c.key.begin(), c.key.end(), o.key + a);
        std::copy(c.predicted.begin(), c.predicted.end(), o.predicted + a);
        std::copy(c.sd.begin(), c.sd.end(), o.sd + a);
        std::copy(c.lln.begin(), c.lln.end(), o.lln + a);
        std::copy(c.uln.begin(), c.uln.end(), o.uln + a);
        std::copy(c.measured.begin(), c.measured.end(), o.measured + a);
        std::copy(c.percentPredicted.begin(), c.percentPredicted.end(), o.percentPredicted + a);
        std::copy(c.zScore.begin(), c.zScore.end(), o.zScore + a);
      }
    };
    const std::size_t half = chunks_.size() / 2;
    {
      std::jthread other(copy, half, chunks_.size());
      copy(0, half);
    }
    chunks_.clear();
  }

  std::string messages;

 private:
  std::mutex mutex_;
  std::vector<std::unique_ptr<Columns>> chunks_;
};

// A frame's columns as the CSV text `batch` reads: floats (float64 arrays)
// in their shortest text, which reads back as the same number, NaN as an
// empty field; whole numbers (int64 arrays) in full; texts (lists of str) as
// they are.
std::string FrameCsv(const std::vector<std::string>& names, const py::list& columns) {
  const std::size_t count = names.size();
  struct Column {
    py::array_t<double, py::array::c_style> numbers;
    py::array_t<std::int64_t, py::array::c_style> integers;
    std::vector<std::string> texts;
    enum { kNumbers, kIntegers, kTexts } kind = kNumbers;
  };
  std::vector<Column> cols(count);
  std::size_t rows = 0;
  for (std::size_t c = 0; c < count; ++c) {
    py::handle column = columns[c];
    if (py::isinstance<py::list>(column)) {
      cols[c].texts = column.cast<std::vector<std::string>>();
      cols[c].kind = Column::kTexts;
      rows = cols[c].texts.size();
    } else if (py::isinstance<py::array_t<std::int64_t>>(column)) {
      cols[c].integers = column.cast<py::array_t<std::int64_t, py::array::c_style>>();
      cols[c].kind = Column::kIntegers;
      rows = static_cast<std::size_t>(cols[c].integers.size());
    } else if (py::isinstance<py::array_t<double>>(column)) {
      cols[c].numbers = column.cast<py::array_t<double, py::array::c_style>>();
      rows = static_cast<std::size_t>(cols[c].numbers.size());
    } else {
      throw std::invalid_argument("column " + names[c] + ": neither numbers nor texts");
    }
  }
  std::string out;
  {
    py::gil_scoped_release release;
    for (std::size_t c = 0; c < count; ++c) {
      if (c != 0) out.push_back(',');
      kpljobs::AppendCsvField(out, names[c]);
    }
    out.push_back('\n');
    char buffer[64];
    for (std::size_t r = 0; r < rows; ++r) {
      for (std::size_t c = 0; c < count; ++c) {
        if (c != 0) out.push_back(',');
        const Column& column = cols[c];
        if (column.kind == Column::kTexts) {
          kpljobs::AppendCsvField(out, column.texts[r]);
        } else if (column.kind == Column::kIntegers) {
          const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, column.integers.data()[r]);
          out.append(buffer, ec == std::errc() ? end : buffer);
        } else if (const double v = column.numbers.data()[r]; !std::isnan(v)) {
          const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, v);
          out.append(buffer, ec == std::errc() ? end : buffer);
        }
      }
      out.push_back('\n');
    }
  }
  return out;
}

// CSV text (the batch command's input) in; a dict of columns, the keys'
// fields, the distinct texts, the messages and the counts out.
py::dict Batch(const std::string& csv, const std::string& type, const std::string& variables, bool measuredOnly,
               unsigned jobs, const std::string& storePath) {
  kpljobs::BatchRequest request;
  request.pf = type != "gx";
  request.gx = type != "pf";
  request.text = false;
  request.values = true;
  request.variables = variables;
  request.measuredOnly = measuredOnly;
  request.jobs = jobs;
  request.inputName = "the frame";
  ColumnSink sink;
  kpljobs::BatchSummary summary;
  std::string refused;
  kpljobs::BatchRun run;
  {
    py::gil_scoped_release release;
    const std::lock_guard one(CallMutex());
    Messages messages;
    KPLRegistry settings;
    KPLContentStore store;
    if (!LoadSettings(settings, messages)) {
      refused = messages.Joined();
    } else if (!kpljobs::OpenStore(store, storePath)) {
      refused = store.Error();
    } else if (const auto r = run.Prepare(store, storePath, request, refused); r == kpljobs::BatchRun::Refusal::kNone) {
      std::unique_ptr<std::FILE, int (*)(std::FILE*)> stream(
          fmemopen(const_cast<char*>(csv.data()), csv.size(), "rb"), &std::fclose);
      if (!stream) {
        refused = "cannot read the frame";
      } else {
        kpljobs::BatchReader reader(stream.get(), "the frame", "csv", run.PfNames(), run.Checks());
        if (!reader.Open()) {
          refused = reader.Error() + "; nothing was computed";
        } else {
          summary = run.Run(reader, settings, sink);
        }
      }
    } else if (r == kpljobs::BatchRun::Refusal::kVariables) {
      refused = "variables: " + refused + "; nothing was computed";
    }
  }
  if (!refused.empty()) throw std::invalid_argument(refused);
  const auto rows = static_cast<py::ssize_t>(sink.RowCount());
  py::array_t<std::int64_t> record(rows);
  py::array_t<std::int32_t> key(rows), zMethod(rows), reason(rows);
  // The seven numbers as the rows of one array: a data frame takes it as one block, uncopied.
  py::array_t<double> numbers({py::ssize_t{7}, rows});
  py::array_t<bool> extrapolated(rows);
  double* number = numbers.mutable_data();
  const auto n = static_cast<std::size_t>(rows);
  const ColumnSink::Out columns{record.mutable_data(), key.mutable_data(), number,
                                number + n,            number + 2 * n,    number + 3 * n,
                                number + 4 * n,        number + 5 * n,    number + 6 * n,
                                zMethod.mutable_data(), reason.mutable_data(), extrapolated.mutable_data()};
  std::vector<std::string> ids;
  std::vector<std::string> texts{""};  // code 0: none
  {
    py::gil_scoped_release release;
    sink.CopyInto(columns, ids, texts);
  }
  py::dict out;
  out["record"] = record;
  out["key"] = key;
  out["numbers"] = numbers;  // predicted, sd, lln, uln, measured, percentPredicted, zScore
  out["zMethod"] = zMethod;
  out["extrapolated"] = extrapolated;
  out["reason"] = reason;
  out["ids"] = ids;
  out["texts"] = texts;
  py::list keys;
  for (const auto& k : run.Keys()) keys.append(py::make_tuple(k.testType, k.test, k.variable, k.name, k.unit));
  out["keys"] = keys;
  out["messages"] = sink.messages;
  out["records"] = summary.records;
  out["computed"] = summary.computed;
  out["incomplete"] = summary.incomplete;
  out["refused"] = summary.refused;
  out["readError"] = summary.readError;
  return out;
}

// Makes `folder` (its Cfg tables) the "Executable Path" of this process's settings.
void UseDataFolder(const std::string& folder) {
  KPLRegistry settings;
  settings.Open();
  settings.Load();
  settings.strExecutablePath = folder;
  if (!folder.empty() && folder.back() != '/') settings.strExecutablePath += '/';
  if (!settings.Store()) throw std::runtime_error("cannot keep the data folder " + folder + " in the settings");
}

}  // namespace

PYBIND11_MODULE(_kplpredicted, m) {
  m.doc() = "Predicted values of lung-function and exercise tests (compiled part)";
  m.def("calculate", &Calculate, py::arg("visit_json"), py::arg("type"), py::arg("all"), py::arg("store"));
  m.def("batch", &Batch, py::arg("csv"), py::arg("type"), py::arg("variables"), py::arg("measured_only"),
        py::arg("jobs"), py::arg("store"));
  m.def("use_data_folder", &UseDataFolder, py::arg("folder"));
  m.def("frame_csv", &FrameCsv, py::arg("names"), py::arg("columns"));
  m.def("sets", &Sets, py::arg("store"), py::arg("gx"));
  m.attr("version") = kKplProductVersion;
}
