#include "KPLDomainObjects/KPLIndexedVolumeTimeFlowSourceData.h"

#include "KPLDomainObjects/KPLChannelName.h"

void KPLIndexedVolumeTimeFlowSourceData::Clear() {
  KPLSourceData::Clear();
  volumeIndex = AddChannel(kChannelVolume, 1000, true);
  timeIndex = AddChannel(kChannelTime, 200, true);
  flowIndex = AddChannel(kChannelFlow, 1000, true);
}
