// The store interface through the in-memory store of the tests: loads by
// name, refusals, the variable-set selector, and the calculators' order of
// loads followed by the selected-author build.
#include <gtest/gtest.h>

#include <string>

#include "KPLDomainObjects/KPLDataStore.h"
#include "KPLDomainObjects/KPLGXPredSelectedAuthorsCollection.h"
#include "KPLDomainObjects/KPLPredSelectedAuthorsCollection.h"
#include "support/MemoryStore.h"
#include "support/ReportCapture.h"

namespace {

using kpl::testing::KPLMemoryStore;
using kpl::testing::ReportCapture;

// The same GUID text goes into the choice's author GUIDs and the author's own GUID, so both sides
// that BuildSelectedAuthors brings together carry equal values.
constexpr const char* kGuid = "{6B29FC40-CA47-1067-B31D-00DD010662DA}";

// Seeds the memory store with one prediction set named "Default" (three age ranges, one author
// choice for variable 4), one author with a single equation for variable 4, one PF variable (4,
// "FEV1"), one GX variable (5) and one GX prediction set whose MVV method is 2; the tests read
// these values back.
void Fill(KPLMemoryStore& store) {
  KPLPredSet set;
  set.name = "Default";
  // With these ranges AgeGroupOf puts 19.5, past the end 19 of the second range, in group 1, as
  // the first test expects.
  set.ageGroups.ageRanges = {{{0, 17}, {18, 19}, {20, 120}}};
  KPLPredSelectedAuthor2 choice;
  choice.variableNumber = 4;
  // fill gives every slot of both fixed-size arrays the same name and GUID, so whichever slot the
  // build reads names author "A".
  choice.authorNames.fill("A");
  choice.authorGuids.fill(kGuid);
  set.authorChoices.Append(choice);
  store.predSets.push_back(set);

  KPLPredAuthor author;
  author.name = "A";
  author.guid.Set(kGuid);
  KPLPredVariable record;
  record.variableNumber = 4;
  record.equations[3] = "0.04*HEIGHTCM-2";  // female, age group 0, race group 0
  author.equations.Append(record);
  store.predAuthors.Append(author);

  KPLVariable fev1;
  fev1.variableNumber = 4;
  fev1.name = "FEV1";
  store.pfVariables.Append(fev1);
  KPLVariable vo2;
  vo2.variableNumber = 5;
  store.gxVariables.Append(vo2);

  KPLGXPredSet gx;
  gx.name = "Default";
  gx.options.mvvMethod = 2;
  store.gxPredSets.push_back(gx);
}

// Follows the calculators' order: the set is loaded by name first, then the authors and the
// variables with parameter 1, and only then does BuildSelectedAuthors combine the set with the
// authors; the GX set and GX variables are loaded the same way.
TEST(DataStore, CalculatorOrderLoadsTheSetThenAuthorsAndVariablesThenBuilds) {
  KPLMemoryStore store;
  Fill(store);
  // The loads go through a const KPLDataStore reference, so the test calls the store interface
  // rather than the memory store's own members.
  const KPLDataStore& base = store;
  KPLPredSet set;
  KPLPredAuthorsCollection authors;
  KPLVariablesCollection variables;
  // The selector must be chosen before the load; a collection left at selector 0 is refused with
  // DS_LOAD_BAD_ARGUMENT, as the next test shows.
  variables.variableSet = KPLVariablesCollection::kPFVariables;
  set.name = "Default";
  // ASSERT rather than EXPECT: the later checks and the build read this set, so a failed load
  // stops the test here.
  ASSERT_EQ(base.Load(&set), KPLDataStore::DS_LOAD_OK);
  EXPECT_EQ(base.Load(&authors, 1), KPLDataStore::DS_LOAD_OK);
  EXPECT_EQ(base.Load(&variables, 1), KPLDataStore::DS_LOAD_OK);
  EXPECT_TRUE(set.IsLoaded());
  EXPECT_FALSE(set.IsModified());
  EXPECT_EQ(set.ageGroups.AgeGroupOf(19.5), 1);
  EXPECT_EQ(variables.variableSet, KPLVariablesCollection::kPFVariables);
  ASSERT_EQ(variables.count, 1);
  EXPECT_EQ(variables.Items()[0].name, "FEV1");

  KPLPredSelectedAuthorsCollection selected;
  selected.BuildSelectedAuthors(&set, &authors);
  const KPLPredSelectedAuthor* entry = selected.Find(4, 0, 2, 0);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->EquationForRace(7), "0.04*HEIGHTCM-2");  // singleEquation by default

