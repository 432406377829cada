// KPLNumberMap against std::map: the same entries in the same order and the
// same lookups, whatever the order of the writes.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "KPLDomainObjects/KPLNumberMap.h"

namespace {

template <class Map>
void ExpectSameAs(const Map& map, const std::map<int, double>& oracle) {
  ASSERT_EQ(map.size(), oracle.size());
  auto expected = oracle.begin();
  for (const auto& [number, stored] : map) {
    EXPECT_EQ(number, expected->first);
    EXPECT_EQ(stored, expected->second);
    ++expected;
  }
  for (int number = -4; number <= 460; ++number) {
    const auto found = map.find(number);
    ASSERT_EQ(found != map.end(), oracle.count(number) == 1) << number;
    if (found != map.end()) {
      EXPECT_EQ(found->second, oracle.at(number)) << number;
    }
  }
  EXPECT_EQ(map.contains(100000), oracle.count(100000) == 1);
}

// One at a time, all at once into an empty map, and all at once over
// earlier entries: each as std::map written in the same order.
TEST(KPLNumberMap, AgreesWithStdMapForAnyWriteOrder) {
  const std::vector<std::vector<int>> orders = {
      {},
      {7},
      {1, 2, 3, 4},                           // appends only
      {9, 5, 1, -3},                          // each before the others
      {5, 3, 5, 4, 3},                        // close together, repeated out of order
      {2, 3, 458, 4, 5, 44, 8, 9, 69, 23, 2},  // catalogue-like, with a number written twice
      {0, -1, 100000, 50, 50, -1, 3},         // numbers far apart
      {INT32_MAX, INT32_MIN, 0, INT32_MIN, INT32_MAX},
  };
  const std::vector<int> earlier = {3, 458, -2, 60};
  for (const auto& order : orders) {
    SCOPED_TRACE(::testing::PrintToString(order));
    KPLNumberMap<double> map;
    std::vector<std::pair<std::int32_t, double>> writes;
    std::map<int, double> oracle;
    double value = 0.5;
    for (const int number : order) {
      map[number] = value;
      writes.emplace_back(number, value);
      oracle[number] = value;
      value += 1.0;
    }
    ExpectSameAs(map, oracle);

    KPLNumberMap<double> bulk;
    bulk.AssignAll(writes);
    ExpectSameAs(bulk, oracle);

    KPLNumberMap<double> merged;
    std::map<int, double> mergedOracle;
    for (const int number : earlier) merged[number] = mergedOracle[number] = -number;
    merged.AssignAll(writes);
    for (const auto& [number, written] : writes) mergedOracle[number] = written;
    ExpectSameAs(merged, mergedOracle);
  }
}

TEST(KPLNumberMap, ClearEmptiesAndLeavesItUsable) {
  KPLNumberMap<int> map;
  map[3] = 30;
  map[1] = 10;
  KPLNumberMap<int> copy = map;
  map.clear();
  EXPECT_TRUE(map.empty());
  EXPECT_EQ(map.find(3), map.end());
  EXPECT_EQ(map[3], 0);  // inserted anew, value-initialised
  map[1] = 10;
  map[3] = 30;
  EXPECT_EQ(map, copy);
}

}  // namespace
