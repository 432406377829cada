// The automation variant: one value of a tagged type, owned by its holder.
//
// Holds nothing (empty), a 16- or 32-bit integer, a float, a double, an
// automation date (days as a double), an automation string or an array of
// bytes (blobs). Copies are deep.
#pragma once

#include <cstdint>
#include <variant>
#include <vector>

#include "KPLPlatform/AutomationString.h"

namespace kpl::platform {

// The automation types. kVariant and kDispatch occur only as argument types.
enum class VarType : std::uint8_t { kEmpty, kI2, kI4, kR4, kR8, kDate, kStr, kDispatch, kVariant, kBytes };

class Variant {
 public:
  Variant() = default;
  [[nodiscard]] static Variant I2(std::int16_t value) { return Variant(value); }
  [[nodiscard]] static Variant I4(std::int32_t value) { return Variant(value); }
  [[nodiscard]] static Variant R4(float value) { return Variant(value); }
  [[nodiscard]] static Variant R8(double value) { return Variant(value); }
  [[nodiscard]] static Variant Date(double days) { return Variant(DateValue{days}); }
  [[nodiscard]] static Variant Str(AutomationString text) { return Variant(std::move(text)); }
  [[nodiscard]] static Variant Bytes(std::vector<std::uint8_t> bytes) { return Variant(std::move(bytes)); }

  [[nodiscard]] VarType Type() const noexcept;
  // The value when the variant holds that type, else null.
  [[nodiscard]] const std::int16_t* GetI2() const noexcept { return std::get_if<std::int16_t>(&value_); }
  [[nodiscard]] const std::int32_t* GetI4() const noexcept { return std::get_if<std::int32_t>(&value_); }
  [[nodiscard]] const float* GetR4() const noexcept { return std::get_if<float>(&value_); }
  [[nodiscard]] const double* GetR8() const noexcept { return std::get_if<double>(&value_); }
  [[nodiscard]] const double* GetDate() const noexcept;
  [[nodiscard]] const AutomationString* GetStr() const noexcept { return std::get_if<AutomationString>(&value_); }
  [[nodiscard]] const std::vector<std::uint8_t>* GetBytes() const noexcept {
    return std::get_if<std::vector<std::uint8_t>>(&value_);
  }
  // Frees the value and leaves the variant empty.
  void Clear() noexcept { value_ = std::monostate{}; }

  friend bool operator==(const Variant&, const Variant&) = default;

 private:
  struct DateValue {
    double days;
    friend bool operator==(const DateValue&, const DateValue&) = default;
  };
  using Value = std::variant<std::monostate, std::int16_t, std::int32_t, float, double, DateValue, AutomationString,
                             std::vector<std::uint8_t>>;
  template <typename T>
  explicit Variant(T value) : value_(std::move(value)) {}

  Value value_;
};

}  // namespace kpl::platform
