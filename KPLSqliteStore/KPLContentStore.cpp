/*
 * Serves predicted sets, authors and variable catalogues from a ContentDatabase through the
 * store's load calls. Each Load takes mutex_ and calls Revalidate, which empties the cache when
 * the store's data version changed. It then reads through the database only what is not cached,
 * and fills the caller's domain record from the cache with the ToRecord and ToRecords converters.
 * BeginRead and EndRead nest around several loads, so the version is asked once per outermost
 * read. Open and Close reset the cache and the read state.
 */
#include "KPLSqliteStore/KPLContentStore.h"

#include <algorithm>
#include <utility>

#include "KPLDomainObjects/KPLGXPredSet.h"
#include "KPLDomainObjects/KPLPredSet.h"
#include "KPLDomainObjects/KPLVariablesCollection.h"

namespace kplstore {
namespace {

// The flags of a load.
void Loaded(KPLDomainObject& object) {
  // A freshly filled record is marked loaded and unmodified, so it counts as matching the store.
  object.SetLoaded(true);
  object.SetModified(false);
}

template <class Range>
void SetRanges(const AgeRanges& from, Range& to) {
  // Exactly three age ranges are copied, each from a [lower, upper] pair.
  for (std::size_t k = 0; k < 3; ++k) {
    to[k].lower = from[k][0];
    to[k].upper = from[k][1];
  }
}

// The item type of a domain collection.
template <class Collection>
using ItemOf = typename decltype(std::declval<Collection&>().Items())::element_type;

// What PF and GX records do not share.
void CopyOwn(const PfAuthor& from, KPLPredAuthor& to) {
  to.singleEquation = from.singleEquation;
  to.siUnits = from.siUnits;
  to.flag3 = from.flag3;
  to.referenceRange = {from.referenceRange.ageLower, from.referenceRange.ageUpper, from.referenceRange.heightLower,
                       from.referenceRange.heightUpper};
}
void CopyOwn(const GxAuthor& from, KPLGXPredAuthor& to) {
  to.flag = from.flag;
  to.referenceRange = {from.referenceRange.ageLower, from.referenceRange.ageUpper, from.referenceRange.heightLower,
                       from.referenceRange.heightUpper};
}
void CopyOwn(const PfEquationRecord& from, KPLPredVariable& to) { to.kind = from.kind; }
// GX equation records have no fields beyond the shared ones, so this overload does nothing; the
// shared templates still call CopyOwn for both kinds.
void CopyOwn(const GxEquationRecord& /*from*/, KPLGXPredVariable& /*to*/) {}

// A set's author choices, in order.
template <class From, class Choices>
void ChoicesToRecords(const std::vector<From>& from, Choices& to) {
  for (const auto& c : from) {
    // Each item is marked loaded before it is appended, and the collection is marked only after
    // its last item.
    ItemOf<Choices> choice;
    choice.variableNumber = c.variableNumber;
    choice.authorNames = c.authorNames;
    choice.authorGuids = c.authorGuids;
    Loaded(choice);
    to.Append(choice);
  }
  Loaded(to);
}

// Every author of a kind, with its equation records.
template <class From, class Authors>
void AuthorsToRecords(const std::vector<From>& from, Authors& to) {
  for (const auto& a : from) {
    ItemOf<Authors> author;
    author.name = a.name;
    author.guid.Set(a.guid);
    CopyOwn(a, author);
    // An author's equation records are filled and flagged before the author is appended, so every
    // level of the tree ends up marked loaded.
    for (const auto& q : a.equations) {
      ItemOf<decltype(author.equations)> record;
      record.variableNumber = q.variableNumber;
      record.guid.Set(q.guid);
      record.equations = q.equations;
      CopyOwn(q, record);
      Loaded(record);
      author.equations.Append(record);
    }
    Loaded(author.equations);
    Loaded(author);
    to.Append(author);
  }
  Loaded(to);
}

}  // namespace

void ToRecord(const PfSet& from, KPLPredSet& to) {
  to.name = from.name;
  to.guid.Set(from.guid);
  to.flag = from.flag;
  to.ageGroups.guid.Set(from.ageGroupsGuid);
  to.ageGroups.vcUsesFvcEquation = from.vcUsesFvcEquation;
  SetRanges(from.ageRanges, to.ageGroups.ageRanges);
  Loaded(to.ageGroups);
  ChoicesToRecords(from.authorChoices, to.authorChoices);
  for (const auto& r : from.raceCorrections) {
    KPLRaceCorrection correction;
    correction.variableNumber = r.variableNumber;
    correction.factors = r.factors;
    Loaded(correction);
    to.raceCorrections.Append(correction);
  }
  Loaded(to.raceCorrections);
  to.splineTables = from.splineTables;
  Loaded(to);
}

void ToRecord(const GxSet& from, KPLGXPredSet& to) {
  to.name = from.name;
  to.guid.Set(from.guid);
  to.flag = from.flag;
  KPLGXPredSetOptions& o = to.options;
  o.guid.Set(from.options.guid);
  const auto& f = from.options.flags;
  // The eight flags are taken by position, from index 0 for the VCO2 option to 7 for the
  // obesity-rule option, so this order must match GxSet's flags array.
  o.vco2Option = f[0], o.trueGasOption = f[1], o.perKilogramOption = f[2], o.metsOption = f[3];
  o.oxygenPulseOption = f[4], o.veVo2Option = f[5], o.veVco2Option = f[6], o.obesityRuleOffOption = f[7];
  SetRanges(from.options.ageRanges, o.ageRanges);
  o.mvvMethod = from.options.mvvMethod;
  const auto& x = from.options.factors;
  // The five factors are likewise taken by position, 0 through 4.
  o.vco2Factor = x[0], o.maleBmiLimit = x[1], o.femaleBmiLimit = x[2], o.gasFactor = x[3], o.fev1Factor = x[4];
  Loaded(o);
  ChoicesToRecords(from.authorChoices, to.authorChoices);
  Loaded(to);
}

void ToRecords(const std::vector<PfAuthor>& from, KPLPredAuthorsCollection& to) { AuthorsToRecords(from, to); }

void ToRecords(const std::vector<GxAuthor>& from, KPLGXPredAuthorsCollection& to) { AuthorsToRecords(from, to); }

void ToRecords(const VariableCatalogue& from, KPLVariablesCollection& to) {
  for (const auto& v : from.variables) {
    KPLVariable variable;
    variable.name = v.name;
    variable.text2 = v.unit;
    variable.source = v.source;
    variable.texts4To6 = {v.conventionalUnit, v.text5, v.text6};
    variable.value1 = v.value1;
    variable.variableNumber = v.variableNumber;
    // Decimals are clamped before narrowing to a byte, so 300 becomes 255 and -1 becomes 0 instead
    // of wrapping.
    variable.decimals = static_cast<std::uint8_t>(std::clamp(v.decimals, 0, 255));
    variable.flag1 = v.flag1;
    variable.testType = v.testType;
    variable.values2To10 = v.values;
    variable.flags2To4 = v.flags;
    Loaded(variable);
    to.Append(variable);
  }
  Loaded(to);
}

}  // namespace kplstore

