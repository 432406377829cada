// kplpredicted store init | list | export | import | check
#include <cstdio>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "KPLDomainObjects/KPLVariablesCollection.h"
#include "KPLPlatform/FileSystem.h"
#include "KPLJobs/StoreJobs.h"
#include "KPLJobs/StoreOpen.h"
#include "KPLSqliteStore/DefaultContent.h"
#include "KPLSqliteStore/StoreCheck.h"
#include "KPLSqliteStore/KPLContentStore.h"
#include "tools/kplpredicted/CliSettings.h"
#include "tools/kplpredicted/Commands.h"
#include "tools/kplpredicted/Messages.h"
#include "tools/kplpredicted/ReportCollector.h"

namespace kplcli {

namespace {

using kplstore::OpenMode;

// Runs the store subcommands. AddStoreCommands registers init, list, export, import and check,
// which all bind their options into one shared StoreOptions, and each callback passes its exit
// code to SetExitStatus. Every command finds the store through StorePath and opens it through
// kpljobs, and reports a failure through Error on standard error with status 1. Init and Import
// check content with ReadCheckedContent before anything is written. List wraps its reads in
// BeginRead and EndRead, and checks db.Error() after each read because the reads return values
// rather than a status.
struct StoreOptions {
  std::string store;
  std::string name;
  std::string output;
  std::string input;
  bool force = false;
  bool gx = false;
  bool replace = false;
  std::string cfg;
};

// An empty --store means the default path, and every command goes through here, so all of them
// agree on which store they open.
std::string StorePath(const StoreOptions& o) { return o.store.empty() ? DefaultStorePath() : o.store; }

// Prints with the program prefix and returns 1, so callers can write return Error(...) as their
// exit status.
int Error(const std::string& message) {
  std::fprintf(stderr, "kplpredicted: %s\n", message.c_str());
  return 1;
}

// A problem with an empty where prints as "file: what"; otherwise it prints as "file: where:
// what".
void PrintProblems(const std::string& file, const std::vector<kplstore::Problem>& problems) {
  for (const auto& p : problems)
    std::fprintf(stderr, "kplpredicted: %s: %s%s%s\n", file.c_str(), p.where.c_str(), p.where.empty() ? "" : ": ", p.what.c_str());
}

int Init(const StoreOptions& o) {
  const std::string path = StorePath(o);
  std::vector<kplstore::ContentFile> files;
  // The embedded content goes through the same checker as an imported file, and the first invalid
  // file stops init before CreateStore, so no store is built from part of the content.
  for (const auto& embedded : kplstore::DefaultContent()) {
    std::vector<kplstore::Problem> problems;
    auto content = kpljobs::ReadCheckedContent(embedded.text, problems);
    if (!content) {
      PrintProblems(embedded.name, problems);
      return Error("the built-in content is invalid");
    }
    files.push_back(std::move(*content));
  }
  std::string why;
  if (!kpljobs::CreateStore(path, files, o.force, why))
    return Error(o.force ? why : why + "; use --force to replace it");
  return ConfirmSaved("created store " + path);
}

int List(const StoreOptions& o) {
  std::string why;
  auto opened = kpljobs::OpenStoreDatabase(StorePath(o), OpenMode::kReadOnly, why);
  if (!opened) return Error(why);
  kplstore::ContentDatabase& db = *opened;
  // ListSets and ReadCatalogue return values, not a status, so a failed read shows only as a
  // non-empty db.Error(), and each read is checked before the next one.
  if (!db.BeginRead()) return Error(db.Error());
  const auto sets = db.ListSets();
  if (!db.Error().empty()) return Error(db.Error());
  // Only the sizes of the PF and GX catalogues are kept, for the summary line.
  const auto pf = db.ReadCatalogue(KPLVariablesCollection::kPFVariables).variables.size();
  if (!db.Error().empty()) return Error(db.Error());
  const auto gx = db.ReadCatalogue(KPLVariablesCollection::kGXVariables).variables.size();
  if (!db.Error().empty()) return Error(db.Error());
  db.EndRead();
  for (const auto& s : sets)
    std::printf("%s  %-24s %s  %zu author choices\n", s.kind.c_str(), s.name.c_str(), s.guid.c_str(), s.authorChoices);
  std::printf("variables: %zu PF, %zu GX\n", pf, gx);
  return 0;
}

int Export(const StoreOptions& o) {
  // When SameFile finds the output is the store itself, nothing is opened; "-" means standard
  // output and skips the check.
  if (o.output != "-" && SameFile(o.output, StorePath(o)))
    return Error("the output " + o.output + " is the store " + StorePath(o) + "; nothing was written");
  std::string why;
  auto opened = kpljobs::OpenStoreDatabase(StorePath(o), OpenMode::kReadOnly, why);
  if (!opened) return Error(why);
  kplstore::ContentDatabase& db = *opened;
  std::optional<kplstore::ContentFile> content;
  if (o.gx) {
    if (auto f = db.ReadGxSetFile(o.name)) content = std::move(*f);
  } else {
    if (auto f = db.ReadPfSetFile(o.name)) content = std::move(*f);
  }
  // An empty db.Error() tells a name that was not found apart from a failed read, and only then
  // are the names of the same kind offered through SetChoices.
  if (!content) {
    if (!db.Error().empty()) return Error(db.Error());
    std::vector<std::string> names;
    for (const auto& set : db.ListSets())
      if ((set.kind == "gx") == o.gx) names.push_back(set.name);
    return Error(std::string(o.gx ? "Unknown GX Predicted Set: " : "Unknown Predicted Set: ") + o.name + ". " +
                 SetChoices(o.name, names, o.gx));
  }
  std::string text;
  // dump throws nlohmann's type_error on a string that is not valid UTF-8; since the output is
  // opened only afterwards, no file is created or truncated then.
  try {
    text = kplstore::WriteContent(*content).dump(2) + "\n";
  } catch (const nlohmann::json::type_error& e) {
    // Only a store written by another program holds such a text.
    return Error("the set \"" + o.name + "\" holds a text that is not UTF-8 (" + e.what() + "); nothing was exported");
  }
  if (o.output == "-") {
    std::fwrite(text.data(), 1, text.size(), stdout);
    return 0;
  }
  // Truncates any earlier file, and flush reports a failed write as an error.
  std::ofstream out(o.output, std::ios::binary | std::ios::trunc);
  out << text;
  if (!out.flush()) return Error("cannot write " + o.output);
  std::printf("exported %s set \"%s\" to %s\n", o.gx ? "GX" : "PF", o.name.c_str(), o.output.c_str());
  return 0;
}

int Import(const StoreOptions& o) {
  // Read whole and in binary, so the checker sees the file's bytes unchanged.
  std::ifstream in(o.input, std::ios::binary);
  if (!in) return Error("cannot read " + o.input);
  std::stringstream text;
  text << in.rdbuf();
  std::vector<kplstore::Problem> problems;
  // Checked before the store is opened, so a file with problems never reaches the store.
  auto content = kpljobs::ReadCheckedContent(text.str(), problems);
  if (!content) {
    PrintProblems(o.input, problems);
    return Error(std::to_string(problems.size()) + " problem(s) in " + o.input + "; nothing was imported");
  }
  std::string why;
  auto opened = kpljobs::OpenStoreDatabase(StorePath(o), OpenMode::kExisting, why);
  if (!opened) return Error(why);
  kplstore::ContentDatabase& db = *opened;
  // The one content file is imported; when it fails, NameTaken() tells whether a stored name
  // blocked it, and then the message points to --replace.
  if (!db.Import({*content}, o.replace)) {
    return Error(db.Error() + (db.NameTaken() ? "; nothing was imported (--replace replaces that set)"
                                              : "; nothing was imported"));
  }
  return ConfirmSaved("imported " + o.input + " into " + StorePath(o));
}

// Loads every set as the calculators do and reports what they would miss.
int Check(const StoreOptions& o) {
  const std::string path = StorePath(o);
  // Without --cfg the spline tables are looked for in the data folder's Cfg/ subfolder.
  const std::string cfg = o.cfg.empty() ? kpl::platform::DefaultDataFolder() + "Cfg/" : o.cfg;
  std::string why;
  auto db = kpljobs::OpenStoreDatabase(path, OpenMode::kReadOnly, why);
  if (!db) return Error(why);
  KPLContentStore store;
  // The store is opened twice, as the database of its rows and as the KPLContentStore the
  // calculators load from, and StoreCheck receives both.
  if (!kpljobs::OpenStore(store, path)) return Error(store.Error());
  const kplstore::StoreCheckResult result =
      kplstore::StoreCheck(*db, store, kpljobs::ParseChecker(), kpljobs::CalculatorTrial(), cfg);
  // An error means the check itself could not run. The findings are printed to standard output one
  // a line, with their count on standard error and status 1.
  if (!result.error.empty()) return Error(result.error);
  for (const auto& p : result.problems) std::printf("%s\n", p.c_str());
  if (!result.problems.empty()) {
    std::fprintf(stderr, "kplpredicted: %zu problem(s) in store %s\n", result.problems.size(), path.c_str());
    return 1;
  }
  std::printf("store %s: no problems\n", path.c_str());
  return 0;
}

}  // namespace

// With settings true, the help also names the settings' shared database before the default path.
std::string StoreOptionHelp(bool settings) {
  return "Store: a file, or a PostgreSQL database as postgresql://HOST/DB, \"host=HOST dbname=DB\" or service=NAME "
         "(default: " + std::string(settings ? "the settings' shared database, else " : "") + DefaultStorePath() + ")";
}

void AddStoreCommands(CLI::App& app) {
  // One StoreOptions serves every subcommand, and require_subcommand(1) lets exactly one run, so
  // their fields never mix.
  auto o = std::make_shared<StoreOptions>();
  auto* store = app.add_subcommand("store", "Create, list, export, import and check the predicted-set store");
  store->require_subcommand(1);
  const std::string storeHelp = StoreOptionHelp(false);

  auto* init = store->add_subcommand("init", "Create the store with the default content");
  init->add_option("--store", o->store, storeHelp);
  init->add_flag("--force", o->force, "Replace an existing file");
  // SetExitStatus keeps the first non-zero status it receives.
  init->callback([o] { SetExitStatus(Init(*o)); });

  auto* list = store->add_subcommand("list", "List the predicted sets");
  list->add_option("--store", o->store, storeHelp);
  list->callback([o] { SetExitStatus(List(*o)); });

  auto* exp = store->add_subcommand("export", "Write one predicted set with its authors as JSON");
  exp->add_option("NAME", o->name, "Predicted set name")->required();
  exp->add_flag("--gx", o->gx, "A GX (exercise) set; PF otherwise");
  exp->add_option("-o,--output", o->output, "Output file (- for standard output)")->required();
  exp->add_option("--store", o->store, storeHelp);
  exp->callback([o] { SetExitStatus(Export(*o)); });

  auto* imp = store->add_subcommand("import", "Check a JSON file and write it into the store in one transaction");
  imp->add_option("FILE", o->input, "Predicted-set or catalogue file")->required();
  imp->add_flag("--replace", o->replace, "Replace a stored set of the same name but another GUID");
  imp->add_option("--store", o->store, storeHelp);
  imp->callback([o] { SetExitStatus(Import(*o)); });

  auto* check = store->add_subcommand("check", "Load every set and report what a calculation would miss");
  check->add_option("--store", o->store, storeHelp);
  check->add_option("--cfg", o->cfg, "Folder of the spline table files (default: the data folder's Cfg)");
  check->callback([o] { SetExitStatus(Check(*o)); });
  SetExample(*store, "kplpredicted store list");
  SetExample(*init, "kplpredicted store init --store my-store.db");
  SetExample(*list, "kplpredicted store list");
  SetExample(*exp, "kplpredicted store export \"GLI 2012\" -o gli2012.json");
  SetExample(*imp, "kplpredicted store import gli2012.json --store my-store.db");
  SetExample(*check, "kplpredicted store check --store my-store.db");
}

}  // namespace kplcli
