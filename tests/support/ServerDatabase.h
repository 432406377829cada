// Test support: a database of its own on the test's PostgreSQL server
// (KPL_TEST_PG, a connection string that scripts/test sets), dropped at the
// end. Header-only: for tests that link the server store.
#pragma once

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <string>

#include "KPLPgStore/PgConnection.h"

namespace kpl::testing {

class ServerDatabase {
 public:
  ServerDatabase() {
    const char* base = std::getenv("KPL_TEST_PG");
    if (base == nullptr || *base == '\0') {
      skip_ = "no PostgreSQL server for this test: KPL_TEST_PG is not set (scripts/test starts a server when the "
              "postgresql package is installed; scripts/bootstrap installs it)";
      return;
    }
    base_ = base;
    static std::atomic<int> count{0};
    name_ = "kpl_test_" + std::to_string(::getpid()) + "_" + std::to_string(count++);
    kplpg::PgConnection admin;
    if (!admin.Connect(base_, 10, 0)) {
      error_ = "cannot reach the test server " + base_ + ": " + admin.Error();
      return;
    }
    const std::string create = "CREATE DATABASE " + name_;
    if (!admin.Exec(create.c_str()).ok()) error_ = "cannot create a test database: " + admin.Error();
  }
  ~ServerDatabase() {
    if (name_.empty() || !error_.empty()) return;
    kplpg::PgConnection admin;
    const std::string drop = "DROP DATABASE IF EXISTS " + name_ + " WITH (FORCE)";
    if (admin.Connect(base_, 10, 0)) (void)admin.Exec(drop.c_str());
  }
  ServerDatabase(const ServerDatabase&) = delete;
  ServerDatabase& operator=(const ServerDatabase&) = delete;

  // Why the test cannot run here (no server configured): skip it.
  [[nodiscard]] const std::string& Skip() const { return skip_; }
  // A configured server that cannot be used: a failure.
  [[nodiscard]] const std::string& Error() const { return error_; }
  // The database's connection string.
  [[nodiscard]] std::string Conninfo() const { return base_ + " dbname=" + name_; }
  [[nodiscard]] const std::string& Name() const { return name_; }
  // The server's maintenance connection string.
  [[nodiscard]] const std::string& Base() const { return base_; }

 private:
  std::string base_;
  std::string name_;
  std::string skip_;
  std::string error_;
};

}  // namespace kpl::testing

// Skips the test without a server; fails it when the server does not work.
#define KPL_REQUIRE_SERVER(db)                          \
  do {                                                  \
    if (!(db).Skip().empty()) GTEST_SKIP() << (db).Skip(); \
    ASSERT_EQ((db).Error(), "");                        \
  } while (0)
