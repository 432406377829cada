// IKPLExporter: typed wrapper of the host's exporter, which exports and imports
// studies and hospital-information (HIS) records, by visit or by date.
//
// Each member is one method call of the object's member with the dispatch id
// of its row, arguments in the order listed; a failed call raises
// kpl::platform::DispatchException. Parameter codes: see DispatchMembers.h.
#pragma once

#include "KPLPlatform/DispatchMembers.h"

// X(member, dispatch id, parameter codes...)
#define KPL_EXPORTER_MEMBERS(X) \
  X(SetUnits, 1, I2, I2, I2, I2, I2, I2, I2) \
  X(SetDestDir, 3, STR) \
  X(SetNormalsCalcType, 4, I2) \
  X(ExportHIS, 5, STR, I4, PSTR) \
  X(ImportHIS, 6, STR) \
  X(ExportHISByDate, 10, STR, DATE, PSTR) \
  X(GetExportInfo, 12, STR, PSTR, PSTR, PSTR, PSTR, PSTR, PDATE) \
  X(Export, 13, I4) \
  X(Import, 14, STR) \
  X(ImportStudy, 15, STR) \
  X(ExportStudy, 17, I4) \
  X(ExportStudyHIS, 18, I4, STR, I4, PSTR) \
  X(ExportStudyHISByDate, 19, I4, STR, DATE, PSTR) \
  X(OpenDatabase, 20, I4) \
  X(ExportAndDelete, 21, STR, I4) \
  X(ExportToVersion, 22, I4, I4) \
  X(StoreDefaultHISCollections, 23) \
  X(ExportToVersionAndDelete, 24, I4, STR, I4) \
  X(GetHISInfoCollection, 25, PSTR, PSTR, PSTR) \
  X(GetHISDemographicCollection, 26, PSTR, PSTR) \
  X(GetPFDataTypeCollection, 27, PSTR, PSTR) \
  X(GetTestParamCollection, 28, I4, PSTR, PSTR) \
  X(GetGXSummaryTypeCollection, 29, PSTR, PSTR) \
  X(LoadHISSettings, 30, I4) \
  X(ExportHISForGDT, 31, STR, I4, PSTR) \
  X(ExportHISByDateForGDT, 32, STR, DATE, PSTR) \
  X(DisplayPendingExports, 33) \
  X(ExportHISForHL7, 34, STR, I4, PSTR) \
  X(ExportHISByDateForHL7, 35, STR, DATE, PSTR) \
  X(CloseDatabase, 36) \
  X(ExportText, 37, I4, STR, I4, PSTR) \
  X(ExportTextByDate, 38, I4, STR, DATE, PSTR) \
  X(ExportWebReviewHIS, 39, STR, I4, PSTR) \
  X(ExportWebReviewText, 40, I4, STR, I4, PSTR)

class IKPLExporter : public kpl::platform::DispatchDriver {
 public:
  // No object attached.
  IKPLExporter() noexcept = default;
  // Takes over the caller's reference of `object`.
  explicit IKPLExporter(kpl::platform::Dispatch* object) noexcept : DispatchDriver(object) {}
  // Copies share the object: one more reference, given back by each copy.
  IKPLExporter(const IKPLExporter& other) noexcept = default;
  IKPLExporter& operator=(const IKPLExporter& other) noexcept = default;
  ~IKPLExporter() = default;

  KPL_EXPORTER_MEMBERS(KPL_DISPATCH_DECLARE_MEMBER)
};
