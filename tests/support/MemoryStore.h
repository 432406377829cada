// Test support: a persistence store held in memory. Tests fill its public
// content and hand it to whatever loads through KPLDataStore. Faults:
// `failWith` makes loads fail with that result, all of them, only those of
// `failKind`, or only the `failOnCall`-th load (counted from 1). Header-only,
// so any test program that links the domain model can use it.
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "KPLDomainObjects/KPLDataStore.h"
#include "KPLDomainObjects/KPLGXPredSet.h"
#include "KPLDomainObjects/KPLPredSet.h"
#include "KPLDomainObjects/KPLVariablesCollection.h"

namespace kpl::testing {

class KPLMemoryStore : public KPLDataStore {
 public:
  // What a load reads, for failing one kind only.
  enum class LoadKind { kAny, kPredSet, kGXPredSet, kPredAuthors, kGXPredAuthors, kVariables, kSetNames, kSnapshot };

  KPLMemoryStore() { opened_ = true; }

  void SetOpened(bool opened) { opened_ = opened; }

  // Sets found by exact name; a load copies the set and marks it loaded.
  [[nodiscard]] DS_LOAD_RETURN Load(KPLPredSet* set) const override {
    return LoadSet(set, predSets, LoadKind::kPredSet);
  }
  [[nodiscard]] DS_LOAD_RETURN Load(KPLGXPredSet* set) const override {
    return LoadSet(set, gxPredSets, LoadKind::kGXPredSet);
  }
  DS_LOAD_RETURN Load(KPLPredAuthorsCollection* authors, int /*argument*/) const override {
    return LoadCopy(authors, predAuthors, LoadKind::kPredAuthors);
  }
  DS_LOAD_RETURN Load(KPLGXPredAuthorsCollection* authors, int /*argument*/) const override {
    return LoadCopy(authors, gxPredAuthors, LoadKind::kGXPredAuthors);
  }
  // pfVariables for the PF selector, gxVariables for the GX one; the selector is kept.
  DS_LOAD_RETURN Load(KPLVariablesCollection* variables, int /*argument*/) const override {
    if (variables == nullptr) return Count(DS_LOAD_BAD_ARGUMENT);
    const std::int32_t selector = variables->variableSet;
    const KPLVariablesCollection* source = selector == KPLVariablesCollection::kPFVariables   ? &pfVariables
                                           : selector == KPLVariablesCollection::kGXVariables ? &gxVariables
                                                                                              : nullptr;
    if (source == nullptr) return Count(DS_LOAD_BAD_ARGUMENT);
    const DS_LOAD_RETURN result = LoadCopy(variables, *source, LoadKind::kVariables);
    variables->variableSet = selector;
    return result;
  }

  DS_LOAD_RETURN LoadSetNames(std::vector<std::string>* names, bool gx) const override {
    if (names == nullptr) return Count(DS_LOAD_BAD_ARGUMENT);
    if (const DS_LOAD_RETURN refused = Refusal(LoadKind::kSetNames); refused != DS_LOAD_OK) return Count(refused);
    names->clear();
    if (gx) {
      for (const KPLGXPredSet& set : gxPredSets) names->push_back(set.name);
    } else {
      for (const KPLPredSet& set : predSets) names->push_back(set.name);
    }
    return Count(DS_LOAD_OK);
  }

  // A snapshot may fail as a load does (kSnapshot); it is not counted as one.
  DS_LOAD_RETURN BeginRead() const override {
    if (failKind == LoadKind::kSnapshot && failWith != DS_LOAD_OK) return failWith;
    if (openSnapshots++ == 0) ++outerSnapshots;
    return DS_LOAD_OK;
  }
  void EndRead() const override { --openSnapshots; }

  std::vector<KPLPredSet> predSets;
  std::vector<KPLGXPredSet> gxPredSets;
  KPLPredAuthorsCollection predAuthors;
  KPLGXPredAuthorsCollection gxPredAuthors;
  KPLVariablesCollection pfVariables;
  KPLVariablesCollection gxVariables;
  DS_LOAD_RETURN failWith = DS_LOAD_OK;  // the failing loads answer this, changing nothing
  LoadKind failKind = LoadKind::kAny;     // which loads fail
  int failOnCall = 0;                     // when not 0, only this load fails
  mutable std::atomic<int> loadCount{0};  // loads answered, failed ones included
  mutable std::atomic<int> openSnapshots{0};
  mutable std::atomic<int> outerSnapshots{0};  // snapshots begun while none was open

 private:
  DS_LOAD_RETURN Count(DS_LOAD_RETURN result) const {
    ++loadCount;
    return result;
  }
  DS_LOAD_RETURN Refusal(LoadKind kind) const {
    if (!opened_) return DS_LOAD_NOT_OPENED;
    if (failKind != LoadKind::kAny && failKind != kind) return DS_LOAD_OK;
    if (failOnCall != 0 && loadCount + 1 != failOnCall) return DS_LOAD_OK;
    return failWith;
  }
  template <class Set>
  DS_LOAD_RETURN LoadSet(Set* set, const std::vector<Set>& sets, LoadKind kind) const {
    if (set == nullptr) return Count(DS_LOAD_BAD_ARGUMENT);
    if (const DS_LOAD_RETURN refused = Refusal(kind); refused != DS_LOAD_OK) return Count(refused);
    for (const Set& stored : sets) {
      if (stored.name == set->name) {
        *set = stored;
        set->SetLoaded(true);
        set->SetModified(false);
        return Count(DS_LOAD_OK);
      }
    }
    return Count(DS_LOAD_NOT_FOUND);
  }
  template <class Collection>
  DS_LOAD_RETURN LoadCopy(Collection* target, const Collection& source, LoadKind kind) const {
    if (target == nullptr) return Count(DS_LOAD_BAD_ARGUMENT);
    if (const DS_LOAD_RETURN refused = Refusal(kind); refused != DS_LOAD_OK) return Count(refused);
    *target = source;
    target->SetLoaded(true);
    target->SetModified(false);
    return Count(DS_LOAD_OK);
  }
};

}  // namespace kpl::testing
