// Late-bound automation calls: the dispatch object interface, its arguments
// and the exception a failed call raises.
//
// An object is reference counted: whoever holds a pointer holds one reference
// and gives it back with Release; the object ends with its last reference.
// Invoke calls a member by dispatch id with arguments in order, first argument
// first. By-reference arguments point at the caller's storage and the object
// writes its outputs there; a string or variant written that way is the
// caller's to own (the old content is freed on assignment).
#pragma once

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <variant>

#include "KPLPlatform/AutomationString.h"
#include "KPLPlatform/Variant.h"

namespace kpl::platform {

using DispId = std::int32_t;

enum class InvokeFlags : std::uint16_t { kMethod = 1, kPropertyGet = 2, kPropertyPut = 4, kPropertyPutRef = 8 };

// What an object answers to Invoke.
struct InvokeStatus {
  std::int32_t code = 0;    // 0: success; otherwise the object's error code
  std::string description;  // the object's words for the error
  [[nodiscard]] bool ok() const noexcept { return code == 0; }
};

class Dispatch;

// One argument of a call.
class DispatchArgument {
 public:
  // By value. Str converts UTF-8 (null is the empty string); Disp lends the
  // object for the length of the call.
  [[nodiscard]] static DispatchArgument I2(std::int16_t value);
  [[nodiscard]] static DispatchArgument I4(std::int32_t value);
  [[nodiscard]] static DispatchArgument R8(double value);
  [[nodiscard]] static DispatchArgument Date(double days);
  [[nodiscard]] static DispatchArgument Str(const char* utf8);
  [[nodiscard]] static DispatchArgument Disp(Dispatch* object);
  [[nodiscard]] static DispatchArgument Var(const Variant& value);
  // By reference; a null pointer cannot be passed.
  [[nodiscard]] static DispatchArgument I2Ref(std::int16_t* out);
  [[nodiscard]] static DispatchArgument I4Ref(std::int32_t* out);
  [[nodiscard]] static DispatchArgument R4Ref(float* out);
  [[nodiscard]] static DispatchArgument R8Ref(double* out);
  [[nodiscard]] static DispatchArgument DateRef(double* out);
  [[nodiscard]] static DispatchArgument StrRef(AutomationString* out);
  [[nodiscard]] static DispatchArgument VarRef(Variant* out);

  [[nodiscard]] VarType Type() const noexcept { return type_; }
  [[nodiscard]] bool IsByRef() const noexcept { return ref_.index() != 0; }
  // A by-value argument other than a dispatch object, as a variant of its
  // type (for VAR: the variant passed).
  [[nodiscard]] const Variant& Value() const noexcept { return value_; }
  [[nodiscard]] Dispatch* DispatchValue() const noexcept { return dispatch_; }
  // The caller's storage of a by-reference argument of type T (int16_t,
  // int32_t, float, double, AutomationString, Variant); null for another type.
  template <typename T>
  [[nodiscard]] T* Ref() const noexcept {
    auto* ref = std::get_if<T*>(&ref_);
    return ref ? *ref : nullptr;
  }

 private:
  using RefValue =
      std::variant<std::monostate, std::int16_t*, std::int32_t*, float*, double*, AutomationString*, Variant*>;
  DispatchArgument(VarType type, Variant value) : type_(type), value_(std::move(value)) {}
  template <typename T>
  static DispatchArgument ByRef(VarType type, T* out);

  VarType type_;
  Variant value_;
  Dispatch* dispatch_ = nullptr;
  RefValue ref_;
};

class Dispatch {
 public:
  // Both answer the new count.
  virtual std::uint32_t AddRef() noexcept = 0;
  virtual std::uint32_t Release() noexcept = 0;
  // Calls member `id`; `result` is null when the caller wants none.
  virtual InvokeStatus Invoke(DispId id, InvokeFlags flags, std::span<DispatchArgument> arguments, Variant* result) = 0;

 protected:
  ~Dispatch() = default;  // objects end through Release
};

enum class DispatchError {
  kNoObject,     // the caller holds no object
  kServerError,  // the object answered an error (or threw)
  kBadArgument,  // an argument could not be converted or passed
};

class DispatchException : public std::runtime_error {
 public:
  DispatchException(DispatchError error, std::int32_t code, const std::string& message);
  [[nodiscard]] DispatchError Error() const noexcept { return error_; }
  // The object's error code (kServerError), else 0.
  [[nodiscard]] std::int32_t Code() const noexcept { return code_; }

 private:
  DispatchError error_;
  std::int32_t code_;
};

}  // namespace kpl::platform
