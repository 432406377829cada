// The visit: SetPredicted into the pseudo-efforts of every test's collection,
// the test-type, sex and race codes, the age at the visit; and the variable
// tables of the FVC, PEF and FOT efforts that SetPredicted writes through.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KPLDomainObjects/KPLVisit.h"
#include "support/ReportCapture.h"

namespace {

using kpl::testing::ReportCapture;

// Every test type with a collection, with the effort class it must hold and
// a variable number that class accepts.
struct CollectionRow {
  // Test-type code passed both to EffortsCollection and to SetPredicted.
  int testType;
  // A variable number the collection's effort class accepts, so the write raises no report; for
  // example 298 for PEF (27) and 337 for FOT (25).
  int variable;
};
// The same seventeen codes that TestType.CodesNamesAndStringResources marks as having a
// collection; the invalid-code test walks this table to check that every collection stays empty.
const CollectionRow kCollections[] = {
    {1, 4},    {16, 1},  {3, 52},  {2, 60},  {9, 70},  {11, 80}, {20, 90},   {10, 100}, {5, 110},
    {4, 120},  {12, 130}, {21, 140}, {25, 337}, {22, 150}, {23, 160}, {8, 170}, {27, 298},
};

// The first call on an empty collection must insert the predicted pseudo-effort at index 0 and the
// SD one at index 1. The second call must reuse both: count stays 2, and the values are
// overwritten.
TEST(SetPredicted, CreatesBothPseudoEffortsOnceInEveryCollection) {
  for (const CollectionRow& row : kCollections) {
    SCOPED_TRACE(row.testType);
    KPLVisit visit;
    // The checks below read through this pointer, so they see the collection the visit itself
    // holds after SetPredicted.
    KPLPFEffortsCollection* efforts = visit.EffortsCollection(row.testType);
    ASSERT_NE(efforts, nullptr);
    ReportCapture capture;
    visit.SetPredicted(row.testType, row.variable, 3.25, 0.5);
    ASSERT_EQ(efforts->count, 2);
    EXPECT_TRUE(efforts->IsModified());
    EXPECT_EQ(efforts->GetItem(0)->RoleCode(), kRolePredicted);
    EXPECT_EQ(efforts->GetItem(0)->testType, row.testType);
    EXPECT_EQ(efforts->GetItem(1)->RoleCode(), kRoleStandardDeviation);
    EXPECT_DOUBLE_EQ(efforts->FindPredEffort()->GetVariable(row.variable), 3.25);
    EXPECT_DOUBLE_EQ(efforts->FindSDEffort()->GetVariable(row.variable), 0.5);

    // The flag is cleared so the next check proves the second write sets it again.
    efforts->SetModified(false);
    visit.SetPredicted(row.testType, row.variable, 4.0, 0.75);
    EXPECT_EQ(efforts->count, 2);
    EXPECT_TRUE(efforts->IsModified());
    EXPECT_DOUBLE_EQ(efforts->FindPredEffort()->GetVariable(row.variable), 4.0);
    EXPECT_DOUBLE_EQ(efforts->FindSDEffort()->GetVariable(row.variable), 0.75);
    // Accepted numbers on both calls leave no report at all.
    EXPECT_EQ(capture.Count(), 0u);
  }
}

// A measured effort followed by an inserted predicted one: SetPredicted must add only the SD
// pseudo-effort and keep the measured effort untouched.
TEST(SetPredicted, WritesIntoExistingPseudoEffortsAheadOfMeasuredOnes) {
  KPLVisit visit;
  KPLFVCEffort measured;
  measured.effortTime = KPLDateTimeValue::FromParts(2024, 3, 5, 10, 0);
  visit.fvcEfforts.Append(measured);
  // This puts the empty predicted effort ahead of the measured one, at index 0.
  visit.fvcEfforts.InsertEmptyPredEffort();
  visit.SetPredicted(1, 2, 4.5, 0.6);
  ASSERT_EQ(visit.fvcEfforts.count, 3);
  // The SD lands between predicted and measured; a count of 3 shows the predicted effort was not
  // duplicated.
  EXPECT_EQ(visit.fvcEfforts.GetItem(1)->RoleCode(), kRoleStandardDeviation);
  // The measured effort, now at index 2, keeps variable 2 at 0.
  EXPECT_EQ(visit.fvcEfforts.GetItem(2)->GetVariable(2), 0.0);
  EXPECT_EQ(visit.fvcEfforts.GetItem(0)->GetVariable(2), 4.5);
}

// Valid codes without a collection (0, 13, 15, 17, 18, 19, 26) are ignored silently. Invalid
// codes, including out-of-range -1 and 28, give exactly one report.
TEST(SetPredicted, TestTypesWithoutCollectionAndInvalidOnes) {
  struct Case {
    int testType;
    bool reported;
  };
  const Case cases[] = {{0, false}, {13, false}, {15, false}, {17, false}, {18, false}, {19, false},
                        {26, false}, {6, true},   {7, true},   {14, true},  {24, true},  {-1, true},
                        {28, true}};
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.testType);
    KPLVisit visit;
    ReportCapture capture;
    visit.SetPredicted(tc.testType, 4, 1.0, 0.1);
    if (tc.reported) {
      ASSERT_EQ(capture.Count(), 1u);
      // The message embeds the code, e.g. "Invalid test type -1.".
      EXPECT_EQ(capture.Reports()[0].message, "Invalid test type " + std::to_string(tc.testType) + ".");
      EXPECT_EQ(capture.Reports()[0].moduleName, "KPLDomainObjects/KPLVisit");
    } else {
      EXPECT_EQ(capture.Count(), 0u);
    }
    // Whatever the code, no collection gains an effort.
    for (const CollectionRow& row : kCollections) EXPECT_EQ(visit.EffortsCollection(row.testType)->count, 0);
  }
}

