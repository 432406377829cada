#include "KPLPredicted/KPLLoadedContent.h"

namespace {

template <class Content>
KPLLoadedContent::Answer<Content> Find(const KPLDataStore& store, std::map<std::string, KPLLoadedContent::Answer<Content>>& cache,
                                       const std::string& name, std::int32_t variableSet) {
  if (auto found = cache.find(name); found != cache.end()) return found->second;
  auto content = std::make_shared<Content>();
  KPLLoadedContent::Answer<Content> answer{LoadSetContent(store, name, variableSet, *content), std::move(content)};
  const auto result = answer.load.result;
  if (result == KPLDataStore::DS_LOAD_OK || result == KPLDataStore::DS_LOAD_NOT_FOUND) cache.emplace(name, answer);
  return answer;
}

}  // namespace

std::shared_ptr<const KPLLoadedContent> KPLLoadedContent::KeptWith(const KPLDataStore& store) {
  const std::int64_t version = store.ContentVersion();
  if (version < 0) return nullptr;
  auto kept = std::static_pointer_cast<const KPLLoadedContent>(store.CalculatorCache(version));
  if (!kept) {
    kept = std::make_shared<const KPLLoadedContent>(store);
    store.KeepCalculatorCache(version, kept);
  }
  return kept;
}

KPLLoadedContent::Answer<KPLPredContent> KPLLoadedContent::Pf(const std::string& name) const {
  std::lock_guard lock(mutex_);
  return Find(store_, pf_, name, KPLVariablesCollection::kPFVariables);
}

KPLLoadedContent::Answer<KPLGXPredContent> KPLLoadedContent::Gx(const std::string& name) const {
  std::lock_guard lock(mutex_);
  return Find(store_, gx_, name, KPLVariablesCollection::kGXVariables);
}

bool KPLLoadedContent::Holds(const std::string& pfName, const std::string& gxName) const {
  std::lock_guard lock(mutex_);
  return (pfName.empty() || pf_.count(pfName) != 0) && (gxName.empty() || gx_.count(gxName) != 0);
}

std::shared_ptr<const KPLSplineRows> KPLLoadedContent::SplineRows(const std::string& path) const {
  std::lock_guard lock(mutex_);
  auto& rows = splines_[path];
  if (!rows) rows = KPLSplineRows::Read(path);
  return rows;
}
