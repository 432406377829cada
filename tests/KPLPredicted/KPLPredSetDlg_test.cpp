// The predicted-set chooser: the list in name order with the default chosen,
// the selection handler, "Make Default" answered Yes and No, and its failures.
#include "KPLPredicted/KPLPredSetDlg.h"

#include <gtest/gtest.h>

#include <memory>

#include "KPLClassLibrary/KPLRegistry.h"
#include "KPLPlatform/Installed.h"
#include "KPLPlatform/Prompt.h"
#include "KPLPlatform/SettingsHive.h"
#include "support/MemoryStore.h"

namespace {

using namespace kpl::platform;

// Four predicted sets are stored out of name order and with mixed case, plus two GX sets, and the
// registry is opened and loaded from the hive before any test body runs.
class PredSetDlgTest : public ::testing::Test {
 protected:
  PredSetDlgTest() {
    // The expected order is Adults, children, Default, GLI 2012, so the list must sort without
    // regard to case; plain byte order would put children last.
    for (const char* name : {"Default", "GLI 2012", "children", "Adults"}) {
      KPLPredSet set;
      set.name = name;
      store_.predSets.push_back(set);
    }
    KPLGXPredSet gx;
    gx.name = "Default";
    store_.gxPredSets.push_back(gx);
    gx.name = "Sports";
    store_.gxPredSets.push_back(gx);
    registry_.Open();
    registry_.Load();
  }

  // The settings as another reader of the hive sees them.
  KPLRegistry Reread() {
    // Loads a second registry from the installed hive, so a value shows here only if it was
    // written to the hive, not merely set on registry_.
    KPLRegistry r;
    r.Open();
    r.Load();
    return r;
  }

  // Members are built in declaration order: hive_ and prompt_ before the ScopedInstall members
  // that take them, and both installs before store_ and registry_.
  std::shared_ptr<MemoryHive> hive_ = std::make_shared<MemoryHive>();
  std::shared_ptr<RecordingPrompt> prompt_ = std::make_shared<RecordingPrompt>();
  ScopedInstall<SettingsHive> installHive_{hive_};
  ScopedInstall<Prompt> installPrompt_{prompt_};
  kpl::testing::KPLMemoryStore store_;
  KPLRegistry registry_;
};

TEST_F(PredSetDlgTest, ListsTheSetsInNameOrderWithTheDefaultChosen) {
  registry_.strDefaultPredSetName = "GLI 2012";
  CKPLPredSetDlg dlg(&store_, &registry_);
  ASSERT_TRUE(dlg.OnInitDialog());
  EXPECT_EQ(dlg.Sets(), (std::vector<std::string>{"Adults", "children", "Default", "GLI 2012"}));
  EXPECT_EQ(dlg.List().GetCount(), 4);
  // GLI 2012 is last in the sorted list, hence index 3.
  EXPECT_EQ(dlg.List().GetCurSel(), 3);
  EXPECT_EQ(dlg.SelectedName(), "GLI 2012");

  dlg.List().SelectString("children");
  dlg.OnSelChangeSetList();
  EXPECT_EQ(dlg.SelectedName(), "children");
  EXPECT_EQ(dlg.OnOK(), CKPLPredSetDlg::kOk);
  // Accepting a selected set asks nothing.
  EXPECT_TRUE(prompt_->Requests().empty());
}

TEST_F(PredSetDlgTest, MakeDefaultWritesOnlyOnYes) {
  struct Case {
    PromptAnswer answer;
    const char* stored;
  };
  // registry_ is shared by both passes, so the No pass must run first, while the stored default is
  // still Default; Yes then writes children both in memory and to the hive.
  for (const Case& c : {Case{PromptAnswer::kNo, "Default"}, Case{PromptAnswer::kYes, "children"}}) {
    CKPLPredSetDlg dlg(&store_, &registry_);
    ASSERT_TRUE(dlg.OnInitDialog());
    dlg.List().SelectString("children");
    dlg.OnSelChangeSetList();
    prompt_->QueueAnswer(c.answer);
    EXPECT_EQ(dlg.OnMakeDefault(), c.answer == PromptAnswer::kYes);
    // The last request is the one this pass made; the earlier pass leaves its own in the list.
    const PromptRequest asked = prompt_->Requests().back();
    EXPECT_EQ(asked.text, "Do you want future visits to default to predicteds set: children?");
    EXPECT_EQ(asked.buttons, PromptButtons::kYesNo);
    EXPECT_EQ(asked.icon, PromptIcon::kNone);
    EXPECT_EQ(asked.defaultAnswer, PromptAnswer::kYes);
    EXPECT_EQ(registry_.strDefaultPredSetName, c.stored);
    EXPECT_EQ(Reread().strDefaultPredSetName, c.stored);
  }
}

TEST_F(PredSetDlgTest, GXSetsAndTheirDefault) {
  // The third argument switches the dialog to the GX sets and the GX default.
  CKPLPredSetDlg dlg(&store_, &registry_, true);
  ASSERT_TRUE(dlg.OnInitDialog());
  EXPECT_EQ(dlg.Sets(), (std::vector<std::string>{"Default", "Sports"}));
  EXPECT_EQ(dlg.SelectedName(), "Default");
  // There is no selection-change call here: OnMakeDefault acts on the list's current selection,
  // and only the GX default changes.
  dlg.List().SelectString("Sports");
  prompt_->QueueAnswer(PromptAnswer::kYes);
  EXPECT_TRUE(dlg.OnMakeDefault());
  EXPECT_EQ(Reread().strDefaultGXPredSetName, "Sports");
  EXPECT_EQ(Reread().strDefaultPredSetName, "Default");
}

TEST_F(PredSetDlgTest, WithoutASelectionOrASetNothingHappens) {
  // A default naming no stored set leaves nothing selected, and it is set only in memory, so the
  // hive still reads Default below.
  registry_.strDefaultPredSetName = "Gone";
  CKPLPredSetDlg dlg(&store_, &registry_);
  ASSERT_TRUE(dlg.OnInitDialog());
  EXPECT_EQ(dlg.List().GetCurSel(), -1);
  dlg.OnSelChangeSetList();
  // With no selection, Make Default returns false without prompting, while OK returns 0 and shows
  // one message.
  EXPECT_FALSE(dlg.OnMakeDefault());
  EXPECT_TRUE(prompt_->Requests().empty());
  EXPECT_EQ(dlg.OnOK(), 0);
  ASSERT_EQ(prompt_->Requests().size(), 1u);
  EXPECT_EQ(prompt_->Requests()[0].text, "You must enter a pred set name.");
  EXPECT_EQ(Reread().strDefaultPredSetName, "Default");

  // Every load now fails: OnInitDialog returns false, fills nothing and reports through the
  // prompt.
  store_.failWith = KPLDataStore::DS_LOAD_STORE_ERROR;
  CKPLPredSetDlg failing(&store_, &registry_);
  EXPECT_FALSE(failing.OnInitDialog());
  EXPECT_EQ(failing.List().GetCount(), 0);
  EXPECT_EQ(prompt_->Requests().back().text, "Unable to load pred set collection.");
}

}  // namespace
