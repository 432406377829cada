// The compiled half of the Python package kplpredicted: a visit's JSON text
// in, the result JSON text out; a batch's CSV text in, its rows as columns
// out. The package's __init__.py turns dicts and data frames into these.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include "KPLClassLibrary/KPLRegistry.h"
#include "KPLClassLibrary/KplGlobal.h"
#include "KPLJobs/BatchReader.h"
#include "KPLJobs/BatchRun.h"
#include "KPLJobs/VisitCalculation.h"
#include "KPLSqliteStore/KPLSqliteStore.h"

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
  KPLSqliteStore store;
  if (!store.Open(storePath)) throw std::runtime_error(store.Error());
  std::vector<std::string> names;
  if (const auto r = store.LoadSetNames(&names, gx); r != KPLDataStore::DS_LOAD_OK) {
    throw std::runtime_error("cannot read the predicted sets from the store " + storePath + ": " +
                             (store.Error().empty() ? KPLDataStore::LoadResultText(r) : store.Error()));
  }
  return names;
}

// The rows as columns; texts that repeat (names, reasons) as codes into a
// list of their distinct values, for a categorical column.
class ColumnSink final : public kpljobs::BatchSink {
 public:
  void Rows(std::string_view) override {}
  void Values(std::vector<kpljobs::BatchValueRow>& rows) override {
    for (auto& r : rows) {
      if (record.empty() || r.line != lastLine_) {
        ids.push_back(std::move(r.id));
        lastLine_ = r.line;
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
      zMethod.push_back(Code(v.method));
      extrapolated.push_back(v.extrapolated);
      reason.push_back(Code(v.reason));
    }
  }
  void Messages(std::string_view lines) override { messages.append(lines); }
  void Note(const std::string& text) override { messages += "kplpredicted: " + text + "\n"; }

  std::vector<std::string> ids;
  std::vector<std::int64_t> record;
  std::vector<std::int32_t> key;
  std::vector<double> predicted, sd, lln, uln, measured, percentPredicted, zScore;
  std::vector<std::int32_t> zMethod, reason;
  std::vector<bool> extrapolated;
  std::vector<std::string> texts{""};  // code 0: none
  std::string messages;

 private:
  // Mostly a few distinct texts ("SD", "LMS"): a scan of the first ones
  // beats hashing each; the rest by hash.
  std::int32_t Code(const std::string& text) {
    if (text.empty()) return 0;
    constexpr std::size_t kScanned = 8;
    for (std::size_t i = 1; i < std::min(texts.size(), kScanned); ++i)
      if (texts[i] == text) return static_cast<std::int32_t>(i);
    if (const auto found = codes_.find(text); found != codes_.end()) return found->second;
    const auto code = static_cast<std::int32_t>(texts.size());
    texts.push_back(text);
    codes_.emplace(text, code);
    return code;
  }
  std::int64_t lastLine_ = -1;
  std::unordered_map<std::string, std::int32_t> codes_;
};

template <typename T>
py::array_t<T> Array(const std::vector<T>& values) {
  py::array_t<T> a(static_cast<py::ssize_t>(values.size()));
  std::copy(values.begin(), values.end(), a.mutable_data());
  return a;
}

py::array_t<bool> Flags(const std::vector<bool>& values) {
  py::array_t<bool> a(static_cast<py::ssize_t>(values.size()));
  bool* out = a.mutable_data();
  for (std::size_t i = 0; i < values.size(); ++i) out[i] = values[i];
  return a;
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
    Messages messages;
    KPLRegistry settings;
    KPLSqliteStore store;
    if (!LoadSettings(settings, messages)) {
      refused = messages.Joined();
    } else if (!store.Open(storePath)) {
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
  py::dict out;
  out["record"] = Array(sink.record);
  out["key"] = Array(sink.key);
  out["predicted"] = Array(sink.predicted);
  out["sd"] = Array(sink.sd);
  out["lln"] = Array(sink.lln);
  out["uln"] = Array(sink.uln);
  out["measured"] = Array(sink.measured);
  out["percentPredicted"] = Array(sink.percentPredicted);
  out["zScore"] = Array(sink.zScore);
  out["zMethod"] = Array(sink.zMethod);
  out["extrapolated"] = Flags(sink.extrapolated);
  out["reason"] = Array(sink.reason);
  out["ids"] = sink.ids;
  out["texts"] = sink.texts;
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
  m.def("sets", &Sets, py::arg("store"), py::arg("gx"));
  m.attr("version") = kKplProductVersion;
}
