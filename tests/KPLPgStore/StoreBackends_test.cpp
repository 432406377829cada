// The store suite over both backends: an SQLite file and a PostgreSQL
// database give back what was imported, keep hostile names as given, change
// nothing on a failed import and keep one state within a read snapshot.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "KPLDomainObjects/KPLPredSet.h"
#include "KPLDomainObjects/KPLPredAuthorsCollection.h"
#include "KPLPgStore/PgDatabase.h"
#include "KPLSqliteStore/DefaultContent.h"
#include "KPLSqliteStore/KPLContentStore.h"
#include "KPLSqliteStore/StoreDatabase.h"
#include "support/ServerDatabase.h"
#include "support/TempDir.h"

namespace {

using kplstore::ContentDatabase;
using kplstore::ContentFile;
using kplstore::OpenMode;
using kplstore::PfSetFile;

// A default text that does not parse is recorded as a test failure naming it, and it is left out
// of the list.
std::vector<ContentFile> DefaultFiles() {
  std::vector<ContentFile> files;
  for (const auto& f : kplstore::DefaultContent()) {
    std::vector<kplstore::Problem> problems;
    auto content = kplstore::ReadContentText(f.text, nullptr, problems);
    EXPECT_TRUE(content) << f.name;
    if (content) files.push_back(std::move(*content));
  }
  return files;
}

// Returns a copy of the PF set file whose name matches exactly, case included. If there is none,
// it records a failure and returns a default-constructed file so the caller can carry on.
PfSetFile PfFile(const std::vector<ContentFile>& files, const std::string& name) {
  for (const auto& f : files)
    if (const auto* pf = std::get_if<PfSetFile>(&f); pf && pf->set.name == name) return *pf;
  ADD_FAILURE() << "no PF set " << name;
  return {};
}

// Runs with the parameter "sqlite" or "postgresql". SetUp creates the store at Location() and
// imports the default content into db_.
class StoreBackendTest : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    if (Server()) KPL_REQUIRE_SERVER(server_);
    files_ = DefaultFiles();
    db_ = Open(OpenMode::kCreate);
    ASSERT_TRUE(db_->IsOpen()) << db_->Error();
    ASSERT_TRUE(db_->Import(files_)) << db_->Error();
  }
  [[nodiscard]] bool Server() const { return std::string(GetParam()) == "postgresql"; }
  // The SQLite store is store.db in the test's temporary folder; the server store is the test
  // database.
  [[nodiscard]] std::string Location() const { return Server() ? server_.Conninfo() : dir_.File("store.db"); }
  // Another connection to the same store.
  std::unique_ptr<ContentDatabase> Open(OpenMode mode) const {
    if (Server()) {
      auto db = std::make_unique<kplpg::PgDatabase>();
      (void)db->Open(Location(), mode);
      return db;
    }
    auto db = std::make_unique<kplstore::StoreDatabase>();
    (void)db->Open(Location(), mode, 200);
    return db;
  }

  kpl::testing::ServerDatabase server_;
  kpl::testing::TempDir dir_;
  std::vector<ContentFile> files_;
  std::unique_ptr<ContentDatabase> db_;
};

// The name generator makes each instantiated test name end in the backend text.
INSTANTIATE_TEST_SUITE_P(Backends, StoreBackendTest, ::testing::Values("sqlite", "postgresql"),
                         [](const auto& info) { return std::string(info.param); });

TEST_P(StoreBackendTest, GivesBackWhatWasImported) {
  for (const auto& file : files_) {
    if (const auto* pf = std::get_if<PfSetFile>(&file)) {
      EXPECT_EQ(db_->ReadPfSetFile(pf->set.name), *pf) << pf->set.name;
    } else if (const auto* gx = std::get_if<kplstore::GxSetFile>(&file)) {
      EXPECT_EQ(db_->ReadGxSetFile(gx->set.name), *gx) << gx->set.name;
    } else {
      const auto& catalogue = std::get<kplstore::VariableCatalogue>(file);
      EXPECT_EQ(db_->ReadCatalogue(catalogue.variableSet), catalogue);
    }
  }
  std::string listed;
  for (const auto& s : db_->ListSets()) listed += s.kind + ":" + s.name + ";";
  // Lists PF sets before GX sets, in this order, for the default content.
  EXPECT_EQ(listed, "pf:Default;pf:GLI 2012;pf:GLI Global;gx:Default;");

  // Names compare without ASCII case; a missing set is no error of the store.
  KPLContentStore store;
  ASSERT_TRUE(store.Open(Open(OpenMode::kReadOnly))) << store.Error();
  KPLPredSet set;
  // The lower-case name still finds "GLI 2012", as the GUID check below shows.
  set.name = "gli 2012";
  EXPECT_EQ(store.Load(&set), KPLDataStore::DS_LOAD_OK);
  EXPECT_EQ(set.guid.Get(), PfFile(files_, "GLI 2012").set.guid);
  KPLPredSet missing;
  missing.name = "GLI 2013";
  // A missing set gives DS_LOAD_NOT_FOUND with an empty error, unlike a store failure.
  EXPECT_EQ(store.Load(&missing), KPLDataStore::DS_LOAD_NOT_FOUND);
  EXPECT_EQ(store.Error(), "");
}

