// kplpredicted sets list | default: the predicted sets of the store and the
// defaults of future visits, through the predicted-set chooser.

#include <cstdio>
#include <iostream>
#include <memory>
#include <string>

#include "KPLClassLibrary/KPLRegistry.h"
#include "KPLPlatform/Installed.h"
#include "KPLPlatform/Prompt.h"
#include "KPLPlatform/TerminalDialog.h"
#include "KPLPredicted/KPLPredSetDlg.h"
#include "KPLJobs/StoreOpen.h"
#include "KPLSqliteStore/KPLContentStore.h"
#include "tools/kplpredicted/CliSettings.h"
#include "tools/kplpredicted/Commands.h"
#include "tools/kplpredicted/Messages.h"

namespace kplcli {
namespace {

using namespace kpl::platform;

// One SetsOptions instance is shared by both `sets` subcommands, and CLI11 fills it before the
// chosen callback runs. `gx` picks the GX list instead of the PF list, and `yes` answers Yes/No
// questions without asking.
struct SetsOptions {
  std::string store;
  std::string settings;
  std::string name;
  bool gx = false;
  bool yes = false;
};

// Returns exit status 1, so callers can end with `return Fail(...)` and print the message in the
// same step.
int Fail(const std::string& message) {
  std::fprintf(stderr, "kplpredicted: %s\n", message.c_str());
  return 1;
}

// Answers Yes/No questions: with --yes yes, on a terminal by asking, and
// otherwise no (nobody is there to confirm). Other messages go to stderr.
class SetsPrompt final : public Prompt {
 public:
  // Whether input is a terminal is checked once, when the prompt is built, and is not checked
  // again for each question.
  explicit SetsPrompt(bool yes) : yes_(yes), terminal_(InputIsTerminal()) {}

  // `--yes` is tested before the terminal, so piped runs with `--yes` still confirm. On a
  // terminal, an empty line or one starting with y or Y counts as Yes: "" and "yes" give kYes,
  // while "no" gives kNo.
  PromptAnswer Ask(const PromptRequest& request) override {
    if (request.buttons != PromptButtons::kYesNo) {
      std::fprintf(stderr, "kplpredicted: %s\n", request.text.c_str());
      return PromptAnswer::kOk;
    }
    if (yes_) return Answer(PromptAnswer::kYes);
    // Only this path sets refused_, and it leaves confirmed_ false, so MakeDefault can tell "never
    // asked" from "answered No".
    if (!terminal_) {
      refused_ = true;
      return PromptAnswer::kNo;
    }
    std::fprintf(stderr, "%s [Y/n] ", request.text.c_str());
    std::fflush(stderr);
    std::string line;
    // End of input or a read failure counts as No, but not as refused.
    if (!std::getline(std::cin, line)) return Answer(PromptAnswer::kNo);
    return Answer(line.empty() || line[0] == 'y' || line[0] == 'Y' ? PromptAnswer::kYes : PromptAnswer::kNo);
  }
  [[nodiscard]] bool Refused() const { return refused_; }
  [[nodiscard]] bool Confirmed() const { return confirmed_; }

