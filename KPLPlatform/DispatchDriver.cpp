/*
 * Keeps one Dispatch reference per driver and turns member calls into exceptions. Copying adds a
 * reference, and assignment adds the new one before the old one is given back. Attach and Detach
 * move a reference in or out without counting. InvokeMethod reports every failure, whether thrown
 * or returned in InvokeStatus, as a DispatchException carrying the member id.
 */
#include "KPLPlatform/DispatchDriver.h"

#include <exception>
#include <string>

namespace kpl::platform {

// The copy always auto-releases, because autoRelease_ keeps its default and is not copied.
DispatchDriver::DispatchDriver(const DispatchDriver& other) noexcept : object_(other.object_) {
  if (object_) object_->AddRef();
}

DispatchDriver& DispatchDriver::operator=(const DispatchDriver& other) noexcept {
  // Take the new reference first: the old and new object may be the same,
  // and `other` may be this driver.
  Dispatch* incoming = other.object_;
  if (incoming) incoming->AddRef();
  // The old object is released under the old autoRelease_; only afterwards is the flag set to true
  // for the copied reference.
  ReleaseDispatch();
  object_ = incoming;
  autoRelease_ = true;
  return *this;
}

// No AddRef: the driver takes over the reference the caller already holds.
void DispatchDriver::AttachDispatch(Dispatch* object, bool autoRelease) noexcept {
  ReleaseDispatch();
  object_ = object;
  autoRelease_ = autoRelease;
}

// autoRelease_ is left unchanged and applies to the next object attached.
Dispatch* DispatchDriver::DetachDispatch() noexcept {
  Dispatch* object = object_;
  object_ = nullptr;
  return object;
}

void DispatchDriver::ReleaseDispatch() noexcept {
  Dispatch* object = object_;
  object_ = nullptr;
  // object_ is cleared before Release, so the driver holds no pointer once the object may have
  // ended.
  if (object && autoRelease_) object->Release();
}

void DispatchDriver::InvokeMethod(DispId id, std::span<DispatchArgument> arguments) const {
  if (!object_) throw DispatchException(DispatchError::kNoObject, 0, "no dispatch object attached");
  InvokeStatus status;
  try {
    status = object_->Invoke(id, InvokeFlags::kMethod, arguments, nullptr);
  } catch (const DispatchException&) {
    // An exception already in this form passes through unchanged, keeping its kind and code.
    throw;
  } catch (const std::exception& e) {
    // Any other exception becomes kServerError with code -1 and its what() text appended.
    throw DispatchException(DispatchError::kServerError, -1,
                            "member " + std::to_string(id) + " failed: " + e.what());
  } catch (...) {
    throw DispatchException(DispatchError::kServerError, -1, "member " + std::to_string(id) + " failed");
  }
  // A nonzero status becomes kServerError with that code, e.g. member 7 code 5: "member 7 failed
  // (code 5): <description>".
  if (!status.ok()) {
    throw DispatchException(DispatchError::kServerError, status.code,
                            "member " + std::to_string(id) + " failed (code " + std::to_string(status.code) +
                                "): " + status.description);
  }
}

}  // namespace kpl::platform