bool KPLContentStore::Open(std::unique_ptr<kplstore::ContentDatabase> db) {
  // Runs before mutex_ is locked.
  KeepCalculatorCache(-1, nullptr);  // another store's content
  const std::lock_guard lock(mutex_);
  cache_ = Cache();
  readDepth_ = 0;
  versionChecked_ = false;
  db_ = std::move(db);
  opened_ = db_ != nullptr && db_->IsOpen();
  // The message is "no store" for a null database, and the database's own error for one that did
  // not open. A database that did not open is released, so db_ is set only while a store is open.
  error_ = opened_ ? std::string() : db_ == nullptr ? std::string("no store") : db_->Error();
  if (!opened_) db_.reset();
  return opened_;
}

std::string KPLContentStore::FailureText(DS_LOAD_RETURN result) const {
  const std::lock_guard lock(mutex_);
  std::string text = LoadResultText(result);
  // Only a store error carries the database's message.
  if (result == DS_LOAD_STORE_ERROR && !error_.empty()) text += " (" + error_ + ")";
  return text;
}

void KPLContentStore::Close() {
  // As in Open, the read depth is reset, so a later Open starts outside any read.
  KeepCalculatorCache(-1, nullptr);
  const std::lock_guard lock(mutex_);
  cache_ = Cache();
  readDepth_ = 0;
  versionChecked_ = false;
  db_.reset();
  opened_ = false;
}