  KPLGXPredSet gx;
  gx.name = "Default";
  KPLVariablesCollection gxVariables;
  gxVariables.variableSet = KPLVariablesCollection::kGXVariables;
  ASSERT_EQ(base.Load(&gx), KPLDataStore::DS_LOAD_OK);
  EXPECT_EQ(gx.options.mvvMethod, 2);
  EXPECT_EQ(base.Load(&gxVariables, 1), KPLDataStore::DS_LOAD_OK);
  ASSERT_EQ(gxVariables.count, 1);
  EXPECT_EQ(gxVariables.Items()[0].variableNumber, 5);
}

// Each case uses a fresh store, so neither the opened flag nor failWith carries over; the
// prediction set and the GX set must answer the same code, and the set must stay empty, unloaded
// and keep the name it was given.
TEST(DataStore, FailedLoadsAnswerTheirCodeAndChangeNothing) {
  struct Case {
    const char* label;
    const char* name;
    bool opened;
    KPLDataStore::DS_LOAD_RETURN failWith;
    KPLDataStore::DS_LOAD_RETURN expected;
  };
  const Case cases[] = {
      {"unknown name", "Missing", true, KPLDataStore::DS_LOAD_OK, KPLDataStore::DS_LOAD_NOT_FOUND},
      {"names compare exactly", "default", true, KPLDataStore::DS_LOAD_OK, KPLDataStore::DS_LOAD_NOT_FOUND},
      {"store closed", "Default", false, KPLDataStore::DS_LOAD_OK, KPLDataStore::DS_LOAD_NOT_OPENED},
      {"store error", "Default", true, KPLDataStore::DS_LOAD_STORE_ERROR, KPLDataStore::DS_LOAD_STORE_ERROR},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.label);
    KPLMemoryStore store;
    Fill(store);
    store.SetOpened(tc.opened);
    store.failWith = tc.failWith;
    EXPECT_EQ(store.IsOpened(), tc.opened);
    KPLPredSet set;
    set.name = tc.name;
    KPLGXPredSet gx;
    gx.name = tc.name;
    EXPECT_EQ(store.Load(&set), tc.expected);
    EXPECT_EQ(store.Load(&gx), tc.expected);
    EXPECT_EQ(set.authorChoices.count, 0);
    EXPECT_FALSE(set.IsLoaded());
    EXPECT_EQ(set.name, tc.name);
  }

  KPLMemoryStore store;
  Fill(store);
  KPLVariablesCollection unselected;  // selector 0
  EXPECT_EQ(store.Load(&unselected, 1), KPLDataStore::DS_LOAD_BAD_ARGUMENT);
  EXPECT_EQ(store.Load(static_cast<KPLPredSet*>(nullptr)), KPLDataStore::DS_LOAD_BAD_ARGUMENT);
  // loadCount is atomic and read with load(); this store saw just the two refused calls, so a call
  // refused for a bad argument is still counted.
  EXPECT_EQ(store.loadCount.load(), 2);
  EXPECT_STREQ(KPLDataStore::LoadResultText(KPLDataStore::DS_LOAD_NOT_FOUND), "not found");
}

// A store that lets the test call the host's callbacks back.
class CallbackStore : public KPLMemoryStore {
 public:
  // Call answers -1 when the callback is empty, otherwise the callback's own result; Switch, Close
  // and CheckGXAutoSave read the callback members the store's setters fill.
  int Call(const DBCallback& f) const { return f ? f() : -1; }
  int Switch() const { return Call(dbSwitchFunction_); }
  int Close() const { return Call(dbCloseFunction_); }
  int CheckGXAutoSave() const { return Call(dbCheckGXAutoSaveFunction_); }
};

// A new memory store starts opened and answers null for all three databases; each setter fills its
// own slot, shown by each call returning its own value 1, 2 or 3.
TEST(DataStore, HostMembersAnswerAndKeepTheHostsCallbacks) {
  CallbackStore store;
  EXPECT_TRUE(store.IsOpened());
  store.SetOpened(false);
  EXPECT_FALSE(store.IsOpened());
  EXPECT_EQ(store.GetPatientDatabase(), nullptr);
  EXPECT_EQ(store.GetAuditDatabase(), nullptr);
  EXPECT_EQ(store.GetQueryDatabase(), nullptr);
  EXPECT_EQ(store.Switch(), -1);
  store.SetDBSwitchFunction([] { return 1; });
  store.SetDBCloseFunction([] { return 2; });
  store.SetDBCheckGXAutoSaveFunction([] { return 3; });
  EXPECT_EQ(store.Switch(), 1);
  EXPECT_EQ(store.Close(), 2);
  EXPECT_EQ(store.CheckGXAutoSave(), 3);
}

}  // namespace