// PEF efforts accept only 298 and 299, so variable 2 is refused once by the predicted and once by
// the SD pseudo-effort. Both pseudo-efforts are still created.
TEST(SetPredicted, NumberTheEffortClassRefusesIsReportedByTheEffort) {
  KPLVisit visit;
  ReportCapture capture;
  visit.SetPredicted(27, 2, 400.0, 50.0);
  EXPECT_EQ(capture.Messages(), (std::vector<std::string>{"Invalid PEF variable: 2.", "Invalid PEF variable: 2."}));
  EXPECT_EQ(visit.pefEfforts.count, 2);
}

// The writer against SetPredicted on the same visit: its first write of a
// test inserts the SD pseudo-effort ahead of an existing predicted one, which
// moves it; later writes must land in the moved effort. Writes to several
// tests interleave, repeat a variable, and include codes without collection.
TEST(PredictedWriter, LeavesTheVisitAsSetPredictedDoes) {
  // Builds two measured FVC efforts and then a predicted one at index 2, holding variable 5 = 9.0,
  // with no SD pseudo-effort; both visits start from this same state.
  const auto makeVisit = [] {
    KPLVisit visit;
    KPLFVCEffort effort;
    effort.effortTime = KPLDateTimeValue::FromParts(2024, 3, 5, 10, 0);
    visit.fvcEfforts.Append(effort);
    visit.fvcEfforts.Append(effort);
    effort.roleInfo.roleCode = kRolePredicted;
    effort.SetVariable(5, 9.0);
    visit.fvcEfforts.Append(effort);  // predicted, at index 2, without SD
    return visit;
  };
  struct Write {
    int testType, variable;
    double predicted, sd;
  };
  // Includes code 0 (silent), code 6 (reported) and repeats of (1,4) and (4,120). It also includes
  // FOT point variables 342 and 343.
  const Write writes[] = {{1, 4, 4.5, 0.6},   {4, 120, 25.0, 4.0}, {1, 5, 3.5, 0.4},   {0, 4, 1.0, 0.1},
                          {6, 4, 1.0, 0.1},   {25, 342, 1.5, 0.2}, {4, 120, 26.0, 4.5}, {25, 343, 1.25, 0.1},
                          {4, 121, 2.0, 0.3}, {1, 4, 4.75, 0.65}, {16, 52, 3.0, 0.5}};
  KPLVisit expected = makeVisit();
  KPLVisit visit = makeVisit();
  // Captures SetPredicted's reports so the writer's reports must match them exactly, including
  // "Invalid test type 6.".
  ReportCapture expectedReports;
  for (const Write& w : writes) expected.SetPredicted(w.testType, w.variable, w.predicted, w.sd);
  const auto expectedMessages = expectedReports.Messages();
  ReportCapture reports;
  KPLVisit::PredictedWriter writer(visit);
  for (const Write& w : writes) writer.Set(w.testType, w.variable, w.predicted, w.sd);
  EXPECT_EQ(reports.Messages(), expectedMessages);
  // The predicted effort sat at index 2; the SD inserted ahead of it pushes it to 3. The final
  // values checked further down show later writes found it there.
  ASSERT_EQ(visit.fvcEfforts.GetItem(3)->RoleCode(), kRolePredicted);  // moved by the SD's insertion

  // Only the codes that had accepted writes; 0 and 6 have no collection.
  for (const int testType : {1, 4, 16, 25}) {
    SCOPED_TRACE(testType);
    KPLPFEffortsCollection* got = visit.EffortsCollection(testType);
    KPLPFEffortsCollection* want = expected.EffortsCollection(testType);
    ASSERT_EQ(got->count, want->count);
    EXPECT_TRUE(got->IsModified());
    // Efforts are compared one by one, measured ones included, on role and on every variable
    // written to that test.
    for (int i = 0; i < got->count; ++i) {
      EXPECT_EQ(got->GetItem(i)->RoleCode(), want->GetItem(i)->RoleCode()) << i;
      for (const Write& w : writes) {
        if (w.testType == testType) {
          EXPECT_EQ(got->GetItem(i)->GetVariable(w.variable), want->GetItem(i)->GetVariable(w.variable)) << i;
        }
      }
    }
  }
  // The last write of (1,4) wins, 4.75 over 4.5; variable 5 goes from 9.0 to 3.5.
  EXPECT_EQ(visit.fvcEfforts.FindPredEffort()->GetVariable(4), 4.75);
  EXPECT_EQ(visit.fvcEfforts.FindPredEffort()->GetVariable(5), 3.5);
  // DLCO's SD holds the second write for 120: 4.5, not 4.0.
  EXPECT_EQ(visit.dlcoEfforts.FindSDEffort()->GetVariable(120), 4.5);
}