 private:
  // Records whether the latest asked question got Yes. MakeDefault reads this after OnMakeDefault
  // fails.
  PromptAnswer Answer(PromptAnswer answer) {
    confirmed_ = answer == PromptAnswer::kYes;
    return answer;
  }
  bool yes_;
  bool terminal_;
  bool refused_ = false;
  bool confirmed_ = false;
};

// The settings record and the store the commands share.
struct Session {
  KPLRegistry settings;
  KPLContentStore store;
};

// `change`: the settings will be written, so a file that cannot be used is
// an error (said on standard error; error stays empty).
std::unique_ptr<Session> Open(const SetsOptions& o, bool change, std::string& error) {
  // The session lives on the heap and its address does not change. OpenStore and the dialogs keep
  // pointers to its settings and store while the returned pointer is held.
  auto session = std::make_unique<Session>();
  // The read-only path ignores the install result. The change path returns null with `error` left
  // empty, so MakeDefault exits 1 without a second message.
  if (!change) {
    InstallSettings(o.settings);
  } else if (!InstallSettingsToChange(o.settings)) {
    return nullptr;
  }
  // Settings must be opened and loaded first, because ChosenStore picks the store path from
  // `--store` and these loaded settings.
  session->settings.Open();
  session->settings.Load();
  const std::string path = kpljobs::ChosenStore(o.store, &session->settings);
  if (!kpljobs::OpenStore(session->store, path, &session->settings)) {
    error = session->store.Error();
    return nullptr;
  }
  return session;
}

// Prints the PF list first, then the GX list, each from its own dialog. If a dialog fails to
// initialise, List returns 1 with no message of its own.
int List(const SetsOptions& o) {
  std::string error;
  auto session = Open(o, false, error);
  if (!session) return Fail(error);
  for (const bool gx : {false, true}) {
    CKPLPredSetDlg dlg(&session->store, &session->settings, gx);
    if (!dlg.OnInitDialog()) return 1;
    std::printf("%s predicted sets:\n", gx ? "GX" : "PF");
    for (std::size_t i = 0; i < dlg.Sets().size(); ++i) {
      // The index is cast to int32 so it can be compared with GetCurSel, which can be negative.
      // With sets {A, B} and selection 1, it prints "    A" and "  * B".
      const bool chosen = static_cast<std::int32_t>(i) == dlg.List().GetCurSel();
      std::printf("  %s %s\n", chosen ? "*" : " ", dlg.Sets()[i].c_str());
    }
    // A negative selection means the default name matched none of the listed sets.
    if (dlg.List().GetCurSel() < 0) {
      std::printf("  (the default \"%s\" is not in the store)\n", dlg.DefaultName().c_str());
    }
  }
  std::printf("* the default of future visits\n");
  return 0;
}

// Order matters here. The prompt is installed before the dialog exists, so the dialog's questions
// reach SetsPrompt. The name is selected and its length checked before anything is written.
int MakeDefault(const SetsOptions& o) {
  std::string error;
  auto session = Open(o, true, error);
  if (!session) return error.empty() ? 1 : Fail(error);
  auto prompt = std::make_shared<SetsPrompt>(o.yes);
  Installed<Prompt>::Install(prompt);
  CKPLPredSetDlg dlg(&session->store, &session->settings, o.gx);
  if (!dlg.OnInitDialog()) return 1;
  // A negative result means no list entry matches NAME. SetChoices builds the rest of the message
  // from the known sets.
  if (dlg.List().SelectString(o.name) < 0) {
    return Fail(std::string(o.gx ? "Unknown GX Predicted Set: " : "Unknown Predicted Set: ") + o.name + ". " +
                SetChoices(o.name, dlg.Sets(), o.gx));
  }
  // A longer name (from a store made before names were capped) would be stored but not read back.
  const auto* field = KPLRegistry::FindField(o.gx ? "strDefaultGXPredSetName" : "strDefaultPredSetName");
  // bufferSize counts the terminating byte. With a bufferSize of 32, a 31-byte name passes (31 + 1
  // = 32), but a 32-byte name fails.
  if (static_cast<int>(o.name.size()) + 1 > field->bufferSize) {
    return Fail("the settings keep at most " + std::to_string(field->bufferSize - 1) +
                " bytes of a default set's name, not " + std::to_string(o.name.size()) +
                "; rename the set (export, change its name, import); nothing was changed");
  }
  // Runs the dialog's selection-change handler after the programmatic selection, before
  // OnMakeDefault acts on that selection.
  dlg.OnSelChangeSetList();
  if (dlg.OnMakeDefault()) {
    return ConfirmSaved(std::string("future visits default to ") + (o.gx ? "GX" : "PF") + " predicted set \"" +
                        o.name + "\"");
  }
  // When OnMakeDefault fails, the reason is chosen in a fixed order: no terminal, then a No
  // answer, and otherwise the installed SettingsHive's error text.
  if (prompt->Refused()) return Fail("not asked without a terminal; use --yes to confirm; nothing was changed");
  if (!prompt->Confirmed()) return Fail("the default was not changed");
  const std::string why = Installed<SettingsHive>::Get()->Error();
  return Fail("the settings could not be stored" + (why.empty() ? std::string() : ": " + why));
}

}  // namespace

// Both subcommands bind to one shared SetsOptions. `require_subcommand(1)` makes exactly one of
// them run.
void AddSetsCommands(CLI::App& app) {
  auto o = std::make_shared<SetsOptions>();
  auto* sets = app.add_subcommand("sets", "List the predicted sets and choose the default of future visits");
  sets->require_subcommand(1);
  const std::string storeHelp = StoreOptionHelp();
  const std::string settingsHelp = "Settings file (default: " + DefaultSettingsPath() + ")";

  auto* list = sets->add_subcommand("list", "List the PF and GX predicted sets, the defaults marked");
  list->add_option("--store", o->store, storeHelp);
  list->add_option("--settings", o->settings, settingsHelp);
  list->callback([o] { SetExitStatus(List(*o)); });

  auto* def = sets->add_subcommand("default", "Make a predicted set the default of future visits");
  def->add_option("NAME", o->name, "Predicted set name, as listed")->required();
  def->add_flag("--gx", o->gx, "A GX set (the GX default)");
  def->add_flag("--yes", o->yes, "Confirm without asking");
  def->add_option("--store", o->store, storeHelp);
  def->add_option("--settings", o->settings, settingsHelp);
  def->callback([o] { SetExitStatus(MakeDefault(*o)); });
  SetExample(*sets, "kplpredicted sets list");
  SetExample(*list, "kplpredicted sets list");
  SetExample(*def, "kplpredicted sets default \"GLI 2012\" --yes --settings my-settings.db");
}

}  // namespace kplcli
