// ReportContent: what the one-page report of a visit shows, as plain values.
// A shell fills it from a computed visit; ReportPage draws it. Nothing here
// is computed: an absent number is drawn blank, and its reason goes in the
// test's notes.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kplreport {

// One variable of a test: a row of its table and a line of its z-score chart.
struct ReportValue {
  std::string name;  // "FEV1"
  std::string unit;  // "L"
  int decimals = 2;  // of measured, predicted, LLN and ULN; z has 2, %pred 0
  std::optional<double> measured;
  std::optional<double> predicted;
  std::optional<double> lln;
  std::optional<double> uln;
  std::optional<double> zScore;
  std::optional<double> percentPredicted;
  bool extrapolated = false;  // the patient lies outside the equation's reference population
};

// One test (spirometry, lung volumes, transfer factor) with its values.
struct ReportTest {
  std::string title;
  std::vector<ReportValue> values;
  std::vector<std::string> notes;  // shown below the table: why a value is blank
};

// The reported effort's curves, from time zero and from the volume at its
// start: time [s], volume [L], flow [L/s]; the inspiration, when recorded,
// in the same volume scale with negative flows.
struct ReportCurves {
  std::vector<double> time, volume, flow;
  std::vector<double> inspiredVolume, inspiredFlow;
  std::string label;  // which effort was drawn
};

struct ReportContent {
  std::string title = "Pulmonary function report";
  std::string visit;  // the visit's date and time, top right
  // Patient and visit, as label and text ("Sex", "Female"), in reading order.
  std::vector<std::pair<std::string, std::string>> patient;
  std::string predictedSet;
  std::vector<std::string> references;  // the authors of the equations used, each with its values
  std::vector<ReportTest> tests;
  std::optional<ReportCurves> curves;
  std::vector<std::string> quality;         // empty: "Not assessed"
  std::vector<std::string> interpretation;  // empty: "Not assessed"
  std::string footer;
};

}  // namespace kplreport
