// KPLNumberMap: values by variable number in one sorted array. A visit
// holds a value for each of a few hundred variables, written in catalogue
// order, which is nearly sorted: appending or moving a few entries costs
// less than a tree's node per value, and lookups read contiguous memory.
// The map's interface is that of std::map for the operations it offers.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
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

  // As `(*this)[number] = value` for each of `writes` in order: the last
  // value of a repeated number wins. Into an empty map the entries are put
  // in order at once instead of moving entries for each number that comes
  // out of order.
  void AssignAll(std::span<const value_type> writes) {
    if (!entries_.empty()) {
      for (const auto& [number, value] : writes) (*this)[number] = value;
      return;
    }
    if (writes.empty()) return;
    const auto [low, high] = std::minmax_element(writes.begin(), writes.end(), ByNumber);
    const std::int64_t first = low->first;
    const auto range = static_cast<std::size_t>(std::int64_t{high->first} - first + 1);
    entries_.reserve(writes.size());
    if (range <= 4 * writes.size() + 64) {
      // Numbers close together: the last write of each by number, from a table.
      std::vector<std::uint32_t> lastWrite(range, kNone);
      for (std::size_t i = 0; i < writes.size(); ++i) {
        lastWrite[static_cast<std::size_t>(writes[i].first - first)] = static_cast<std::uint32_t>(i);
      }
      for (const std::uint32_t i : lastWrite) {
        if (i != kNone) entries_.push_back(writes[i]);
      }
      return;
    }
    // Number (sign bit flipped, so that it orders as unsigned), then position.
    std::vector<std::uint64_t> keys(writes.size());
    for (std::size_t i = 0; i < writes.size(); ++i) {
      const std::uint32_t number = static_cast<std::uint32_t>(writes[i].first) ^ 0x80000000u;
      keys[i] = std::uint64_t{number} << 32 | i;
    }
    std::sort(keys.begin(), keys.end());
    for (std::size_t k = 0; k < keys.size(); ++k) {
      if (k + 1 < keys.size() && keys[k + 1] >> 32 == keys[k] >> 32) continue;  // a later write wins
      entries_.push_back(writes[static_cast<std::size_t>(keys[k] & 0xffffffffu)]);
    }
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
  void reserve(std::size_t entries) { entries_.reserve(entries); }

  friend bool operator==(const KPLNumberMap&, const KPLNumberMap&) = default;

 private:
  static constexpr std::uint32_t kNone = 0xffffffffu;
  static bool Before(const value_type& entry, std::int32_t number) { return entry.first < number; }
  static bool ByNumber(const value_type& a, const value_type& b) { return a.first < b.first; }
  iterator LowerBound(std::int32_t number) { return std::lower_bound(entries_.begin(), entries_.end(), number, Before); }

  std::vector<value_type> entries_;  // by number, each number once
};