void KPLContentStore::Revalidate() const {
  // Within a read transaction the version cannot change: asked once.
  if (readDepth_ > 0 && versionChecked_) return;
  // The flag is set only inside a read, so outside one every load asks for the version.
  versionChecked_ = readDepth_ > 0;
  const std::int64_t version = db_->DataVersion();
  // With a negative version the cache is emptied at every check, so nothing read then is reused
  // after the next check.
  if (version != cache_.version || version < 0) {
    cache_ = Cache();
    cache_.version = version;
  }
}

namespace {
// A set named by set->name, read by `read` (once while the file does not
// change) and filled into the record.
template <class Set, class Content, class Read>
KPLDataStore::DS_LOAD_RETURN LoadSet(Set* set, kplstore::ContentDatabase* db, std::map<std::string, Content>& cache,
                                     std::string& error, Read read) {
  if (set == nullptr) return KPLDataStore::DS_LOAD_BAD_ARGUMENT;
  if (db == nullptr || !db->IsOpen()) return KPLDataStore::DS_LOAD_NOT_OPENED;
  // The cache is keyed by the name exactly as given, so names that differ only in case are read
  // and cached separately.
  auto cached = cache.find(set->name);
  if (cached == cache.end()) {
    auto content = read(set->name);
    if (!content) {
      error = db->Error();
      // Nothing with an empty Error() means the set does not exist. error_ is overwritten either
      // way, so a not-found result clears the previous message.
      return error.empty() ? KPLDataStore::DS_LOAD_NOT_FOUND : KPLDataStore::DS_LOAD_STORE_ERROR;
    }
    cached = cache.emplace(set->name, std::move(*content)).first;
  }
  // Each load fills the record from the cached content, whether that content was just read or was
  // already cached.
  kplstore::ToRecord(cached->second, *set);
  return KPLDataStore::DS_LOAD_OK;
}

// Every author of a kind, read once while the file does not change.
template <class Authors, class Content, class Read>
KPLDataStore::DS_LOAD_RETURN LoadAuthors(Authors* authors, kplstore::ContentDatabase* db,
                                         std::optional<Content>& cache, std::string& error, Read read) {
  if (authors == nullptr) return KPLDataStore::DS_LOAD_BAD_ARGUMENT;
  if (db == nullptr || !db->IsOpen()) return KPLDataStore::DS_LOAD_NOT_OPENED;
  if (!cache) {
    auto content = read();
    // Only Error() tells a failed read from an empty list, and an empty list is cached like any
    // other.
    if (!db->Error().empty()) {
      error = db->Error();
      return KPLDataStore::DS_LOAD_STORE_ERROR;
    }
    cache = std::move(content);
  }
  kplstore::ToRecords(*cache, *authors);
  return KPLDataStore::DS_LOAD_OK;
}
}  // namespace

KPLDataStore::DS_LOAD_RETURN KPLContentStore::Load(KPLPredSet* set) const {
  const std::lock_guard lock(mutex_);
  // Revalidate uses db_, so it runs only when there is a database; LoadSet then answers
  // DS_LOAD_NOT_OPENED when there is none.
  if (db_ != nullptr) Revalidate();
  return LoadSet(set, db_.get(), cache_.pfSets, error_, [this](const std::string& name) { return db_->ReadPfSet(name); });
}

KPLDataStore::DS_LOAD_RETURN KPLContentStore::Load(KPLGXPredSet* set) const {
  const std::lock_guard lock(mutex_);
  if (db_ != nullptr) Revalidate();
  return LoadSet(set, db_.get(), cache_.gxSets, error_, [this](const std::string& name) { return db_->ReadGxSet(name); });
}

KPLDataStore::DS_LOAD_RETURN KPLContentStore::Load(KPLPredAuthorsCollection* authors, int /*argument*/) const {
  const std::lock_guard lock(mutex_);
  if (db_ != nullptr) Revalidate();
  return LoadAuthors(authors, db_.get(), cache_.pfAuthors, error_, [this] { return db_->ReadPfAuthors(); });
}

KPLDataStore::DS_LOAD_RETURN KPLContentStore::Load(KPLGXPredAuthorsCollection* authors, int /*argument*/) const {
  const std::lock_guard lock(mutex_);
  if (db_ != nullptr) Revalidate();
  return LoadAuthors(authors, db_.get(), cache_.gxAuthors, error_, [this] { return db_->ReadGxAuthors(); });
}

