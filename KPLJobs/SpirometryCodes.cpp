/*
 * Maps FVC effort code characters to fixed texts. Six characters have their own wording, '3', 'A',
 * 'B' and 'm' share one generic text, and every other character gives "unknown code".
 */
#include "KPLJobs/SpirometryCodes.h"

namespace kpljobs {

const char* CodeText(char code) {
  switch (code) {
    case '1':
      return "back-extrapolated volume too large";
    case '2':
      return "flow transient in the first second";
    case '4':
      return "end-of-test criterion failed";
    case '7':
      return "FVC not reproducible";
    case '8':
      return "FEV1 not reproducible";
    case 'z':
      return "at least two acceptable efforts and no selected effort failed a check";
    case '3':
    case 'A':
    case 'B':
    case 'm':
      return "code set by the recording program";
    default:
      return "unknown code";
  }
}

}  // namespace kpljobs
