/*
 * Implements the parts of the store base that are not pure virtual. These are a one-entry
 * calculator cache guarded by a mutex and tagged with a content version, a default set-name
 * listing that answers a store error, and the text for each load result.
 */
#include "KPLDomainObjects/KPLDataStore.h"

#include <utility>

KPLDataStore::~KPLDataStore() = default;

std::shared_ptr<const void> KPLDataStore::CalculatorCache(std::int64_t version) const {
  const std::lock_guard lock(cacheMutex_);
  // A negative version never matches, so a backend that answers -1 always misses, even after
  // keeping a cache at -1.
  return version >= 0 && version == cacheVersion_ ? calculatorCache_ : nullptr;
}

void KPLDataStore::KeepCalculatorCache(std::int64_t version, std::shared_ptr<const void> cache) const {
  const std::lock_guard lock(cacheMutex_);
  cacheVersion_ = version;
  // Replaces whatever was kept before, under any version.
  calculatorCache_ = std::move(cache);
}

KPLDataStore::DS_LOAD_RETURN KPLDataStore::LoadSetNames(std::vector<std::string>* /*names*/, bool /*gx*/) const {
  return DS_LOAD_STORE_ERROR;
}

const char* KPLDataStore::LoadResultText(DS_LOAD_RETURN result) {
  switch (result) {
    case DS_LOAD_OK:
      return "loaded";
    case DS_LOAD_NOT_FOUND:
      return "not found";
    case DS_LOAD_NOT_OPENED:
      return "store not opened";
    case DS_LOAD_STORE_ERROR:
      return "store error";
    case DS_LOAD_BAD_ARGUMENT:
      return "bad argument";
  }
  // Reached only for a value outside the enumerators.
  return "unknown load result";
}
