#include "KPLDomainObjects/KPLPredSelectedAuthorsCollection.h"

#include <string>

#include "KPLClassLibrary/KplGlobal.h"
#include "KPLDomainObjects/KPLChosenRecords.h"
#include "KPLDomainObjects/KPLPredAuthorsCollection.h"
#include "KPLDomainObjects/KPLPredSet.h"

namespace {

constexpr const char* kModule = "KPLDomainObjects/KPLPredSelectedAuthorsCollection";

}  // namespace

void KPLPredSelectedAuthorsCollection::BuildSelectedAuthors(const KPLPredSet* set,
                                                            const KPLPredAuthorsCollection* authors) {
  Clear();
  if (set == nullptr || authors == nullptr) {
    KPL_REPORT(kModule, "One or more pred selected authors collection objects not present.");
    return;
  }
  collectionGuid = set->guid;

  ForEachChosenRecord(set->authorChoices, *authors, kModule,
                      [this](const KPLPredSelectedAuthor2& choice, int sex, int ageGroup, const std::string& name,
                             const std::string& guid, const KPLPredAuthor& found, const KPLPredVariable& record) {
                        KPLPredSelectedAuthor entry;
                        entry.author.guid.Set(guid);
                        entry.author.name = name;
                        entry.author.singleEquation = found.singleEquation;
                        entry.author.siUnits = found.siUnits;
                        entry.author.flag3 = found.flag3;
                        entry.author.referenceRange = found.referenceRange;
                        entry.ageGroup = ageGroup;
                        entry.variableNumber = choice.variableNumber;
                        entry.kind = record.kind;
                        entry.sexGroup = sex;
                        for (int g = 0; g < KPLPredSelectedAuthor::kRaceGroups; ++g) {
                          const int sourceGroup = found.singleEquation ? 0 : g;
                          entry.equations[static_cast<std::size_t>(g)] = record.Equation(sourceGroup, sex, ageGroup);
                        }
                        entry.SetModified(false);
                        entry.SetLoaded(true);
                        Append(entry);
                      });
  SetLoaded(true);
  SetModified(false);
}

const KPLPredSelectedAuthor* KPLPredSelectedAuthorsCollection::Find(std::int32_t variableNumber, std::int32_t kind,
                                                                    std::int32_t sexGroup,
                                                                    std::int32_t ageGroup) const {
  for (const KPLPredSelectedAuthor& entry : Items()) {
    if (entry.variableNumber == variableNumber && entry.kind == kind && entry.sexGroup == sexGroup &&
        entry.ageGroup == ageGroup) {
      return &entry;
    }
  }
  return nullptr;
}
