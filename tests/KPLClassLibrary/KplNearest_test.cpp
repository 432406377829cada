// The edit distance against hand-counted edits, and the suggestions a
// message makes for mistyped commands, options and names.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KPLClassLibrary/KplNearest.h"

namespace {

TEST(KplEditDistance, CountsEachKindOfEdit) {
  const struct {
    const char* a;
    const char* b;
    std::size_t distance;
  } cases[] = {
      {"", "", 0},
      {"", "abc", 3},                  // three insertions
      {"FVC", "fvc", 0},               // case does not count
      {"FVC", "FCV", 1},               // neighbours swapped
      {"Defualt", "Default", 1},       // neighbours swapped
      {"calculte", "calculate", 1},    // one left out
      {"kitten", "sitting", 3},        // two substitutions and an insertion
      {"ca", "abc", 3},                // a swap is not followed by an edit of the same letters
      {"GLI2012", "GLI 2012", 1},      // one inserted
  };
  for (const auto& c : cases) {
    EXPECT_EQ(KplEditDistance(c.a, c.b), c.distance) << c.a << " / " << c.b;
    EXPECT_EQ(KplEditDistance(c.b, c.a), c.distance) << c.b << " / " << c.a;
  }
}

TEST(KplNearest, SuggestsOnlyWhatIsNearEnough) {
  const std::vector<std::string> commands = {"settings", "formula", "calculate", "pef", "store", "sets", "--version"};
  const struct {
    const char* word;
    const char* nearest;  // "" for no suggestion
  } cases[] = {
      {"calc", "calculate"},       // too far by edits, but it begins the command
      {"calculaet", "calculate"},
      {"version", "--version"},    // dashes are not compared
      {"-V", ""},                  // one letter begins nothing and is two edits from every command
      {"stroe", "store"},
      {"set", "sets"},             // one edit beats "settings", which it also begins
      {"xyz", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(KplNearest(c.word, commands), c.nearest) << c.word;
}

}  // namespace
