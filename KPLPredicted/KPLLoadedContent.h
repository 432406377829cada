// KPLLoadedContent: what the calculators load for a predicted set (the set,
// every author, the selected authors built from them, the variable
// catalogue) and the spline table rows, loaded once per set name or table
// path and then shared, read-only, by any number of calculations on any
// number of threads. Each set's content is loaded from one state of the
// store; a set the store does not have is answered as such every time it
// is asked for, a failed read is tried again at the next request.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "KPLDomainObjects/KPLDataStore.h"
#include "KPLDomainObjects/KPLGXPredAuthorsCollection.h"
#include "KPLDomainObjects/KPLGXPredSelectedAuthorsCollection.h"
#include "KPLDomainObjects/KPLGXPredSet.h"
#include "KPLDomainObjects/KPLPredAuthorsCollection.h"
#include "KPLDomainObjects/KPLPredSelectedAuthorsCollection.h"
#include "KPLDomainObjects/KPLPredSet.h"
#include "KPLDomainObjects/KPLSplineRows.h"
#include "KPLDomainObjects/KPLVariablesCollection.h"

// The content of one PF or GX predicted set as a calculation uses it.
template <class Set, class Authors, class Selected>
struct KPLSetContent {
  Set set;
  Authors authors;
  Selected selectedAuthors;
  KPLVariablesCollection variables;
};
using KPLPredContent = KPLSetContent<KPLPredSet, KPLPredAuthorsCollection, KPLPredSelectedAuthorsCollection>;
using KPLGXPredContent = KPLSetContent<KPLGXPredSet, KPLGXPredAuthorsCollection, KPLGXPredSelectedAuthorsCollection>;

// What loading a set's content answered, and which load failed.
struct KPLContentLoad {
  KPLDataStore::DS_LOAD_RETURN result = KPLDataStore::DS_LOAD_OK;
  const char* what = "the store";
};

// Loads the set `name`, then every author and the variables of
// `variableSet`, all from one state of the store, and builds the selected
// authors. Nothing is built when a load fails.
template <class Content>
KPLContentLoad LoadSetContent(const KPLDataStore& store, const std::string& name, std::int32_t variableSet,
                              Content& content) {
  content.set.name = name;
  content.variables.variableSet = variableSet;
  const KPLDataStore::ReadSnapshot snapshot(store);
  KPLContentLoad load{snapshot.Result(), "the store"};
  if (load.result == KPLDataStore::DS_LOAD_OK) load = {store.Load(&content.set), "the predicted set"};
  if (load.result == KPLDataStore::DS_LOAD_OK) load = {store.Load(&content.authors, 1), "the authors"};
  if (load.result == KPLDataStore::DS_LOAD_OK) load = {store.Load(&content.variables, 1), "the variables"};
  if (load.result != KPLDataStore::DS_LOAD_OK) {
    content.set.Clear();
    content.authors.Clear();
    content.variables.Clear();
    content.set.name = name;
    content.variables.variableSet = variableSet;
    return load;
  }
  content.selectedAuthors.BuildSelectedAuthors(&content.set, &content.authors);
  return load;
}

class KPLLoadedContent {
 public:
  template <class Content>
  struct Answer {
    KPLContentLoad load;
    std::shared_ptr<const Content> content;  // empty content when the load failed
  };

  // Borrows the store, which must outlive this object.
  explicit KPLLoadedContent(const KPLDataStore& store) : store_(store) {}

  // The content kept with `store` for its content version, made and kept
  // when there is none yet; null when the store cannot tell its version.
  // Ask inside a read snapshot.
  [[nodiscard]] static std::shared_ptr<const KPLLoadedContent> KeptWith(const KPLDataStore& store);
  KPLLoadedContent(const KPLLoadedContent&) = delete;
  KPLLoadedContent& operator=(const KPLLoadedContent&) = delete;

  [[nodiscard]] Answer<KPLPredContent> Pf(const std::string& name) const;
  [[nodiscard]] Answer<KPLGXPredContent> Gx(const std::string& name) const;
  // True when the named sets (an empty name: none asked) were read already:
  // answering them reads nothing from the store.
  [[nodiscard]] bool Holds(const std::string& pfName, const std::string& gxName) const;
  // The rows of the table file at `path`, read at the first request.
  [[nodiscard]] std::shared_ptr<const KPLSplineRows> SplineRows(const std::string& path) const;

 private:
  const KPLDataStore& store_;
  mutable std::mutex mutex_;  // loads take turns; answers are shared
  mutable std::map<std::string, Answer<KPLPredContent>> pf_;
  mutable std::map<std::string, Answer<KPLGXPredContent>> gx_;
  mutable std::map<std::string, std::shared_ptr<const KPLSplineRows>> splines_;
};
