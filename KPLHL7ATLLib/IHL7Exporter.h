// IHL7Exporter: typed wrapper of the host's exporter that writes and reads
// patient results as HL7 and GDT messages.
//
// Each member is one method call of the object's member with the dispatch id
// of its row, arguments in the order listed; a failed call raises
// kpl::platform::DispatchException. Parameter codes: see DispatchMembers.h.
#pragma once

#include "KPLPlatform/DispatchMembers.h"

// X(member, dispatch id, parameter codes...)
#define KPL_HL7EXPORTER_MEMBERS(X) \
  X(SetDestDir, 1, STR) \
  X(HL7Export, 2, STR, PSTR) \
  X(HL7Import, 3, STR) \
  X(SetUnits, 4, I2, I2, I2, I2, I2, I2, I2) \
  X(PreLoadHL7Template, 5, I4) \
  X(GDTImport, 6, STR) \
  X(GDTExport, 7, STR, PSTR) \
  X(CloseDatabase, 8)

class IHL7Exporter : public kpl::platform::DispatchDriver {
 public:
  // No object attached.
  IHL7Exporter() noexcept = default;
  // Takes over the caller's reference of `object`.
  explicit IHL7Exporter(kpl::platform::Dispatch* object) noexcept : DispatchDriver(object) {}
  // Copies share the object: one more reference, given back by each copy.
  IHL7Exporter(const IHL7Exporter& other) noexcept = default;
  IHL7Exporter& operator=(const IHL7Exporter& other) noexcept = default;
  ~IHL7Exporter() = default;

  KPL_HL7EXPORTER_MEMBERS(KPL_DISPATCH_DECLARE_MEMBER)
};
