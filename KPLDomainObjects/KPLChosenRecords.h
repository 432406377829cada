// ForEachChosenRecord: the walk both selected-authors builds make over a
// predicted set's author choices, PF and GX alike.
#pragma once

#include <cstddef>
#include <string>
#include <type_traits>

#include "KPLClassLibrary/KplGlobal.h"

// For each author choice in order, each combination (sex, age group) that
// names an author, each equation record of that author for the choice's
// variable: visit(choice, sex, ageGroup, name, guid, author, record). The
// author is the first whose GUID equals the choice's byte for byte; a GUID
// that names no author is reported under `module` and skipped.
template <class Choices, class Authors, class Visit>
void ForEachChosenRecord(const Choices& choices, const Authors& authors, const char* module, Visit visit) {
  for (const auto& choice : choices.Items()) {
    using Choice = std::remove_cvref_t<decltype(choice)>;
    for (int m = 0; m < Choice::kCombinations; ++m) {
      const int sex = m / Choice::kAgeGroups + 1;
      const int ageGroup = m % Choice::kAgeGroups;
      const std::string& guid = choice.authorGuids[static_cast<std::size_t>(m)];
      const std::string& name = choice.authorNames[static_cast<std::size_t>(m)];
      if (guid.empty() || name.empty()) continue;

      const auto* found = static_cast<decltype(&authors.Items().front())>(nullptr);
      for (const auto& author : authors.Items()) {
        if (author.guid.Get() == guid) {
          found = &author;
          break;
        }
      }
      if (found == nullptr) {
        ReportAssertion(0, module, __LINE__, KplFormat("Can't find Pred Author GUID: %s.", guid.c_str()));
        continue;
      }
      for (const auto& record : found->equations.Items()) {
        if (record.variableNumber == choice.variableNumber) visit(choice, sex, ageGroup, name, guid, *found, record);
      }
    }
  }
}
