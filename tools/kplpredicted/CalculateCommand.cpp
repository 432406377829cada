// kplpredicted calculate VISIT.json: the main job.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <sstream>
#include <string_view>

#include <nlohmann/json.hpp>

#include "KPLClassLibrary/KPLRegistry.h"
#include "KPLClassLibrary/KplGlobal.h"
#include "KPLDomainObjects/KPLGXPredSet.h"
#include "KPLDomainObjects/KPLPredSet.h"
#include "KPLDomainObjects/KPLTestType.h"
#include "KPLDomainObjects/KPLVariablesCollection.h"
#include "KPLPlatform/Installed.h"
#include "KPLPlatform/Prompt.h"
#include "KPLPredicted/KPLGXPredDlg.h"
#include "KPLPredicted/KPLInterpretation.h"
#include "KPLPredicted/KPLPlausibility.h"
#include "KPLPredicted/KPLPredDlg.h"
#include "KPLPredicted/KPLPredicted.h"
#include "KPLPredicted/KPLResultValues.h"
#include "KPLSqliteStore/KPLSqliteStore.h"
#include "tools/kplpredicted/CliSettings.h"
#include "tools/kplpredicted/Commands.h"
#include "KPLJobs/MeasuredChecks.h"
#include "tools/kplpredicted/Messages.h"
#include "KPLJobs/VisitJson.h"
#include "tools/kplpredicted/VisitLoad.h"
#include "KPLJobs/VisitRows.h"

namespace kplcli {

using kpljobs::AskedFor;
using kpljobs::Collect;
using kpljobs::Interpret;
using kpljobs::MeasuredChecks;
using kpljobs::MeasuredTests;
using kpljobs::Row;
using kpljobs::VisitDocument;
namespace {

struct CalculateOptions {
  std::string visitFile;
  std::string type;  // pf, gx or both; empty: by the visit
  std::string store;
  std::string settings;
  bool json = false;
  bool all = false;
  bool wide = false;
};

// The calculators' messages (an unknown set, a damaged table), each once.
class OncePrompt final : public kpl::platform::Prompt {
 public:
  kpl::platform::PromptAnswer Ask(const kpl::platform::PromptRequest& request) override {
    if (said_.insert(request.text).second) std::fprintf(stderr, "kplpredicted: %s\n", request.text.c_str());
    return request.defaultAnswer;
  }

