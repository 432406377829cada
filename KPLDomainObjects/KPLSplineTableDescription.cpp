#include "KPLDomainObjects/KPLSplineTableDescription.h"

#include <algorithm>

namespace {

// The spirometry tables' layout: FEV1, FVC, FEV1/FVC, FEF25-75 and FEF75,
// each with L, M and S columns for a male, then for a female, from column 2.
constexpr const char* kSpirometryNames[] = {"FEV1", "FVC", "FFEV1FVC", "FEF2575", "FEF75"};

std::vector<KPLSplineTableDescription::Variable> SpirometryVariables(const std::string& prefix, std::size_t enabled) {
  std::vector<KPLSplineTableDescription::Variable> variables;
  for (std::size_t i = 0; i < std::size(kSpirometryNames); ++i) {
    KPLSplineTableDescription::Variable variable;
    variable.enabled = i < enabled;
    if (variable.enabled) {
      variable.mToken = prefix + "M_SPLINE_" + kSpirometryNames[i];
      variable.sToken = prefix + "S_SPLINE_" + kSpirometryNames[i];
      variable.lToken = prefix + "L_SPLINE_" + kSpirometryNames[i];
      for (std::int32_t sex = 0; sex < 2; ++sex) {
        const auto first = static_cast<std::int32_t>(2 + 6 * i + 3 * static_cast<std::size_t>(sex));
        variable.columns[static_cast<std::size_t>(sex)] = {first, first + 1, first + 2};
      }
    }
    variables.push_back(std::move(variable));
  }
  return variables;
}

// Black, North East Asian and South East Asian terms, and "other" for a race
// that is none of these, Caucasian or Hispanic.
std::vector<KPLSplineTableDescription::RaceTerm> GliRaceTerms() {
  return {{"AFRICAN_AMERICAN", {2}, false},
          {"NEASIA", {6}, false},
          {"SEASIA", {7}, false},
          {"OTHER", {1, 2, 3, 6, 7}, true}};
}

}  // namespace

const KPLSplineTableDescription& KPLSplineTableDescription::Gli2012() {
  static const KPLSplineTableDescription description = [] {
    KPLSplineTableDescription d;
    d.name = "GLI 2012";
    d.fileName = "GLI2012.cfg";
    d.tokenPrefix = "GLI_";
    d.minimumAge = 3.0;
    d.maximumAge = 95.0;
    d.columnLimit = 32;
    d.variables = SpirometryVariables(d.tokenPrefix, 5);
    d.raceTerms = GliRaceTerms();
    d.raceAsEntered = true;
    return d;
  }();
  return description;
}

const KPLSplineTableDescription& KPLSplineTableDescription::Stanojevic() {
  static const KPLSplineTableDescription description = [] {
    KPLSplineTableDescription d;
    d.name = "Stanojevic";
    d.fileName = "StanojevicUpdate.cfg";
    d.tokenPrefix = "STAN_";
    d.minimumAge = 3.0;
    d.maximumAge = 80.0;
    d.columnLimit = 26;
    d.variables = SpirometryVariables(d.tokenPrefix, 4);  // no FEF75
    d.raceTerms = GliRaceTerms();
    d.raceAsEntered = false;
    return d;
  }();
  return description;
}

std::string_view KPLSplineTableDescription::TokenText(std::size_t bit) const {
  const std::size_t variableBits = 3 * variables.size();
  if (bit >= variableBits) {
    return bit - variableBits < raceTerms.size() ? std::string_view(raceTerms[bit - variableBits].token)
                                                 : std::string_view();
  }
  const Variable& variable = variables[bit / 3];
  if (!variable.enabled) return {};
  return bit % 3 == 0 ? variable.mToken : (bit % 3 == 1 ? variable.sToken : variable.lToken);
}

bool KPLSplineTableDescription::RaceTermValue(std::size_t term, std::int32_t race) const {
  const RaceTerm& t = raceTerms[term];
  const bool listed = std::find(t.races.begin(), t.races.end(), race) != t.races.end();
  return listed != t.otherwise;
}
