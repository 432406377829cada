// Collections of records held by value: the table of concrete collections
// (module, messages, capacity, Clear extras), the cursor rules, deep copies,
// flags and validation; and the GUID value.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "KPLDomainObjects/KPLGXPredVariablesCollection.h"
#include "KPLDomainObjects/KPLItemsCollection.h"
#include "KPLDomainObjects/KPLPredVariablesCollection.h"
#include "KPLDomainObjects/KPLVariablesCollection.h"
#include "support/ReportCapture.h"

namespace {

using kpl::testing::ReportCapture;

// A small record standing in for the element classes of the collections.
class Record : public KPLDomainObject {
 public:
  // By default a record is number 0 and passes validation; passing false makes Validate fail, so a
  // test can put a failing item at a chosen position.
  explicit Record(int n = 0, bool passes = true) : number(n), valid(passes) {}
  // The result record is ignored here; the collection's Validate writes itemIndex itself, as
  // ValidateStopsAtTheFirstFailingItem checks.
  [[nodiscard]] bool Validate(KPLValidationResult* /*result*/) const override { return valid; }
  int number;
  bool valid;
};

// The kind chooses which concrete collection the template behaves as: its module name, its
// messages and its Clear value, as the rows below list.
template <KPLCollectionKind kKind>
using RecordCollection = KPLItemsCollection<Record, KPLDomainCollection, kKind>;

// One row per concrete collection; each table test loops over Rows() and builds a fresh collection
// with make, so no case sees another's state.
struct Row {
  const char* label;
  // The collection is handed back through a base-class pointer, so the table tests use only the
  // KPLDomainCollection interface.
  std::function<std::unique_ptr<KPLDomainCollection>()> make;
  std::string module;
  std::string itemMessage;     // with index 5
  std::string currentMessage;  // with index −1
  // Append and AppendMoved accept items up to this count and ignore further ones without a report.
  int capacity;                // 0: none
  // The value Clear writes into storeParameters[0]: 8 for variables, 6 for both author collections
  // and 0 for the rest.
  int firstStoreParameter;
  bool ownCheck;  // ValidateCollection of a collection whose items pass
};

template <class C>
std::function<std::unique_ptr<KPLDomainCollection>()> Maker() {
  // The lambda captures nothing; every call builds a new default-constructed C.
  return [] { return std::make_unique<C>(); };
}

// Ten rows; the GX pred selected authors 2 row shares the messages of pred selected authors 2 and
// differs only in its module, and only the two pred-variable collections pass their own check when
// their items pass.
std::vector<Row> Rows() {
  return {
      {"variables", Maker<KPLVariablesCollection>(), "KPLDomainObjects/KPLVariablesCollection",
       "Invalid variable index: 5.", "Invalid current variable index: -1.", 0, 8, false},
      {"pred variables", Maker<KPLPredVariablesCollection>(), "KPLDomainObjects/KPLPredVariablesCollection",
       "Invalid pred variable index: 5.", "Invalid current pred variable index: -1.", 100, 0, true},
      {"GX pred variables", Maker<KPLGXPredVariablesCollection>(), "KPLDomainObjects/KPLGXPredVariablesCollection",
       "Invalid GX Variables index: 5.", "Invalid current GX Variable index: -1.", 50, 0, true},
      {"pred authors", Maker<RecordCollection<KPLCollectionKind::kPredAuthors>>(),
       "KPLDomainObjects/KPLPredAuthorsCollection", "Invalid pred authors index: 5.",
       "Invalid current pred authors index: -1.", 0, 6, false},
      {"GX pred authors", Maker<RecordCollection<KPLCollectionKind::kGXPredAuthors>>(),
       "KPLDomainObjects/KPLGXPredAuthorsCollection", "Invalid GX Pred Authors index: 5.",
       "Invalid current GX Pred Authors index: -1.", 0, 6, false},
      {"pred selected authors", Maker<RecordCollection<KPLCollectionKind::kPredSelectedAuthors>>(),
       "KPLDomainObjects/KPLPredSelectedAuthorsCollection", "Invalid pred selected author index: 5.",
       "Invalid current pred selected author index: -1.", 0, 0, false},
      {"pred selected authors 2", Maker<RecordCollection<KPLCollectionKind::kPredSelectedAuthors2>>(),
       "KPLDomainObjects/KPLPredSelectedAuthorsCollection2", "Invalid pred selected author2 index: 5.",
       "Invalid current pred selected author2 index: -1.", 0, 0, false},
      {"GX pred selected authors", Maker<RecordCollection<KPLCollectionKind::kGXPredSelectedAuthors>>(),
       "KPLDomainObjects/KPLGXPredSelectedAuthorsCollection", "Invalid GX Pred Selected Authors index: 5.",
       "Invalid current GX Pred Selected Authors index: -1.", 0, 0, false},
      {"GX pred selected authors 2", Maker<RecordCollection<KPLCollectionKind::kGXPredSelectedAuthors2>>(),
       "KPLDomainObjects/KPLGXPredSelectedAuthorsCollection2", "Invalid pred selected author2 index: 5.",
       "Invalid current pred selected author2 index: -1.", 0, 0, false},
      {"race corrections", Maker<RecordCollection<KPLCollectionKind::kRaceCorrections>>(),
       "KPLDomainObjects/KPLRaceCorrectionsCollection", "Invalid race correction index: 5.",
       "Invalid current race correction index: -1.", 0, 0, false},
  };
}

// An item of the collection's own element class, distinguished by `n`.
std::unique_ptr<KPLDomainObject> ItemFor(KPLDomainCollection& c, int n) {
  // dynamic_cast picks the element class this collection accepts; an item of another class would
  // be reported and ignored, as AppendOfAnotherClassIsReportedAndIgnored shows, so the table tests
  // need the matching class.
  if (dynamic_cast<KPLVariablesCollection*>(&c) != nullptr) {
    auto v = std::make_unique<KPLVariable>();
    v->variableNumber = n;
    return v;
  }
  if (dynamic_cast<KPLPredVariablesCollection*>(&c) != nullptr) {
    auto v = std::make_unique<KPLPredVariable>();
    v->variableNumber = n;
    return v;
  }
  if (dynamic_cast<KPLGXPredVariablesCollection*>(&c) != nullptr) {
    auto v = std::make_unique<KPLGXPredVariable>();
    v->variableNumber = n;
    return v;
  }
  // Every RecordCollection row takes a Record.
  return std::make_unique<Record>(n);
}

// On a new collection currentIndex is -1 and count is 0, so GetCurrentItem and GetItem(5) both
// answer null; each reports once, in call order, under the collection's own module name.
TEST(CollectionTable, EachCollectionReportsItsOwnModuleAndMessages) {
  for (const Row& row : Rows()) {
    SCOPED_TRACE(row.label);
    std::unique_ptr<KPLDomainCollection> c = row.make();
    ReportCapture capture;
    EXPECT_EQ(c->GetCurrentItem(), nullptr);
    EXPECT_EQ(c->GetItem(5), nullptr);
    const auto reports = capture.Reports();
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0].moduleName, row.module);
    EXPECT_EQ(reports[0].message, row.currentMessage);
    EXPECT_EQ(reports[1].moduleName, row.module);
    EXPECT_EQ(reports[1].message, row.itemMessage);
  }
}

