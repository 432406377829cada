#include <memory>
#include <vector>

#include "KPLDomainObjects/KPLIndexedVolumeTimeFlowSourceData.h"
#include "KPLDomainObjects/KPLSourceBlobWriter.h"
#include "KPLDomainObjects/KPLVolumeFlowSourceData.h"
#include "KPLDomainObjects/KPLVolumeTimeFlowSourceData.h"
#include "KPLDomainObjects/KPLVolumeTimeSourceData.h"
#include "fuzz/FuzzQuiet.h"
#include "fuzz/FuzzTargets.h"

namespace kplfuzz {

int FuzzBlob(const std::uint8_t* data, std::size_t size) {
  FuzzQuiet quiet;
  const KPLBlobData blob(data, size);
  std::unique_ptr<KPLSourceData> kinds[] = {
      std::make_unique<KPLSourceData>(), std::make_unique<KPLVolumeTimeSourceData>(),
      std::make_unique<KPLVolumeFlowSourceData>(), std::make_unique<KPLVolumeTimeFlowSourceData>(),
      std::make_unique<KPLIndexedVolumeTimeFlowSourceData>()};
  for (auto& source : kinds) {
    source->ParseBlob(blob);
    // What was read must be usable whatever the status.
    std::int16_t index = 0;
    (void)source->GetExtreme(2, KPLSourceData::kFindMaximum, index);
    (void)source->FindLocalMinimum(3, index, 0.1, true);
    (void)source->FindInRange(1, 40, 1, 0.5, KPLSourceData::kFindLastAtOrAbove);
    (void)source->DumpToText();
    if (source->GetStatus() == KPLSourceData::kParsed && source->GetTracePointCount() < 2000) {
      // A parsed blob written again parses to the same samples.
      const std::vector<std::uint8_t> again = KPLSourceBlobWriter::Write(*source);
      if (!again.empty()) {
        std::unique_ptr<KPLSourceData> copy = std::make_unique<KPLSourceData>(*source);
        copy->Clear();
        for (const auto& channel : source->GetChannels()) copy->AddChannel(channel.id, channel.resolution, true);
        copy->ParseBlob(KPLBlobData(again));
        if (copy->GetTracePointCount() != source->GetTracePointCount()) __builtin_trap();
      }
    }
    if (source->GetTracePointCount() > 3) source->RemoveTracePoints(1, 2);
    (void)source->ZeroChannel(2);
  }
  return 0;
}

}  // namespace kplfuzz