// Validity, having a collection and EffortsCollection's null result must agree for each code.
// Codes 22, 23 and 27 have collections but an empty name and string id 0.
TEST(TestType, CodesNamesAndStringResources) {
  struct Case {
    int code;
    bool valid;
    bool collection;
    const char* name;
    int stringId;
  };
  const Case cases[] = {
      {0, true, false, "", 0},          {1, true, true, "FVC", 20},        {2, true, true, "MVV", 21},
      {3, true, true, "SVC", 22},       {4, true, true, "DLCO", 23},       {5, true, true, "FRC (N2)", 24},
      {8, true, true, "ABG", 19},       {9, true, true, "MIP/MEP", 25},    {10, true, true, "Static", 29},
      {11, true, true, "Dynamic", 28},  {12, true, true, "SBN2", 26},      {16, true, true, "Pleth", 27},
      {20, true, true, "P100", 30},     {21, true, true, "Delta CO2", 31}, {25, true, true, "FOT", 32},
      {22, true, true, "", 0},          {23, true, true, "", 0},           {27, true, true, "", 0},
      {13, true, false, "", 0},         {26, true, false, "", 0},          {6, false, false, "", 0},
      {24, false, false, "", 0},        {-3, false, false, "", 0},         {28, false, false, "", 0},
  };
  // A single visit serves all codes because EffortsCollection is only queried here.
  KPLVisit visit;
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.code);
    EXPECT_EQ(KPLTestType::IsValid(tc.code), tc.valid);
    EXPECT_EQ(KPLTestType::HasCollection(tc.code), tc.collection);
    EXPECT_EQ(visit.EffortsCollection(tc.code) != nullptr, tc.collection);
    EXPECT_EQ(KPLTestType::DisplayName(tc.code), tc.name);
    EXPECT_EQ(KPLTestType::StringId(tc.code), tc.stringId);
  }
}

