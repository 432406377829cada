// KPLDataStore: the persistence store the host hands to the calculators. It
// fills predicted sets, author catalogues and variable definitions; the
// calculators see only this interface, and each backend derives from it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "KPLDomainObjects/KPLGXPredAuthorsCollection.h"
#include "KPLDomainObjects/KPLPredAuthorsCollection.h"

class KPLPredSet;
class KPLGXPredSet;
class KPLVariablesCollection;

// The host's database connections; this system only passes pointers on.
class KPLTarrowDatabase;
class KPLAuditDatabase;
class KPLQueryDatabase;

class KPLDataStore {
 public:
  // What a load answers; only DS_LOAD_OK means the object was filled.
  enum DS_LOAD_RETURN : std::int32_t {
    DS_LOAD_OK = 0,
    DS_LOAD_NOT_FOUND = 1,     // no predicted set of that name
    DS_LOAD_NOT_OPENED = 2,    // the store is not open
    DS_LOAD_STORE_ERROR = 3,   // the database failed or holds malformed content
    DS_LOAD_BAD_ARGUMENT = 4,  // a null object, or a variable-set selector other than 253 or 254
  };
  // A host callback: no arguments, answers an int.
  using DBCallback = std::function<int()>;

  virtual ~KPLDataStore();
  KPLDataStore(const KPLDataStore&) = delete;
  KPLDataStore& operator=(const KPLDataStore&) = delete;

  // The PF predicted set named by set->name (the caller clears it and sets the
  // name): author choices, age groups and race corrections.
  [[nodiscard]] virtual DS_LOAD_RETURN Load(KPLPredSet* set) const = 0;
  // The GX predicted set named by set->name: author choices and options.
  [[nodiscard]] virtual DS_LOAD_RETURN Load(KPLGXPredSet* set) const = 0;
  // Every PF author with its equation records. The calculators pass 1 as
  // `argument`; its meaning is the backend's.
  [[nodiscard]] virtual DS_LOAD_RETURN Load(KPLPredAuthorsCollection* authors, int argument) const = 0;
  // Every GX author with its equation records.
  [[nodiscard]] virtual DS_LOAD_RETURN Load(KPLGXPredAuthorsCollection* authors, int argument) const = 0;
  // The variable definitions of the set named by variables->variableSet
  // (254 PF, 253 GX).
  [[nodiscard]] virtual DS_LOAD_RETURN Load(KPLVariablesCollection* variables, int argument) const = 0;

  // The names of every PF predicted set (gx false) or GX set (gx true), in
  // the store's order. A backend that cannot list its sets answers
  // DS_LOAD_STORE_ERROR.
  [[nodiscard]] virtual DS_LOAD_RETURN LoadSetNames(std::vector<std::string>* names, bool gx) const;

  // Loads between BeginRead and EndRead see one state of the store, however
  // others write to it meanwhile; calls nest. The base keeps nothing to
  // hold, so both do nothing. EndRead follows every BeginRead that answered
  // DS_LOAD_OK.
  [[nodiscard]] virtual DS_LOAD_RETURN BeginRead() const { return DS_LOAD_OK; }
  virtual void EndRead() const {}

  // BeginRead for the life of the object.
  class ReadSnapshot {
   public:
    explicit ReadSnapshot(const KPLDataStore& store) : store_(store), result_(store.BeginRead()) {}
    ~ReadSnapshot() {
      if (result_ == DS_LOAD_OK) store_.EndRead();
    }
    ReadSnapshot(const ReadSnapshot&) = delete;
    ReadSnapshot& operator=(const ReadSnapshot&) = delete;
    [[nodiscard]] DS_LOAD_RETURN Result() const { return result_; }

   private:
    const KPLDataStore& store_;
    DS_LOAD_RETURN result_;
  };

  // A number that changes whenever the store's content changes, whoever
  // changed it; -1 when the backend cannot tell. The calculators keep what
  // they loaded from a store while it stays the same.
  [[nodiscard]] virtual std::int64_t ContentVersion() const { return -1; }

  // What the calculators loaded from this store at content version
  // `version`, kept with the store (one version at a time); null when
  // nothing was kept at that version.
  [[nodiscard]] std::shared_ptr<const void> CalculatorCache(std::int64_t version) const;
  void KeepCalculatorCache(std::int64_t version, std::shared_ptr<const void> cache) const;

  // A short text for a load result, for messages.
  [[nodiscard]] static const char* LoadResultText(DS_LOAD_RETURN result);
  // The same with why this store's last load on this thread failed, where
  // the backend knows it (the database's message).
  [[nodiscard]] virtual std::string FailureText(DS_LOAD_RETURN result) const { return LoadResultText(result); }

  [[nodiscard]] bool IsOpened() const { return opened_; }
  [[nodiscard]] KPLTarrowDatabase* GetPatientDatabase() const { return patientDatabase_; }
  [[nodiscard]] KPLAuditDatabase* GetAuditDatabase() const { return auditDatabase_; }
  [[nodiscard]] KPLQueryDatabase* GetQueryDatabase() const { return queryDatabase_; }
  void SetDBSwitchFunction(DBCallback function) { dbSwitchFunction_ = std::move(function); }
  void SetDBCloseFunction(DBCallback function) { dbCloseFunction_ = std::move(function); }
  void SetDBCheckGXAutoSaveFunction(DBCallback function) { dbCheckGXAutoSaveFunction_ = std::move(function); }

 protected:
  KPLDataStore() = default;

  bool opened_ = false;
  KPLTarrowDatabase* patientDatabase_ = nullptr;
  KPLAuditDatabase* auditDatabase_ = nullptr;
  KPLQueryDatabase* queryDatabase_ = nullptr;
  DBCallback dbSwitchFunction_;
  DBCallback dbCloseFunction_;
  DBCallback dbCheckGXAutoSaveFunction_;

 private:
  mutable std::mutex cacheMutex_;
  mutable std::int64_t cacheVersion_ = -1;
  mutable std::shared_ptr<const void> calculatorCache_;
};
