/*
 * Each Clear resets the base source data, then adds Volume and Flow channels, remembering each
 * channel's index.
 */
#include "KPLDomainObjects/KPLVolumeFlowSourceData.h"

#include "KPLDomainObjects/KPLChannelName.h"

void KPLVolumeFlowSourceData::Clear() {
  KPLSourceData::Clear();
  volumeIndex = AddChannel(kChannelVolume, 1000, true);
  flowIndex = AddChannel(kChannelFlow, 1000, true);
}