// 3 is not a sex code and gives an empty name.
TEST(Patient, SexAndRaceCodes) {
  EXPECT_EQ(KPLPatient::SexDisplayName(1), "Male");
  EXPECT_EQ(KPLPatient::SexDisplayName(2), "Female");
  EXPECT_EQ(KPLPatient::SexDisplayName(3), "");
  std::vector<std::string> listed;
  // The list order comes from kRaceListOrder and ends with "<Unspecified>".
  for (auto race : KPLPatient::kRaceListOrder) listed.emplace_back(KPLPatient::RaceDisplayName(race));
  EXPECT_EQ(listed, (std::vector<std::string>{"Caucasian", "Black", "Hispanic", "Asian", "NE Asian", "SE Asian",
                                              "<Unspecified>"}));
  EXPECT_EQ(KPLPatient::RaceDisplayName(8), "");
  // Races 0, 5 and 8 have no group; races 4, 6 and 7 all share group 3.
  const int groups[] = {-1, 0, 1, 2, 3, -1, 3, 3, -1};  // races 0 … 8
  for (int race = 0; race <= 8; ++race) EXPECT_EQ(KPLPatient::RaceGroup(race), groups[race]) << race;
}

// AgeAtVisit falls back to the stored age without a patient, without a valid birth date or without
// a visit date.
TEST(Visit, AgeAtVisit) {
  KPLPatient patient;
  KPLVisit visit;
  visit.age = 41.5f;
  visit.visitDate = KPLDateTimeValue::FromParts(2024, 3, 5);
  EXPECT_EQ(visit.AgeAtVisit(), 41.5);  // no patient record
  visit.patient = &patient;
  EXPECT_EQ(visit.AgeAtVisit(), 41.5);  // birth date not valid
  patient.birthDate = KPLDateTimeValue::FromParts(1984, 3, 5);
  // 14610 days × 1/365.25 rounded to single precision: not quite 40.
  EXPECT_DOUBLE_EQ(visit.AgeAtVisit(), 14610.0 * static_cast<double>(static_cast<float>(1.0 / 365.25)));
  // 1984-03-05 to 2024-03-05 is 40×365 + 10 leap days = 14610 days. The float-rounded 1/365.25 is
  // slightly larger than exact, so the product is about 40.0000013877.
  EXPECT_NEAR(visit.AgeAtVisit(), 40.0000013877, 1e-9);
  // A default date value counts as no visit date.
  visit.visitDate = KPLDateTimeValue();  // a visit without a date keeps its stored age
  EXPECT_EQ(visit.AgeAtVisit(), 41.5);
}

// The copy owns its own DLCO collection: writing 30 into it leaves the original at 25. Clear
// empties the efforts but keeps testType 4.
TEST(Visit, CopiesItsCollectionsDeeply) {
  KPLVisit visit;
  visit.SetPredicted(4, 120, 25.0, 4.0);
  KPLVisit copy = visit;
  copy.SetPredicted(4, 120, 30.0, 5.0);
  EXPECT_EQ(visit.dlcoEfforts.FindPredEffort()->GetVariable(120), 25.0);
  EXPECT_EQ(copy.dlcoEfforts.FindPredEffort()->GetVariable(120), 30.0);
  EXPECT_EQ(copy.dlcoEfforts.testType, 4);
  visit.Clear();
  EXPECT_EQ(visit.dlcoEfforts.count, 0);
  EXPECT_EQ(visit.dlcoEfforts.testType, 4);
}

