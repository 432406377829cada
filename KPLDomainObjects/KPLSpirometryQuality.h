// KPLSpirometryQuality: grades a session of FVC efforts by today's
// acceptability and repeatability criteria, beside the efforts' own codes
// (which it neither reads nor changes).
//
// Per effort, from its computed values and its curves: the back-extrapolated
// volume, a cough in the first second (the flow transient of code "2"), the
// end of forced expiration (plateau, 15 s, or an FVC within the
// repeatability tolerance of the largest before it), FIVC − FVC when an
// inspiration follows, and the hesitation time when the curve holds the
// maximal inspiration before the blow. FEV1 needs every criterion but the end
// of expiration; FVC needs them all; a value passing the BEV and the cough
// criterion is usable.
// The FIVC and hesitation criteria apply only where the curve records that
// inspiration; without it they are not assessable and the effort is graded on
// the others (the grades' notes say so). Then the session grade A–F, U of
// FEV1 and of FVC from the two largest acceptable values. A curve holding the
// maximal inspiration is measured from it (time zero by the tangent at the
// peak flow, FEV1 and FVC from that volume); the effort's values are not.
#pragma once

#include <optional>
#include <span>

#include "KPLDomainObjects/KPLQualityGrades.h"
#include "KPLDomainObjects/KPLSessionQuality.h"

class KPLFVCEffort;

class KPLSpirometryQuality {
 public:
  // Repeatability and criterion limits [L], [s].
  static constexpr double kBevFloor = 0.100;
  static constexpr double kBevFraction = 0.05;
  static constexpr double kPreschoolBevFloor = 0.080;
  static constexpr double kPreschoolBevFraction = 0.125;
  static constexpr double kPlateau = 0.025;          // in the last second
  static constexpr double kLongExpiration = 15.0;
  static constexpr double kFivcExcessFloor = 0.100;  // or 5 % of FVC
  static constexpr double kHesitation = 2.0;
  static constexpr double kRepeatability = 0.150;
  static constexpr double kPreschoolRepeatability = 0.100;  // or 10 % of the largest value
  static constexpr double kPreschoolAge = 6.0;              // years, inclusive
  // A fall of the volume this large before the peak flow is the maximal inspiration.
  static constexpr double kInspirationBefore = 0.25;

  // Grades `efforts` (in the order performed; nullptr or an effort with an
  // FVC below 0.25 L counts as one without values). Without an age, or with
  // one that is not a number of years, the limits of adults apply (the
  // latter is reported).
  [[nodiscard]] static KPLSessionQuality Evaluate(std::span<const KPLFVCEffort* const> efforts,
                                                  std::optional<double> age);
  // The letters and short notes of a graded session.
  [[nodiscard]] static KPLQualityGrades Grades(const KPLSessionQuality& quality);

  // "pass", "fail", "not assessable"; "acceptable", "usable", "not acceptable".
  [[nodiscard]] static const char* Text(KPLCheck check);
  [[nodiscard]] static const char* Text(KPLAcceptability acceptability);
  // A criterion's name in words ("BEV", "end of forced expiration", …).
  [[nodiscard]] static const char* Name(const KPLCriterionResult& criterion);
};
