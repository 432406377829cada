// IKPLExCalc: typed wrapper of the host's calculation and data server: patient
// file, visits, GX breaths and summaries, PF parameters, trends, stages, users,
// audit and consult records.
//
// Each member is one method call of the object's member with the dispatch id
// of its row, arguments in the order listed; a failed call raises
// kpl::platform::DispatchException. Parameter codes: see DispatchMembers.h.
#pragma once

#include "KPLPlatform/DispatchMembers.h"

// X(member, dispatch id, parameter codes...)
#define KPL_EXCALC_MEMBERS(X) \
  X(GetGXBreathCount, 1, I4, PI4) \
  X(GetGXWorkStartBreath, 4, I4, PI4) \
  X(GetGXMaxWorkBreath, 5, I4, PI4) \
  X(GetGXMaxVO2Breath, 6, I4, PI4) \
  X(GetGXATBreath, 7, I4, PI4) \
  X(GetGXRER1Breath, 8, I4, PI4) \
  X(GetAge, 12, PR8) \
  X(GetSex, 13, PI2) \
  X(GetGXPredictedValue, 14, I4, PR8) \
  X(GetGXExerciseStartBreath, 15, I4, PI4) \
  X(GetGXRecoveryStartBreath, 16, I4, PI4) \
  X(GetVariableCount, 17, I2, PI4) \
  X(GetVariable, 19, I4, I2, PSTR, PI4, PR8, PR8, PR8, PI2, PI2, PSTR, PI4, PI4, PI4, PSTR, PI4) \
  X(GetEventCount, 20, PI4) \
  X(GetEvent, 21, I4, PI2, PSTR) \
  X(GetGXDataWindowCount, 22, PI4) \
  X(GetGXDataWindow, 23, I2, PI4, PI4) \
  X(AddToNotifyList, 25, DISP) \
  X(RemoveFromNotifyList, 26, DISP) \
  X(HasVisitData, 27, PI4) \
  X(LoadPatientFile, 28, STR, I4) \
  X(GetPatientFile, 29, PI4) \
  X(SetCurrentVisit, 30, I4, I4) \
  X(GetCurrentVisit, 31, PI4) \
  X(AttachExistingPatientFile, 32, I4) \
  X(DetachExistingPatientFile, 33) \
  X(GetGXSummaryData, 34, I4, I4, I4, PI4, PR4) \
  X(GetTimeData, 36, I4, I4, I4, PI4, PR4) \
  X(AddGXCalc, 37, PI4) \
  X(RemoveGXCalc, 38, I4) \
  X(ComputeGXCalc, 39, I4, I4, I4, I4, I4) \
  X(GetGXConstantValue, 41, I4, I4, PSTR) \
  X(SetTACols, 42, I4, I4, I4) \
  X(GetTARow, 43, I4, I4, PSTR) \
  X(SetDecimalPlaces, 44, I4, I4) \
  X(SetDelimeter, 45, I4, STR) \
  X(GetTDCount, 46, I4, PI4) \
  X(SetTDCols, 47, I4, STR) \
  X(GetTDRow, 48, I4, I4, PSTR) \
  X(SetTDRows, 49, I4, I4, I4, I4, I4, PI4) \
  X(SetTABCols, 50, I4, STR) \
  X(GetTABRow, 51, I4, I4, PSTR) \
  X(GetPFParamByCurrent, 52, I4, I4, PR8, PSTR) \
  X(GetPFRow, 53, I4, STR, PSTR) \
  X(SetPFDelimeter, 54, STR) \
  X(SetPFDecimalPlaces, 55, I4) \
  X(GetGXRCBreath, 56, I4, PI4) \
  X(GetDemographicData, 57, STR, I4, STR, PSTR) \
  X(SetVisitTrending, 58, I4, I4) \
  X(SetUnits, 59, I2, I2, I2, I2, I2, I2, I2) \
  X(GetVisitCount, 60, PI4) \
  X(GetDemographicDataByVisitIndex, 61, I4, STR, I4, STR, PSTR) \
  X(GetDemographicDataByVisitID, 62, I4, STR, I4, STR, PSTR) \
  X(LoadPatientFileByIDNum, 63, STR, I4) \
  X(GetPFTrendCount, 64, PI4) \
  X(SetTrendDelimeter, 65, STR) \
  X(SetTrendDecimalPlaces, 66, I4) \
  X(GetTrendData, 67, I4, STR, STR, PSTR) \
  X(GetStageCount, 68, PI4) \
  X(SetStageDelimeter, 69, STR) \
  X(SetStageDecimalPlaces, 70, I4, I4) \
  X(GetStageData, 71, I4, I4, I4, PSTR) \
  X(GetStageChange, 72, I4, I4, I4, PSTR) \
  X(GetPFParamByVisitID, 73, I4, I4, I4, PR8, PSTR) \
  X(GetTimeCount, 74, STR, PI4) \
  X(SetTimeDecimalPlaces, 75, I4, I4) \
  X(SetTimeDelimeter, 76, STR) \
  X(GetTimeRow, 77, I4, I4, I4, PSTR) \
  X(GetTimeChange, 78, I4, I4, I4, PSTR) \
  X(GetGXDataExclusionCount, 79, PI4) \
  X(GetGXDataExclusion, 80, I2, PI4, PI4) \
  X(GetGXBxBData, 81, I4, I4, I4, PR8) \
  X(InitializeGXCalc, 82, I4) \
  X(NewGXBreathAdded, 83) \
  X(GetGXBreathIndexFromTime, 84, I4, I2, PI4) \
  X(SetTrendVisit, 85, I4, I4, PI4) \
  X(GetHeight, 86, PR8) \
  X(GetGXExerScript, 87, PSTR, PI2, PI2, PI2, PI2) \
  X(GetGXScriptType, 88, PI4) \
  X(GetHISDemographicData, 89, STR, I4, PSTR, PSTR, PSTR, PI4) \
  X(LoadVisitCalData, 90) \
  X(GetStageCountWithData, 91, PI4, STR) \
  X(AddNewBreath, 92) \
  X(RedrawGXGraphs, 93) \
  X(RTMarkExerciseStart, 94) \
  X(RTMarkRecoveryStart, 95) \
  X(GetTrendCount2, 96, I4, I4, I4, I4, PI4) \
  X(GetTrendCount, 97, PI4) \
  X(GetVariable2, 98, I4, I2, PSTR, PI4, PR8, PR8, PR8, PI2, PI2, PSTR, PI4, PI4, PI4, PSTR, PI4, PR8) \
  X(GetZoneData, 99, I4, PI4, PI4) \
  X(GetZoneRow, 100, I4, I4, PI4, PSTR) \
  X(SetEffortFilter, 102, I4, I4, I4, I4, I4, I4, I4, I4, I4, I4) \
  X(GetFilteredEffortCount, 103, I4, PI4) \
  X(GetFilteredEffortPFParam, 104, I4, I4, I4, PR8) \
  X(GetFilteredEffortTestMode, 105, I4, I4, PI4) \
  X(GetFilteredEffortTime, 106, I4, I4, PDATE) \
  X(GetFilteredEffortBlobs, 107, I4, I4, PVAR, PVAR, PVAR) \
  X(GetFilteredEffortBlobSizes, 108, I4, I4, PI4, PI4, PI4) \
  X(GetFilteredEffortProtocolStageData, 109, I4, I4, PR8, PR8) \
  X(Login, 110, I4, PI4) \
  X(Logout, 111, I4, I4) \
  X(CanPerformFunction, 112, I4, PI4) \
  X(ChangePassword, 113, I4, STR, PI4) \
  X(AppendAuditRecord, 114, I4, I4, I4, STR) \
  X(GetCurrentUserID, 115, PSTR) \
  X(GetCurrentRole, 116, PSTR) \
  X(GetCurrentUserLogin, 117, PSTR) \
  X(CloseDatabase, 118) \
  X(LoadReportsVisitList, 119, STR, PI4) \
  X(GetReportsVisitListEntry, 120, I4, PSTR, PSTR, PSTR, PSTR, PDATE, PI4) \
  X(RegisterOrRevokeActiveObject, 121, I4) \
  X(UpdateDefaultDictionaryLastModified, 122) \
  X(UpdateDictionaryLastModified, 123) \
  X(GetWeight, 124, PR8) \
  X(GetAutoLogoutTime, 125, PI4) \
  X(GetDemographicLabel, 126, I4, PSTR) \
  X(IsMultiUser, 127, PI4) \
  X(IsSharedDatabase, 128, PI4) \
  X(AddEvent, 129, STR, DATE, DATE, STR) \
  X(SetCurrentVisitByDate, 130, DATE) \
  X(OpenPatientDatabase, 131, I4) \
  X(ClosePatientDatabase, 132) \
  X(SetPatientDatabaseType, 133, I4) \
  X(Login2, 134, STR, STR, I4, PI4, PI4) \
  X(RunConsult, 135, I4, PSTR) \
  X(GetStaffCount, 136, PI4) \
  X(GetSiteCount, 137, PI4) \
  X(GetStaff, 138, I4, PSTR, PSTR, PSTR, PI4) \
  X(GetSite, 139, I4, PSTR, PSTR) \
  X(GetReviewStatus, 140, I4, PSTR, PI4) \
  X(GetReviewStatusCount, 141, PI4) \
  X(SaveConsultForCurrentVisit, 142, STR, STR, I4, PI4) \
  X(GetConsultStatement, 143, I4, PSTR, PI4) \
  X(GetConsultStatementCount, 144, PI4, I4) \
  X(StoreConsultStatements, 145) \
  X(EditConsultStatement, 146, I4, STR, I4) \
  X(LoadReviewStationVisitList, 147, STR, DATE, DATE, I4, STR, STR, STR, PI4) \
  X(GetReviewStationVisitListEntry, 148, I4, PSTR, PSTR, PSTR, PDATE, PI4, PSTR, PSTR, PSTR, PSTR, PSTR, PI4, PSTR) \
  X(GetGraphImagesBlob, 149, PVAR) \
  X(GetGraphImagesBlobSize, 150, PI4) \
  X(GetReviewStationConfig, 151, PVAR) \
  X(GetReviewStationConfigSize, 152, PI4) \
  X(StoreReviewStationConfig, 153, I4, VAR) \
  X(SetDemographicData, 155, I4, STR) \
  X(AppendAuditRecordGetAuditGUID, 156, I4, I4, I4, STR, PSTR) \
  X(AppendAuditChangeRecord, 157, STR, I4, I4, I4, I4, STR, STR, STR) \
  X(StorePatientFile, 158) \
  X(ValidatePhysicianLogin, 159, STR, STR, I4, PI4, PSTR, PSTR, PSTR) \
  X(GetElectronicSignature, 160, STR, I4, I4, PSTR) \
  X(GetHISDemographicDataForGDT, 161, STR, I4, PSTR, PSTR, PSTR, PI4) \
  X(GetStaffES, 162, I4, PSTR, PSTR, PSTR, PI4, PI4, PSTR) \
  X(Login3, 163, STR, STR, I4, PI4) \
  X(LoadTextReports, 164) \
  X(GetTextReportCount, 165, PI4) \
  X(GetTextReportName, 166, I4, PSTR) \
  X(GetPCCalculation, 167, I4, PR8)