TEST(FVCEffort, AcceptsItsVariableTable) {
  KPLFVCEffort e;
  EXPECT_EQ(e.testType, 1);
  // Each accepted number stores number×0.5; for example 4 gives 2.0, which the copy check below
  // relies on.
  for (int number : KPLFVCEffort::kVariableNumbers) e.SetVariable(number, number * 0.5);
  for (int number : KPLFVCEffort::kVariableNumbers) EXPECT_EQ(e.GetVariable(number), number * 0.5) << number;

  ReportCapture capture;
  // Setting 54 raises nothing, but reading it back reports. Get and set reports are told apart by
  // their lineNumber field.
  e.SetVariable(54, 1.0);  // accepted and ignored
  EXPECT_EQ(capture.Count(), 0u);
  EXPECT_EQ(e.GetVariable(54), 0.0);
  e.SetVariable(1, 1.0);
  double out = -1.0;
  // The out-parameter form overwrites -1 with 0 for an unknown number.
  e.GetVariable(999, &out);
  EXPECT_EQ(out, 0.0);
  const auto reports = capture.Reports();
  ASSERT_EQ(reports.size(), 3u);
  EXPECT_EQ(reports[0].message, "Invalid FVC variable: 54.");
  EXPECT_EQ(reports[0].lineNumber, 625);
  EXPECT_EQ(reports[1].message, "Invalid FVC variable: 1.");
  EXPECT_EQ(reports[1].lineNumber, 411);
  EXPECT_EQ(reports[2].message, "Invalid FVC variable: 999.");
  EXPECT_EQ(reports[2].moduleName, "KPLDomainObjects/KPLFVCEffort");

  // Taken before Clear, the copy keeps variable 4 = 2.0.
  KPLFVCEffort copy = e;
  e.Clear();
  EXPECT_EQ(e.GetVariable(4), 0.0);
  EXPECT_EQ(copy.GetVariable(4), 2.0);
}

// PEF accepts only 298 and 299; 300 is refused on set and 297 on get.
TEST(PEFEffort, Values298And299) {
  KPLPEFEffort e;
  EXPECT_EQ(e.testType, 27);
  e.SetVariable(298, 410.0);
  e.SetVariable(299, 7.0);
  EXPECT_EQ(e.GetVariable(298), 410.0);
  EXPECT_EQ(e.GetVariable(299), 7.0);
  ReportCapture capture;
  e.SetVariable(300, 1.0);
  EXPECT_EQ(e.GetVariable(297), 0.0);
  const auto reports = capture.Reports();
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports[0].message, "Invalid PEF variable: 300.");
  EXPECT_EQ(reports[0].lineNumber, 85);
  EXPECT_EQ(reports[1].message, "Invalid PEF variable: 297.");
  EXPECT_EQ(reports[1].lineNumber, 116);
  EXPECT_EQ(reports[1].moduleName, "KPLDomainObjects/KPLPEFEffort");
}

// Summary values are kept as float, so 337.1 reads back as its float-rounded value. The summary
// array order is not numeric.
TEST(FOTEffort, SummaryValuesArePerVariableAndSinglePrecision) {
  KPLFOTEffort e;
  EXPECT_EQ(e.testType, 25);
  for (int n = 334; n <= 341; ++n) e.SetVariable(n, n + 0.1);
  for (int n = 334; n <= 341; ++n) EXPECT_EQ(e.GetVariable(n), static_cast<double>(static_cast<float>(n + 0.1)));
  // Stored order 334, 335, 337, 338, 336, 340, 341, 339.
  EXPECT_EQ(e.summary[2], static_cast<float>(337.1));
  EXPECT_EQ(e.summary[4], static_cast<float>(336.1));
  EXPECT_EQ(e.summary[7], static_cast<float>(339.1));
}

