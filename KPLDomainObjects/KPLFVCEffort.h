// KPLFVCEffort: one forced-vital-capacity manoeuvre of spirometry (test type 1):
// its curves, its spirometric variables and its acceptability codes.
//
// Calculate and CalculateFlows compute the variables from the expiratory and
// inspiratory curves (litres, seconds, litres per second) and the tidal
// flow-volume loop; the collection takes the best values of a stage from
// several efforts (KPLFVCEffortsCollection).
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "KPLDomainObjects/KPLPFEffort.h"
#include "KPLDomainObjects/KPLIndexedVolumeTimeFlowSourceData.h"
#include "KPLDomainObjects/KPLVolumeFlowSourceData.h"
#include "KPLDomainObjects/KPLVolumeTimeFlowSourceData.h"
#include "KPLDomainObjects/KPLVolumeTimeSourceData.h"

class KPLFlowCurve;

class KPLFVCEffort : public KPLPFEffort {
 public:
  static constexpr std::int32_t kTestType = 1;
  // The variable numbers GetVariable and SetVariable accept.
  static constexpr std::array<std::int32_t, 63> kVariableNumbers = {
      2,  3,  458, 4,  5,  6,  7,  44, 45, 8,  9,  10,  11,  12, 70, 293, 294, 69,  241, 242, 243,
      244, 13, 14,  15, 16, 17, 18, 19, 20, 21, 22, 24,  25,  28, 23, 55,  26,  27,  40,  41,  29,
      30, 31, 36,  32, 33, 34, 35, 37, 68, 52, 53, 62,  61,  71, 72, 73,  204, 42,  43,  205, 206};
  // SetVariable accepts this number and ignores it.
  static constexpr std::int32_t kIgnoredVariable = 54;

  // Variables by name, for callers that read them.
  enum Variable : std::int32_t {
    kFVC = 2, kFEV0_5 = 3, kFEV0_75 = 458, kFEV1 = 4, kFEV2 = 5, kFEV3 = 6, kFEV6 = 7, kFEV7 = 44, kFEV10 = 45,
    kFEF50 = 16, kFEF75 = 19, kPEF = 23, kPEFPerMinute = 55, kFET = 27, kBEV = 41, kFIVC = 29, kFIV1 = 30,
    kPIF = 36, kFIF50 = 33, kLoopRatio = 68
  };

  // A curve of fewer samples gives no values; a smaller FVC or FIVC ends
  // the calculation.
  static constexpr int kMinimumSamples = 5;
  static constexpr double kMinimumCapacity = 0.25;  // [L]

  // What the last Calculate left out, and why (bits of Omissions()).
  enum Omission : unsigned {
    kExpirationTooShort = 1u << 0,       // fewer than kMinimumSamples: no expiratory values
    kFvcBelowMinimum = 1u << 1,          // FVC below kMinimumCapacity: nothing after it
    kPeakInFirstSamples = 1u << 2,       // the peak flow in the first two samples: no PEF, nor its time
    kNoInspiration = 1u << 3,            // no inspiratory samples
    kInspirationTooShort = 1u << 4,      // fewer than kMinimumSamples: no inspiratory values
    kFivcBelowMinimum = 1u << 5,         // FIVC below kMinimumCapacity: the calculation ends, no codes
    kInspiratoryPeakInFirstSamples = 1u << 6,  // likewise the inspiratory peak: no PIF, nor FIV1
  };

  // Code characters Calculate writes.
  static constexpr char kCodeBackExtrapolation = '1';
  static constexpr char kCodeTransient = '2';
  static constexpr char kCodeEndOfTest = '4';

  KPLFVCEffort() { KPLFVCEffort::Clear(); }

  // Test type 1, no codes, the curves without samples, every variable 0.0.
  void Clear() override;
  [[nodiscard]] double GetVariable(std::int32_t variableNumber) const override;
  using KPLPFEffort::GetVariable;
  void SetVariable(std::int32_t variableNumber, double value) override;

  // The ratios from the stored values.
  void RecalculateRatios(std::int32_t unused) override;
  // Looks the cross-test values up, then the flows at fractions of the other
  // test's volume and FEV1 against the SVC effort's value 52.
  void ComputeCrossTestVariables(KPLVisit* visit) override;
  // Values 52, 53, 62 and 61 from the visit's SVC and lung-volume efforts
  // that match this effort.
  void LookupCrossTestVariables(KPLVisit* visit) override;
  // Flows at fractions of the FVC and FIVC; nothing when `flag` is 0.
  void CalculateFlows(std::int32_t flag, KPLVisit* visit) override;
  // The expiratory and inspiratory variables, the loop ratio and the codes;
  // leaves the effort not selected. Refused for a manual effort.
  void Calculate(KPLVisit* visit) override;

  // Codes, curves and every variable of `source`; the effort's own members
  // (time, flags, role, stage, dose) stay.
  void CopyMeasurements(const KPLFVCEffort& source);
  // Whether the expiratory flow falls by more than half after a local peak
  // within the first second's volume: the check behind code "2", on the
  // curve and FEV1 as they are now.
  [[nodiscard]] bool HasFlowTransient() const;
  // The known code characters of `codes`, in a fixed order, each once.
  [[nodiscard]] std::string FilteredCodes() const;
  // The Omission bits of the last Calculate; 0 when it left nothing out.
  [[nodiscard]] unsigned Omissions() const { return omissions_; }

  std::string codes;  // acceptability code characters, one per failed check
  KPLIndexedVolumeTimeFlowSourceData inspiratoryCurve;  // the inspiration after the expiration
  KPLVolumeTimeFlowSourceData expiratoryCurve;          // the forced expiration
  KPLVolumeFlowSourceData flowVolumeLoop;               // tidal breathing, volume and flow
  KPLVolumeTimeSourceData volumeTimeTrace;              // kept, not read by the calculations

 private:
  void CalculateExpiration(const KPLFlowCurve& c, bool& ended);
  void CalculateInspiration(bool& ended);
  void CalculateLoopRatio(const KPLFlowCurve& c);
  void CalculateCodes(const KPLFlowCurve& c, double age);

  [[nodiscard]] double& Value(std::int32_t variableNumber);
  [[nodiscard]] double Value(std::int32_t variableNumber) const;

  std::array<double, kVariableNumbers.size()> values_{};
  unsigned omissions_ = 0;
};
