// KPLNumberMap: values by variable number in one sorted array. A visit
// holds a value for each of a few hundred variables, written in catalogue
// order, which is nearly sorted: appending or moving a few entries costs
// less than a tree's node per value, and lookups read contiguous memory.
// The map's interface is that of std::map for the operations it offers.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

template <class V>
class KPLNumberMap {
 public:
  using value_type = std::pair<std::int32_t, V>;
  using iterator = typename std::vector<value_type>::iterator;
  using const_iterator = typename std::vector<value_type>::const_iterator;

  // The value of `number`, inserted as V() when missing.
  V& operator[](std::int32_t number) {
    if (entries_.empty() || entries_.back().first < number) return entries_.emplace_back(number, V()).second;
    const auto at = LowerBound(number);
    if (at != entries_.end() && at->first == number) return at->second;
    return entries_.emplace(at, number, V())->second;
  }

  [[nodiscard]] iterator find(std::int32_t number) {
    const auto at = LowerBound(number);
    return at != entries_.end() && at->first == number ? at : entries_.end();
  }
  [[nodiscard]] const_iterator find(std::int32_t number) const {
    const auto at = std::lower_bound(entries_.begin(), entries_.end(), number, Before);
    return at != entries_.end() && at->first == number ? at : entries_.end();
  }
  [[nodiscard]] bool contains(std::int32_t number) const { return find(number) != end(); }
  [[nodiscard]] std::size_t count(std::int32_t number) const { return contains(number) ? 1 : 0; }

  [[nodiscard]] iterator begin() { return entries_.begin(); }
  [[nodiscard]] iterator end() { return entries_.end(); }
  [[nodiscard]] const_iterator begin() const { return entries_.begin(); }
  [[nodiscard]] const_iterator end() const { return entries_.end(); }
  [[nodiscard]] std::size_t size() const { return entries_.size(); }
  [[nodiscard]] bool empty() const { return entries_.empty(); }
  // Keeps the storage for the next fill.
  void clear() { entries_.clear(); }

  friend bool operator==(const KPLNumberMap&, const KPLNumberMap&) = default;

 private:
  static bool Before(const value_type& entry, std::int32_t number) { return entry.first < number; }
  iterator LowerBound(std::int32_t number) { return std::lower_bound(entries_.begin(), entries_.end(), number, Before); }

  std::vector<value_type> entries_;  // by number, each number once
};
