// KPLSourceData: the channels of samples ("trace points") of one recorded
// effort, read from a stored blob, with the trace points the operator
// selected and the searches the effort calculations run on the channels.
//
// Blob format (version 10, little-endian, offsets from the first byte):
//   0  int32 version (10)        4  int32 blob size
//   8  int16 stored channels     10 int16 trace points
//   12 int16 selected points     16 int32 length of the test-specific data
//   24 channel blocks: uint8 id, -, int16 divisor (0: none), uint8 width
//      (0: int16 samples, 1: int32 samples), -, then the samples;
//   then the selected points (int16 each), then the test-specific data,
//   which ends the blob.
// Blob channels map to the object's channels by position, not by id.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "KPLDomainObjects/KPLBlobData.h"
#include "KPLDomainObjects/KPLDomainObject.h"

// One channel of a source-data object.
struct KPLSourceChannel {
  std::int32_t id = 0;          // channel id (ChannelName)
  std::int16_t resolution = 0;  // counts per unit; the dump shows its decimal digits
  bool stored = false;          // samples come from the blob
  std::int32_t extra = 0;
  std::vector<double> samples;  // one per trace point
};

class KPLSourceData : public KPLDomainObject {
 public:
  enum Status : std::int32_t { kEmpty = 0, kParsed = 1, kParseError = 3 };

  // Search options of FindInRange and Find.
  enum FindOption : std::int32_t {
    kFindEqual = 0,
    kFindNearest = 1,
    kFindMinimum = 2,
    kFindMaximum = 3,
    kFindBelow = 4,
    kFindAtOrBelow = 5,
    kFindAbove = 6,
    kFindAtOrAbove = 7,
    kFindLastBelow = 8,  // 8 to 11 search from the end backwards
    kFindLastAtOrBelow = 9,
    kFindLastAbove = 10,
    kFindLastAtOrAbove = 11,
  };

  static constexpr std::int32_t kBlobVersion = 10;
  static constexpr std::int32_t kMaxTracePoints = 32767;
  static constexpr std::size_t kBlobHeaderSize = 24;
  static constexpr std::size_t kChannelDescriptorSize = 6;

  KPLSourceData() { KPLSourceData::Clear(); }

  // Status, counts and lists emptied, version 10. Kinds then add their channels.
  void Clear() override;

  // Adds a channel (with a zero sample per existing trace point) and returns its index.
  std::int16_t AddChannel(std::int32_t id, std::int16_t resolution, bool stored, std::int32_t extra = 0);
  // The samples of the first channel with `id`, or null.
  [[nodiscard]] const std::vector<double>* FindChannelSamples(std::int32_t id) const;
  [[nodiscard]] std::int16_t FindChannelIndex(std::int32_t id) const;

  virtual void ClearSelectedPoints();
  // Appends one value per channel; the index of the new trace point, -1 when
  // the point's size is not the channel count, -2 when the object is full.
  virtual std::int16_t AddTracePoint(const std::vector<double>& point);
  // Removes `count` trace points from `start`; selections follow.
  virtual void RemoveTracePoints(std::int32_t start, std::int32_t count);
  // Selects or deselects a trace point; true when something was done.
  bool SelectTracePoint(bool select, std::int32_t index);

  // Appends the blob's trace points and selections (callers clear first).
  // Status 0 for an empty holder, 1 when parsed, 3 (reported) on an error.
  virtual void ParseBlob(const KPLBlobData& blob);
  // The blob's test-specific bytes; every kind here accepts and ignores them.
  virtual bool ParseTestSpecificData(const std::uint8_t* bytes, std::int32_t length);

  // The first matching trace point between start and end inclusive, or -1.
  [[nodiscard]] std::int16_t FindInRange(std::int32_t start, std::int32_t end, std::int32_t id, double value,
                                         std::int32_t option) const;
  // FindInRange over all trace points.
  [[nodiscard]] std::int16_t Find(std::int32_t id, double value, std::int32_t option) const;
  // The sample, or 0 when no channel has the id or the index is out of range.
  [[nodiscard]] double GetValue(std::int32_t id, std::int32_t index) const;
  // The minimum (option 2) or maximum (option 3) of a channel and its index.
  double GetExtreme(std::int32_t id, std::int32_t option, std::int16_t& outIndex) const;
  // Follows the channel from `start` to a local extreme, going on through
  // rises (or falls) no larger than `tolerance`; -1 when the channel is
  // missing or start is out of range.
  [[nodiscard]] std::int16_t FindLocalMinimum(std::int32_t id, std::int32_t start, double tolerance,
                                              bool forward) const;
  [[nodiscard]] std::int16_t FindLocalMaximum(std::int32_t id, std::int32_t start, double tolerance,
                                              bool forward) const;
  // Shifts a stored channel so that its minimum becomes 0; the offset added.
  virtual double ZeroChannel(std::int32_t id);
  // Writes the channels as a "SigTester" table; false when the file cannot be
  // created or written whole.
  virtual bool DumpToFile(const std::string& path) const;
  // The table DumpToFile writes.
  [[nodiscard]] std::string DumpToText() const;

  [[nodiscard]] std::int32_t GetStatus() const { return status; }
  [[nodiscard]] std::int16_t GetTracePointCount() const { return tracePointCount; }
  [[nodiscard]] std::int16_t GetChannelCount() const { return channelCount; }
  [[nodiscard]] std::int16_t GetStoredChannelCount() const { return storedChannelCount; }
  [[nodiscard]] std::int16_t GetSelectedCount() const { return selectedCount; }
  [[nodiscard]] std::int32_t GetVersion() const { return version; }
  [[nodiscard]] const std::vector<std::int16_t>& GetSelected() const { return selected; }
  [[nodiscard]] const std::vector<KPLSourceChannel>& GetChannels() const { return channels; }

 protected:
  // Called by AddTracePoint with the new point before it is stored.
  virtual void PrepareTracePoint(std::vector<double>& point);

  std::int32_t status = kEmpty;
  std::int16_t tracePointCount = 0;
  std::int16_t channelCount = 0;
  std::int16_t storedChannelCount = 0;
  std::int16_t selectedCount = 0;
  std::int32_t version = kBlobVersion;
  std::vector<std::int16_t> selected;  // ascending, no duplicates
  std::vector<KPLSourceChannel> channels;

 private:
  [[nodiscard]] const KPLSourceChannel* FindChannel(std::int32_t id) const;
  std::int16_t FindLocalExtreme(std::int32_t id, std::int32_t start, double tolerance, bool forward,
                                bool maximum) const;
};
