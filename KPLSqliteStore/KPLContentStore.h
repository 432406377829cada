// KPLContentStore: the persistence store on the tables of a ContentDatabase.
//
// Answers the calculators' loads (predicted sets, authors, variable
// catalogues) from the store's tables and fills the domain records as loads
// do: loaded true, modified false. The database is opened once; every load
// sees the store as it is, so an import by another process is seen whole:
// what was read is kept only until an import commits. Between BeginRead and
// EndRead every load sees the same state of the store. Loads may come from
// several threads at once; they take turns. KPLSqliteStore and KPLPgStore
// open its two backends.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "KPLDomainObjects/KPLDataStore.h"
#include "KPLSqliteStore/StoreContent.h"
#include "KPLSqliteStore/ContentDatabase.h"

class KPLPredSet;
class KPLGXPredSet;
class KPLVariablesCollection;

class KPLContentStore : public KPLDataStore {
 public:
  KPLContentStore() = default;

  // Reads through `db`, opened by the caller; false with Error() set when it
  // is null or not open.
  [[nodiscard]] bool Open(std::unique_ptr<kplstore::ContentDatabase> db);
  void Close();
  // The last failure's text; read it on the thread that failed.
  [[nodiscard]] const std::string& Error() const { return error_; }
  [[nodiscard]] std::string FailureText(DS_LOAD_RETURN result) const override;

  [[nodiscard]] DS_LOAD_RETURN Load(KPLPredSet* set) const override;
  [[nodiscard]] DS_LOAD_RETURN Load(KPLGXPredSet* set) const override;
  [[nodiscard]] DS_LOAD_RETURN Load(KPLPredAuthorsCollection* authors, int argument) const override;
  [[nodiscard]] DS_LOAD_RETURN Load(KPLGXPredAuthorsCollection* authors, int argument) const override;
  [[nodiscard]] DS_LOAD_RETURN Load(KPLVariablesCollection* variables, int argument) const override;
  [[nodiscard]] DS_LOAD_RETURN LoadSetNames(std::vector<std::string>* names, bool gx) const override;
  // The catalogue of a variable set as stored, with what the domain records
  // do not carry (the plausible ranges of measured values).
  [[nodiscard]] DS_LOAD_RETURN LoadCatalogue(std::int32_t variableSet, kplstore::VariableCatalogue* catalogue) const;
  // A number that changes whenever an import commits; -1 when the store is
  // not open or the number cannot be read.
  [[nodiscard]] std::int64_t DataVersion() const;
  // The data version; what the calculators kept goes when another store is opened.
  [[nodiscard]] std::int64_t ContentVersion() const override;
  // One read transaction, from the first load after BeginRead to the last
  // EndRead; what was read is reused only while the store's data version
  // stays the one the transaction sees.
  [[nodiscard]] DS_LOAD_RETURN BeginRead() const override;
  void EndRead() const override;

 private:
  // What was read, while the store's data version stays the same.
  struct Cache {
    std::int64_t version = -1;
    std::map<std::string, kplstore::PfSet> pfSets;
    std::map<std::string, kplstore::GxSet> gxSets;
    std::optional<std::vector<kplstore::PfAuthor>> pfAuthors;
    std::optional<std::vector<kplstore::GxAuthor>> gxAuthors;
    std::map<std::int32_t, kplstore::VariableCatalogue> catalogues;
  };
  // Empties the cache when another connection has committed.
  void Revalidate() const;
  // The cached catalogue of a set, read when missing; null with error_ set.
  const kplstore::VariableCatalogue* CachedCatalogue(std::int32_t variableSet) const;

  mutable std::mutex mutex_;  // guards the connection, the cache and error_
  std::unique_ptr<kplstore::ContentDatabase> db_;
  mutable Cache cache_;
  mutable std::string error_;
  mutable int readDepth_ = 0;            // BeginRead calls not yet ended
  mutable bool versionChecked_ = false;  // the data version was read in this read transaction
};

// End of public API. Implementation details follow.
namespace kplstore {
// Fill domain records from store content, with the flags of a load.
void ToRecord(const PfSet& from, KPLPredSet& to);
void ToRecord(const GxSet& from, KPLGXPredSet& to);
void ToRecords(const std::vector<PfAuthor>& from, KPLPredAuthorsCollection& to);
void ToRecords(const std::vector<GxAuthor>& from, KPLGXPredAuthorsCollection& to);
void ToRecords(const VariableCatalogue& from, KPLVariablesCollection& to);
}  // namespace kplstore
