/*
 * Each Clear resets the base source data, then adds the Volume, Time and Flow channels in that
 * order.
 */
#include "KPLDomainObjects/KPLVolumeTimeFlowSourceData.h"

#include "KPLDomainObjects/KPLChannelName.h"

void KPLVolumeTimeFlowSourceData::Clear() {
  KPLSourceData::Clear();
  AddChannel(kChannelVolume, 1000, true);
  AddChannel(kChannelTime, 200, true);
  AddChannel(kChannelFlow, 1000, true);
}
