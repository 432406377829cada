// KPLEquationNames: the patient and result names a reference equation may use,
// in the order the calculators replace them by numbers (a longer name before
// any name it contains). The store's content check accepts the same names.
#pragma once

#include <array>
#include <string_view>

namespace kpl::equation_names {

// PF equations; the calculator replaces these.
inline constexpr std::array<std::string_view, 20> kPf = {
    "JHAGE", "AGEADJUST", "AGETRUNC", "AGE", "HEIGHTINCHES", "HEIGHTCM", "HEIGHTMETERS",
    "WEIGHTPOUNDS", "WEIGHTKG", "BSA", "BMI", "YEARSOFSMOKING", "SMOKETYPE", "ARMSPAN",
    "OBSVA", "OBSTGV", "OBSVPANT", "VA", "TGV", "VPANT"};
// PF equations; the spline tables replace these.
inline constexpr std::array<std::string_view, 4> kPfRaceTerms = {"AFRICAN_AMERICAN", "NEASIA", "SEASIA", "OTHER"};

// GX equations, results of earlier rows included. Four are phrases with a blank.
inline constexpr std::array<std::string_view, 29> kGx = {
    "AGETRUNC", "AGE", "HEIGHTINCHES", "HEIGHTCM", "HEIGHTMETERS", "WEIGHTPOUNDS", "IDEALWEIGHTKG",
    "WEIGHTKG", "BSA", "BMI", "YEARSOFSMOKING", "SMOKETYPE", "ARMSPAN", "HR", "BP", "VE_STPD",
    "VE_BTPS", "VO2_BIKE", "VO2_TMLL", "VO2_KG_BIKE", "VO2_KG_TMLL", "VCO2_BIKE", "VCO2_TMLL",
    "PREDICTED FEV1", "MEASURED FEV1", "PREDICTED MVV", "MEASURED MVV", "GXPEDLOWER", "FFM"};

}  // namespace kpl::equation_names
