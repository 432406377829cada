/*
 * Reads a set together with the authors its choices name, which is the export form. Also packs a
 * catalogue variable's values into the single JSON array that both backends store.
 */
#include "KPLSqliteStore/ContentDatabase.h"

#include <set>

#include <nlohmann/json.hpp>

namespace kplstore {
namespace {

// The authors a set's choices name, in catalogue order, so that a store made
// from an export lists its authors as this one does.
template <class Author, class Set>
std::vector<Author> NamedAuthors(const Set& set, const std::vector<Author>& all) {
  // Empty GUIDs are skipped and repeated ones count once. The result follows the order of `all`,
  // so authors that no choice names are dropped.
  std::set<std::string> named;
  for (const auto& choice : set.authorChoices)
    for (const auto& guid : choice.authorGuids)
      if (!guid.empty()) named.insert(guid);
  std::vector<Author> out;
  for (const auto& a : all)
    if (named.count(a.guid)) out.push_back(a);
  return out;
}

}  // namespace

std::optional<PfSetFile> ContentDatabase::ReadPfSetFile(const std::string& name) {
  // The scope holds one read around both queries, so the set and its authors come from the same
  // state of the store.
  ReadScope scope(*this);
  if (!scope.ok()) return std::nullopt;
  auto set = ReadPfSet(name);
  if (!set) return std::nullopt;
  PfSetFile file{*set, NamedAuthors(*set, ReadPfAuthors())};
  // The author list has no failure value of its own, so Error() is the only sign that reading it
  // failed.
  if (!Error().empty()) return std::nullopt;
  return file;
}

std::optional<GxSetFile> ContentDatabase::ReadGxSetFile(const std::string& name) {
  ReadScope scope(*this);
  if (!scope.ok()) return std::nullopt;
  auto set = ReadGxSet(name);
  if (!set) return std::nullopt;
  GxSetFile file{*set, NamedAuthors(*set, ReadGxAuthors())};
  if (!Error().empty()) return std::nullopt;
  return file;
}

std::string ValuesJson(const CatalogueVariable& v) {
  nlohmann::json values = v.values;
  if (v.plausibleRange) {
    values.push_back((*v.plausibleRange)[0]);
    values.push_back((*v.plausibleRange)[1]);
  }
  return values.dump();
}

void ReadValuesJson(const std::string& text, CatalogueVariable& v) {
  const auto values = nlohmann::json::parse(text, nullptr, false);
  // Anything but an array of 9 or 11 elements, including text that does not parse, leaves `v`
  // untouched. Non-numbers read as 0, and a 9-element array keeps whatever plausible range `v`
  // already had.
  if (!values.is_array() || (values.size() != 9 && values.size() != 11)) return;
  const auto number = [&](std::size_t k) { return values[k].is_number() ? values[k].get<double>() : 0.0; };
  for (std::size_t k = 0; k < 9; ++k) v.values[k] = number(k);
  if (values.size() == 11) v.plausibleRange = std::array<double, 2>{number(9), number(10)};
}

}  // namespace kplstore
