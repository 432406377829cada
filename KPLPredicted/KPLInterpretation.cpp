#include "KPLPredicted/KPLInterpretation.h"

#include <cmath>
#include <cstdio>
#include <initializer_list>

namespace {

// The catalogue's numbers of the values the reading uses. A lung volume
// comes from the body box where the visit has it, else from gas washout or
// dilution; the transfer factor corrected for haemoglobin where it is there.
constexpr std::int32_t kFvc = 2;
constexpr std::int32_t kFev1 = 4;
constexpr std::int32_t kFev1Fvc = 9;
constexpr std::int32_t kTlc[] = {77, 62};
constexpr std::int32_t kRvTlc[] = {78, 63};
constexpr std::int32_t kDlco[] = {103, 102};
constexpr std::int32_t kVa = 106;
constexpr std::int32_t kKco = 107;

// Significant bronchodilator response: more than this change in percent of predicted.
constexpr double kResponsePercent = 10.0;

std::string Number(const char* format, double value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

class Reading {
 public:
  explicit Reading(const std::vector<KPLInterpretation::Value>& values) : values_(values) {}

  const KPLInterpretation::Value* Find(std::int32_t variable) const {
    for (const auto& v : values_)
      if (v.variable == variable) return &v;
    return nullptr;
  }
  const KPLInterpretation::Value* First(std::span<const std::int32_t> variables) const {
    for (const std::int32_t variable : variables)
      if (const auto* v = Find(variable)) return v;
    return nullptr;
  }

 private:
  const std::vector<KPLInterpretation::Value>& values_;
};

bool Low(const KPLInterpretation::Value* v) { return v != nullptr && v->zScore < -KPLInterpretation::kLimitZ; }
bool High(const KPLInterpretation::Value* v) { return v != nullptr && v->zScore > KPLInterpretation::kLimitZ; }

// "(z -2.01)"
std::string Z(const KPLInterpretation::Value& v) { return "(z " + Number("%.2f", v.zScore) + ")"; }
// "FEV1 (z -2.01)"
std::string Named(const KPLInterpretation::Value& v) { return v.name + " " + Z(v); }

std::string Capitalised(std::string text) {
  if (!text.empty() && text[0] >= 'a' && text[0] <= 'z') text[0] = static_cast<char>(text[0] - 'a' + 'A');
  return text;
}

}  // namespace

std::string KPLInterpretation::SeverityOf(double z) {
  if (z >= -kLimitZ) return {};
  if (z >= -2.5) return "mild";
  if (z >= -4.0) return "moderate";
  return "severe";
}

KPLInterpretation KPLInterpretation::Of(std::span<const Input> inputs, const std::optional<AfterBronchodilator>& after) {
  KPLInterpretation result;
  for (const Input& in : inputs) {
    if (!in.measured) continue;
    if (!in.zScore || !std::isfinite(*in.zScore)) {
      result.notInterpreted.push_back({in.variable, in.name,
                                       in.predicted ? "no z-score: the set gives it no SD or LMS model"
                                                    : "no predicted value"});
      continue;
    }
    const double z = *in.zScore;
    const std::string limit = z < -kLimitZ   ? "below the LLN"
                              : z > kLimitZ ? "above the ULN"
                                            : "within normal limits";
    result.values.push_back({in.variable, in.name, z, limit, SeverityOf(z)});
  }

  const Reading reading(result.values);
  const Value* fev1 = reading.Find(kFev1);
  const Value* fvc = reading.Find(kFvc);
  const Value* ratio = reading.Find(kFev1Fvc);
  const Value* tlc = reading.First(kTlc);
  const Value* rvTlc = reading.First(kRvTlc);
  const Value* dlco = reading.First(kDlco);
  const Value* va = reading.Find(kVa);
  const Value* kco = reading.Find(kKco);
  auto& say = result.sentences;

  // The ventilatory pattern: FEV1/FVC first, then TLC where it was measured.
  if (ratio != nullptr && fev1 != nullptr && fvc != nullptr) {
    if (Low(ratio) && Low(tlc)) {
      result.pattern = "mixed";
      result.severity = fev1->severity;
      say.push_back("Mixed pattern: FEV1/FVC " + Z(*ratio) + " and TLC " + Z(*tlc) + " below the LLN.");
    } else if (Low(ratio)) {
      result.pattern = "obstruction";
      result.severity = fev1->severity;
      say.push_back("Obstruction: FEV1/FVC below the LLN " + Z(*ratio) + ".");
    } else if (Low(tlc)) {
      result.pattern = "restriction";
      result.severity = tlc->severity;
      say.push_back("Restriction: TLC below the LLN " + Z(*tlc) + ".");
    } else if (tlc != nullptr && (Low(fev1) || Low(fvc))) {
      result.pattern = "non-specific";
      result.severity = Low(fev1) ? fev1->severity : fvc->severity;
      say.push_back("Non-specific pattern: FEV1 or FVC below the LLN with FEV1/FVC and TLC within normal limits.");
    } else if (tlc == nullptr && Low(fev1)) {
      result.pattern = "preserved ratio impaired spirometry";
      result.severity = fev1->severity;
      say.push_back("Preserved ratio impaired spirometry (PRISm): FEV1 below the LLN with FEV1/FVC within normal "
                    "limits; without a measured TLC, restriction can be neither confirmed nor excluded.");
    } else if (tlc == nullptr && Low(fvc)) {
      say.push_back("FVC below the LLN with FEV1/FVC within normal limits; without a measured TLC, restriction can "
                    "be neither confirmed nor excluded.");
    } else {
      result.pattern = "normal";
      say.push_back(tlc != nullptr ? "Spirometry and TLC within normal limits." : "Spirometry within normal limits.");
    }
    // The severity of obstruction and of a spirometric impairment is graded by FEV1.
    if (result.pattern == "obstruction" || result.pattern == "mixed" || result.pattern == "non-specific" ||
        result.pattern == "preserved ratio impaired spirometry") {
      if (Low(fev1))
        say.push_back("Severity by FEV1 " + Z(*fev1) + ": " + fev1->severity + ".");
      else if (result.pattern == "non-specific")
        say.push_back("Severity by FVC " + Z(*fvc) + ": " + fvc->severity + "; FEV1 within normal limits.");
      else
        say.push_back("FEV1 within normal limits.");
    } else if (result.pattern == "restriction") {
      say.push_back("Severity by TLC: " + tlc->severity + ".");
    }
  } else if (fev1 != nullptr || fvc != nullptr || ratio != nullptr) {
    say.push_back("No spirometric pattern: it needs the z-scores of FEV1, FVC and FEV1/FVC.");
  }

  if (tlc != nullptr) {
    result.hyperinflation = High(tlc);
    if (High(tlc)) say.push_back("Hyperinflation: TLC above the ULN " + Z(*tlc) + ".");
  }
  if (rvTlc != nullptr) {
    result.airTrapping = High(rvTlc);
    if (High(rvTlc)) say.push_back("Air trapping: RV/TLC above the ULN " + Z(*rvTlc) + ".");
  }

  if (dlco != nullptr) {
    result.gasTransfer = Low(dlco) ? "reduced" : "within normal limits";
    std::string s = Low(dlco) ? "Transfer factor reduced: " + Named(*dlco) + " below the LLN, " + dlco->severity
                              : "Transfer factor within normal limits: " + Named(*dlco);
    for (const Value* part : {va, kco})
      if (part != nullptr) s += "; " + Named(*part) + " " + part->limit;
    say.push_back(s + ".");
  }

  // The change after a bronchodilator in percent of the predicted value.
  if (after) {
    Bronchodilator bd;
    for (const auto& [variable, value] : {std::pair{kFev1, after->fev1}, std::pair{kFvc, after->fvc}}) {
      if (!value) continue;
      for (const Input& in : inputs) {
        if (in.variable != variable || !in.measured || !in.predicted || *in.predicted <= 0.0) continue;
        const double change = (*value - *in.measured) / *in.predicted * 100.0;
        bd.changes.push_back({variable, in.name, *in.measured, *value, change});
        // Measured values come in decimals: a change of exactly 10 % is not more.
        bd.significant = bd.significant || change > kResponsePercent + 1e-9;
      }
    }
    if (!bd.changes.empty()) {
      std::string s = "Bronchodilator response: ";
      for (std::size_t i = 0; i < bd.changes.size(); ++i) {
        const Response& r = bd.changes[i];
        s += (i == 0 ? "" : ", ") + r.name + " " + Number("%+.2f", r.after - r.before) + " L (" +
             Number("%+.1f", r.percentOfPredicted) + " % of predicted)";
      }
      s += bd.significant ? ": significant (more than 10 % of predicted)." : ": not significant (10 % of predicted or less).";
      say.push_back(s);
      result.bronchodilator = std::move(bd);
    } else {
      say.push_back("Bronchodilator response not assessed: it needs FEV1 or FVC measured and predicted before and after.");
    }
  }

  if (!result.notInterpreted.empty()) {
    std::string s = "Not interpreted (no z-score): ";
    for (std::size_t i = 0; i < result.notInterpreted.size(); ++i)
      s += (i == 0 ? "" : ", ") + result.notInterpreted[i].name;
    say.push_back(s + ".");
  }
  for (auto& s : say) s = Capitalised(std::move(s));
  return result;
}
