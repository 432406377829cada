// KPLBlobData: the bytes of one stored blob (a recorded curve, a graph text),
// as the host hands them over. An owned byte buffer; Lock gives the bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class KPLBlobData {
 public:
  KPLBlobData() = default;
  explicit KPLBlobData(std::vector<std::uint8_t> bytes) { SetData(std::move(bytes)); }
  explicit KPLBlobData(const std::string& text) { SetData(text.data(), text.size()); }
  KPLBlobData(const void* bytes, std::size_t count) { SetData(bytes, count); }

  void SetData(std::vector<std::uint8_t> bytes);
  void SetData(const void* bytes, std::size_t count);
  // Empties the holder.
  void Free();

  // The bytes, or null when the holder is empty. Unlock is kept for the
  // callers that pair the two; the bytes stay valid until the data changes.
  [[nodiscard]] const std::uint8_t* Lock() const;
  void Unlock() const {}

  // Number of bytes; a holder larger than the 32-bit size is refused by SetData.
  [[nodiscard]] std::int32_t GetSize() const { return size; }
  [[nodiscard]] const std::vector<std::uint8_t>& Bytes() const { return data; }

 private:
  std::vector<std::uint8_t> data;
  std::int32_t size = 0;
};
