/*
 * Holds a blob's bytes in a vector, with a 32-bit size kept beside it. Both SetData forms end in
 * the vector form, which refuses more than INT32_MAX bytes by reporting and emptying the holder.
 */
#include "KPLDomainObjects/KPLBlobData.h"

#include <limits>

#include "KPLClassLibrary/KplGlobal.h"

namespace {
constexpr const char* kModule = "KPLDomainObjects/KPLBlobData";
}  // namespace

void KPLBlobData::SetData(std::vector<std::uint8_t> bytes) {
  if (bytes.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
    KPL_REPORT(kModule, KplFormat("Blob too large: %zu bytes.", bytes.size()));
    // On refusal the earlier contents are dropped too, not kept.
    Free();
    return;
  }
  data = std::move(bytes);
  size = static_cast<std::int32_t>(data.size());
}

void KPLBlobData::SetData(const void* bytes, std::size_t count) {
  const auto* first = static_cast<const std::uint8_t*>(bytes);
  // A count of 0 never reads through the pointer, so a null pointer with zero bytes is accepted.
  SetData(count == 0 ? std::vector<std::uint8_t>{} : std::vector<std::uint8_t>(first, first + count));
}

void KPLBlobData::Free() {
  data.clear();
  size = 0;
}

// An empty holder gives null rather than the data pointer of an empty vector.
const std::uint8_t* KPLBlobData::Lock() const { return data.empty() ? nullptr : data.data(); }
