// KPLVolumeTimeSourceData: source data with the channels Volume and Time.
#pragma once

#include "KPLDomainObjects/KPLSourceData.h"

class KPLVolumeTimeSourceData : public KPLSourceData {
 public:
  KPLVolumeTimeSourceData() { KPLVolumeTimeSourceData::Clear(); }

  void Clear() override;
};