TEST_P(StoreBackendTest, KeepsHostileNamesAsGiven) {
  // The names hold an SQL quote and comment, a $1 placeholder, a printf directive, backslashes,
  // non-ASCII text, and a string over 10 KiB. Each must be stored and read back unchanged.
  const std::string names[] = {
      "O'Brien; DROP TABLE pf_sets; --",
      "quote \" and backslash \\ and $1 and %s and \\x00-ish",
      "Ünïcödé 肺活量 'set'",
      std::string(10 * 1024, 'x') + "';",
  };
  int n = 0;
  for (const auto& name : names) {
    PfSetFile file = PfFile(files_, "GLI 2012");
    file.set.name = name;
    // n gives each import a distinct GUID, ending in 0 to 3 for the four names, so each import
    // adds a set. The GUID keeps its form only while there are fewer than ten names.
    file.set.guid = "{00000000-0000-0000-0000-00000000000" + std::to_string(n++) + "}";
    for (auto& author : file.authors) author.name = name + " / " + author.name;
    SCOPED_TRACE(name.substr(0, 40));
    ASSERT_TRUE(db_->Import({file})) << db_->Error();
    EXPECT_EQ(db_->ReadPfSetFile(name), file);
  }
  // The four default sets plus one per hostile name. Default reading back unchanged shows the
  // first name dropped no table.
  EXPECT_EQ(db_->ListSets().size(), 4u + std::size(names));
  EXPECT_EQ(db_->ReadPfSetFile("Default"), PfFile(files_, "Default"));
}

TEST_P(StoreBackendTest, AFailedImportChangesNothing) {
  const auto version = db_->DataVersion();
  PfSetFile renamed = PfFile(files_, "GLI 2012");
  renamed.set.name = "Renamed";
  renamed.set.guid = "{11111111-1111-1111-1111-111111111111}";
  PfSetFile taken = PfFile(files_, "GLI 2012");
  taken.set.name = "default";  // Default's name, another GUID
  taken.set.guid = "{22222222-2222-2222-2222-222222222222}";
  // "default" matches Default's name without case but has another GUID. The whole import fails,
  // and the earlier "Renamed" file in the same call is not written either.
  EXPECT_FALSE(db_->Import({renamed, taken}));
  EXPECT_TRUE(db_->NameTaken());
  EXPECT_NE(db_->Error().find("another set of the same name"), std::string::npos) << db_->Error();
  EXPECT_FALSE(db_->ReadPfSetFile("Renamed"));
  // The failed read of "Renamed" leaves no error, since a missing set is not a store error.
  EXPECT_EQ(db_->Error(), "");
  EXPECT_EQ(db_->ReadPfSetFile("Default"), PfFile(files_, "Default"));
  EXPECT_EQ(db_->DataVersion(), version);

  // With true as the second argument, the same import succeeds and the clashing name now holds the
  // taken file's GUID.
  ASSERT_TRUE(db_->Import({renamed, taken}, true)) << db_->Error();
  EXPECT_EQ(db_->ReadPfSetFile("DEFAULT")->set.guid, taken.set.guid);
}

TEST_P(StoreBackendTest, ASnapshotKeepsOneStateOfTheStore) {
  KPLContentStore store;
  ASSERT_TRUE(store.Open(Open(OpenMode::kReadOnly))) << store.Error();
  PfSetFile changed = PfFile(files_, "Default");
  const std::size_t before = changed.set.authorChoices.size();
  // Dropping the last author choice makes the changed set's count before - 1.
  changed.set.authorChoices.pop_back();
  auto writer = Open(OpenMode::kExisting);
  ASSERT_TRUE(writer->IsOpen()) << writer->Error();
  // Each call loads Default again through the read-only store, so it shows whatever state that
  // store currently sees.
  const auto choices = [&store] {
    KPLPredSet set;
    set.name = "Default";
    EXPECT_EQ(store.Load(&set), KPLDataStore::DS_LOAD_OK) << store.Error();
    return set.authorChoices.Items().size();
  };
  {
    const KPLDataStore::ReadSnapshot snapshot(store);
    ASSERT_EQ(snapshot.Result(), KPLDataStore::DS_LOAD_OK) << store.Error();
    EXPECT_EQ(choices(), before);
    // The file's writer waits for its readers; the server's does not.
    const bool imported = writer->Import({changed});
    // With SQLite the import fails while the snapshot is held; with the server it commits. Either
    // way the snapshot still shows the old count.
    EXPECT_EQ(imported, Server()) << writer->Error();
    EXPECT_EQ(choices(), before) << "the snapshot's state";
  }
  if (!Server()) {
    // The SQLite import is repeated once the snapshot is gone; the server's already committed.
    ASSERT_TRUE(writer->Import({changed})) << writer->Error();
  }
  EXPECT_EQ(choices(), before - 1) << "after the snapshot, the import's";
}

}  // namespace
