// The rows of a computed visit that calculate and report show: one per PF
// variable, with what a report shows of it.
#pragma once

#include <cstdint>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "KPLDomainObjects/KPLPredSet.h"
#include "KPLDomainObjects/KPLVariablesCollection.h"
#include "KPLDomainObjects/KPLVisit.h"
#include "KPLPredicted/KPLCalculationNotes.h"
#include "KPLPredicted/KPLInterpretation.h"
#include "KPLPredicted/KPLPlausibility.h"
#include "KPLPredicted/KPLResultValues.h"
#include "KPLJobs/VisitJson.h"

namespace kpljobs {

// One PF variable or GX quantity of the visit.
struct Row {
  std::int32_t testType;
  std::string test;  // the test's label; "GX" for the exercise quantities
  std::int32_t variable;
  std::string name;
  std::string unit;
  int decimals;
  KPLResultValues values;
};

// The variables the set names an author for.
[[nodiscard]] std::set<std::int32_t> AskedFor(const KPLPredSet& set);

// The test types the visit brings efforts of, before anything is computed.
[[nodiscard]] std::set<std::int32_t> MeasuredTests(KPLVisit& visit);

// The rows listed: with `all` every variable; otherwise those a value came
// for or was asked for, of the tests the visit measured (of every test when
// it measured none of those listed).
[[nodiscard]] std::vector<Row> Collect(KPLVisit& visit, const KPLVariablesCollection& variables,
                                       const std::set<std::int32_t>& asked,
                                       std::span<const KPLPlausibility::VariableRange> ranges,
                                       const KPLCalculationNotes& notes, const std::set<std::int32_t>& measuredTests,
                                       bool all);

// The reading of the PF rows' measured values, with the largest FEV1 and FVC
// of the FVC efforts after a bronchodilator when the reporting one is before.
[[nodiscard]] KPLInterpretation Interpret(const std::vector<Row>& rows, const VisitDocument& doc);

}  // namespace kpljobs
