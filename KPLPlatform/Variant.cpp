#include "KPLPlatform/Variant.h"

namespace kpl::platform {

VarType Variant::Type() const noexcept {
  // In the order of the alternatives of Value.
  static constexpr VarType kTypes[] = {VarType::kEmpty, VarType::kI2,   VarType::kI4,  VarType::kR4,
                                       VarType::kR8,    VarType::kDate, VarType::kStr, VarType::kBytes};
  static_assert(std::size(kTypes) == std::variant_size_v<Value>);
  return kTypes[value_.index()];
}

const double* Variant::GetDate() const noexcept {
  const auto* date = std::get_if<DateValue>(&value_);
  return date ? &date->days : nullptr;
}

}  // namespace kpl::platform
