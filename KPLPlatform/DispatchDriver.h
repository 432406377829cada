// The dispatch driver: holds one dispatch object and calls its members by
// dispatch id. The base of the typed automation wrappers.
//
// A driver holds one reference of its object and, when it auto-releases (the
// default), gives it back on destruction. Copies share the object with one
// more reference each. Calls raise DispatchException on every failure.
#pragma once

#include <span>

#include "KPLPlatform/Dispatch.h"

namespace kpl::platform {

class DispatchDriver {
 public:
  // No object attached.
  DispatchDriver() noexcept = default;
  // Takes over the caller's reference of `object`.
  explicit DispatchDriver(Dispatch* object, bool autoRelease = true) noexcept
      : object_(object), autoRelease_(autoRelease) {}
  DispatchDriver(const DispatchDriver& other) noexcept;
  DispatchDriver& operator=(const DispatchDriver& other) noexcept;
  ~DispatchDriver() { ReleaseDispatch(); }

  // Lets go of the current object, then takes over the reference of `object`.
  void AttachDispatch(Dispatch* object, bool autoRelease = true) noexcept;
  // Hands the reference to the caller; no object is attached afterwards.
  [[nodiscard]] Dispatch* DetachDispatch() noexcept;
  // Gives back the reference (when auto-releasing) and detaches.
  void ReleaseDispatch() noexcept;
  [[nodiscard]] Dispatch* Object() const noexcept { return object_; }

  // Calls member `id` as a method and asks for no result.
  void InvokeMethod(DispId id, std::span<DispatchArgument> arguments) const;

 private:
  Dispatch* object_ = nullptr;
  bool autoRelease_ = true;
};

}  // namespace kpl::platform
