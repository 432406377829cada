// What the server store says when the server fails it: a refused login, a
// database without a store, a newer schema, a lost connection and a
// statement time-out are store errors with the server's message, never an
// empty result.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "KPLDomainObjects/KPLPredAuthorsCollection.h"
#include "KPLDomainObjects/KPLPredSet.h"
#include "KPLPgStore/KPLPgStore.h"
#include "KPLPgStore/PgDatabase.h"
#include "KPLSqliteStore/DefaultContent.h"
#include "support/ServerDatabase.h"

namespace {

using kpl::testing::ServerDatabase;
using kplpg::PgConnection;
using kplpg::PgDatabase;
using kplpg::PgParams;
using kplstore::OpenMode;

// Parses each built-in default content text into a content file. A text that does not parse is
// left out silently and its problems are discarded, so the list can be shorter than
// DefaultContent().
std::vector<kplstore::ContentFile> DefaultFiles() {
  std::vector<kplstore::ContentFile> files;
  for (const auto& f : kplstore::DefaultContent()) {
    std::vector<kplstore::Problem> problems;
    if (auto content = kplstore::ReadContentText(f.text, nullptr, problems)) files.push_back(std::move(*content));
  }
  return files;
}

TEST(ServerStore, OpeningRefusesWhatIsNoUsableStore) {
  ServerDatabase server;
  KPL_REQUIRE_SERVER(server);
  {
    // Creates a store in the test database, so the schema_version table exists for the UPDATE
    // below. The scope closes this PgDatabase before the cases open the same database.
    PgDatabase newer;
    ASSERT_TRUE(newer.Open(server.Conninfo(), OpenMode::kCreate)) << newer.Error();
  }
  // A second database with no store schema in it, for the "database without a store" case.
  ServerDatabase empty;
  PgConnection admin;
  ASSERT_TRUE(admin.Connect(server.Conninfo(), 10, 0)) << admin.Error();
  // Raises the stored schema version to 7. Opening server.Conninfo() then meets a schema newer
  // than the program's, which the expected message gives as 1.
  ASSERT_TRUE(admin.Exec("UPDATE kplpredicted.schema_version SET version = 7").ok()) << admin.Error();

  const struct {
    const char* label;
    std::string conninfo;
    const char* message;
  } cases[] = {
      {"a login the server refuses", server.Base() + " user=no_such_role", "role \"no_such_role\" does not exist"},
      {"a database that does not exist", server.Base() + " dbname=no_such_db", "database \"no_such_db\" does not exist"},
      {"a database without a store", empty.Conninfo(), "holds no predicted-set store (no schema kplpredicted)"},
      {"a store of a newer schema", server.Conninfo(), "schema version 7 is newer than this program's (1)"},
      {"no server at all", "host=/nonexistent/folder dbname=x", "No such file or directory"},
  };
  // Every failed Open must leave the store unopened. Its error must start with "cannot open store
  // " and carry the message from the server or the store.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    KPLPgStore store;
    EXPECT_FALSE(store.Open(c.conninfo));
    EXPECT_FALSE(store.IsOpened());
    EXPECT_NE(store.Error().find("cannot open store "), std::string::npos) << store.Error();
    EXPECT_NE(store.Error().find(c.message), std::string::npos) << store.Error();
    KPLPredSet set;
    set.name = "Default";
    // After a failed Open, Load answers DS_LOAD_NOT_OPENED rather than an empty set.
    EXPECT_EQ(store.Load(&set), KPLDataStore::DS_LOAD_NOT_OPENED);
  }
  // Nothing was created in the database without a store.
  PgDatabase reader;
  // A read-only open of the empty database still fails, so the failed KPLPgStore::Open created no
  // schema there.
  EXPECT_FALSE(reader.Open(empty.Conninfo(), OpenMode::kReadOnly));
}

// SetUp fills the test database with the default content. It also connects admin_, a separate
// session used to lock tables or to end other sessions.
class ServerStoreLoads : public ::testing::Test {
 protected:
  void SetUp() override {
    KPL_REQUIRE_SERVER(server_);
    PgDatabase db;
    ASSERT_TRUE(db.Open(server_.Conninfo(), OpenMode::kCreate)) << db.Error();
    ASSERT_TRUE(db.Create(DefaultFiles(), false)) << db.Error();
    ASSERT_TRUE(admin_.Connect(server_.Conninfo(), 10, 0)) << admin_.Error();
  }
  // Ends every other connection to the test database, as a server that
  // stops or restarts does.
  void Terminate() {
    // Ends every backend on the test database except the admin's own. At least one must end, so
    // the caller needs an open store connection before calling this.
    const auto r = admin_.Run(
        "SELECT count(pg_terminate_backend(pid)) FROM pg_stat_activity WHERE datname = $1 AND pid <> pg_backend_pid()",
        PgParams().Text(server_.Name()));
    ASSERT_TRUE(r.ok()) << admin_.Error();
    ASSERT_GE(r.Int(0, 0), 1);
  }
  ServerDatabase server_;
  PgConnection admin_;
};