KPLDataStore::DS_LOAD_RETURN KPLContentStore::Load(KPLVariablesCollection* variables, int /*argument*/) const {
  const std::lock_guard lock(mutex_);
  // The set number is checked before the database, so a bad number is a bad argument even with no
  // store open.
  if (variables == nullptr) return DS_LOAD_BAD_ARGUMENT;
  if (variables->variableSet != KPLVariablesCollection::kGXVariables &&
      variables->variableSet != KPLVariablesCollection::kPFVariables) {
    return DS_LOAD_BAD_ARGUMENT;
  }
  if (db_ == nullptr) return DS_LOAD_NOT_OPENED;
  Revalidate();
  const kplstore::VariableCatalogue* cached = CachedCatalogue(variables->variableSet);
  if (cached == nullptr) return DS_LOAD_STORE_ERROR;
  kplstore::ToRecords(*cached, *variables);
  return DS_LOAD_OK;
}

KPLDataStore::DS_LOAD_RETURN KPLContentStore::LoadCatalogue(std::int32_t variableSet,
                                                           kplstore::VariableCatalogue* catalogue) const {
  const std::lock_guard lock(mutex_);
  if (catalogue == nullptr) return DS_LOAD_BAD_ARGUMENT;
  if (variableSet != KPLVariablesCollection::kGXVariables && variableSet != KPLVariablesCollection::kPFVariables)
    return DS_LOAD_BAD_ARGUMENT;
  if (db_ == nullptr) return DS_LOAD_NOT_OPENED;
  Revalidate();
  const kplstore::VariableCatalogue* cached = CachedCatalogue(variableSet);
  if (cached == nullptr) return DS_LOAD_STORE_ERROR;
  *catalogue = *cached;
  return DS_LOAD_OK;
}

const kplstore::VariableCatalogue* KPLContentStore::CachedCatalogue(std::int32_t variableSet) const {
  // Expects mutex_ held and db_ set. The pointer points into cache_ and is valid until Revalidate,
  // Open or Close next replaces the cache, so callers copy from it while still locked.
  auto cached = cache_.catalogues.find(variableSet);
  if (cached == cache_.catalogues.end()) {
    auto catalogue = db_->ReadCatalogue(variableSet);
    if (!db_->Error().empty()) {
      error_ = db_->Error();
      return nullptr;
    }
    cached = cache_.catalogues.emplace(variableSet, std::move(catalogue)).first;
  }
  return &cached->second;
}

KPLDataStore::DS_LOAD_RETURN KPLContentStore::LoadSetNames(std::vector<std::string>* names, bool gx) const {
  const std::lock_guard lock(mutex_);
  if (names == nullptr) return DS_LOAD_BAD_ARGUMENT;
  if (db_ == nullptr) return DS_LOAD_NOT_OPENED;
  // Set names are not cached; each call lists the store again.
  const auto listings = db_->ListSets();
  if (!db_->Error().empty()) {
    error_ = db_->Error();
    return DS_LOAD_STORE_ERROR;
  }
  names->clear();
  for (const auto& listing : listings) {
    // Every listing whose kind is not "gx" counts as PF, and names keep the order that ListSets
    // gives.
    if ((listing.kind == "gx") == gx) names->push_back(listing.name);
  }
  return DS_LOAD_OK;
}

std::int64_t KPLContentStore::DataVersion() const {
  const std::lock_guard lock(mutex_);
  return db_ != nullptr ? db_->DataVersion() : -1;
}

std::int64_t KPLContentStore::ContentVersion() const { return DataVersion(); }

KPLDataStore::DS_LOAD_RETURN KPLContentStore::BeginRead() const {
  const std::lock_guard lock(mutex_);
  if (db_ == nullptr) return DS_LOAD_NOT_OPENED;
  if (!db_->BeginRead()) {
    error_ = db_->Error();
    return DS_LOAD_STORE_ERROR;
  }
  // The depth grows only after the database's read has begun, so a failed BeginRead needs no
  // EndRead. The outermost begin clears the flag, so the first load inside asks for the version
  // once.
  if (readDepth_++ == 0) versionChecked_ = false;
  return DS_LOAD_OK;
}

void KPLContentStore::EndRead() const {
  const std::lock_guard lock(mutex_);
  if (db_ != nullptr) db_->EndRead();
  // The depth never drops below zero. Leaving the outermost read clears the flag, so loads after
  // it check the version every time.
  if (readDepth_ > 0 && --readDepth_ == 0) versionChecked_ = false;
}
