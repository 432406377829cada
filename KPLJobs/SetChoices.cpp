/*
 * Builds suggestion texts for unknown words and unknown predicted-set names from KplNearest; an
 * empty nearest result means no suggestion.
 */
#include "KPLJobs/SetChoices.h"

#include "KPLClassLibrary/KplNearest.h"

namespace kpljobs {

std::string DidYouMean(const std::string& word, std::span<const std::string> candidates) {
  const std::string nearest = KplNearest(word, candidates);
  return nearest.empty() ? std::string() : "; did you mean \"" + nearest + "\"?";
}

std::string SetChoices(const std::string& name, const std::vector<std::string>& sets, bool gx) {
  std::string list = std::string(gx ? "The GX" : "The PF") + " predicted sets: ";
  // Joined with ", " and closed with a period; with no sets, the text ends "sets: .".
  for (std::size_t i = 0; i < sets.size(); ++i) list += (i ? ", " : "") + sets[i];
  list += ".";
  const std::string nearest = KplNearest(name, sets);
  return nearest.empty() ? list : "Did you mean \"" + nearest + "\"? " + list;
}

}  // namespace kpljobs
