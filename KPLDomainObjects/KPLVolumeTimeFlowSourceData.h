// KPLVolumeTimeFlowSourceData: source data with the channels Volume, Time and Flow.
#pragma once

#include "KPLDomainObjects/KPLSourceData.h"

class KPLVolumeTimeFlowSourceData : public KPLSourceData {
 public:
  KPLVolumeTimeFlowSourceData() { KPLVolumeTimeFlowSourceData::Clear(); }

  void Clear() override;
};