TEST(CollectionTable, ClearSetsTheFirstStoreParameterAndEmptiesTheRest) {
  for (const Row& row : Rows()) {
    SCOPED_TRACE(row.label);
    std::unique_ptr<KPLDomainCollection> c = row.make();
    // Every member Clear resets is first given a non-default value, so each expectation below
    // proves Clear reset it; of the six parameters only the first gets a value back, the row's
    // firstStoreParameter.
    c->storeParameters = {1, 2, 3, 4, 5, 6};
    c->storeKey = 9;
    c->collectionGuid.Set("abc");
    // The temporary item is copied in and destroyed at the end of the statement.
    c->Append(*ItemFor(*c, 1));
    c->currentIndex = 0;
    c->SetLoaded(true);
    c->Clear();
    EXPECT_EQ(c->count, 0);
    EXPECT_EQ(c->currentIndex, -1);
    EXPECT_EQ(c->storeParameters, (std::array<std::int32_t, 6>{row.firstStoreParameter, 0, 0, 0, 0, 0}));
    EXPECT_EQ(c->storeKey, 0);
    EXPECT_FALSE(c->collectionGuid.IsSet());
    EXPECT_FALSE(c->IsModified());
    EXPECT_FALSE(c->IsLoaded());
  }
}

// Only rows with a capacity run; after filling to capacity, one more copied and one more moved
// item must change neither the count nor the modified flag, and produce no report.
TEST(CollectionTable, AppendStopsSilentlyAtTheCapacity) {
  for (const Row& row : Rows()) {
    if (row.capacity == 0) continue;
    SCOPED_TRACE(row.label);
    std::unique_ptr<KPLDomainCollection> c = row.make();
    for (int i = 0; i < row.capacity; ++i) c->Append(*ItemFor(*c, i));
    ASSERT_EQ(c->count, row.capacity);
    // Cleared so the check below shows that the refused appends did not set it.
    c->SetModified(false);
    ReportCapture capture;
    c->Append(*ItemFor(*c, 1000));
    c->AppendMoved(*ItemFor(*c, 1001));
    EXPECT_EQ(c->count, row.capacity);
    EXPECT_FALSE(c->IsModified());
    EXPECT_EQ(capture.Count(), 0u);
  }
}

