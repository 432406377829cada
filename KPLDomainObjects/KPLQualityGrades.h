// KPLQualityGrades: the quality grades of a spirometry session as a report
// prints them: one letter each for FEV1 and FVC and short notes.
//
// KPLSpirometryQuality::Grades fills it from a graded session.
#pragma once

#include <string>
#include <vector>

struct KPLQualityGrades {
  char fev1 = 'F';  // 'A' … 'F', or 'U' (no acceptable effort, one usable at least)
  char fvc = 'F';
  std::string fev1Note;            // what the grade rests on and the value reported
  std::string fvcNote;             //   e.g. "3 acceptable, the two largest 0.040 L apart (at most 0.150 L)"
  std::vector<std::string> notes;  // the age rule, criteria not assessable, values from usable efforts
};
