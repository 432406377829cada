/*
 * Builds the DispatchArgument values passed to Dispatch::Invoke and constructs DispatchException.
 * By-value factories pair a VarType with a Variant of that value. By-reference factories keep the
 * caller's pointer in the ref_ alternative of its C++ type, with an empty Variant. Bad input to
 * Str or the Ref factories throws kBadArgument before any call is made.
 */
#include "KPLPlatform/Dispatch.h"

namespace kpl::platform {

DispatchArgument DispatchArgument::I2(std::int16_t value) { return {VarType::kI2, Variant::I2(value)}; }
DispatchArgument DispatchArgument::I4(std::int32_t value) { return {VarType::kI4, Variant::I4(value)}; }
DispatchArgument DispatchArgument::R8(double value) { return {VarType::kR8, Variant::R8(value)}; }
DispatchArgument DispatchArgument::Date(double days) { return {VarType::kDate, Variant::Date(days)}; }

DispatchArgument DispatchArgument::Str(const char* utf8) {
  // A null pointer is read as "" so it never reaches the string_view constructor.
  auto text = AutomationString::FromUtf8(utf8 ? utf8 : "");
  // The error code is 0 because no object answered; the object is never reached.
  if (!text) throw DispatchException(DispatchError::kBadArgument, 0, "text argument is not valid UTF-8");
  return {VarType::kStr, Variant::Str(std::move(*text))};
}

DispatchArgument DispatchArgument::Disp(Dispatch* object) {
  // Only the raw pointer is stored and no AddRef is taken, so the object must outlive the
  // argument.
  DispatchArgument argument(VarType::kDispatch, Variant());
  argument.dispatch_ = object;
  return argument;
}

DispatchArgument DispatchArgument::Var(const Variant& value) { return {VarType::kVariant, value}; }

// The VarType is what tells DateRef from R8Ref: both store a double*, and Ref<double> returns
// either one.
template <typename T>
DispatchArgument DispatchArgument::ByRef(VarType type, T* out) {
  if (!out) throw DispatchException(DispatchError::kBadArgument, 0, "null by-reference argument");
  // The value stays an empty Variant; the object writes through ref_ instead.
  DispatchArgument argument(type, Variant());
  argument.ref_ = out;
  return argument;
}

DispatchArgument DispatchArgument::I2Ref(std::int16_t* out) { return ByRef(VarType::kI2, out); }
DispatchArgument DispatchArgument::I4Ref(std::int32_t* out) { return ByRef(VarType::kI4, out); }
DispatchArgument DispatchArgument::R4Ref(float* out) { return ByRef(VarType::kR4, out); }
DispatchArgument DispatchArgument::R8Ref(double* out) { return ByRef(VarType::kR8, out); }
DispatchArgument DispatchArgument::DateRef(double* out) { return ByRef(VarType::kDate, out); }
DispatchArgument DispatchArgument::StrRef(AutomationString* out) { return ByRef(VarType::kStr, out); }
DispatchArgument DispatchArgument::VarRef(Variant* out) { return ByRef(VarType::kVariant, out); }

DispatchException::DispatchException(DispatchError error, std::int32_t code, const std::string& message)
    : std::runtime_error(message), error_(error), code_(code) {}

}  // namespace kpl::platform
