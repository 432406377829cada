/*
 * Carries one visit from its text to a result. OpenVisit opens or attaches the store, reads the PF
 * catalogue's names unless the caller holds them, then parses the visit and checks it for
 * plausibility. CalculateVisit takes a read snapshot, checks the measured values, and runs the PF
 * and then the GX calculator through one CKPLPredictedDll while a OncePrompt is installed for the
 * thread; it then gathers rows and an interpretation. ResultJson and its helpers turn a
 * VisitResult into JSON. Each failure is said through the caller's Say and, when a failure pointer
 * is given, classified as a VisitFailure; CalculateVisit needs a LoadedVisit for which OpenVisit
 * returned true.
 */
#include "KPLJobs/VisitCalculation.h"

#include <map>
#include <set>
#include <string_view>

#include "KPLClassLibrary/KplGlobal.h"
#include "KPLDomainObjects/KPLPredSet.h"
#include "KPLDomainObjects/KPLVariableNames.h"
#include "KPLDomainObjects/KPLVariablesCollection.h"
#include "KPLJobs/SetChoices.h"
#include "KPLJobs/StoreOpen.h"
#include "KPLPlatform/Installed.h"
#include "KPLPlatform/Prompt.h"
#include "KPLPredicted/KPLGXPredDlg.h"
#include "KPLPredicted/KPLPlausibility.h"
#include "KPLPredicted/KPLPredicted.h"
#include "KPLPredicted/KPLResultValues.h"
#include "KPLSqliteStore/VariableNames.h"

namespace kpljobs {
namespace {

// Builds one row per kGridRows entry, in that order, with values taken from the notes. The test
// type and unit come from the catalogue entry whose variable number equals the grid's k; when
// several match, the last one wins, and when none does the row keeps test type 0 and an empty
// unit.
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

// Each row becomes one object with a fixed key order; unset optional numbers and empty method or
// reason texts become null, so every key appears on every row.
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

// The standard is fixed as "ERS/ATS 2022". Unset flags and empty texts become null, "values" and
// "notInterpreted" are always arrays (empty when nothing is listed), and "bronchodilator" is null
// when the interpretation has none.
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
    j["values"].push_back({{"variable", v.variable},
                           {"name", v.name},
                           {"zScore", v.zScore},
                           {"limit", v.limit},
                           {"severity", text(v.severity)}});
  j["notInterpreted"] = nlohmann::ordered_json::array();
  for (const auto& v : in.notInterpreted)
    j["notInterpreted"].push_back({{"variable", v.variable}, {"name", v.name}, {"reason", v.reason}});
  if (in.bronchodilator) {
    nlohmann::ordered_json bd;
    bd["changes"] = nlohmann::ordered_json::array();
    for (const auto& c : in.bronchodilator->changes)
      bd["changes"].push_back({{"variable", c.variable},
                               {"name", c.name},
                               {"before", c.before},
                               {"after", c.after},
                               {"percentOfPredicted", c.percentOfPredicted}});
    bd["significant"] = in.bronchodilator->significant;
    j["bronchodilator"] = std::move(bd);
  } else {
    j["bronchodilator"] = nullptr;
  }
  j["sentences"] = in.sentences;
  return j;
}

}  // namespace

// A computed answer is no failure; an unknown set and a failed load keep kinds of their own, and
// every other answer becomes kFailed.
VisitFailure FailureOf(CKPLPredictedDll::PRED_RESULT result) {
  switch (result) {
    case CKPLPredictedDll::PRED_COMPUTED: return VisitFailure::kNone;
    case CKPLPredictedDll::PRED_UNKNOWN_SET: return VisitFailure::kUnknownSet;
    case CKPLPredictedDll::PRED_LOAD_FAILED: return VisitFailure::kStore;
    default: return VisitFailure::kFailed;
  }
}

kpl::platform::PromptAnswer OncePrompt::Ask(const kpl::platform::PromptRequest& request) {
  // insert reports false for a text already said, so each distinct message is said once; the
  // request's default is returned so a calculation never waits for an answer.
  if (said_.insert(request.text).second) say_(request.text);
  return request.defaultAnswer;
}