// Adds no state of its own: its lifetime and calls come from DispatchDriver, and each row of
// KPL_EXCALC_MEMBERS becomes one member here. Dispatch ids are the object's numbers, not
// positions, so the list skips some (2 and 3, 9 to 11, and others), and a row must keep its id
// when it is moved. GetVariable2 takes GetVariable's arguments plus one trailing PR8 and has its
// own id, so the two are separate calls and not overloads of one.
class IKPLExCalc : public kpl::platform::DispatchDriver {
 public:
  // No object attached.
  IKPLExCalc() noexcept = default;
  // Takes over the caller's reference of `object`.
  explicit IKPLExCalc(kpl::platform::Dispatch* object) noexcept : DispatchDriver(object) {}
  // Copies share the object: one more reference, given back by each copy.
  IKPLExCalc(const IKPLExCalc& other) noexcept = default;
  // Defaulted, so assignment is DispatchDriver's assignment; this class has no data members of its
  // own to copy.
  IKPLExCalc& operator=(const IKPLExCalc& other) noexcept = default;
  // Defaulted: any hand-back of the object happens in DispatchDriver's destructor, since this
  // class adds nothing to it.
  ~IKPLExCalc() = default;

  // Expands every row through KPL_DISPATCH_DECLARE_MEMBER. A row's parameter codes, in order, are
  // the arguments its member passes, so rows with long lists, such as
  // GetReviewStationVisitListEntry with thirteen codes, must keep the object's order exactly.
  // KPL_EXCALC_MEMBERS stays defined after this header, so other code can expand the same rows
  // with its own X.
  KPL_EXCALC_MEMBERS(KPL_DISPATCH_DECLARE_MEMBER)
};
