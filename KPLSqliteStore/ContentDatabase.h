// ContentDatabase: the tables of a predicted-set store, whatever holds them.
//
// StoreDatabase keeps them in an SQLite file, kplpg::PgDatabase in a schema
// of a PostgreSQL database. KPLContentStore (the calculators' store), the
// store check and the export code read through this interface only. Every
// import is one transaction; reads between BeginRead and EndRead see one
// state of the store. Failures set Error() and answer nothing.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "KPLSqliteStore/StoreContent.h"

namespace kplstore {

struct SetListing {
  std::string kind;  // "pf" or "gx"
  std::string name;
  std::string guid;
  std::size_t authorChoices = 0;
};

enum class OpenMode {
  kExisting,  // the store must exist already; read-write when allowed
  kReadOnly,  // an existing store, never written
  kCreate,    // created (with its schema) when missing or empty
};

class ContentDatabase {
 public:
  virtual ~ContentDatabase() = default;

  [[nodiscard]] virtual bool IsOpen() const = 0;
  [[nodiscard]] virtual bool IsReadOnly() const = 0;
  [[nodiscard]] virtual const std::string& Error() const = 0;
  // The store in messages: a file's path, a server's connection (no password).
  [[nodiscard]] virtual const std::string& Path() const = 0;

  // Writes the files in one transaction, in order. A set whose name
  // (compared without ASCII case) a set of another GUID holds replaces it
  // only when `replaceOtherSet`; else it is refused and NameTaken() is
  // true. False with Error() set changes nothing.
  [[nodiscard]] virtual bool Import(const std::vector<ContentFile>& files, bool replaceOtherSet = false) = 0;
  [[nodiscard]] virtual bool NameTaken() const = 0;

  // Reads between BeginRead and EndRead see one state of the store; calls
  // nest. Each read below also holds one for its own queries.
  [[nodiscard]] virtual bool BeginRead() = 0;
  virtual void EndRead() = 0;

  // Every set, PF first, by name without case.
  [[nodiscard]] virtual std::vector<SetListing> ListSets() = 0;
  // A number that changes whenever an import commits; -1 when it cannot be read.
  [[nodiscard]] virtual std::int64_t DataVersion() = 0;
  // The set alone (nothing when there is none, Error() then empty), and every
  // author of a kind in catalogue order.
  [[nodiscard]] virtual std::optional<PfSet> ReadPfSet(const std::string& name) = 0;
  [[nodiscard]] virtual std::optional<GxSet> ReadGxSet(const std::string& name) = 0;
  [[nodiscard]] virtual std::vector<PfAuthor> ReadPfAuthors() = 0;
  [[nodiscard]] virtual std::vector<GxAuthor> ReadGxAuthors() = 0;
  // The catalogue of the PF or GX variable set (empty when none was imported).
  // After any of these reads, Error() is empty unless it failed.
  [[nodiscard]] virtual VariableCatalogue ReadCatalogue(std::int32_t variableSet) = 0;

  // A set with the authors its choices name, in catalogue order: the export
  // form. Nothing when there is no such set (Error() then empty) or on a
  // read error (Error() set).
  [[nodiscard]] std::optional<PfSetFile> ReadPfSetFile(const std::string& name);
  [[nodiscard]] std::optional<GxSetFile> ReadGxSetFile(const std::string& name);
};

// A catalogue variable's nine values, then its plausible range when it has
// one, as the one JSON column both backends keep them in; a text of another
// shape leaves `v` as it was.
[[nodiscard]] std::string ValuesJson(const CatalogueVariable& v);
void ReadValuesJson(const std::string& text, CatalogueVariable& v);

// One read transaction for the queries of one read.
class ReadScope {
 public:
  explicit ReadScope(ContentDatabase& db) : db_(db), ok_(db.BeginRead()) {}
  ~ReadScope() {
    if (ok_) db_.EndRead();
  }
  ReadScope(const ReadScope&) = delete;
  ReadScope& operator=(const ReadScope&) = delete;
  [[nodiscard]] bool ok() const { return ok_; }

 private:
  ContentDatabase& db_;
  bool ok_;
};

}  // namespace kplstore
