/*
 * Finds the "did you mean" candidate for a mistyped word. KplEditDistance computes the optimal
 * string alignment distance with ASCII letters folded to lower case. KplNearest measures the typed
 * word against each candidate, with leading dashes stripped from both, and accepts the closest
 * within a length-based limit. Failing that, it takes the first candidate that begins with the
 * word.
 */
#include "KPLClassLibrary/KplNearest.h"

#include <algorithm>
#include <vector>

namespace {

char Fold(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string_view WithoutDashes(std::string_view text) {
  while (!text.empty() && text.front() == '-') text.remove_prefix(1);
  return text;
}

bool BeginsWith(std::string_view text, std::string_view prefix) {
  if (prefix.size() > text.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (Fold(text[i]) != Fold(prefix[i])) return false;
  return true;
}

}  // namespace

std::size_t KplEditDistance(std::string_view a, std::string_view b) {
  // Three rows of the distance matrix: two back for the swap of neighbours.
  std::vector<std::size_t> previous2(b.size() + 1), previous(b.size() + 1), current(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) previous[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    current[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const bool same = Fold(a[i - 1]) == Fold(b[j - 1]);
      current[j] = std::min({previous[j] + 1, current[j - 1] + 1, previous[j - 1] + (same ? 0 : 1)});
      // Swapping two neighbouring letters costs one edit, measured from two rows back.
      if (i > 1 && j > 1 && Fold(a[i - 1]) == Fold(b[j - 2]) && Fold(a[i - 2]) == Fold(b[j - 1]))
        current[j] = std::min(current[j], previous2[j - 2] + 1);
    }
    std::swap(previous2, previous);
    std::swap(previous, current);
  }
  // After the final rotation, the last row sits in previous.
  return previous[b.size()];
}

std::string KplNearest(std::string_view word, std::span<const std::string> candidates) {
  const std::string_view typed = WithoutDashes(word);
  if (typed.empty()) return {};
  // Example: "verison" has 7 letters, so the limit is 2. "--version" compares as "version" at
  // distance 1 (one swap) and is accepted.
  const std::size_t limit = std::max<std::size_t>(1, typed.size() / 3);
  const std::string* best = nullptr;
  // Starting one above the limit accepts only d ≤ limit. The strict < keeps the first candidate on
  // a tie.
  std::size_t bestDistance = limit + 1;
  for (const std::string& c : candidates) {
    const std::size_t d = KplEditDistance(typed, WithoutDashes(c));
    if (d < bestDistance) {
      best = &c;
      bestDistance = d;
    }
  }
  if (best) return *best;
  // Example: "ve" has a limit of 1 and "version" is 5 edits away, so the prefix test is what finds
  // "--version".
  if (typed.size() >= 2) {
    for (const std::string& c : candidates)
      if (BeginsWith(WithoutDashes(c), typed)) return c;
  }
  return {};
}