 private:
  std::set<std::string> said_;
};

std::vector<Row> CollectGx(const KPLVisit& visit, const KPLVariablesCollection& catalogue,
                           const KPLCalculationNotes& notes) {
  std::vector<Row> rows;
  for (const auto& grid : CKPLGXPredDlg::kGridRows) {
    Row row{0, "GX", grid.k, grid.label, "", grid.decimals, KPLResultValues::OfGxQuantity(visit, grid.k, notes)};
    for (const auto& v : catalogue.Items()) {
      if (v.variableNumber != grid.k) continue;
      row.testType = v.testType;
      row.unit = v.text2;
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

std::string Fixed(double v, int decimals) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.*f", decimals, v);
  return buffer;
}

std::string Optional(const std::optional<double>& v, int decimals) { return v ? Fixed(*v, decimals) : std::string(); }

// The characters of UTF-8 text: its bytes but continuation bytes.
std::size_t Width(std::string_view text) {
  return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

// Cuts UTF-8 text to its first `most` characters.
void Cut(std::string& text, std::size_t most) {
  std::size_t characters = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
    if (characters++ == most) {
      text.resize(i);
      return;
    }
  }
}

// A table's columns, each as wide as its widest cell, two spaces apart, with
// no space at a line's end.
class TextTable {
 public:
  struct Column {
    const char* title;
    bool right;        // numbers: aligned right
    std::size_t most;  // cells longer than this are cut; 0: never
  };
  explicit TextTable(std::vector<Column> columns) : columns_(std::move(columns)), widths_(columns_.size()) {
    for (std::size_t c = 0; c < columns_.size(); ++c) widths_[c] = std::strlen(columns_[c].title);
  }
  // A heading line above the rows added after it (a test's label).
  void Heading(std::string text) { lines_.push_back({std::move(text), {}}); }
  void Add(std::vector<std::string> cells) {
    for (std::size_t c = 0; c < columns_.size(); ++c) {
      if (columns_[c].most != 0) Cut(cells[c], columns_[c].most);
      widths_[c] = std::max(widths_[c], Width(cells[c]));
    }
    lines_.push_back({{}, std::move(cells)});
  }
  void Print() const {
    std::vector<std::string> titles;
    for (const Column& column : columns_) titles.emplace_back(column.title);
    bool headed = false;
    for (const auto& line : lines_) {
      if (line.cells.empty()) {
        std::printf("%s%s\n", headed ? "\n" : "", line.heading.c_str());
        headed = false;
        continue;
      }
      if (!headed) PrintLine(titles);
      headed = true;
      PrintLine(line.cells);
    }
    if (!headed) PrintLine(titles);
  }

 private:
  void PrintLine(const std::vector<std::string>& cells) const {
    std::string text;
    for (std::size_t c = 0; c < columns_.size(); ++c) {
      if (c != 0) text += "  ";
      const std::string pad(widths_[c] - std::min(widths_[c], Width(cells[c])), ' ');
      text += columns_[c].right ? pad + cells[c] : cells[c] + pad;
    }
    text.erase(text.find_last_not_of(' ') + 1);
    std::printf("%s\n", text.c_str());
  }
  struct Line {
    std::string heading;
    std::vector<std::string> cells;
  };
  std::vector<Column> columns_;
  std::vector<std::size_t> widths_;
  std::vector<Line> lines_;
};

constexpr std::size_t kNameWidth = 32;
constexpr std::size_t kUnitWidth = 14;
constexpr std::size_t kTextWidth = 99;  // notes are wrapped to fit a 100-column terminal

// "  <text>", wrapped at spaces to kTextWidth, later lines indented by four.
void PrintWrapped(const std::string& text) {
  std::string line = "  ";
  std::size_t indent = line.size();
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find(' ', at);
    if (end == std::string::npos) end = text.size();
    const std::string_view word(text.data() + at, end - at);
    if (line.size() > indent && line.size() + 1 + word.size() > kTextWidth) {
      std::printf("%s\n", line.c_str());
      line = "    ";
      indent = line.size();
    } else if (line.size() > indent) {
      line += ' ';
    }
    line += word;
    at = end + 1;
  }
  std::printf("%s\n", line.c_str());
}

// Below a narrow table: what its Predicted column's marks and blanks mean,
// each reason once with the rows it took.
void PrintNotes(const std::vector<Row>& rows) {
  std::vector<std::pair<std::string, std::string>> reasons;  // reason, names; in the rows' order
  bool extrapolated = false;
  for (const Row& r : rows) {
    extrapolated = extrapolated || r.values.extrapolated;
    if (r.values.predicted || r.values.reason.empty()) continue;
    auto found =
        std::find_if(reasons.begin(), reasons.end(), [&](const auto& x) { return x.first == r.values.reason; });
    if (found == reasons.end()) {
      reasons.emplace_back(r.values.reason, r.name);
    } else {
      found->second += ", " + r.name;
    }
  }
  if (extrapolated) {
    std::printf("* extrapolated: the patient is outside the ages or heights the equation was fitted on\n");
  }
  if (!reasons.empty()) std::printf("No predicted value:\n");
  for (const auto& [reason, names] : reasons) {
    const std::string why = reason.rfind("no value: ", 0) == 0 ? reason.substr(10) : reason;
    PrintWrapped(names + ": " + why);
  }
}

// The predicted value, and a mark for an extrapolated one when any is.
std::string PredictedCell(const Row& r, bool marks) {
  std::string text = Optional(r.values.predicted, std::clamp(r.decimals, 0, 6));
  if (marks) text += r.values.extrapolated ? "*" : " ";
  return text;
}

void PrintPfTable(const std::vector<Row>& rows, const std::string& setName, bool wide) {
  std::printf("PF predicted values, set \"%s\"\n", setName.c_str());
  bool marks = false;
  for (const Row& r : rows) marks = marks || (!wide && r.values.extrapolated);
  std::vector<TextTable::Column> columns;
  if (wide) columns.push_back({"Var", true, 0});
  columns.insert(columns.end(), {{"Name", false, wide ? 34u : kNameWidth},
                                 {"Unit", false, kUnitWidth},
                                 {"Measured", true, 0},
                                 {marks ? "Predicted " : "Predicted", true, 0}});
  if (wide) columns.push_back({"SD", true, 0});
  columns.push_back({"LLN", true, 0});
  if (wide) columns.push_back({"ULN", true, 0});
  columns.insert(columns.end(), {{"z", true, 0}, {"%Pred", true, 0}});
  if (wide) columns.insert(columns.end(), {{"By", false, 0}, {"Range", false, 0}, {"Note", false, 0}});
  TextTable table(std::move(columns));
  std::int32_t testType = -1;
  for (const Row& r : rows) {
    if (r.testType != testType) table.Heading("Test: " + r.test);
    testType = r.testType;
    const int d = std::clamp(r.decimals, 0, 6);
    const KPLResultValues& v = r.values;
    std::vector<std::string> cells;
    if (wide) cells.push_back(std::to_string(r.variable));
    cells.insert(cells.end(), {r.name, r.unit, Optional(v.measured, d), PredictedCell(r, marks)});
    if (wide) cells.push_back(Optional(v.sd, d));
    cells.push_back(Optional(v.lln, d));
    if (wide) cells.push_back(Optional(v.uln, d));
    cells.insert(cells.end(), {Optional(v.zScore, 2), Optional(v.percentPredicted, 0)});
    if (wide) cells.insert(cells.end(), {v.method, v.extrapolated ? "extrapolated" : "", v.reason});
    table.Add(std::move(cells));
  }
  table.Print();
  if (!wide) PrintNotes(rows);
}

void PrintGxTable(const std::vector<Row>& rows, const std::string& setName, bool wide) {
  std::printf("GX predicted values, set \"%s\"\n", setName.c_str());
  bool marks = false;
  for (const Row& r : rows) marks = marks || (!wide && r.values.extrapolated);
  std::vector<TextTable::Column> columns = {{"Name", false, wide ? 34u : kNameWidth},
                                            {"Unit", false, kUnitWidth},
                                            {marks ? "Predicted " : "Predicted", true, 0}};
  if (wide) columns.insert(columns.end(), {{"Range", false, 0}, {"Note", false, 0}});
  TextTable table(std::move(columns));
  for (const Row& r : rows) {
    std::vector<std::string> cells = {r.name, r.unit, PredictedCell(r, marks)};
    if (wide) cells.insert(cells.end(), {r.values.extrapolated ? "extrapolated" : "", r.values.reason});
    table.Add(std::move(cells));
  }
  table.Print();
  if (!wide) PrintNotes(rows);
}

// A row of the output schema (docs/output.schema.json): every field always
// there, null where there is no value.
nlohmann::ordered_json RowsJson(const std::vector<Row>& rows) {
  const auto value = [](const std::optional<double>& v) { return v ? nlohmann::ordered_json(*v) : nullptr; };
  const auto text = [](const std::string& t) {
    return t.empty() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(t);
  };
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const auto& r : rows) {
    const KPLResultValues& v = r.values;
    nlohmann::ordered_json j;
    j["testType"] = r.testType;
    j["test"] = r.test;
    j["variable"] = r.variable;
    j["name"] = r.name;
    j["unit"] = r.unit;
    j["predicted"] = value(v.predicted);
    j["sd"] = value(v.sd);
    j["lln"] = value(v.lln);
    j["uln"] = value(v.uln);
    j["measured"] = value(v.measured);
    j["percentPredicted"] = value(v.percentPredicted);
    j["zScore"] = value(v.zScore);
    j["zMethod"] = text(v.method);
    j["extrapolated"] = v.extrapolated;
    j["reason"] = text(v.reason);
    list.push_back(std::move(j));
  }
  return list;
}

nlohmann::ordered_json InterpretationJson(const KPLInterpretation& in) {
  const auto text = [](const std::string& t) {
    return t.empty() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(t);
  };
  const auto flag = [](const std::optional<bool>& b) { return b ? nlohmann::ordered_json(*b) : nullptr; };
  nlohmann::ordered_json j;
  j["standard"] = "ERS/ATS 2022";
  j["pattern"] = text(in.pattern);
  j["severity"] = text(in.severity);
  j["hyperinflation"] = flag(in.hyperinflation);
  j["airTrapping"] = flag(in.airTrapping);
  j["gasTransfer"] = text(in.gasTransfer);
  j["values"] = nlohmann::ordered_json::array();
  for (const auto& v : in.values)
    j["values"].push_back({{"variable", v.variable}, {"name", v.name}, {"zScore", v.zScore}, {"limit", v.limit},
                           {"severity", text(v.severity)}});
  j["notInterpreted"] = nlohmann::ordered_json::array();
  for (const auto& v : in.notInterpreted)
    j["notInterpreted"].push_back({{"variable", v.variable}, {"name", v.name}, {"reason", v.reason}});
  if (in.bronchodilator) {
    nlohmann::ordered_json bd;
    bd["changes"] = nlohmann::ordered_json::array();
    for (const auto& c : in.bronchodilator->changes)
      bd["changes"].push_back({{"variable", c.variable}, {"name", c.name}, {"before", c.before}, {"after", c.after},
                               {"percentOfPredicted", c.percentOfPredicted}});
    bd["significant"] = in.bronchodilator->significant;
    j["bronchodilator"] = std::move(bd);
  } else {
    j["bronchodilator"] = nullptr;
  }
  j["sentences"] = in.sentences;
  return j;
}

void PrintInterpretation(const KPLInterpretation& in) {
  if (in.sentences.empty()) return;
  std::printf("\nInterpretation (ERS/ATS 2022)\n");
  for (const auto& s : in.sentences) PrintWrapped(s);
}

int Calculate(const CalculateOptions& o) {
  const std::string nothing = "nothing was calculated";
  LoadedVisit loaded;
  if (!LoadVisit(o.settings, o.store, o.visitFile, nothing, loaded)) return 1;
  KPLRegistry& settings = loaded.settings;
  KPLSqliteStore& store = loaded.store;
  const std::unique_ptr<VisitDocument>& doc = loaded.doc;

  // Without --type: the PF values, and the GX ones too when the visit names a
  // GX set or every row is asked for.
  std::string type = o.type;
  if (type.empty()) {
    const auto document = nlohmann::json::parse(loaded.text, nullptr, false);
    type = o.all || (document.is_object() && document.contains("gxPredSetName")) ? "both" : "pf";
  }
  const bool pf = type != "gx";
  const bool gx = type != "pf";
  const std::set<std::int32_t> measuredTests = MeasuredTests(doc->visit);
  const std::string setName = doc->visit.predSetName.empty() ? "Default" : doc->visit.predSetName;
  const std::string gxSetName = doc->visit.gxPredSetName.empty() ? "Default" : doc->visit.gxPredSetName;

  // The calculations and the catalogues printed with them read one state of the store.
  const KPLDataStore::ReadSnapshot snapshot(store);
  const auto storeFailed = [&](const char* what, KPLDataStore::DS_LOAD_RETURN result) {
    return StoreFailed(loaded, what, result, nothing);
  };
  if (snapshot.Result() != KPLDataStore::DS_LOAD_OK) return storeFailed("the predicted sets", snapshot.Result());

  MeasuredChecks measuredChecks;
  if (!CheckMeasured(loaded, o.visitFile, nothing, measuredChecks)) return 1;

  const auto prompt = std::make_shared<OncePrompt>();
  const kpl::platform::ScopedInstall<kpl::platform::Prompt> installed(prompt);
  CKPLPredictedDll entry;
  KPLCalculationNotes notes;
  // The calculator tells of an unknown set through the prompt; say it if it did not, and fail.
  const auto failed = [&](CKPLPredictedDll::PRED_RESULT result, const char* unknownFormat, const std::string& name) {
    if (result == CKPLPredictedDll::PRED_COMPUTED) return false;
    if (result == CKPLPredictedDll::PRED_UNKNOWN_SET) {
      prompt->Ask({KplFormat(unknownFormat, name.c_str())});
      const bool gxSet = std::string_view(unknownFormat).find("GX") != std::string_view::npos;
      std::vector<std::string> sets;
      if (store.LoadSetNames(&sets, gxSet) == KPLDataStore::DS_LOAD_OK)
        Say(SetChoices(name, sets, gxSet));
    } else if (result != CKPLPredictedDll::PRED_LOAD_FAILED) {
      std::fprintf(stderr, "kplpredicted: nothing was calculated\n");
    } else {
      (void)storeFailed(name.c_str(), KPLDataStore::DS_LOAD_STORE_ERROR);
    }
    return true;
  };
  if (pf && failed(entry.Calculate(&store, &settings, &doc->visit, CKPLPredictedDll::PRED_PF, &notes),
                   "Unknown Predicted Set: %s.", setName)) {
    return 1;
  }
  bool gxComputed = gx;
  if (gx) {
    const auto result = entry.Calculate(&store, &settings, &doc->visit, CKPLPredictedDll::PRED_GX, &notes);
    // An unknown GX set leaves the PF values standing; the exit status says the GX ones are missing.
    if (failed(result, "Unknown GX Predicted Set: %s.", gxSetName)) {
      if (!pf || result != CKPLPredictedDll::PRED_UNKNOWN_SET) return 1;
      gxComputed = false;
    }
  }

  bool incomplete = gx && !gxComputed;  // a value asked for did not come: printed empty, exit 1
  std::vector<Row> rows;
  if (pf) {
    KPLVariablesCollection variables;
    variables.variableSet = KPLVariablesCollection::kPFVariables;
    if (const auto r = store.Load(&variables, 1); r != KPLDataStore::DS_LOAD_OK) return storeFailed("the PF variables", r);
    KPLPredSet set;
    set.name = setName;
    if (const auto r = store.Load(&set); r != KPLDataStore::DS_LOAD_OK) return storeFailed("the predicted set", r);
    rows = Collect(doc->visit, variables, AskedFor(set), measuredChecks.Ranges(), notes, measuredTests, o.all);
    // Each reason once, with the variables it took.
    std::map<std::string, std::string> missing;
    for (const auto& r : rows)
      if (!r.values.reason.empty()) {
        std::string& names = missing[r.values.reason];
        names += (names.empty() ? "" : ", ") + r.name;
      }
    for (const auto& [reason, names] : missing) {
      const std::string why = reason.rfind("no value: ", 0) == 0 ? reason.substr(10) : reason;
      std::fprintf(stderr, "kplpredicted: no predicted value for %s: %s\n", names.c_str(), why.c_str());
    }
    if (!missing.empty()) incomplete = true;
  }
  std::vector<Row> gxRows;
  if (gxComputed) {
    KPLVariablesCollection catalogue;
    catalogue.variableSet = KPLVariablesCollection::kGXVariables;
    if (const auto r = store.Load(&catalogue, 1); r != KPLDataStore::DS_LOAD_OK) return storeFailed("the GX variables", r);
    gxRows = CollectGx(doc->visit, catalogue, notes);
    for (const auto& r : gxRows)
      if (r.values.reason.rfind("no value", 0) == 0) {
        std::fprintf(stderr, "kplpredicted: %s: %s\n", r.name.c_str(), r.values.reason.c_str());
        incomplete = true;
      }
  }
  if (o.json) {
    // Both lists always; null for one not asked for or not computed.
    nlohmann::ordered_json out;
    out["predSetName"] = setName;
    out["pf"] = pf ? RowsJson(rows) : nlohmann::ordered_json(nullptr);
    out["gxPredSetName"] = gxSetName;
    out["gx"] = gxComputed ? RowsJson(gxRows) : nlohmann::ordered_json(nullptr);
    out["interpretation"] = pf ? InterpretationJson(Interpret(rows, *doc)) : nlohmann::ordered_json(nullptr);
    // A text that is not UTF-8 (from a table file, say) cannot make the JSON invalid.
    std::printf("%s\n", out.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace).c_str());
    return incomplete ? 1 : 0;
  }
  if (pf) PrintPfTable(rows, setName, o.wide);
  if (pf) PrintInterpretation(Interpret(rows, *doc));
  if (pf && gxComputed) std::printf("\n");
  if (gxComputed) PrintGxTable(gxRows, gxSetName, o.wide);
  return incomplete ? 1 : 0;
}

}  // namespace

void AddCalculateCommand(CLI::App& app) {
  auto o = std::make_shared<CalculateOptions>();
  auto* calc = app.add_subcommand("calculate", "Compute the predicted values and SDs of a visit");
  calc->add_option("VISIT", o->visitFile, "Visit JSON file (see data/examples)")->required();
  calc->add_option("--type", o->type, "pf, gx or both (default: pf, both when the visit names a gxPredSetName)")
      ->transform(Choices({"pf", "gx", "both"}));
  calc->add_option("--store", o->store, "Store file (default: " + DefaultStorePath() + ")");
  calc->add_option("--settings", o->settings, "Settings file (default: " + DefaultSettingsPath() + ")");
  calc->add_flag("--json", o->json, "Print JSON");
  calc->add_flag("--all", o->all,
                 "List every variable of every test, also those the visit has no efforts of and those the set "
                 "gives no value; without --type, the GX values too");
  calc->add_flag("--wide", o->wide, "Also show the variable number, SD, ULN, z method (By), Range and Note");
  calc->callback([o] { SetExitStatus(Calculate(*o)); });
  SetExample(*calc, "kplpredicted calculate data/examples/adult-male.json");
}

}  // namespace kplcli
