/*
 * Checks the conversion between UTF-8 and UTF-16 text. Valid text converts both ways unchanged,
 * FromUtf8 gives an empty result for malformed bytes, and each unpaired surrogate in UTF-16 input
 * becomes the replacement character in UTF-8.
 */
#include "KPLPlatform/AutomationString.h"

#include <gtest/gtest.h>

namespace kpl::platform {
namespace {

TEST(AutomationString, ConvertsUtf8ToUtf16AndBack) {
  const struct {
    const char* utf8;
    std::u16string utf16;
  } cases[] = {
      {"", u""},
      {"Vt 4.2 L", u"Vt 4.2 L"},
      {"Gr\xC3\xB6\xC3\x9F" "e", u"Gr\u00F6\u00DFe"},
      {"\xE2\x82\xAC 5", u"\u20AC 5"},
      {"\xF0\x9F\x98\x80", u"\U0001F600"},  // outside the basic plane: a surrogate pair
      {"\xEF\xBF\xBF", u"\uFFFF"},
  };
  // Both directions are checked per case, so the conversion must round-trip exactly, the empty
  // text included.
  for (const auto& c : cases) {
    const auto text = AutomationString::FromUtf8(c.utf8);
    ASSERT_TRUE(text) << c.utf8;
    EXPECT_EQ(text->Text(), c.utf16) << c.utf8;
    EXPECT_EQ(text->Utf8(), c.utf8);
  }
}

TEST(AutomationString, RefusesWhatIsNotUtf8) {
  const struct {
    const char* label;
    std::string bytes;
  } cases[] = {
      {"a continuation byte first", "\x80"},
      {"a sequence cut short", "ab\xE2\x82"},
      {"a lead byte without continuation", "\xC3(a"},
      {"an overlong slash", "\xC0\xAF"},
      {"an overlong three-byte form", "\xE0\x80\xAF"},
      {"a surrogate", "\xED\xA0\x80"},
      {"past U+10FFFF", "\xF4\x90\x80\x80"},
      {"a five-byte lead", "\xF8\x88\x80\x80\x80"},
  };
  // Each label names the one malformation its bytes contain. Every case must be refused as a
  // whole, not partly converted.
  for (const auto& c : cases) EXPECT_FALSE(AutomationString::FromUtf8(c.bytes)) << c.label;
}

TEST(AutomationString, UnpairedSurrogatesBecomeReplacementCharacters) {
  // The surrogate is replaced while the characters around it are kept.
  EXPECT_EQ(AutomationString(u"a\xD800" "b").Utf8(), "a\xEF\xBF\xBD" "b");
  EXPECT_EQ(AutomationString(u"\xDC00").Utf8(), "\xEF\xBF\xBD");
}

}  // namespace
}  // namespace kpl::platform