std::string StoreFailedText(const LoadedVisit& loaded, const std::string& what, KPLDataStore::DS_LOAD_RETURN result,
                            const std::string& nothing) {
  // The store's own error text is preferred, and the load result's text is used only when the
  // store gave none. For example, "the PF variables" with path lab.db gives "cannot read the PF
  // variables from the store lab.db: <why>; nothing was calculated".
  const std::string why = loaded.store->Error().empty() ? KPLDataStore::LoadResultText(result) : loaded.store->Error();
  return "cannot read " + what + " from the store " + loaded.storePath + ": " + why + "; " + nothing;
}

bool OpenVisit(const std::string& storePath, const std::string& visitName, const std::string& nothing, const Say& say,
               LoadedVisit& loaded, VisitFailure* failure) {
  const auto fail = [failure](VisitFailure why) {
    if (failure != nullptr) *failure = why;
    return false;
  };
  // The store's catalogue names the variables a visit may give by name.
  loaded.storePath = storePath;
  // A store the caller gives is used as it is; otherwise one is opened here and owned by ownStore,
  // so it lives as long as the LoadedVisit. The store must be open before names can be read, and
  // the names before the text, because value keys given as names are resolved against them.
  if (loaded.store == nullptr) {
    loaded.ownStore = std::make_unique<KPLContentStore>();
    loaded.store = loaded.ownStore.get();
    if (!OpenStore(*loaded.store, loaded.storePath, &loaded.settings)) {
      say(loaded.store->Error());
      return fail(VisitFailure::kStore);
    }
  }
  // Filled only when the caller holds no names; it is needed only while ReadVisitText parses.
  KPLVariableNames read;
  if (loaded.names == nullptr) {
    if (const auto r = kplstore::LoadVariableNames(*loaded.store, KPLVariablesCollection::kPFVariables, read);
        r != KPLDataStore::DS_LOAD_OK) {
      say(StoreFailedText(loaded, "the PF variables", r, nothing));
      return fail(VisitFailure::kStore);
    }
  }
  std::vector<std::string> errors;
  loaded.doc = ReadVisitText(loaded.text, errors, loaded.names != nullptr ? loaded.names : &read);
  if (!loaded.doc) {
    for (const auto& e : errors) say(visitName + ": " + e);
    say("the visit " + visitName + " is not valid; " + nothing);
    return fail(VisitFailure::kInvalid);
  }
  // A visit that parsed but fails plausibility is dropped (doc reset), so it cannot be calculated.
  if (const auto implausible = KPLPlausibility::Check(loaded.doc->visit); !implausible.empty()) {
    for (const auto& p : implausible) say(visitName + ": " + p);
    say("the visit " + visitName + " is not plausible; " + nothing);
    loaded.doc.reset();
    return fail(VisitFailure::kInvalid);
  }
  // The GX calculator takes the stored age; as a host would, store the age
  // at the visit when the file gives only the birth date.
  if (loaded.doc->visit.age == 0.0f) loaded.doc->visit.age = static_cast<float>(loaded.doc->visit.AgeAtVisit());
  return true;
}

bool CheckMeasured(const LoadedVisit& loaded, const std::string& visitName, const std::string& nothing, const Say& say,
                   MeasuredChecks& checks, VisitFailure* failure) {
  // Loading the checks reads the store, so callers run this inside their read snapshot, as
  // CalculateVisit does; a read failure and a refused value give different failure kinds.
  if (const auto r = checks.Load(*loaded.store); r != KPLDataStore::DS_LOAD_OK) {
    say(StoreFailedText(loaded, "the PF variables", r, nothing));
    if (failure != nullptr) *failure = VisitFailure::kStore;
    return false;
  }
  if (const auto refused = checks.Check(loaded.doc->measured); !refused.empty()) {
    for (const auto& p : refused) say(visitName + ": " + p);
    say("the visit " + visitName + " is not plausible; " + nothing);
    if (failure != nullptr) *failure = VisitFailure::kInvalid;
    return false;
  }
  return true;
}

