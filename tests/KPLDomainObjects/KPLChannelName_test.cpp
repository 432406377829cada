// Channel names: fixed names, gaps in the table, ids outside it and raw inputs.
#include "KPLDomainObjects/KPLChannelName.h"

#include <gtest/gtest.h>

namespace {

TEST(ChannelNameTest, NamesById) {
  const std::pair<std::int32_t, const char*> cases[] = {
      {1, "Time"},          {2, "Volume"},        {3, "Flow"},        {94, "VTSTPD"},   {95, "Chan95"},
      {96, "CO2CBCorr"},    {143, "CO2V RRA"},    {158, "GXSampFlow"}, {159, "Chan159"}, {193, "Chan193"},
      {194, "O2V2"},        {214, "LoFlow8ZeroV"}, {215, "Chan215"},   {221, "Chan221"}, {222, "Flow2V"},
      {242, "Volume8"},     {0, "Chan0"},         {243, "Chan243"},   {0x4000, "InChan00"},
      {0x400C, "InChan12"}, {0x4000 + 123, "InChan123"},
  };
  for (const auto& [id, name] : cases) EXPECT_EQ(ChannelName(id), name) << id;
}

}  // namespace
