// What to offer instead of a word or a predicted set that is not known.
#pragma once

#include <span>
#include <string>
#include <vector>

namespace kpljobs {

// "; did you mean \"X\"?" for the candidate nearest `word`, or empty.
[[nodiscard]] std::string DidYouMean(const std::string& word, std::span<const std::string> candidates);

// "Did you mean \"Default\"? The PF predicted sets: Default, GLI 2012." for
// an unknown set `name` among `sets`; without the question when no set is
// near.
[[nodiscard]] std::string SetChoices(const std::string& name, const std::vector<std::string>& sets, bool gx);

}  // namespace kpljobs