std::optional<VisitResult> CalculateVisit(LoadedVisit& loaded, const std::string& visitName, const std::string& type,
                                          bool all, const Say& say, VisitFailure* failure) {
  // Sets the failure kind when one was asked for and yields an empty result, so each failing path
  // can return it directly.
  const auto failed = [failure](VisitFailure why) {
    if (failure != nullptr) *failure = why;
    return std::nullopt;
  };
  const std::string nothing = "nothing was calculated";
  KPLContentStore& store = *loaded.store;
  VisitDocument& doc = *loaded.doc;

  std::string chosen = type;
  // With no type given, the raw text decides. It is parsed again without exceptions, so a
  // non-object text gives "pf"; a gxPredSetName key (whatever its value) or `all` gives "both".
  // For example, type "" with {"gxPredSetName": "X"} runs both calculators.
  if (chosen.empty()) {
    const auto document = nlohmann::json::parse(loaded.text, nullptr, false);
    chosen = all || (document.is_object() && document.contains("gxPredSetName")) ? "both" : "pf";
  }
  // Any type other than "gx" runs PF and any other than "pf" runs GX, so "both", or any
  // unrecognised text, runs both.
  const bool pf = chosen != "gx";
  const bool gx = chosen != "pf";
  const std::set<std::int32_t> measuredTests = MeasuredTests(doc.visit);
  VisitResult result;
  result.setName = doc.visit.PfSetName();
  result.gxSetName = doc.visit.GxSetName();

  // The calculations and the catalogues read with them see one state of the store.
  const KPLDataStore::ReadSnapshot snapshot(store);
  const auto storeFailed = [&](const std::string& what, KPLDataStore::DS_LOAD_RETURN r) {
    say(StoreFailedText(loaded, what, r, nothing));
    return failed(VisitFailure::kStore);
  };
  if (snapshot.Result() != KPLDataStore::DS_LOAD_OK) return storeFailed("the predicted sets", snapshot.Result());

  MeasuredChecks measuredChecks;
  // The measured values are checked inside the snapshot and before any calculator runs, so a
  // refused value leaves nothing computed.
  if (!CheckMeasured(loaded, visitName, nothing, say, measuredChecks, failure)) return std::nullopt;

  // Shared by the install and the refused lambda; the install lasts only for this scope, so
  // calculator messages during this call reach say once each.
  const auto prompt = std::make_shared<OncePrompt>(say);
  const kpl::platform::ThreadScopedInstall<kpl::platform::Prompt> installed(prompt);
  CKPLPredictedDll entry(loaded.content);
  KPLCalculationNotes notes;
  // The calculator tells of an unknown set through the prompt; say it if it did not, and fail.
  const auto refused = [&](CKPLPredictedDll::PRED_RESULT r, const char* unknownFormat, const std::string& name) {
    if (r == CKPLPredictedDll::PRED_COMPUTED) return false;
    if (failure != nullptr) *failure = FailureOf(r);
    // The message goes through the prompt, which skips it if the calculator already said it. The
    // store's set names of the same kind are then listed, PF or GX being chosen by whether the
    // format mentions "GX".
    if (r == CKPLPredictedDll::PRED_UNKNOWN_SET) {
      prompt->Ask({KplFormat(unknownFormat, name.c_str())});
      const bool gxSet = std::string_view(unknownFormat).find("GX") != std::string_view::npos;
      std::vector<std::string> sets;
      if (store.LoadSetNames(&sets, gxSet) == KPLDataStore::DS_LOAD_OK) say(SetChoices(name, sets, gxSet));
    } else if (r != CKPLPredictedDll::PRED_LOAD_FAILED) {
      say(nothing);
    } else {
      // A failed load carries no load result of its own, so it is reported as DS_LOAD_STORE_ERROR
      // under the set's name.
      storeFailed(name, KPLDataStore::DS_LOAD_STORE_ERROR);
    }
    return true;
  };
  // PF runs first; an unknown or failed PF set ends the whole calculation before GX is tried.
  if (pf && refused(entry.Calculate(&store, &loaded.settings, &doc.visit, CKPLPredictedDll::PRED_PF, &notes),
                   "Unknown Predicted Set: %s.", result.setName)) {
    return std::nullopt;
  }
  result.gxComputed = gx;
  if (gx) {
    const auto r = entry.Calculate(&store, &loaded.settings, &doc.visit, CKPLPredictedDll::PRED_GX, &notes);
    // An unknown GX set leaves the PF values standing; the result is not whole.
    if (refused(r, "Unknown GX Predicted Set: %s.", result.gxSetName)) {
      // Only an unknown GX set alongside computed PF values is survivable: the failure is reset
      // and gxComputed cleared. For example, "both" with an unknown GX set returns PF rows marked
      // incomplete. Any other GX failure, or any GX failure when only GX was asked for, returns
      // nothing.
      if (!pf || r != CKPLPredictedDll::PRED_UNKNOWN_SET) return std::nullopt;
      if (failure != nullptr) *failure = VisitFailure::kNone;  // the PF values stand
      result.gxComputed = false;
    }
  }

  // At this point the result is incomplete only if GX was asked for but not computed; missing PF
  // or GX values can still add to it below.
  result.incomplete = gx && !result.gxComputed;
  if (pf) {
    // The catalogue and the set the calculator used: the caller's content, or the store's.
    std::shared_ptr<const KPLPredContent> shared;
    KPLPredContent own;
    // With content the caller holds, the set is looked up by name there, and a failure is named by
    // answer.load.what. Without it, the PF catalogue and the named set are loaded from the store
    // inside the same snapshot.
    if (loaded.content != nullptr) {
      const auto answer = loaded.content->Pf(result.setName);
      if (answer.load.result != KPLDataStore::DS_LOAD_OK) return storeFailed(answer.load.what, answer.load.result);
      shared = answer.content;
    } else {
      own.variables.variableSet = KPLVariablesCollection::kPFVariables;
      if (const auto r = store.Load(&own.variables, 1); r != KPLDataStore::DS_LOAD_OK)
        return storeFailed("the PF variables", r);
      own.set.name = result.setName;
      if (const auto r = store.Load(&own.set); r != KPLDataStore::DS_LOAD_OK) return storeFailed("the predicted set", r);
    }
    const KPLPredContent& used = shared ? *shared : own;
    result.rows =
        Collect(doc.visit, used.variables, AskedFor(used.set), measuredChecks.Ranges(), notes, measuredTests, all);
    // Each reason once, with the variables it took.
    std::map<std::string, std::string> missing;
    // Rows sharing a reason are grouped, the map keeping reasons sorted. For example, FEV1 and FVC
    // with reason "no value: no equation" give one line: "no predicted value for FEV1, FVC: no
    // equation", the 10-character "no value: " prefix being dropped.
    for (const auto& r : result.rows)
      if (!r.values.reason.empty()) {
        std::string& names = missing[r.values.reason];
        names += (names.empty() ? "" : ", ") + r.name;
      }
    for (const auto& [reason, names] : missing) {
      const std::string why = reason.rfind("no value: ", 0) == 0 ? reason.substr(10) : reason;
      say("no predicted value for " + names + ": " + why);
    }
    if (!missing.empty()) result.incomplete = true;
    result.pf = true;
    // The interpretation is made only from PF rows, so it stays empty when only GX was calculated.
    result.interpretation = Interpret(result.rows, doc);
  }
  if (result.gxComputed) {
    // The GX catalogue is always loaded from the store, even when the caller holds content.
    KPLVariablesCollection catalogue;
    catalogue.variableSet = KPLVariablesCollection::kGXVariables;
    if (const auto r = store.Load(&catalogue, 1); r != KPLDataStore::DS_LOAD_OK)
      return storeFailed("the GX variables", r);
    result.gxRows = CollectGx(doc.visit, catalogue, notes);
    for (const auto& r : result.gxRows)
      if (r.values.reason.rfind("no value", 0) == 0) {
        say(r.name + ": " + r.values.reason);
        result.incomplete = true;
      }
  }
  return result;
}

nlohmann::ordered_json ResultJson(const VisitResult& result) {
  nlohmann::ordered_json out;
  // Both set names are always written, even for a calculator that did not run, and "pf" and "gx"
  // are null unless computed.
  out["predSetName"] = result.setName;
  out["pf"] = result.pf ? RowsJson(result.rows) : nlohmann::ordered_json(nullptr);
  out["gxPredSetName"] = result.gxSetName;
  out["gx"] = result.gxComputed ? RowsJson(result.gxRows) : nlohmann::ordered_json(nullptr);
  out["interpretation"] =
      result.interpretation ? InterpretationJson(*result.interpretation) : nlohmann::ordered_json(nullptr);
  return out;
}

}  // namespace kpljobs
