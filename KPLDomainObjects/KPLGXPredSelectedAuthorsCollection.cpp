#include "KPLDomainObjects/KPLGXPredSelectedAuthorsCollection.h"

#include <string>

#include "KPLClassLibrary/KplGlobal.h"
#include "KPLDomainObjects/KPLChosenRecords.h"
#include "KPLDomainObjects/KPLGXPredSet.h"

namespace {

constexpr const char* kModule = "KPLDomainObjects/KPLGXPredSelectedAuthorsCollection";

}  // namespace

void KPLGXPredSelectedAuthorsCollection::BuildSelectedAuthors(const KPLGXPredSet* set,
                                                              const KPLGXPredAuthorsCollection* authors) {
  Clear();
  if (set == nullptr || authors == nullptr) {
    KPL_REPORT(kModule, "One or more pred selected authors collection objects not present.");
    return;
  }
  collectionGuid = set->guid;

  ForEachChosenRecord(set->authorChoices, *authors, kModule,
                      [this](const KPLGXPredSelectedAuthor2& choice, int sex, int ageGroup, const std::string& name,
                             const std::string& guid, const KPLGXPredAuthor& found, const KPLGXPredVariable& record) {
                        KPLGXPredSelectedAuthor entry;
                        entry.author.guid.Set(guid);
                        entry.author.name = name;
                        entry.author.flag = found.flag;
                        entry.author.referenceRange = found.referenceRange;
                        entry.variableNumber = choice.variableNumber;
                        entry.sexGroup = sex;
                        entry.ageGroup = ageGroup;
                        entry.equation = record.Equation(sex, ageGroup);  // the record declares groups 1, 2 as 2, 1
                        entry.SetModified(false);
                        entry.SetLoaded(true);
                        Append(entry);
                      });
  SetLoaded(true);
  SetModified(false);
}

const KPLGXPredSelectedAuthor* KPLGXPredSelectedAuthorsCollection::Find(std::int32_t variableNumber,
                                                                        std::int32_t sexGroup,
                                                                        std::int32_t ageGroup) const {
  for (const KPLGXPredSelectedAuthor& entry : Items()) {
    if (entry.variableNumber == variableNumber && entry.sexGroup == sexGroup && entry.ageGroup == ageGroup) {
      return &entry;
    }
  }
  return nullptr;
}
