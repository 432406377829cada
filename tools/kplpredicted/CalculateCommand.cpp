// kplpredicted calculate VISIT.json: the main job.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <sstream>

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
#include "KPLPredicted/KPLPlausibility.h"
#include "KPLPredicted/KPLPredDlg.h"
#include "KPLPredicted/KPLPredicted.h"
#include "KPLPredicted/KPLResultValues.h"
#include "KPLSqliteStore/KPLSqliteStore.h"
#include "KPLSqliteStore/VariableNames.h"
#include "tools/kplpredicted/CliSettings.h"
#include "tools/kplpredicted/Commands.h"
#include "tools/kplpredicted/MeasuredRanges.h"
#include "tools/kplpredicted/Messages.h"
#include "tools/kplpredicted/VisitJson.h"

namespace kplcli {
namespace {

struct CalculateOptions {
  std::string visitFile;
  std::string type = "both";
  std::string store;
  std::string settings;
  bool json = false;
  bool all = false;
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

// One variable of the visit.
struct Row {
  std::int32_t testType;
  std::int32_t variable;
  std::string name;
  std::string unit;
  int decimals;
  KPLResultValues values;
};

// The variables the set names an author for.
std::set<std::int32_t> AskedFor(const KPLPredSet& set) {
  std::set<std::int32_t> asked;
  for (const auto& choice : set.authorChoices.Items()) {
    for (const auto& guid : choice.authorGuids)
      if (!guid.empty()) asked.insert(choice.variableNumber);
  }
  return asked;
}

std::vector<Row> Collect(KPLVisit& visit, const KPLVariablesCollection& variables, const std::set<std::int32_t>& asked,
                         std::span<const KPLPlausibility::VariableRange> ranges, const KPLCalculationNotes& notes,
                         bool all) {
  std::vector<Row> rows;
  KPLResultValues::VisitEfforts efforts(visit);
  for (const auto& v : variables.Items()) {
    auto values = KPLResultValues::OfPfVariable(efforts, v, asked.count(v.variableNumber) != 0, notes,
                                                KPLPlausibility::PositiveOnly(ranges, v.variableNumber));
    if (!values) continue;
    Row row{v.testType, v.variableNumber, v.name, v.text2, v.decimals, std::move(*values)};
    if (!all && !row.values.Listed()) continue;
    rows.push_back(std::move(row));
  }
  return rows;
}

// One GX quantity, in grid order.
struct GxRow {
  std::string name;
  std::string unit;
  int decimals;
  KPLResultValues values;
};

std::vector<GxRow> CollectGx(const KPLVisit& visit, const KPLVariablesCollection& catalogue,
                             const KPLCalculationNotes& notes) {
  std::vector<GxRow> rows;
  for (const auto& grid : CKPLGXPredDlg::kGridRows) {
    GxRow row{grid.label, "", grid.decimals, KPLResultValues::OfGxQuantity(visit, grid.k, notes)};
    for (const auto& v : catalogue.Items()) {
      if (v.variableNumber == grid.k) row.unit = v.text2;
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

void PrintTable(const std::vector<Row>& rows, const std::string& setName) {
  std::printf("PF predicted values, set \"%s\"\n", setName.c_str());
  std::printf("%-10s %5s  %-34s %10s %9s %10s %10s  %-14s %10s %7s %7s %-3s  %-12s  %s\n", "Test", "Var", "Name",
              "Predicted", "SD", "LLN", "ULN", "Unit", "Measured", "%Pred", "Z", "By", "Range", "Note");
  for (const auto& r : rows) {
    const int d = std::clamp(r.decimals, 0, 6);
    const KPLResultValues& v = r.values;
    std::printf("%-10s %5d  %-34.34s %10s %9s %10s %10s  %-14.14s %10s %7s %7s %-3s  %-12s  %s\n",
                std::string(CKPLPredDlg::TestLabel(r.testType)).c_str(), r.variable, r.name.c_str(),
                Optional(v.predicted, d).c_str(), Optional(v.sd, d).c_str(), Optional(v.lln, d).c_str(),
                Optional(v.uln, d).c_str(), r.unit.c_str(), Optional(v.measured, d).c_str(),
                Optional(v.percentPredicted, 0).c_str(), Optional(v.zScore, 2).c_str(), v.method.c_str(),
                v.extrapolated ? "extrapolated" : "", v.reason.c_str());
  }
}

void PrintGxTable(const std::vector<GxRow>& rows, const std::string& setName) {
  std::printf("GX predicted values, set \"%s\"\n", setName.c_str());
  std::printf("%-34s %10s  %-14s  %-12s  %s\n", "Name", "Predicted", "Unit", "Range", "Note");
  for (const auto& r : rows) {
    std::printf("%-34s %10s  %-14s  %-12s  %s\n", r.name.c_str(),
                Optional(r.values.predicted, std::max(r.decimals, 0)).c_str(), r.unit.c_str(),
                r.values.extrapolated ? "extrapolated" : "", r.values.reason.c_str());
  }
}

nlohmann::ordered_json GxJson(const std::vector<GxRow>& rows) {
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const auto& r : rows) {
    nlohmann::ordered_json j;
    j["name"] = r.name;
    j["value"] = r.values.predicted ? nlohmann::ordered_json(*r.values.predicted) : nullptr;
    j["unit"] = r.unit;
    j["extrapolated"] = r.values.extrapolated;
    if (!r.values.reason.empty()) j["reason"] = r.values.reason;
    list.push_back(std::move(j));
  }
  return list;
}

nlohmann::ordered_json PfJson(const std::vector<Row>& rows) {
  const auto value = [](const std::optional<double>& v) { return v ? nlohmann::ordered_json(*v) : nullptr; };
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const auto& r : rows) {
    const KPLResultValues& v = r.values;
    nlohmann::ordered_json j;
    j["testType"] = r.testType;
    j["test"] = std::string(CKPLPredDlg::TestLabel(r.testType));
    j["variable"] = r.variable;
    j["name"] = r.name;
    j["predicted"] = value(v.predicted);
    j["sd"] = value(v.sd);
    j["lln"] = value(v.lln);
    j["uln"] = value(v.uln);
    j["zMethod"] = v.method.empty() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(v.method);
    j["extrapolated"] = v.extrapolated;
    j["unit"] = r.unit;
    if (v.measured) {
      j["measured"] = *v.measured;
      j["percentPredicted"] = value(v.percentPredicted);
      j["zScore"] = value(v.zScore);
    }
    if (!v.reason.empty()) j["reason"] = v.reason;
    list.push_back(std::move(j));
  }
  return list;
}

int Calculate(const CalculateOptions& o) {
  const bool pf = o.type != "gx";
  const bool gx = o.type != "pf";
  // Installed first: reading the visit may already report through them.
  KPLRegistry settings;
  if (!LoadSettingsForCalculation(o.settings, settings)) return 1;
  std::string text, readError;
  if (!ReadTextFile(o.visitFile, text, readError)) {
    Say("cannot read the visit " + o.visitFile + ": " + readError + "; nothing was calculated");
    return 1;
  }
  // The store's catalogue names the variables a visit may give by name.
  KPLSqliteStore store;
  const std::string storePath = o.store.empty() ? DefaultStorePath() : o.store;
  if (!store.Open(storePath)) {
    Say(store.Error());
    return 1;
  }
  KPLVariableNames names;
  if (const auto r = kplstore::LoadVariableNames(store, KPLVariablesCollection::kPFVariables, names);
      r != KPLDataStore::DS_LOAD_OK) {
    Say("cannot read the PF variables from the store " + storePath + ": " +
        (store.Error().empty() ? KPLDataStore::LoadResultText(r) : store.Error()) + "; nothing was calculated");
    return 1;
  }
  std::vector<std::string> errors;
  auto doc = ReadVisitText(text, errors, &names);
  if (!doc) {
    for (const auto& e : errors) Say(o.visitFile + ": " + e);
    Say("the visit " + o.visitFile + " is not valid; nothing was calculated");
    return 1;
  }

  if (const auto implausible = KPLPlausibility::Check(doc->visit); !implausible.empty()) {
    for (const auto& p : implausible) Say(o.visitFile + ": " + p);
    Say("the visit " + o.visitFile + " is not plausible; nothing was calculated");
    return 1;
  }
  const std::string setName = doc->visit.predSetName.empty() ? "Default" : doc->visit.predSetName;
  const std::string gxSetName = doc->visit.gxPredSetName.empty() ? "Default" : doc->visit.gxPredSetName;

  // The GX calculator takes the stored age; as a host would, store the age
  // at the visit when the file gives only the birth date.
  if (doc->visit.age == 0.0f) doc->visit.age = static_cast<float>(doc->visit.AgeAtVisit());

  // The calculations and the catalogues printed with them read one state of the store.
  const KPLDataStore::ReadSnapshot snapshot(store);
  const auto storeFailed = [&](const char* what, KPLDataStore::DS_LOAD_RETURN result) {
    const std::string why = store.Error().empty() ? KPLDataStore::LoadResultText(result) : store.Error();
    std::fprintf(stderr, "kplpredicted: cannot read %s from the store %s: %s; nothing was calculated\n", what,
                 storePath.c_str(), why.c_str());
    return 1;
  };
  if (snapshot.Result() != KPLDataStore::DS_LOAD_OK) return storeFailed("the predicted sets", snapshot.Result());

  MeasuredChecks measuredChecks;
  if (const auto r = measuredChecks.Load(store); r != KPLDataStore::DS_LOAD_OK)
    return storeFailed("the PF variables", r);
  if (const auto refused = measuredChecks.Check(doc->measured); !refused.empty()) {
    for (const auto& p : refused) Say(o.visitFile + ": " + p);
    Say("the visit " + o.visitFile + " is not plausible; nothing was calculated");
    return 1;
  }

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
    rows = Collect(doc->visit, variables, AskedFor(set), measuredChecks.Ranges(), notes, o.all);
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
  std::vector<GxRow> gxRows;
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
    nlohmann::ordered_json out;
    if (pf) {
      out["predSetName"] = setName;
      out["pf"] = PfJson(rows);
    }
    if (gx) {
      out["gxPredSetName"] = gxSetName;
      out["gx"] = gxComputed ? GxJson(gxRows) : nlohmann::ordered_json(nullptr);
    }
    // A text that is not UTF-8 (from a table file, say) cannot make the JSON invalid.
    std::printf("%s\n", out.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace).c_str());
    return incomplete ? 1 : 0;
  }
  if (pf) PrintTable(rows, setName);
  if (pf && gxComputed) std::printf("\n");
  if (gxComputed) PrintGxTable(gxRows, gxSetName);
  return incomplete ? 1 : 0;
}

}  // namespace

void AddCalculateCommand(CLI::App& app) {
  auto o = std::make_shared<CalculateOptions>();
  auto* calc = app.add_subcommand("calculate", "Compute the predicted values and SDs of a visit");
  calc->add_option("VISIT", o->visitFile, "Visit JSON file (see data/examples)")->required();
  calc->add_option("--type", o->type, "pf, gx or both (default)")->transform(Choices({"pf", "gx", "both"}));
  calc->add_option("--store", o->store, "Store file (default: " + DefaultStorePath() + ")");
  calc->add_option("--settings", o->settings, "Settings file (default: " + DefaultSettingsPath() + ")");
  calc->add_flag("--json", o->json, "Print JSON");
  calc->add_flag("--all", o->all, "Also list variables the set gives no value (predicted and SD 0)");
  calc->callback([o] { SetExitStatus(Calculate(*o)); });
  SetExample(*calc, "kplpredicted calculate data/examples/adult-male.json");
}

}  // namespace kplcli