TEST(CollectionTable, OwnCheckOfACollectionWhoseItemsPass) {
  for (const Row& row : Rows()) {
    SCOPED_TRACE(row.label);
    std::unique_ptr<KPLDomainCollection> c = row.make();
    c->Append(*ItemFor(*c, 1));
    c->Append(*ItemFor(*c, 2));
    KPLValidationResult result;
    EXPECT_EQ(c->Validate(&result), row.ownCheck);
  }
}

using Records = RecordCollection<KPLCollectionKind::kRaceCorrections>;

// Items() covers only the first count items, so this lists the numbers a caller can reach, in
// storage order.
std::vector<int> Numbers(const Records& c) {
  std::vector<int> out;
  for (const Record& r : c.Items()) out.push_back(r.number);
  return out;
}

// Built with Append, so the result is marked modified; tests that check the flag clear it first.
Records Make(std::initializer_list<int> numbers) {
  Records c;
  for (int n : numbers) c.Append(Record(n));
  return c;
}

TEST(Collection, NewCollectionIsEmptyWithoutCurrentItem) {
  Records c;
  EXPECT_EQ(c.count, 0);
  EXPECT_EQ(c.currentIndex, -1);
  EXPECT_FALSE(c.IsModified());
}

// Valid indices run from 0 to count - 1; with three items both 3 and -1 are refused, and each
// message carries the index that was asked for.
TEST(Collection, GetItemAcceptsZeroToCountMinusOne) {
  Records c = Make({10, 20, 30});
  ReportCapture capture;
  ASSERT_NE(c.GetItem(2), nullptr);
  EXPECT_EQ(c.GetItem(2)->number, 30);
  EXPECT_EQ(c.GetItem(0)->number, 10);
  EXPECT_EQ(c.GetItem(3), nullptr);
  EXPECT_EQ(c.GetItem(-1), nullptr);
  EXPECT_EQ(capture.Messages(), (std::vector<std::string>{"Invalid race correction index: 3.",
                                                          "Invalid race correction index: -1."}));
}

// The collection keeps its own copy: changing the local afterwards does not reach it, the loaded
// flag travels with the copy, and the cursor stays put.
TEST(Collection, AppendCopiesAtTheEndAndKeepsTheCursor) {
  Records c = Make({1});
  c.currentIndex = 0;
  c.SetModified(false);
  Record item(2);
  item.SetLoaded(true);
  c.Append(item);
  item.number = 99;  // the collection holds its own copy
  EXPECT_EQ(Numbers(c), (std::vector<int>{1, 2}));
  EXPECT_TRUE(c.GetItem(1)->IsLoaded());  // the copy carries the flags
  EXPECT_EQ(c.currentIndex, 0);
  EXPECT_TRUE(c.IsModified());
}

// Insert shifts the current item and those after it one place right and leaves the cursor on the
// new item; a cursor equal to count appends, e.g. {1, 2} with cursor 2 gives {1, 2, 9}.
TEST(Collection, InsertPutsTheCopyAtTheCurrentIndex) {
  struct Case {
    const char* label;
    int current;
    std::vector<int> expected;
  };
  const Case cases[] = {
      {"first", 0, {9, 1, 2}},
      {"middle", 1, {1, 9, 2}},
      {"at count appends", 2, {1, 2, 9}},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.label);
    Records c = Make({1, 2});
    c.currentIndex = tc.current;
    c.Insert(Record(9));
    EXPECT_EQ(Numbers(c), tc.expected);
    EXPECT_EQ(c.currentIndex, tc.current);
    EXPECT_EQ(c.GetCurrentItem()->number, 9);
    EXPECT_EQ(c.count, 3);
  }
}

