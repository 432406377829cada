// KPLVolumeFlowSourceData: source data with the channels Volume and Flow,
// remembering where each is.
#pragma once

#include "KPLDomainObjects/KPLSourceData.h"

class KPLVolumeFlowSourceData : public KPLSourceData {
 public:
  KPLVolumeFlowSourceData() { KPLVolumeFlowSourceData::Clear(); }

  void Clear() override;

  [[nodiscard]] std::int16_t GetVolumeIndex() const { return volumeIndex; }
  [[nodiscard]] std::int16_t GetFlowIndex() const { return flowIndex; }

 private:
  std::int16_t volumeIndex = -1;
  std::int16_t flowIndex = -1;
};
