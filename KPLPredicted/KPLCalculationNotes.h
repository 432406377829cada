// KPLCalculationNotes: what a calculation was asked for but could not give,
// and why, for a report to show where the value would be.
#pragma once

#include <cstdint>
#include <map>
#include <string>

struct KPLCalculationNotes {
  // PF variables whose predicted value did not come, with the reason (the
  // patient outside the set's age groups or a table's ages, a table
  // unreadable or damaged, an equation that failed); a group the set gives
  // no equation is not listed. A report shows the reason where the set
  // names an author for the variable; the derivation pass may still fill one.
  std::map<std::int32_t, std::string> pfFailed;
  // GX quantities (by grid k) whose equation failed: the reason.
  std::map<std::int32_t, std::string> gxFailed;
  // GX quantities the set or its options give no equation, and those built on
  // one of them (with the input named); their 0 is no result.
  std::map<std::int32_t, std::string> gxWithoutEquation;
};
