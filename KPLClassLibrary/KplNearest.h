// Suggestions for a mistyped word: the edit distance of two texts and the
// nearest of a list, for the "did you mean" of a message. Letters are
// compared without regard to case.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

// Insertions, deletions, substitutions and swaps of neighbours that turn a
// into b (the optimal string alignment distance).
[[nodiscard]] std::size_t KplEditDistance(std::string_view a, std::string_view b);

// The candidate `word` most likely stands for: the nearest within a third of
// the word's length (at least one edit), the first on a tie; else the first
// that begins with the word (of two letters or more). Leading dashes are not compared, so
// "version" finds "--version". Empty when none is near.
[[nodiscard]] std::string KplNearest(std::string_view word, std::span<const std::string> candidates);
