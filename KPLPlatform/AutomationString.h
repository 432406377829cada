// The automation string: UTF-16 text owned by whoever holds it.
//
// Narrow texts of the callers are UTF-8; they are converted on the way in and
// out. Text that is not valid UTF-8 cannot be converted.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kpl::platform {

class AutomationString {
 public:
  AutomationString() = default;
  explicit AutomationString(std::u16string text) : text_(std::move(text)) {}

  // Converts UTF-8; nothing when `utf8` is not valid UTF-8.
  [[nodiscard]] static std::optional<AutomationString> FromUtf8(std::string_view utf8);

  [[nodiscard]] const std::u16string& Text() const noexcept { return text_; }
  // The text as UTF-8; an unpaired surrogate becomes U+FFFD.
  [[nodiscard]] std::string Utf8() const;
  [[nodiscard]] bool Empty() const noexcept { return text_.empty(); }
  void Clear() noexcept { text_.clear(); }

  friend bool operator==(const AutomationString&, const AutomationString&) = default;

 private:
  std::u16string text_;
};

}  // namespace kpl::platform
