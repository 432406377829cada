// StoreDatabase: the predicted-set store's SQLite file, table by table.
//
// Holds PF and GX predicted sets, their author choices and race corrections,
// the PF and GX authors with their equation records, and the variable
// catalogues, in plain tables a lab can inspect and back up. The schema is
// versioned by PRAGMA user_version and migrated forward when a writer opens
// it. Every write is one transaction: a reader in another process sees the
// content before or after it, never half of it.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "KPLPlatform/SqliteDb.h"
#include "KPLSqliteStore/ContentDatabase.h"
#include "KPLSqliteStore/StoreContent.h"

namespace kplstore {

class StoreDatabase final : public ContentDatabase {
 public:
  static constexpr int kSchemaVersion = 3;
  // kExisting: read-write when the file allows it. kReadOnly: a write cut off
  // midway is rolled back first when the file allows.
  using OpenMode = kplstore::OpenMode;

  StoreDatabase() = default;

  // The SQL that brings a store from schema version `from` to `from` + 1;
  // null outside 0 … kSchemaVersion - 1. Tests build old stores with it.
  [[nodiscard]] static const char* MigrationScript(int from);

  // False with Error() set: a missing file (unless created), a file that is
  // not SQLite or not a store, a store of a newer schema, or a lock that did
  // not clear within the busy time-out. Nothing is written on failure.
  [[nodiscard]] bool Open(const std::string& path, OpenMode mode, int busyTimeoutMs = 5000);
  void Close();
  [[nodiscard]] bool IsOpen() const override { return db_.IsOpen(); }
  [[nodiscard]] bool IsReadOnly() const override { return readOnly_; }
  [[nodiscard]] const std::string& Error() const override { return error_; }
  [[nodiscard]] const std::string& Path() const override { return path_; }

  // Writes the files in one transaction, in order (see the format's import
  // rules for what each replaces). A set whose name (compared without case)
  // a set of another GUID holds replaces that set only when
  // `replaceOtherSet`; else it is refused and NameTaken() is true. False with
  // Error() set changes nothing.
  [[nodiscard]] bool Import(const std::vector<ContentFile>& files, bool replaceOtherSet = false) override;
  [[nodiscard]] bool NameTaken() const override { return nameTaken_; }

  // Reads between BeginRead and EndRead see one state of the file; calls
  // nest. Each read below also holds one for its own queries. A read that
  // fails (a lock that did not clear, a damaged file) sets Error() and
  // answers nothing or an empty result.
  [[nodiscard]] bool BeginRead() override;
  void EndRead() override;

  [[nodiscard]] std::vector<SetListing> ListSets() override;
  // PRAGMA data_version: changes whenever another connection commits to the file.
  [[nodiscard]] std::int64_t DataVersion() override;
  [[nodiscard]] std::optional<PfSet> ReadPfSet(const std::string& name) override;
  [[nodiscard]] std::optional<GxSet> ReadGxSet(const std::string& name) override;
  [[nodiscard]] std::vector<PfAuthor> ReadPfAuthors() override;
  [[nodiscard]] std::vector<GxAuthor> ReadGxAuthors() override;
  [[nodiscard]] VariableCatalogue ReadCatalogue(std::int32_t variableSet) override;

 private:
  bool Fail(std::string what);
  // True when the statement ran to its end; else keeps the first error.
  bool Ended(const kpl::platform::SqliteStatement& statement);
  bool Migrate(int from);
  // False with Error() set when another set holds the name and may not be replaced.
  bool NameFree(bool gx, const std::string& name, const std::string& guid);
  bool WritePf(const PfSetFile& file);
  bool WriteGx(const GxSetFile& file);
  bool WriteCatalogue(const VariableCatalogue& catalogue);
  bool WriteAuthorRow(const std::string& kind, const std::string& guid, const std::string& name, int singleEquation,
                      int siUnits, bool flag, const std::string& source, const ReferenceRange& range);
  bool WriteChoice(const std::string& kind, const std::string& set, std::size_t position, std::int32_t variable,
                   const std::string& source, const std::string* names, const std::string* guids, int combinations);
  bool WriteRecord(const std::string& kind, const std::string& author, std::size_t position, std::int32_t variable,
                   std::int32_t recordKind, const std::string& guid, const std::string& source,
                   const std::string* texts, int count);
  template <class Choice>
  std::vector<Choice> ReadChoices(const std::string& kind, const std::string& set);
  // Every equation record of a kind, by author GUID, in record order.
  template <class Record>
  std::map<std::string, std::vector<Record>> ReadRecords(const std::string& kind);

  kpl::platform::SqliteDb db_;
  std::string path_;
  std::string error_;
  bool readOnly_ = false;
  bool replaceOtherSet_ = false;
  bool nameTaken_ = false;
  int readDepth_ = 0;
  // Prepared once: every calculation begins and ends a read.
  kpl::platform::SqliteStatement beginRead_;
  kpl::platform::SqliteStatement endRead_;
};

}  // namespace kplstore
