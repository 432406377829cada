/*
 * Chooses, describes, opens and creates the store, which is either a local database file or a
 * PostgreSQL server named by a URI or a keyword=value connection string. IsServerStore decides
 * which, and every other function branches on it. ChosenStore prefers an explicit option, then
 * shared PostgreSQL settings, then the default file path. Opening goes through OpenedOrNot, which
 * always returns a database object, whether or not it opened.
 */
#include "KPLJobs/StoreOpen.h"

#include "KPLJobs/StoreJobs.h"
#include "KPLPgStore/PgConnection.h"
#include "KPLPgStore/PgDatabase.h"
#include "KPLSqliteStore/StoreCreate.h"
#include "KPLSqliteStore/StoreDatabase.h"

namespace kpljobs {
namespace {

// A value of a connection string: quoted, with ' and \ escaped.
std::string Quoted(const std::string& value) {
  std::string out = "'";
  for (char c : value) {
    // Example: O'Brien becomes 'O\'Brien'.
    if (c == '\'' || c == '\\') out += '\\';
    out += c;
  }
  return out + "'";
}

kplpg::PgTimeouts TimeoutsOf(const KPLRegistry* settings) {
  kplpg::PgTimeouts timeouts;
  // Zero or negative settings, or none at all, keep the PgTimeouts defaults.
  if (settings != nullptr && settings->nConnectionTimeout > 0) timeouts.connectS = settings->nConnectionTimeout;
  if (settings != nullptr && settings->nCommandTimeout > 0) timeouts.commandS = settings->nCommandTimeout;
  return timeouts;
}

// The store's database, open or with the reason it is not.
std::unique_ptr<kplstore::ContentDatabase> OpenedOrNot(const std::string& store, kplstore::OpenMode mode,
                                                       const KPLRegistry* settings) {
  if (IsServerStore(store)) {
    auto db = std::make_unique<kplpg::PgDatabase>();
    (void)db->Open(store, mode, TimeoutsOf(settings));
    return db;
  }
  auto db = std::make_unique<kplstore::StoreDatabase>();
  (void)db->Open(store, mode);
  return db;
}

}  // namespace

std::string ShownStore(const std::string& store) {
  return IsServerStore(store) ? kplpg::PgConnection::Describe(store) : store;
}

bool IsServerStore(std::string_view store) {
  // URIs are recognised by scheme. Anything else counts as a server only if the text before its
  // first '=', trimmed of spaces, is non-empty lowercase letters or underscores: "host=db" is a
  // server, while a path without '=' is a file.
  if (store.starts_with("postgresql://") || store.starts_with("postgres://")) return true;
  // keyword=value: a keyword is letters and underscores, as libpq's are.
  const auto equals = store.find('=');
  if (equals == std::string_view::npos || equals == 0) return false;
  const std::string_view keyword = store.substr(0, equals);
  const auto start = keyword.find_first_not_of(' ');
  const auto end = keyword.find_last_not_of(' ');
  if (start == std::string_view::npos) return false;
  for (char c : keyword.substr(start, end - start + 1))
    if (!((c >= 'a' && c <= 'z') || c == '_')) return false;
  return true;
}

std::string ChosenStore(const std::string& option, const KPLRegistry* settings) {
  // An explicit store option always wins over the settings.
  if (!option.empty()) return option;
  if (settings == nullptr || settings->bSharedDatabaseValid == 0 ||
      settings->nSharedServerType != kPostgreSqlServerType || settings->strSharedServerName.empty())
    return DefaultStorePath();
  std::string host = settings->strSharedServerName;
  std::string port;
  // host:port; a socket folder (/run/postgresql) has no port.
  if (const auto colon = host.rfind(':'); colon != std::string::npos && host.front() != '/' &&
                                          colon + 1 < host.size() &&
                                          host.find_first_not_of("0123456789", colon + 1) == std::string::npos) {
    port = host.substr(colon + 1);
    host.resize(colon);
  }
  std::string conninfo = "host=" + Quoted(host);
  if (!port.empty()) conninfo += " port=" + port;
  if (!settings->strSharedServerInstanceName.empty())
    conninfo += " dbname=" + Quoted(settings->strSharedServerInstanceName);
  return conninfo;
}

std::unique_ptr<kplstore::ContentDatabase> OpenStoreDatabase(const std::string& store, kplstore::OpenMode mode,
                                                             std::string& error, const KPLRegistry* settings) {
  auto db = OpenedOrNot(store, mode, settings);
  // On failure the object is dropped and only its error message is returned.
  if (db->IsOpen()) return db;
  error = db->Error();
  return nullptr;
}

bool OpenStore(KPLContentStore& loaded, const std::string& store, const KPLRegistry* settings) {
  // One that did not open is refused with its message.
  return loaded.Open(OpenedOrNot(store, kplstore::OpenMode::kReadOnly, settings));
}

bool CreateStore(const std::string& store, const std::vector<kplstore::ContentFile>& files, bool replace,
                 std::string& error) {
  // File stores are created by the SQLite store code; server stores are opened in create mode
  // first and then filled.
  if (!IsServerStore(store)) return kplstore::CreateStore(store, files, replace, error);
  kplpg::PgDatabase db;
  if (!db.Open(store, kplstore::OpenMode::kCreate)) {
    error = db.Error();
    return false;
  }
  if (db.Create(files, replace)) return true;
  error = db.Error();
  return false;
}

}  // namespace kpljobs