// Ending the connection inside a read snapshot makes the next load in that snapshot a store error
// that names the termination. That load leaves the collection empty. Once the snapshot ends, the
// store connects again and the same load succeeds.
TEST_F(ServerStoreLoads, ALostConnectionFailsTheReadUnderWayAndIsMadeAgainForTheNext) {
  KPLPgStore store;
  ASSERT_TRUE(store.Open(server_.Conninfo())) << store.Error();
  {
    const KPLDataStore::ReadSnapshot snapshot(store);
    ASSERT_EQ(snapshot.Result(), KPLDataStore::DS_LOAD_OK);
    KPLPredSet set;
    set.name = "Default";
    ASSERT_EQ(store.Load(&set), KPLDataStore::DS_LOAD_OK);
    ASSERT_NO_FATAL_FAILURE(Terminate());
    KPLPredAuthorsCollection authors;
    EXPECT_EQ(store.Load(&authors, 1), KPLDataStore::DS_LOAD_STORE_ERROR);
    EXPECT_NE(store.Error().find("terminat"), std::string::npos) << store.Error();
    EXPECT_EQ(authors.Items().size(), 0u);
  }
  KPLPredAuthorsCollection authors;
  // This is outside the snapshot's scope, so the store makes a new connection for this read.
  EXPECT_EQ(store.Load(&authors, 1), KPLDataStore::DS_LOAD_OK) << store.Error();
  EXPECT_GT(authors.Items().size(), 0u);
}

TEST_F(ServerStoreLoads, AStatementTimeOutIsAStoreError) {
  KPLPgStore store;
  // The small commandS limit makes a read blocked by the admin's lock fail with a statement
  // time-out instead of waiting.
  ASSERT_TRUE(store.Open(server_.Conninfo(), {.connectS = 10, .commandS = 1})) << store.Error();
  // Another session holds the tables: every read waits past the time-out.
  ASSERT_TRUE(admin_.Exec("BEGIN").ok());
  // ACCESS EXCLUSIVE conflicts with every lock mode, plain reads included, so loading a set from
  // pf_sets blocks until the time-out.
  ASSERT_TRUE(admin_.Exec("LOCK TABLE kplpredicted.pf_sets IN ACCESS EXCLUSIVE MODE").ok()) << admin_.Error();
  KPLPredSet set;
  set.name = "Default";
  EXPECT_EQ(store.Load(&set), KPLDataStore::DS_LOAD_STORE_ERROR);
  EXPECT_NE(store.Error().find("statement timeout"), std::string::npos) << store.Error();
  ASSERT_TRUE(admin_.Exec("ROLLBACK").ok());
  // After ROLLBACK releases the lock, the same store reads again without being reopened.
  EXPECT_EQ(store.Load(&set), KPLDataStore::DS_LOAD_OK) << store.Error();
}

TEST_F(ServerStoreLoads, AnImportCutOffByALostConnectionWritesNothing) {
  PgDatabase writer;
  ASSERT_TRUE(writer.Open(server_.Conninfo(), OpenMode::kExisting)) << writer.Error();
  const auto files = DefaultFiles();
  // std::get throws if the third default file is not a PF set. The new name and GUID make it an
  // added set, not a replacement of an existing one.
  auto pf = std::get<kplstore::PfSetFile>(files[2]);
  pf.set.name = "Half";
  pf.set.guid = "{33333333-3333-3333-3333-333333333333}";
  // The admin session holds the author table, so the import stops midway
  // (its set row written) until its connection is ended.
  ASSERT_TRUE(admin_.Exec("BEGIN").ok());
  ASSERT_TRUE(admin_.Exec("LOCK TABLE kplpredicted.authors IN ACCESS EXCLUSIVE MODE").ok()) << admin_.Error();
  // The killer thread needs a connection of its own, because the main thread is blocked inside
  // Import and admin_ is in its own transaction.
  PgConnection killer;
  ASSERT_TRUE(killer.Connect(server_.Base(), 10, 0));
  // Polls up to 100 times, 50 ms apart (about five seconds), for a backend of this database
  // waiting on a lock. That backend is the import's. The thread terminates it and stops after the
  // first success.
  std::thread kill([&] {
    for (int i = 0; i < 100; ++i) {
      const auto r = killer.Run(
          "SELECT count(pg_terminate_backend(pid)) FROM pg_stat_activity WHERE datname = $1 AND wait_event_type = "
          "'Lock'",
          PgParams().Text(server_.Name()));
      if (r.ok() && r.Int(0, 0) > 0) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  });
  // The import blocks on the authors lock until the thread ends its connection, then it fails.
  EXPECT_FALSE(writer.Import({pf}));
  kill.join();
  EXPECT_NE(writer.Error().find("terminat"), std::string::npos) << writer.Error();
  ASSERT_TRUE(admin_.Exec("ROLLBACK").ok());
  PgDatabase reader;
  ASSERT_TRUE(reader.Open(server_.Conninfo(), OpenMode::kReadOnly)) << reader.Error();
  // "Half" is absent and the read reports no error, so the set row written before the cut was
  // rolled back. Only the four default sets remain.
  EXPECT_FALSE(reader.ReadPfSet("Half"));
  EXPECT_EQ(reader.Error(), "");
  EXPECT_EQ(reader.ListSets().size(), 4u);
}

}  // namespace
