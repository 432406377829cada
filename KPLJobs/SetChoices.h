// What to offer instead of a predicted set the store does not hold.
#pragma once

#include <string>
#include <vector>

namespace kpljobs {

// "Did you mean \"Default\"? The PF predicted sets: Default, GLI 2012." for
// an unknown set `name` among `sets`; without the question when no set is
// near.
[[nodiscard]] std::string SetChoices(const std::string& name, const std::vector<std::string>& sets, bool gx);

}  // namespace kpljobs
