/*
 * Builds the report's rows for a computed visit and the reading of their values. AskedFor and
 * MeasuredTests supply Collect with the variables the set names authors for and the tests the
 * visit brought efforts of. Interpret then reads the rows together with the document's
 * after-bronchodilator efforts.
 */
#include "KPLJobs/VisitRows.h"

#include <algorithm>

#include "KPLDomainObjects/KPLTestType.h"
#include "KPLPredicted/KPLPredDlg.h"

namespace kpljobs {

std::set<std::int32_t> AskedFor(const KPLPredSet& set) {
  std::set<std::int32_t> asked;
  // A variable counts as asked for when any one of its author GUIDs, for any combination, is
  // non-empty.
  for (const auto& choice : set.authorChoices.Items()) {
    for (const auto& guid : choice.authorGuids)
      if (!guid.empty()) asked.insert(choice.variableNumber);
  }
  return asked;
}

std::set<std::int32_t> MeasuredTests(KPLVisit& visit) {
  std::set<std::int32_t> tests;
  // Walks every code from kNone to kPEF, so it relies on the test types lying contiguously between
  // them.
  for (std::int32_t t = KPLTestType::kNone; t <= KPLTestType::kPEF; ++t) {
    if (const KPLPFEffortsCollection* efforts = visit.EffortsCollection(t); efforts != nullptr && efforts->count > 0)
      tests.insert(t);
  }
  return tests;
}

std::vector<Row> Collect(KPLVisit& visit, const KPLVariablesCollection& variables, const std::set<std::int32_t>& asked,
                         std::span<const KPLPlausibility::VariableRange> ranges, const KPLCalculationNotes& notes,
                         const std::set<std::int32_t>& measuredTests, bool all) {
  std::vector<Row> rows;
  KPLResultValues::VisitEfforts efforts(visit);
  for (const auto& v : variables.Items()) {
    auto values = KPLResultValues::OfPfVariable(efforts, v, asked.count(v.variableNumber) != 0, notes,
                                                KPLPlausibility::PositiveOnly(ranges, v.variableNumber));
    if (!values) continue;
    if (!all && !values->Listed()) continue;
    const char* label = CKPLPredDlg::TestLabel(v.testType);
    rows.push_back({v.testType, label != nullptr ? label : "", v.variableNumber, v.name, v.text2, v.decimals,
                    std::move(*values)});
  }
  const auto unmeasured = [&](const Row& r) { return measuredTests.count(r.testType) == 0; };
  // When none of the rows belongs to a measured test, they all stay; otherwise the rows of
  // unmeasured tests are removed.
  if (!all && !std::all_of(rows.begin(), rows.end(), unmeasured)) std::erase_if(rows, unmeasured);
  return rows;
}

// The reading of the PF rows' measured values, with the largest FEV1 and FVC
// of the FVC efforts after a bronchodilator when the reporting one is before.
KPLInterpretation Interpret(const std::vector<Row>& rows, const VisitDocument& doc) {
  std::vector<KPLInterpretation::Input> inputs;
  for (const Row& r : rows)
    inputs.push_back({r.variable, r.name, r.values.measured, r.values.predicted, r.values.zScore});
  std::optional<KPLInterpretation::AfterBronchodilator> after;
  bool reportingAfter = false;
  for (const auto& effort : doc.afterBronchodilator) {
    if (effort.testType != KPLTestType::kFVC) continue;
    reportingAfter = reportingAfter || effort.reporting;
    if (!after) after.emplace();
    const auto largest = [&](std::optional<double>& best, std::int32_t variable) {
      if (const auto v = effort.values.find(variable); v != effort.values.end() && (!best || v->second > *best))
        best = v->second;
    };
    largest(after->fev1, 4);
    largest(after->fvc, 2);
  }
  // Variable 4 fills fev1 and 2 fills fvc, each taking the largest value across the FVC efforts.
  // The whole after-bronchodilator input is dropped when any of these efforts is the reporting
  // one.
  if (reportingAfter) after.reset();
  return KPLInterpretation::Of(inputs, after);
}

}  // namespace kpljobs
