/*
 * Converts text between UTF-8 and the UTF-16 held in AutomationString, in both directions.
 * FromUtf8 decodes one code point at a time and rejects the whole input on the first malformed
 * sequence. Utf8 re-encodes each code point, joining surrogate pairs, and never fails.
 */
#include "KPLPlatform/AutomationString.h"

#include <cstdint>

namespace kpl::platform {

std::optional<AutomationString> AutomationString::FromUtf8(std::string_view utf8) {
  std::u16string out;
  // One UTF-16 unit per input byte is enough, since every UTF-8 sequence yields no more units than
  // it has bytes.
  out.reserve(utf8.size());
  std::size_t i = 0;
  while (i < utf8.size()) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    std::uint32_t code = 0;
    std::size_t length = 0;
    std::uint32_t minimum = 0;
    // The lead byte gives the sequence length, its payload bits and the smallest code that length
    // may carry; 0x80 to 0xBF, and 0xF8 and above, cannot start a sequence.
    if (lead < 0x80) {
      code = lead, length = 1;
    } else if ((lead & 0xE0) == 0xC0) {
      code = lead & 0x1Fu, length = 2, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
      code = lead & 0x0Fu, length = 3, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
      code = lead & 0x07u, length = 4, minimum = 0x10000;
    } else {
      return std::nullopt;
    }
    // A sequence cut off by the end of the input fails instead of reading past it.
    if (utf8.size() - i < length) return std::nullopt;
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(utf8[i + k]);
      if ((next & 0xC0) != 0x80) return std::nullopt;
      // Each continuation byte adds six bits: E2 82 AC gives 0x2 << 12 | 0x2 << 6 | 0x2C = 0x20AC.
      code = (code << 6) | (next & 0x3Fu);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
    if (code < minimum || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) return std::nullopt;
    // Codes above the BMP become a surrogate pair: U+1F600 minus 0x10000 is 0xF600, giving 0xD800
    // + 0x3D = 0xD83D and 0xDC00 + 0x200 = 0xDE00.
    if (code >= 0x10000) {
      code -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (code >> 10));
      out += static_cast<char16_t>(0xDC00 + (code & 0x3FFu));
    } else {
      out += static_cast<char16_t>(code);
    }
    i += length;
  }
  return AutomationString(std::move(out));
}

std::string AutomationString::Utf8() const {
  std::string out;
  out.reserve(text_.size());
  for (std::size_t i = 0; i < text_.size(); ++i) {
    std::uint32_t code = text_[i];
    // A high surrogate joins only with a low one that directly follows it; the pair consumes two
    // units.
    if (code >= 0xD800 && code <= 0xDBFF && i + 1 < text_.size() && text_[i + 1] >= 0xDC00 && text_[i + 1] <= 0xDFFF) {
      code = 0x10000 + ((code - 0xD800) << 10) + (static_cast<std::uint32_t>(text_[i + 1]) - 0xDC00);
      ++i;
    } else if (code >= 0xD800 && code <= 0xDFFF) {
      // A lone high or low surrogate becomes U+FFFD (EF BF BD), so the output is always valid
      // UTF-8.
      code = 0xFFFD;
    }
    if (code < 0x80) {
      out += static_cast<char>(code);
    } else if (code < 0x800) {
      out += static_cast<char>(0xC0 | (code >> 6));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
      out += static_cast<char>(0xE0 | (code >> 12));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (code >> 18));
      out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    }
  }
  return out;
}

}  // namespace kpl::platform
