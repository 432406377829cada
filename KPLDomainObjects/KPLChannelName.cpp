/*
 * Maps a recorded channel id to its display name. An id with bit 0x4000 set is a raw input and is
 * named by its remaining bits. Ids 1 to 242 take their name from a fixed table indexed by id minus
 * one. Any id without a table name falls back to "Chan" followed by the number, so every id gets
 * some text.
 */
#include "KPLDomainObjects/KPLChannelName.h"

#include <array>

#include "KPLClassLibrary/KplGlobal.h"

namespace {

// This bit is tested before the table range, so it marks a raw input whatever the other bits hold.
constexpr std::int32_t kRawInputBit = 0x4000;

// Names of ids 1 to 242; null where an id has no name.
constexpr std::array<const char*, 242> kNames = {
    /*   1 */ "Time", "Volume", "Flow", "TotExpVolume", "MouthPr", "BoxPr",
    /*   7 */ "N2%", "V", "TLC", "InsTime", "TotTime", "ExpVolume",
    /*  13 */ "RR", "VE", "VCO2", "FETCO2", "FICO2", "VO2",
    /*  19 */ "FETO2", "FIO2", "HR", "SAO2Cath", "SVO2Cath", "Watts",
    /*  25 */ "RPM", "SpeedKPH", "Grade", "DiaBPKPa", "SysBPKPa", "STElevV5",
    /*  31 */ "STSlopeV5", "SWatts", "SPO2%", "FlowV", "CO2V", "O2V",
    /*  37 */ "N2V", "GCV", "HRV", "SpeedV", "ElevV", "WattsV",
    /*  43 */ "RPMV", "MouthPrV", "BoxPrV", "MIPMEPV", "SysBPV", "DiaBPV",
    /*  49 */ "SPO2V", "LoFlowV", "HiFlowV", "AbStrapV", "ChestStrapV", "TempV",
    /*  55 */ "BaroPrV", "HumidityV", "VertLStrapV", "BatteryV", "O2PrPctCorr", "CO2PrPctCorr",
    /*  61 */ "CalO2", "CalCO2", "STFCorFlow", "DelSTFCorFlow", "HRTTL", "O2%",
    /*  67 */ "CO2%", "InsVolume", "BrState", "DelMouthPr", "MaxExpMouth", "MaxInsMouth",
    /*  73 */ "MaxInsFlow", "SimH2O%", "BreathFreq", "GC", "STElev0", "STElev20",
    /*  79 */ "STElev40", "STElev60", "STElev80", "STElevDyn", "MaxExpFlow", "BoxPrZeroV",
    /*  85 */ "MouthPrZeroV", "MIPMEPZeroV", "WetO2%", "WetCO2%", "VESTPD", "FECO2%",
    /*  91 */ "FEO2%", "VCO2MLMIN", "VO2MLMIN", "VTSTPD", nullptr, "CO2CBCorr",
    /*  97 */ "CO2CBV", "LoFlowZeroV", "HiFlowZeroV", "SimCO2%", "MIPMEP", "LoSqrtFlow",
    /* 103 */ "HiFlowGain", "RestWorkRec", "EsoPr", "PredTLC%", "DelFlow", "DelVolume",
    /* 109 */ "HiSqrtFlow", "DelFlowDDC%", "AR%", "CO2Flow", "O2Flow", "DelDDCFlow",
    /* 115 */ "N2DDCFlow", "VEN2DDC", "FETN2", "DelDDCVolume", "DelDDCExpVol", "N2DDCInsVol",
    /* 121 */ "VICO2", "VIO2", "TempDegC", "BarommHg", "Humidity", "FEAN2",
    /* 127 */ "AvgInsFlowV", "AvgExpFlowV", "AvgInsLoFloV", "AvgExpLoFloV", "AvgInsHiFloV", "AvgExpHiFloV",
    /* 133 */ "VolUncorr", "ExpVolUncorr", "InsVolUncorr", "VDanCO2", "VDanO2", "SpeedMPH",
    /* 139 */ "DiaBPmmHg", "SysBPmmHg", "COV", "CH4V", "CO2V RRA", "CalCO",
    /* 145 */ "CalCH4", "CalCO2 RRA", "CO%", "CH4%", "CO2% RRA", "O2CellPr",
    /* 151 */ "CO2CellPr", "COAdj%", "CH4Adj%", "GXSampPrV", "GXSampPrmmHg", "DLCOPrPctCorr",
    /* 157 */ "GXSampFlowV", "GXSampFlow", nullptr, nullptr, nullptr, nullptr,
    /* 163 */ nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    /* 169 */ nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    /* 175 */ nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    /* 181 */ nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    /* 187 */ nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    /* 193 */ nullptr, "O2V2", "O2V3", "O2V4", "O2V5", "O2V6",
    /* 199 */ "O2V7", "O2V8", "LoFlow2V", "LoFlow3V", "LoFlow4V", "LoFlow5V",
    /* 205 */ "LoFlow6V", "LoFlow7V", "LoFlow8V", "LoFlow2ZeroV", "LoFlow3ZeroV", "LoFlow4ZeroV",
    /* 211 */ "LoFlow5ZeroV", "LoFlow6ZeroV", "LoFlow7ZeroV", "LoFlow8ZeroV", nullptr, nullptr,
    /* 217 */ nullptr, nullptr, nullptr, nullptr, nullptr, "Flow2V",
    /* 223 */ "Flow3V", "Flow4V", "Flow5V", "Flow6V", "Flow7V", "Flow8V",
    /* 229 */ "Flow2", "Flow3", "Flow4", "Flow5", "Flow6", "Flow7",
    /* 235 */ "Flow8", "Volume2", "Volume3", "Volume4", "Volume5", "Volume6",
    /* 241 */ "Volume7", "Volume8",
};

}  // namespace

std::string ChannelName(std::int32_t id) {
  // Precision pads to at least two digits. Example: 0x4005 gives "InChan05" and 0x4000|123 gives
  // "InChan123". 0x4001 becomes "InChan01", not the table's "Time".
  if ((id & kRawInputBit) != 0) return KplFormat("InChan%.2d", id & ~kRawInputBit);
  // Example: id 3 reads kNames[2], "Flow". Ids 0 and 243 fall outside and go straight to the
  // fallback.
  if (id >= 1 && id <= static_cast<std::int32_t>(kNames.size())) {
    const char* name = kNames[static_cast<std::size_t>(id - 1)];
    // Null entries, such as id 95, 159 to 193 and 215 to 221, fall through to the fallback, so id
    // 95 becomes "Chan95".
    if (name != nullptr) return name;
  }
  return KplFormat("Chan%d", id);
}