// Removing the last item pulls the cursor back one (2 to 1); removing a middle one keeps the
// index, which then names the next item (index 1 now holds 3); removing the only item leaves -1.
TEST(Collection, RemoveTakesTheCurrentItemAndKeepsTheCursorInRange) {
  struct Case {
    const char* label;
    std::initializer_list<int> items;
    int current;
    std::vector<int> expected;
    int expectedCurrent;
  };
  const Case cases[] = {
      {"last of three", {1, 2, 3}, 2, {1, 2}, 1},
      {"middle of three", {1, 2, 3}, 1, {1, 3}, 1},
      {"only item", {1}, 0, {}, -1},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.label);
    Records c = Make(tc.items);
    c.currentIndex = tc.current;
    c.SetModified(false);
    c.Remove();
    EXPECT_EQ(Numbers(c), tc.expected);
    EXPECT_EQ(c.count, static_cast<int>(tc.expected.size()));
    EXPECT_EQ(c.currentIndex, tc.expectedCurrent);
    EXPECT_TRUE(c.IsModified());
  }
}

// The cursor limits of Insert and Remove are the caller's; breaking them is
// reported and leaves the collection as it was.
TEST(Collection, CursorOutOfRangeIsReportedAndChangesNothing) {
  // Insert accepts a cursor from 0 to count and Remove one from 0 to count - 1, so with two items
  // 3 and -1 are refused for Insert and 2 and -1 for Remove, four reports in all.
  Records c = Make({1, 2});
  c.SetModified(false);
  ReportCapture capture;
  c.currentIndex = 3;
  c.Insert(Record(9));
  c.currentIndex = -1;
  c.Insert(Record(9));
  c.currentIndex = 2;
  c.Remove();
  c.currentIndex = -1;
  c.Remove();
  EXPECT_EQ(Numbers(c), (std::vector<int>{1, 2}));
  EXPECT_FALSE(c.IsModified());
  EXPECT_EQ(capture.Messages(),
            (std::vector<std::string>{
                "Invalid current race correction index: 3.", "Invalid current race correction index: -1.",
                "Invalid current race correction index: 2.", "Invalid current race correction index: -1."}));
}

// A KPLVariable is a domain object but not a Record, so both the copy and the move are refused,
// under the race corrections module.
TEST(Collection, AppendOfAnotherClassIsReportedAndIgnored) {
  Records c;
  ReportCapture capture;
  c.Append(KPLVariable());
  KPLVariable other;
  c.AppendMoved(other);
  EXPECT_EQ(c.count, 0);
  ASSERT_EQ(capture.Count(), 2u);
  EXPECT_EQ(capture.Reports()[0].moduleName, "KPLDomainObjects/KPLRaceCorrectionsCollection");
}

TEST(Collection, AppendMovedTakesTheItemAtTheEnd) {
  Records c = Make({1});
  Record item(2);
  item.SetLoaded(true);
  c.AppendMoved(item);
  EXPECT_EQ(Numbers(c), (std::vector<int>{1, 2}));
  EXPECT_TRUE(c.GetItem(1)->IsLoaded());
  EXPECT_TRUE(c.IsModified());
}

// Twenty appends of the first item bring four items to 24, and the last is still an intact copy of
// number 1.
TEST(Collection, AppendingAnOwnItemCopiesIt) {
  Records c = Make({1, 2, 3, 4});
  for (int i = 0; i < 20; ++i) c.Append(*c.GetItem(0));  // grows the storage under the argument
  EXPECT_EQ(c.count, 24);
  EXPECT_EQ(c.GetItem(23)->number, 1);
}