// Point variable 342+i writes real value i at frequency 4+2i Hz: 342 gives 4, 345 gives 10, 348
// gives 16. Only written indices get a frequency; gaps stay 0.
TEST(FOTEffort, PointVariablesBuildTheFrequencyGrid) {
  KPLFOTEffort e;
  for (int n : {342, 343, 344}) e.SetVariable(n, n);
  EXPECT_EQ(e.fotData.realValues, (std::vector<double>{342, 343, 344}));
  EXPECT_EQ(e.fotData.frequencies, (std::vector<double>{4, 6, 8}));
  EXPECT_EQ(e.fotData.frequencyCount, 3);
  EXPECT_EQ(e.GetVariable(343), 343.0);
  // 364 is real index 22, past the three stored values, so it reads 0.
  EXPECT_EQ(e.GetVariable(364), 0.0);  // beyond the stored values

  KPLFOTEffort sparse;
  sparse.SetVariable(345, 1.5);
  EXPECT_EQ(sparse.fotData.realValues, (std::vector<double>{0, 0, 0, 1.5}));
  EXPECT_EQ(sparse.fotData.frequencies, (std::vector<double>{10}));
  EXPECT_EQ(sparse.fotData.frequencyCount, 1);
  sparse.SetVariable(348, 2.5);  // the grid filled up to index 6
  EXPECT_EQ(sparse.fotData.frequencies, (std::vector<double>{10, 0, 0, 0, 0, 0, 16}));
  // Writing past the 23 catalogue points still grows both vectors. Index 30 gets 4+2×30 = 64 and
  // index 29 is padded with 0.
  sparse.fotData.SetRealAt(30, 3.5);  // beyond the catalogue's 23 points
  EXPECT_EQ(sparse.fotData.realValues.size(), 31u);
  EXPECT_EQ(sparse.fotData.realValues[29], 0.0);
  EXPECT_EQ(sparse.fotData.frequencies.back(), 64.0);
  EXPECT_EQ(sparse.fotData.frequencyCount, 31);

  KPLFOTEffort other;
  // 365+i addresses imaginary index i, and 388 is coherence index 0.
  other.SetVariable(366, -0.5);  // imaginary, index 1
  other.SetVariable(388, 0.99);  // coherence, index 0
  EXPECT_EQ(other.GetVariable(366), -0.5);
  EXPECT_EQ(other.GetVariable(388), 0.99);

  ReportCapture capture;
  e.SetVariable(411, 1.0);
  EXPECT_EQ(e.GetVariable(333), 0.0);
  const auto reports = capture.Reports();
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports[0].message, "Invalid FOT variable: 411.");
  EXPECT_EQ(reports[0].lineNumber, 348);
  EXPECT_EQ(reports[1].message, "Invalid FOT variable: 333.");
  EXPECT_EQ(reports[1].lineNumber, 677);
}

// The cases show HasData needs frequencies and at least as many real values. Type 2 also needs
// coherence, while types 1 and 3 pass without imaginary values or coherence respectively.
TEST(FOTEffort, HasData) {
  struct Case {
    const char* label;
    int dataType;
    std::vector<double> frequencies, coherence, real, imag;
    bool expected;
  };
  const Case cases[] = {
      {"reference data", 3, {2, 4}, {}, {1, 2}, {3, 4}, true},
      {"no frequencies", 3, {}, {}, {}, {}, false},
      {"measured without coherence", 2, {2, 4}, {}, {1, 2}, {3, 4}, false},
      {"measured with coherence", 1, {2, 4}, {1, 1}, {1, 2}, {}, true},
      {"real values too short", 3, {2, 4}, {}, {1}, {}, false},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.label);
    KPLFOTData data;
    data.dataType = tc.dataType;
    data.frequencies = tc.frequencies;
    data.SetCoherence(tc.coherence);
    data.SetRealValues(tc.real);
    data.SetImagValues(tc.imag);
    KPLFOTEffort e;
    e.SetFOTData(data);
    EXPECT_EQ(e.HasData(), tc.expected);
    // frequencyCount follows the frequency vector even when HasData is false.
    EXPECT_EQ(e.fotData.frequencyCount, static_cast<int>(tc.frequencies.size()));
  }
}

}  // namespace
