// IKPLConsult: typed wrapper of the host's consult object, which loads and
// stores a visit and its PF interpretation text.
//
// Each member is one method call of the object's member with the dispatch id
// of its row, arguments in the order listed; a failed call raises
// kpl::platform::DispatchException. Parameter codes: see DispatchMembers.h.
#pragma once

#include "KPLPlatform/DispatchMembers.h"

// X(member, dispatch id, parameter codes...)
#define KPL_CONSULT_MEMBERS(X) \
  X(LoadVisit, 1, I4) \
  X(StoreVisit, 2) \
  X(GetPFConsult, 3, PSTR) \
  X(SetPFConsult, 4, STR) \
  X(GeneratePFConsult, 5)

class IKPLConsult : public kpl::platform::DispatchDriver {
 public:
  // No object attached.
  IKPLConsult() noexcept = default;
  // Takes over the caller's reference of `object`.
  explicit IKPLConsult(kpl::platform::Dispatch* object) noexcept : DispatchDriver(object) {}
  // Copies share the object: one more reference, given back by each copy.
  IKPLConsult(const IKPLConsult& other) noexcept = default;
  IKPLConsult& operator=(const IKPLConsult& other) noexcept = default;
  ~IKPLConsult() = default;

  KPL_CONSULT_MEMBERS(KPL_DISPATCH_DECLARE_MEMBER)
};
