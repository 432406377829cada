// PgDatabase: the predicted-set store's tables in the schema "kplpredicted"
// of a PostgreSQL database, so that the database may hold other things.
//
// The same content as the SQLite file, table by table; names compare
// without ASCII case, as the file's do. The schema is versioned (the table
// schema_version) and migrated forward by the first connection that opens
// it, under a lock. Every import is one transaction that also counts up
// data_version; every read is one REPEATABLE READ, READ ONLY transaction,
// so the loads of one calculation see one state of the store. Statements
// are prepared, their values bound, never pasted into the SQL.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "KPLPgStore/PgConnection.h"
#include "KPLSqliteStore/ContentDatabase.h"

namespace kplpg {

// How long to wait for the server: to connect, and for each statement.
struct PgTimeouts {
  int connectS = 30;
  int commandS = 60;
};

class PgDatabase final : public kplstore::ContentDatabase {
 public:
  static constexpr const char* kSchema = "kplpredicted";
  static constexpr int kSchemaVersion = 1;

  // Connects and checks (kCreate: makes) the schema. False with Error() set:
  // the server cannot be reached, refuses the login, holds no store (unless
  // created) or one of a newer schema.
  [[nodiscard]] bool Open(const std::string& conninfo, kplstore::OpenMode mode, PgTimeouts timeouts = {});
  void Close();

  // Creates the store: `files` in one transaction into an empty store; a
  // store that holds sets is emptied first only when `replace`.
  [[nodiscard]] bool Create(const std::vector<kplstore::ContentFile>& files, bool replace);

  // Opened: a connection lost since is made again by the next read or import.
  [[nodiscard]] bool IsOpen() const override { return opened_; }
  [[nodiscard]] bool IsReadOnly() const override { return false; }
  [[nodiscard]] const std::string& Error() const override { return error_; }
  [[nodiscard]] const std::string& Path() const override { return path_; }
  [[nodiscard]] bool Import(const std::vector<kplstore::ContentFile>& files, bool replaceOtherSet = false) override;
  [[nodiscard]] bool NameTaken() const override { return nameTaken_; }
  [[nodiscard]] bool BeginRead() override;
  void EndRead() override;
  [[nodiscard]] std::vector<kplstore::SetListing> ListSets() override;
  // The count of imports, as the current read transaction sees it.
  [[nodiscard]] std::int64_t DataVersion() override;
  [[nodiscard]] std::optional<kplstore::PfSet> ReadPfSet(const std::string& name) override;
  [[nodiscard]] std::optional<kplstore::GxSet> ReadGxSet(const std::string& name) override;
  [[nodiscard]] std::vector<kplstore::PfAuthor> ReadPfAuthors() override;
  [[nodiscard]] std::vector<kplstore::GxAuthor> ReadGxAuthors() override;
  [[nodiscard]] kplstore::VariableCatalogue ReadCatalogue(std::int32_t variableSet) override;

 private:
  bool Fail(std::string what);
  // False with Error() set when the statement failed.
  bool Ok(const PgResult& result);
  bool Migrate(bool create);
  // One write transaction around `write`; nothing stays of a failed one.
  template <class Body>
  bool Write(const char* what, Body write);
  bool WriteFiles(const std::vector<kplstore::ContentFile>& files);
  bool NameFree(bool gx, const std::string& name, const std::string& guid);
  bool WritePf(const kplstore::PfSetFile& file);
  bool WriteGx(const kplstore::GxSetFile& file);
  bool WriteCatalogue(const kplstore::VariableCatalogue& catalogue);
  bool WriteAuthorRow(const std::string& kind, const std::string& guid, const std::string& name, int singleEquation,
                      int siUnits, bool flag, const std::string& source, const kplstore::ReferenceRange& range);
  bool WriteChoice(const std::string& kind, const std::string& setKey, std::size_t position, std::int32_t variable,
                   const std::string& source, const std::string* names, const std::string* guids, int combinations);
  bool WriteRecord(const std::string& kind, const std::string& author, std::size_t position, std::int32_t variable,
                   std::int32_t recordKind, const std::string& guid, const std::string& source,
                   const std::string* texts, int count);
  template <class Choice>
  std::vector<Choice> ReadChoices(const std::string& kind, const std::string& setKey);
  template <class Record>
  std::map<std::string, std::vector<Record>> ReadRecords(const std::string& kind);

  PgConnection conn_;
  std::string path_;
  std::string error_;
  bool replaceOtherSet_ = false;
  bool nameTaken_ = false;
  int readDepth_ = 0;
  bool opened_ = false;
};

// The key a name is stored and compared under: ASCII letters in lower case,
// as SQLite's NOCASE compares.
[[nodiscard]] std::string NameKey(const std::string& name);

}  // namespace kplpg
