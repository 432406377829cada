// Which store a command uses and opening it: an SQLite file or a database
// on a PostgreSQL server, named by the same --store text.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "KPLClassLibrary/KPLRegistry.h"
#include "KPLSqliteStore/ContentDatabase.h"
#include "KPLSqliteStore/KPLContentStore.h"

namespace kpljobs {

// The settings' nSharedServerType of a PostgreSQL server.
inline constexpr std::int32_t kPostgreSqlServerType = 3;

// Whether `store` names a server rather than a file: a postgresql:// or
// postgres:// URI, or a connection string of keyword=value pairs
// ("host=db1 dbname=lab", "service=lab").
[[nodiscard]] bool IsServerStore(std::string_view store);

// The store as a message shows it to someone else (an HTTP client): a
// file's path, a server's connection string without its password.
[[nodiscard]] std::string ShownStore(const std::string& store);

// The store a command uses: `option` when given; else the settings' shared
// database when it is valid and on PostgreSQL (strSharedServerName as host
// or host:port, strSharedServerInstanceName as the database); else the
// default file.
[[nodiscard]] std::string ChosenStore(const std::string& option, const KPLRegistry* settings);

// Opens the store's tables: a file by path, a server by connection string,
// with the settings' time-outs when given. Null with `error` set.
[[nodiscard]] std::unique_ptr<kplstore::ContentDatabase> OpenStoreDatabase(const std::string& store,
                                                                           kplstore::OpenMode mode, std::string& error,
                                                                           const KPLRegistry* settings = nullptr);

// Opens `store` for the calculators' loads, read-only; false with
// loaded.Error() set.
[[nodiscard]] bool OpenStore(KPLContentStore& loaded, const std::string& store, const KPLRegistry* settings = nullptr);

// Creates the store with `files`: a new file moved over the old one, or a
// server's schema filled in one transaction. An existing store with
// content is replaced only when `replace`. False with `error` set.
[[nodiscard]] bool CreateStore(const std::string& store, const std::vector<kplstore::ContentFile>& files,
                               bool replace, std::string& error);

}  // namespace kpljobs
