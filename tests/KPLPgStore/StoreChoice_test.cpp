// Which store a --store text and the settings name: a file or a server, and
// the connection string the settings' shared database becomes.
#include "KPLJobs/StoreOpen.h"

#include <gtest/gtest.h>

#include "KPLJobs/StoreJobs.h"

namespace {

TEST(StoreChoice, ATextNamesAServerOnlyAsLibpqWouldTakeIt) {
  const struct {
    const char* text;
    bool server;
  } cases[] = {
      {"postgresql://db1.lab/pftstore", true},
      {"postgres://user@db1.lab:5433/pftstore", true},
      {"host=db1.lab dbname=pftstore", true},
      {"service=pftstore", true},
      {"  host=/run/postgresql", true},
      {"my=store.db", true},  // keyword=value, however it was meant: ./my=store.db is the file
      {"predicted.db", false},
      {"/var/lib/kplpredicted/predicted.db", false},
      {"./host=x.db", false},
      {"Data=1.db", false},  // libpq's keywords are lower case
      {"=x", false},
      {"", false},
      {"postgresql:/db", false},
  };
  for (const auto& c : cases) EXPECT_EQ(kpljobs::IsServerStore(c.text), c.server) << '"' << c.text << '"';
}

TEST(StoreChoice, TheSettingsSharedDatabaseIsTheDefaultWhenValidAndOnPostgreSql) {
  const struct {
    const char* label;
    int valid, type;
    const char* server;
    const char* database;
    std::string store;
  } cases[] = {
      {"host and database", 1, 3, "db1.lab", "pftstore", "host='db1.lab' dbname='pftstore'"},
      {"host:port", 1, 3, "db1.lab:5433", "pftstore", "host='db1.lab' port=5433 dbname='pftstore'"},
      {"a socket folder", 1, 3, "/run/postgresql", "", "host='/run/postgresql'"},
      {"quotes in a name", 1, 3, "db1", "lab's \\store", "host='db1' dbname='lab\\'s \\\\store'"},
      {"not valid", 0, 3, "db1.lab", "pftstore", kpljobs::DefaultStorePath()},
      {"another server type", 1, 0, "db1.lab", "pftstore", kpljobs::DefaultStorePath()},
      {"no server named", 1, 3, "", "pftstore", kpljobs::DefaultStorePath()},
  };
  for (const auto& c : cases) {
    KPLRegistry settings;
    settings.bSharedDatabaseValid = c.valid;
    settings.nSharedServerType = c.type;
    settings.strSharedServerName = c.server;
    settings.strSharedServerInstanceName = c.database;
    EXPECT_EQ(kpljobs::ChosenStore("", &settings), c.store) << c.label;
    // A --store text that is given wins over any settings.
    EXPECT_EQ(kpljobs::ChosenStore("given.db", &settings), "given.db") << c.label;
  }
  // Without settings, the default store path is chosen.
  EXPECT_EQ(kpljobs::ChosenStore("", nullptr), kpljobs::DefaultStorePath());
}

}  // namespace