// SetCount(1) keeps {1} and pulls the cursor from 2 back to 0, the last index left; a count above
// what is stored (2 > 1) is refused and reported.
TEST(Collection, SetCountDropsLaterItemsAndRefusesMoreThanStored) {
  Records c = Make({1, 2, 3});
  c.currentIndex = 2;
  c.SetModified(false);
  c.SetCount(1);
  EXPECT_EQ(Numbers(c), (std::vector<int>{1}));
  EXPECT_EQ(c.currentIndex, 0);
  EXPECT_TRUE(c.IsModified());
  ReportCapture capture;
  c.SetCount(2);
  EXPECT_EQ(c.count, 1);
  EXPECT_EQ(capture.Messages(), (std::vector<std::string>{"Invalid item count: 2."}));
}

TEST(Collection, ItemsCutOffByALoweredCountStayGone) {
  // An owner lowers count directly; Append stores at position count.
  Records c = Make({1, 2, 3, 4});
  // Lowering count directly hides items 3 and 4 from GetItem and Items(), and the next Append
  // writes at position 2, so the old third item is replaced by 9.
  c.count = 2;
  EXPECT_EQ(c.GetItem(2), nullptr);
  EXPECT_EQ(c.Items().size(), 2u);
  c.Append(Record(9));
  EXPECT_EQ(Numbers(c), (std::vector<int>{1, 2, 9}));
  c.Append(Record(10));
  EXPECT_EQ(Numbers(c), (std::vector<int>{1, 2, 9, 10}));

  // SetCount cannot raise the count again over the cut-off items, and a count
  // raised directly exposes nothing that was not stored.
  ReportCapture capture;
  c.count = 1;
  c.SetCount(3);
  EXPECT_EQ(c.count, 1);
  // With count raised past the four stored items, GetItem(4) still answers null and the next
  // Append lands at stored position 4, so the collection ends with the five items listed.
  c.count = 6;
  EXPECT_EQ(c.GetItem(4), nullptr);
  c.Append(Record(11));
  EXPECT_EQ(Numbers(c), (std::vector<int>{1, 2, 9, 10, 11}));
  EXPECT_EQ(capture.Messages().front(), "Invalid item count: 3.");
}

// Assignment replaces the target's single item with copies of the source's three; changing the
// copy's first item leaves the source's alone, and cursor, count, store parameters, key, GUID and
// both flags come from the source.
TEST(Collection, AssignmentCopiesItemsAndMembersDeeply) {
  Records source = Make({1, 2, 3});
  source.currentIndex = 1;
  source.storeParameters = {1, 2, 3, 4, 5, 6};
  source.storeKey = 7;
  source.collectionGuid.Set("guid");
  source.SetModified(false);
  source.SetLoaded(true);

  Records copy = Make({8});
  copy = source;
  copy.GetItem(0)->number = 100;
  EXPECT_EQ(source.GetItem(0)->number, 1);
  EXPECT_EQ(Numbers(copy), (std::vector<int>{100, 2, 3}));
  EXPECT_EQ(copy.currentIndex, 1);
  EXPECT_EQ(copy.count, 3);
  EXPECT_EQ(copy.storeParameters, source.storeParameters);
  EXPECT_EQ(copy.storeKey, 7);
  EXPECT_EQ(copy.collectionGuid, source.collectionGuid);
  EXPECT_FALSE(copy.IsModified());  // the source's flag, not the appends'
  EXPECT_TRUE(copy.IsLoaded());

  const Records constructed(source);
  EXPECT_EQ(Numbers(constructed), (std::vector<int>{1, 2, 3}));
}

// The collection answers modified when its own flag is set or any item's flag is set, even after
// its own flag was cleared.
TEST(Collection, ModifiedWhenItselfOrAnyItemIs) {
  Records c = Make({1, 2});
  c.SetModified(false);
  EXPECT_FALSE(c.IsModified());
  c.GetItem(1)->SetModified(true);
  EXPECT_TRUE(c.IsModified());
}

// MarkAsNew makes every item modified and not loaded, but leaves the collection's own loaded flag
// as it was.
TEST(Collection, MarkAsNewMarksEveryItemAndKeepsTheOwnLoadedFlag) {
  Records c = Make({1, 2});
  c.SetModified(false);
  c.SetLoaded(true);
  for (Record& r : c.Items()) {
    r.SetLoaded(true);
    r.SetModified(false);
  }
  c.MarkAsNew();
  EXPECT_TRUE(c.IsLoaded());
  for (const Record& r : c.Items()) {
    EXPECT_TRUE(r.IsModified());
    EXPECT_FALSE(r.IsLoaded());
  }
}

