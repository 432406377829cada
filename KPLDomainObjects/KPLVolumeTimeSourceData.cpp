/*
 * Resets the base source data, then adds the Volume and Time channels.
 */
#include "KPLDomainObjects/KPLVolumeTimeSourceData.h"

#include "KPLDomainObjects/KPLChannelName.h"

void KPLVolumeTimeSourceData::Clear() {
  KPLSourceData::Clear();
  AddChannel(kChannelVolume, 1000, true);
  AddChannel(kChannelTime, 200, true);
}
