// Source data: blob parsing and its checks, trace points and selections, the
// searches, zeroing a channel and the text dump.
#include "KPLDomainObjects/KPLSourceData.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "KPLDomainObjects/KPLIndexedVolumeTimeFlowSourceData.h"
#include "KPLDomainObjects/KPLSigTesterTable.h"
#include "KPLDomainObjects/KPLSourceBlobWriter.h"
#include "KPLDomainObjects/KPLVolumeFlowSourceData.h"
#include "KPLDomainObjects/KPLVolumeTimeFlowSourceData.h"
#include "KPLDomainObjects/KPLVolumeTimeSourceData.h"
#include "support/ReportCapture.h"
#include "support/TempDir.h"

namespace {

using kpl::testing::ReportCapture;
using Bytes = std::vector<std::uint8_t>;
using Writer = KPLSourceBlobWriter;

// Volume (int16 / 1000), Time (int32 / 200), Flow (int16 / 1000); four trace
// points, points 1 and 3 selected, three test-specific bytes: 81 bytes.
Bytes ValidBlob() {
  KPLVolumeTimeFlowSourceData data;
  const std::vector<std::vector<double>> points = {
      {0.0, 0.0, 0.0}, {1.25, 0.005, 6.5}, {2.5, 0.01, -1.0}, {-0.5, 200.0, 0.125}};
  for (const auto& p : points) data.AddTracePoint(p);
  data.SelectTracePoint(true, 3);
  data.SelectTracePoint(true, 1);
  return Writer::Write(data, {{2, 1000, 0}, {1, 200, 1}, {3, 1000, 0}}, {7, 8, 9});
}

std::vector<double> Samples(const KPLSourceData& data, std::int32_t id) { return *data.FindChannelSamples(id); }

TEST(KPLSourceDataTest, KindsCreateTheirChannels) {
  struct Case {
    std::function<KPLSourceData*()> make;
    std::vector<std::int32_t> ids;
  };
  const std::vector<Case> cases = {
      {[] { return new KPLSourceData; }, {}},
      {[] { return new KPLVolumeTimeSourceData; }, {2, 1}},
      {[] { return new KPLVolumeFlowSourceData; }, {2, 3}},
      {[] { return new KPLVolumeTimeFlowSourceData; }, {2, 1, 3}},
      {[] { return new KPLIndexedVolumeTimeFlowSourceData; }, {2, 1, 3}},
  };
  for (const Case& c : cases) {
    std::unique_ptr<KPLSourceData> data(c.make());
    std::vector<std::int32_t> ids;
    for (const auto& channel : data->GetChannels()) {
      ids.push_back(channel.id);
      EXPECT_TRUE(channel.stored);
      EXPECT_EQ(channel.resolution, channel.id == 1 ? 200 : 1000);
    }
    EXPECT_EQ(ids, c.ids);
    EXPECT_EQ(data->GetStoredChannelCount(), static_cast<std::int16_t>(c.ids.size()));
    EXPECT_EQ(data->GetVersion(), 10);
  }
  KPLIndexedVolumeTimeFlowSourceData indexed;
  EXPECT_EQ(indexed.GetVolumeIndex(), 0);
  EXPECT_EQ(indexed.GetTimeIndex(), 1);
  EXPECT_EQ(indexed.GetFlowIndex(), 2);
  KPLVolumeFlowSourceData volumeFlow;
  EXPECT_EQ(volumeFlow.GetFlowIndex(), 1);
}

TEST(KPLSourceDataTest, ParsesWhatTheWriterWrote) {
  ReportCapture capture;
  const Bytes bytes = ValidBlob();
  ASSERT_EQ(bytes.size(), 81u);
  KPLVolumeTimeFlowSourceData data;
  data.ParseBlob(KPLBlobData(bytes));
  EXPECT_EQ(capture.Count(), 0u);
  EXPECT_EQ(data.GetStatus(), KPLSourceData::kParsed);
  EXPECT_FALSE(data.IsModified());
  EXPECT_EQ(data.GetTracePointCount(), 4);
  EXPECT_EQ(Samples(data, 2), (std::vector<double>{0.0, 1.25, 2.5, -0.5}));
  EXPECT_EQ(Samples(data, 1), (std::vector<double>{0.0, 0.005, 0.01, 200.0}));
  EXPECT_EQ(Samples(data, 3), (std::vector<double>{0.0, 6.5, -1.0, 0.125}));
  EXPECT_EQ(data.GetSelected(), (std::vector<std::int16_t>{1, 3}));
  // Written again, the same bytes.
  EXPECT_EQ(Writer::Write(data, {{2, 1000, 0}, {1, 200, 1}, {3, 1000, 0}}, {7, 8, 9}), bytes);
}

TEST(KPLSourceDataTest, WriterStoresEachFormatWithTheChannelOfItsId) {
  // An unstored channel before the stored ones: the blob holds only these.
  KPLSourceData source;
  source.AddChannel(7, 10, false);
  source.AddChannel(2, 1000, true);
  source.AddChannel(1, 200, true);
  source.AddTracePoint({99.0, 0.5, 0.01});
  source.AddTracePoint({98.0, 1.5, 0.02});
  KPLVolumeTimeSourceData data;
  data.ParseBlob(KPLBlobData(Writer::Write(source)));
  ASSERT_EQ(data.GetStatus(), KPLSourceData::kParsed);
  EXPECT_EQ(Samples(data, 2), (std::vector<double>{0.5, 1.5}));
  EXPECT_EQ(Samples(data, 1), (std::vector<double>{0.01, 0.02}));

  ReportCapture capture;
  EXPECT_TRUE(Writer::Write(source, {{3, 1000, 0}}).empty());
  EXPECT_EQ(capture.Messages(), std::vector<std::string>{"No channel with id 3."});
}

TEST(KPLSourceDataTest, SamplesAreDividedOnlyByANonZeroDivisorAndMissingChannelsAreZero) {
  KPLVolumeTimeSourceData source;
  source.AddTracePoint({-0.5, 1.0});
  // Volume only, stored as -500 with divisor 100 and again with divisor 0.
  for (const auto& [divisor, expected] : {std::pair<std::int16_t, double>{100, -5.0}, {0, -500.0}}) {
    Bytes bytes = Writer::Write(source, {{2, 1000, 0}});
    Writer::PutInt16(bytes, 24 + 2, divisor);
    KPLVolumeTimeFlowSourceData data;
    data.ParseBlob(KPLBlobData(bytes));
    EXPECT_EQ(data.GetStatus(), KPLSourceData::kParsed);
    EXPECT_EQ(Samples(data, 2), std::vector<double>{expected}) << divisor;
    EXPECT_EQ(Samples(data, 1), std::vector<double>{0.0});
    EXPECT_EQ(Samples(data, 3), std::vector<double>{0.0});
  }
}

TEST(KPLSourceDataTest, EmptyHolderAndEmptyBlob) {
  KPLVolumeTimeSourceData data;
  data.ParseBlob(KPLBlobData());
  EXPECT_EQ(data.GetStatus(), KPLSourceData::kEmpty);

  KPLVolumeTimeSourceData empty;
  data.ParseBlob(KPLBlobData(Writer::Write(empty)));
  EXPECT_EQ(data.GetStatus(), KPLSourceData::kParsed);
  EXPECT_EQ(data.GetTracePointCount(), 0);
}

TEST(KPLSourceDataTest, EachBlobCheckReportsItsMessageAndStatusThree) {
  struct Case {
    const char* what;
    std::function<void(Bytes&)> corrupt;
    std::string message;
    std::int16_t pointsKept;
  };
  auto setSize = [](Bytes& b) { Writer::PutInt32(b, 4, static_cast<std::int32_t>(b.size())); };
  const std::vector<Case> cases = {
      {"version", [](Bytes& b) { Writer::PutInt32(b, 0, 11); }, "Invalid blob version: 11.", 0},
      {"header size", [](Bytes& b) { Writer::PutInt32(b, 4, 80); },
       "Header blob size: 80 not equal to blob data size: 81.", 0},
      {"short header",
       [&](Bytes& b) {
         b.resize(8);
         setSize(b);
       },
       "Incomplete blob header: 8 bytes.", 0},
      {"too many channels", [](Bytes& b) { Writer::PutInt16(b, 8, 4); },
       "Invalid data source.\nnStoredChannelCount: 4\nm_nStoreChannelCount: 3\nTracePointCount: 4\n"
       "MaxTracePoints: 32767\nSelectedPointCount: 2",
       0},
      {"negative trace points", [](Bytes& b) { Writer::PutInt16(b, 10, -1); },
       "Invalid data source.\nnStoredChannelCount: 3\nm_nStoreChannelCount: 3\nTracePointCount: -1\n"
       "MaxTracePoints: 32767\nSelectedPointCount: 2",
       0},
      {"more selected than points", [](Bytes& b) { Writer::PutInt16(b, 12, 5); },
       "Invalid data source.\nnStoredChannelCount: 3\nm_nStoreChannelCount: 3\nTracePointCount: 4\n"
       "MaxTracePoints: 32767\nSelectedPointCount: 5",
       0},
      {"width", [](Bytes& b) { b[24 + 4] = 2; }, "Invalid channel data width: 2.", 0},
      {"samples past the end", [](Bytes& b) { Writer::PutInt16(b, 10, 30000); },
       "Invalid channel point.\nchannelPtr: 60030\nhighestValidAddress: 80", 0},
      {"test data past the end", [](Bytes& b) { Writer::PutInt32(b, 16, 4); },
       "Invalid test specific data.\npTestSpecificData: 78\nTestspecificDataLength: 4\nHighestValidAddress: 80", 0},
      {"test data short of the end", [](Bytes& b) { Writer::PutInt32(b, 16, 2); },
       "Invalid channel point.\nchannelPtr: 80\nhighestValidAddress: 80", 4},
      {"one byte too many",
       [&](Bytes& b) {
         b.push_back(0);
         setSize(b);
       },
       "Invalid channel point.\nchannelPtr: 81\nhighestValidAddress: 81", 4},
      {"selected points past the end",
       [&](Bytes& b) {
         Writer::PutInt32(b, 16, 0);
         b.resize(76);
         setSize(b);
       },
       "Invalid selected points.\npSelectedPoints: 76\nhighestValidAddress: 75", 4},
  };
  for (const Case& c : cases) {
    Bytes bytes = ValidBlob();
    c.corrupt(bytes);
    ReportCapture capture;
    KPLVolumeTimeFlowSourceData data;
    data.ParseBlob(KPLBlobData(bytes));
    EXPECT_EQ(data.GetStatus(), KPLSourceData::kParseError) << c.what;
    EXPECT_EQ(capture.Messages(), std::vector<std::string>{c.message}) << c.what;
    EXPECT_EQ(data.GetTracePointCount(), c.pointsKept) << c.what;
  }
}

TEST(KPLSourceDataTest, TestSpecificDataGoesToTheOverride) {
  struct Refusing : KPLVolumeTimeFlowSourceData {
    bool ParseTestSpecificData(const std::uint8_t* bytes, std::int32_t length) override {
      seen.assign(bytes, bytes + length);
      return false;
    }
    Bytes seen;
  };
  ReportCapture capture;
  Refusing data;
  data.ParseBlob(KPLBlobData(ValidBlob()));
  EXPECT_EQ(data.seen, (Bytes{7, 8, 9}));
  EXPECT_EQ(data.GetStatus(), KPLSourceData::kParseError);
  EXPECT_EQ(capture.Messages(), std::vector<std::string>{"Invalid parse test specific data."});
}

TEST(KPLSourceDataTest, TracePointLimitAndPointSize) {
  ReportCapture capture;
  KPLVolumeTimeSourceData data;
  EXPECT_EQ(data.AddTracePoint({1.0}), -1);
  EXPECT_EQ(capture.Messages(), std::vector<std::string>{"Invalid point count.\nPoints Size: 1\nTotal channel count: 2"});
  for (int i = 0; i < 32767; ++i) ASSERT_EQ(data.AddTracePoint({1.0, 2.0}), i);
  capture.Clear();
  EXPECT_EQ(data.AddTracePoint({1.0, 2.0}), -2);
  EXPECT_EQ(capture.Messages(), std::vector<std::string>{"More than 32767 trace points."});

  // A blob that would pass the limit adds what fits and fails.
  KPLVolumeTimeSourceData two;
  two.AddTracePoint({1.0, 2.0});
  two.AddTracePoint({1.0, 2.0});
  KPLVolumeTimeSourceData full;
  for (int i = 0; i < 32766; ++i) full.AddTracePoint({0.0, 0.0});
  capture.Clear();
  full.ParseBlob(KPLBlobData(Writer::Write(two)));
  EXPECT_EQ(full.GetStatus(), KPLSourceData::kParseError);
  EXPECT_EQ(full.GetTracePointCount(), 32767);
  EXPECT_EQ(capture.Messages(), std::vector<std::string>{"More than 32767 trace points."});
}

KPLVolumeTimeSourceData TenPoints() {
  KPLVolumeTimeSourceData data;
  for (int i = 0; i < 10; ++i) data.AddTracePoint({static_cast<double>(i), 0.1 * i});
  return data;
}

TEST(KPLSourceDataTest, RemovingTracePointsMovesTheSelections) {
  KPLVolumeTimeSourceData data = TenPoints();
  for (int i : {7, 1, 3}) data.SelectTracePoint(true, i);
  data.RemoveTracePoints(2, 3);
  EXPECT_EQ(data.GetTracePointCount(), 7);
  EXPECT_EQ(data.GetSelected(), (std::vector<std::int16_t>{1, 4}));
  EXPECT_EQ(Samples(data, 2), (std::vector<double>{0, 1, 5, 6, 7, 8, 9}));

  ReportCapture capture;
  data.RemoveTracePoints(7, 1);
  data.RemoveTracePoints(5, 3);
  data.RemoveTracePoints(0, 0);
  EXPECT_EQ(capture.Messages(),
            (std::vector<std::string>{"Invalid start index: 7 and/or trace point count: 7.",
                                      "Invalid start index: 5 and/or remove count: 3 and/or trace point count: 7.",
                                      "Invalid start index: 0 and/or remove count: 0 and/or trace point count: 7."}));
  EXPECT_EQ(data.GetTracePointCount(), 7);
}

TEST(KPLSourceDataTest, SelectingAndDeselecting) {
  KPLVolumeTimeSourceData data = TenPoints();
  EXPECT_TRUE(data.SelectTracePoint(true, 4));
  EXPECT_FALSE(data.SelectTracePoint(true, 4));
  EXPECT_TRUE(data.SelectTracePoint(true, 2));
  EXPECT_EQ(data.GetSelected(), (std::vector<std::int16_t>{2, 4}));
  EXPECT_TRUE(data.SelectTracePoint(false, 5));
  EXPECT_TRUE(data.SelectTracePoint(false, 4));
  EXPECT_EQ(data.GetSelected(), std::vector<std::int16_t>{2});
  ReportCapture capture;
  EXPECT_FALSE(data.SelectTracePoint(true, 10));
  EXPECT_EQ(capture.Messages(), std::vector<std::string>{"Invalid trace point index: 10."});
  data.ClearSelectedPoints();
  EXPECT_EQ(data.GetSelectedCount(), 0);
}

TEST(KPLSourceDataTest, FindInRangeOptions) {
  KPLVolumeTimeSourceData data;
  //                 index: 0  1  2  3  4  5  6
  for (double v : {3.0, 1.0, 4.0, 1.0, 5.0, 9.0, 2.0}) data.AddTracePoint({v, 0.0});
  struct Case {
    std::int32_t option;
    double value;
    std::int16_t expected;
  };
  const std::vector<Case> cases = {
      {0, 1.0, 1},  {0, 7.0, -1},  {1, 4.4, 2},  {1, 1.5, 1}, {2, 0, 1},    {3, 0, 5},
      {4, 2.0, 1},  {5, 3.0, 0},   {6, 4.0, 4},  {7, 4.0, 2}, {8, 2.0, 3},  {9, 2.0, 6},
      {10, 4.0, 5}, {11, 9.0, 5},  {6, 9.0, -1}, {8, 1.0, -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(data.Find(2, c.value, c.option), c.expected) << "option " << c.option << " value " << c.value;
  }
  EXPECT_EQ(data.FindInRange(2, 4, 2, 0, 2), 3);
  EXPECT_EQ(data.FindInRange(3, 6, 2, 2.0, 4), 3);
  EXPECT_EQ(data.FindInRange(5, 4, 2, 0, 2), 0);  // empty range
  EXPECT_EQ(data.FindInRange(5, 4, 2, 0, 0), -1);
  EXPECT_EQ(data.Find(3, 1.0, 0), -1);  // no Flow channel
  ReportCapture capture;
  EXPECT_EQ(data.Find(2, 1.0, 12), -1);
  EXPECT_EQ(capture.Messages(), std::vector<std::string>{"Invalid find option: 12."});

  std::int16_t index = 0;
  EXPECT_EQ(data.GetExtreme(2, 3, index), 9.0);
  EXPECT_EQ(index, 5);
  EXPECT_EQ(data.GetExtreme(2, 2, index), 1.0);
  EXPECT_EQ(index, 1);
  EXPECT_EQ(data.GetExtreme(3, 2, index), 0.0);
  EXPECT_EQ(index, -1);
}

TEST(KPLSourceDataTest, LocalExtremesFollowTheCurveWithinTheTolerance) {
  KPLVolumeTimeSourceData data;
  //                 index: 0  1  2    3  4    5  6  7
  for (double v : {5.0, 4.0, 3.0, 3.4, 2.0, 2.0, 6.0, 1.0}) data.AddTracePoint({v, 0.0});
  EXPECT_EQ(data.FindLocalMinimum(2, 0, 0.5, true), 4);   // over the 0.4 rise, stops at 6
  EXPECT_EQ(data.FindLocalMinimum(2, 0, 0.1, true), 2);   // the rise ends it
  EXPECT_EQ(data.FindLocalMinimum(2, 6, 0.0, false), 4);  // equal values move it backwards
  EXPECT_EQ(data.FindLocalMaximum(2, 2, 0.5, true), 3);
  EXPECT_EQ(data.FindLocalMaximum(2, 5, 10.0, true), 6);
  EXPECT_EQ(data.FindLocalMaximum(2, 3, 1.0, false), 0);
  EXPECT_EQ(data.FindLocalMinimum(2, 8, 0.5, true), -1);
  EXPECT_EQ(data.FindLocalMinimum(3, 0, 0.5, true), -1);
}

TEST(KPLSourceDataTest, ZeroChannelShiftsAStoredChannel) {
  KPLVolumeTimeSourceData data;
  for (double v : {0.5, -1.5, 2.0}) data.AddTracePoint({v, 1.0});
  data.SetModified(false);
  EXPECT_EQ(data.ZeroChannel(2), 1.5);
  EXPECT_EQ(Samples(data, 2), (std::vector<double>{2.0, 0.0, 3.5}));
  EXPECT_TRUE(data.IsModified());
  EXPECT_EQ(data.ZeroChannel(3), 0.0);

  KPLSourceData plain;
  plain.AddChannel(5, 1, false);
  plain.AddTracePoint({4.0});
  EXPECT_EQ(plain.ZeroChannel(5), 0.0);
  EXPECT_EQ(plain.GetValue(5, 0), 4.0);
}

TEST(KPLSourceDataTest, AssignmentCopiesSamplesAndSelections) {
  KPLVolumeTimeSourceData data = TenPoints();
  data.SelectTracePoint(true, 3);
  KPLVolumeTimeSourceData copy;
  copy = data;
  data.RemoveTracePoints(0, 5);
  EXPECT_EQ(copy.GetTracePointCount(), 10);
  EXPECT_EQ(copy.GetSelected(), std::vector<std::int16_t>{3});
  EXPECT_EQ(copy.GetValue(2, 9), 9.0);
}

TEST(KPLSourceDataTest, DumpWritesTheTable) {
  KPLVolumeTimeSourceData data;
  data.AddTracePoint({0.0, 0.0});
  data.AddTracePoint({1.5, 61.25});
  data.AddTracePoint({-0.123, 3599.5});
  data.SelectTracePoint(true, 1);
  const std::string expected =
      "<SigTester Table 1.00 SourceData 3,2,0,12,3,f,1,12,2,t>\n"
      "       Volume,        Time\n"
      "        0.000,  00:000.000\n"
      "*       1.500,  01:001.250\n"
      "       -0.123,  59:059.500\n"
      "<SigTester Table End>\n";
  kpl::testing::TempDir dir;
  ASSERT_TRUE(data.DumpToFile(dir.File("dump.txt")));
  EXPECT_EQ(kpl::testing::TempDir::Read(dir.File("dump.txt")), expected);
  EXPECT_FALSE(data.DumpToFile(dir.File("missing/dump.txt")));
  EXPECT_FALSE(data.DumpToFile("/dev/full"));  // fails only when closed
}

TEST(KPLSigTesterTableTest, CellFormats) {
  KPLSigTesterTable table("a b", 20);
  EXPECT_EQ(table.ColumnCount(), 17);
  KPLSigTesterTable::Column column;
  column.width = 6;
  column.precision = 2;
  column.format = 'd';
  column.name = "LongName";
  column.values = {-7.9, -DBL_MAX};
  EXPECT_EQ(KPLSigTesterTable::FormatCell(column, -1), "LongNa");
  EXPECT_EQ(KPLSigTesterTable::FormatCell(column, 0), "    -7");
  EXPECT_EQ(KPLSigTesterTable::FormatCell(column, 1), "      ");  // missing marker
  EXPECT_EQ(KPLSigTesterTable::FormatCell(column, 2), "      ");  // past the values
  EXPECT_EQ(KPLSigTesterTable("a b", -1).Format(), "<SigTester Table 1.00 a_b 0,0>\n \n<SigTester Table End>\n");
}

}  // namespace