// Items are checked in order and the check stops at the first failure: item 1 fails, so itemIndex
// is 1 although item 2 fails too; the preset -5 shows the index is written.
TEST(Collection, ValidateStopsAtTheFirstFailingItem) {
  Records c;
  c.Append(Record(1));
  c.Append(Record(2, false));
  c.Append(Record(3, false));
  KPLValidationResult result;
  result.itemIndex = -5;
  EXPECT_FALSE(c.Validate(&result));
  EXPECT_EQ(result.itemIndex, 1);
  EXPECT_FALSE(c.Validate(nullptr));  // no result record: still answers
}

// Pred variables count as duplicates only with the same number and kind, so 5/0 and 5/1 pass; on
// failure itemIndex is the later item of the first pair found and errorCode is 3. In the third
// case i = 0 meets its twin at j = 3 before i = 1 meets j = 2, so the index is 3.
TEST(Collection, DuplicateEquationsFailTheOwnCheck) {
  const auto pf = [](int number, int kind) {
    KPLPredVariable v;
    v.variableNumber = number;
    v.kind = kind;
    return v;
  };
  struct PFCase {
    const char* label;
    std::vector<KPLPredVariable> items;
    bool passes;
    int itemIndex;
  };
  const PFCase pfCases[] = {
      {"predicted and SD of one variable", {pf(5, 0), pf(5, 1)}, true, 0},
      {"two predicted of one variable", {pf(5, 0), pf(7, 0), pf(5, 0)}, false, 2},
      {"first pair found by i then j", {pf(1, 0), pf(2, 0), pf(2, 0), pf(1, 0)}, false, 3},
  };
  for (const PFCase& tc : pfCases) {
    SCOPED_TRACE(tc.label);
    KPLPredVariablesCollection c;
    for (const auto& v : tc.items) c.Append(v);
    KPLValidationResult result;
    EXPECT_EQ(c.Validate(&result), tc.passes);
    if (!tc.passes) {
      EXPECT_EQ(result.itemIndex, tc.itemIndex);
      EXPECT_EQ(result.errorCode, 3);
    }
  }

  // With equal numbers and the other members left at their defaults, 5, 7, 5 fails at the third
  // item, index 2, with the same code 3.
  KPLGXPredVariablesCollection gx;
  for (int n : {5, 7, 5}) {
    KPLGXPredVariable v;
    v.variableNumber = n;
    gx.Append(v);
  }
  KPLValidationResult result;
  EXPECT_FALSE(gx.Validate(&result));
  EXPECT_EQ(result.itemIndex, 2);
  EXPECT_EQ(result.errorCode, 3);
}

// A new object is neither modified nor loaded; MarkAsNew sets modified and clears loaded, copy
// assignment carries the modified flag over, and Clear resets it.
TEST(DomainObject, FlagsAndMarkAsNew) {
  KPLVariable v;
  EXPECT_FALSE(v.IsModified());
  EXPECT_FALSE(v.IsLoaded());
  v.SetLoaded(true);
  v.MarkAsNew();
  EXPECT_TRUE(v.IsModified());
  EXPECT_FALSE(v.IsLoaded());
  KPLVariable copy;
  copy = v;
  EXPECT_TRUE(copy.IsModified());
  v.Clear();
  EXPECT_FALSE(v.IsModified());
}

// Set upper-cases the text and marks the GUID set, so "AB-12-cd" equals "ab-12-cd"; a GUID whose
// flag is cleared differs from a set one, and Empty makes it equal to a default KPLGuid.
TEST(Guid, SetGetEmptyAndEquality) {
  KPLGuid g;
  g.Set("ab-12-cd");
  EXPECT_EQ(g.Get(), "AB-12-CD");
  EXPECT_TRUE(g.IsSet());

  KPLGuid unset = g;
  unset.Set("");  // clears the flag, keeps the text
  EXPECT_FALSE(unset.IsSet());
  EXPECT_EQ(unset.Get(), "");
  EXPECT_NE(unset, g);

  KPLGuid again;
  again.Set("AB-12-cd");
  EXPECT_EQ(again, g);

  g.Empty();
  EXPECT_EQ(g, KPLGuid());
}

}  // namespace
