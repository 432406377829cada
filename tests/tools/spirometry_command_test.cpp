// kplpredicted spirometry: the example curves, a curve blob, the plot and bad
// input, run as a user would.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "KPLDomainObjects/KPLChannelName.h"
#include "KPLDomainObjects/KPLSourceBlobWriter.h"
#include "KPLDomainObjects/KPLVolumeTimeFlowSourceData.h"
#include "support/RunProgram.h"
#include "support/TempDir.h"

namespace {

using kpl::testing::ProgramRun;
using kpl::testing::RunProgram;
using kpl::testing::ShellQuote;
using kpl::testing::TempDir;

std::string Example(const char* name) { return std::string(KPL_SOURCE_DIR) + "/data/examples/" + name; }

// The value of variable `number` in a list of values (an effort's or the best ones).
nlohmann::json Value(const nlohmann::json& values, int number) {
  for (const auto& v : values)
    if (v["variable"] == number) return v;
  return nullptr;
}

ProgramRun Spirometry(const std::vector<std::string>& files, const std::string& extra = "") {
  std::string command = ShellQuote(KPL_CLI) + " spirometry";
  for (const std::string& f : files) command += " " + ShellQuote(f);
  return RunProgram(command + " " + extra);
}

TEST(SpirometryCommand, ExampleCurvesOneAcceptableAndOneFailingEachCheck) {
  TempDir dir;
  const std::string plot = dir.File("curves.svg");
  auto run = Spirometry({Example("fvc-acceptable.csv"), Example("fvc-slow-start.csv"), Example("fvc-cough.csv"),
                         Example("fvc-early-end.csv")},
                        "--age 45 --json --plot " + ShellQuote(plot));
  ASSERT_EQ(run.status, 0) << run.err;
  const auto out = nlohmann::json::parse(run.out);
  const auto& efforts = out["efforts"];
  ASSERT_EQ(efforts.size(), 4u);
  EXPECT_EQ(efforts[0]["codes"], "");
  EXPECT_EQ(efforts[1]["codes"], "1");
  EXPECT_EQ(efforts[2]["codes"], "2");
  EXPECT_EQ(efforts[3]["codes"], "4");
  EXPECT_FALSE(efforts[0]["flowDerived"].get<bool>());
  EXPECT_TRUE(efforts[3]["flowDerived"].get<bool>());
  EXPECT_EQ(efforts[0]["acceptable"], true);
  EXPECT_EQ(efforts[3]["acceptable"], false);
  EXPECT_NEAR(Value(efforts[0]["values"], 2)["measured"].get<double>(), 4.5, 0.01);
  EXPECT_NEAR(Value(efforts[0]["values"], 29)["measured"].get<double>(), 4.4, 0.01);  // the inspiration after it
  EXPECT_EQ(Value(efforts[3]["values"], 29)["reason"], "no inspiration recorded");
  EXPECT_TRUE(Value(efforts[3]["values"], 29)["measured"].is_null());
  EXPECT_EQ(out["best"]["bestCurve"], 1);
  EXPECT_EQ(out["reproducibility"], "78");  // one acceptable effort
  EXPECT_EQ(out["compositeCodes"], "78124");
  const std::string svg = TempDir::Read(plot);
  EXPECT_NE(svg.find("<svg"), std::string::npos);
  EXPECT_NE(svg.find("fvc-acceptable.csv (best"), std::string::npos);

  auto text = Spirometry({Example("fvc-slow-start.csv")});
  ASSERT_EQ(text.status, 0) << text.err;
  EXPECT_NE(text.out.find("1  back-extrapolated volume too large"), std::string::npos) << text.out;
}

TEST(SpirometryCommand, CurveBlobGivesTheValuesOfItsCsv) {
  // The example curve as a version-10 blob (millilitres, 5 ms, mL/s).
  KPLVolumeTimeFlowSourceData data;
  std::ifstream in(Example("fvc-acceptable.csv"));
  std::string line;
  while (std::getline(in, line)) {
    double t = 0, v = 0, f = 0;
    if (std::sscanf(line.c_str(), "%lf,%lf,%lf", &t, &v, &f) != 3) continue;
    std::vector<double> point(3, 0.0);
    point[static_cast<std::size_t>(data.FindChannelIndex(kChannelTime))] = t;
    point[static_cast<std::size_t>(data.FindChannelIndex(kChannelVolume))] = v;
    point[static_cast<std::size_t>(data.FindChannelIndex(kChannelFlow))] = f;
    data.AddTracePoint(point);
  }
  const std::vector<std::uint8_t> blob = KPLSourceBlobWriter::Write(data);
  ASSERT_FALSE(blob.empty());
  TempDir dir;
  const std::string path = dir.Write("effort.blob", std::string(blob.begin(), blob.end()));
  auto fromBlob = Spirometry({path}, "--json");
  auto fromCsv = Spirometry({Example("fvc-acceptable.csv")}, "--json");
  ASSERT_EQ(fromBlob.status, 0) << fromBlob.err;
  const auto a = nlohmann::json::parse(fromBlob.out)["efforts"][0];
  const auto b = nlohmann::json::parse(fromCsv.out)["efforts"][0];
  EXPECT_FALSE(a["flowDerived"].get<bool>());
  for (const int n : {2, 4, 29}) {
    EXPECT_NEAR(Value(a["values"], n)["measured"].get<double>(), Value(b["values"], n)["measured"].get<double>(), 0.002)
        << n;
  }
  EXPECT_EQ(a["codes"], b["codes"]);
}

TEST(SpirometryCommand, BadInputIsRefusedWithAClearError) {
  TempDir dir;
  struct Case {
    const char* name;
    std::string content;
    const char* message;
  };
  const std::vector<Case> cases = {
      {"empty.csv", "", "empty file"},
      {"nan.csv", "time_s,volume_l\n0,0\n0.01,nan\n", ":3: \"nan\" is not a finite number"},
      {"inf.csv", "0,0,0\n0.01,0.1,inf\n", ":2: \"inf\" is not a finite number"},
      {"backwards.csv", "0,0\n0.02,0.1\n0.01,0.2\n0.03,0.3\n0.04,0.4\n", "time does not increase at sample 3"},
      {"repeated.csv", "0,0\n0.01,0.1\n0.01,0.2\n0.03,0.3\n0.04,0.4\n", "time does not increase at sample 3"},
      {"short.csv", "0,0\n0.01,0.1\n0.02,0.2\n", "3 samples; a curve needs at least 5"},
      {"huge.csv", "0,0\n0.01,1e300\n0.02,-1e300\n0.03,0\n0.04,0\n", "sample 2 lies outside"},
      {"columns.csv", "time_s,volume\n0,0\n", "expected the columns time_s,volume_l[,flow_l_s]"},
      {"millilitres.csv", "0,0\n1,900\n2,1800\n3,2500\n4,2600\n", "spans 2600.0 L: looks like mL: give litres"},
      {"milliseconds.csv", "0,0\n1000,1\n2000,2\n3000,3\n7977,3.5\n",
       "lasts 7977.0 s: looks like milliseconds: give seconds"},
      {"flow-ml.csv", "0,0,0\n0.01,0.1,500\n0.02,0.2,400\n0.03,0.3,300\n0.04,0.4,200\n",
       "sample 2 has a flow of 500.0 L/s: looks like mL/s"},
      {"close.csv", "0,0\n1e-300,1\n2e-300,2\n3e-300,3\n4e-300,3.5\n",
       "sample 1: the flow derived from the volume lies outside ±1000 L/s"},
      {"ragged.csv", "0,0\n0.01,0.1,3\n", ":2: expected 2 numbers"},
      {"blob.bin", std::string("\x09\0\0\0\x18\0\0\0", 8) + std::string(16, '\0'), "Invalid blob version: 9."},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    auto run = Spirometry({dir.Write(tc.name, tc.content)});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find(tc.message), std::string::npos) << run.err;
  }
  // An effort too small to compute is said so, with a non-zero status.
  auto small = Spirometry({dir.Write("small.csv", "0,0\n0.01,0.01\n0.02,0.02\n0.03,0.03\n0.04,0.04\n")}, "--json");
  EXPECT_EQ(small.status, 2);
  const auto notComputed = nlohmann::json::parse(small.out)["efforts"][0];
  EXPECT_NE(notComputed["notComputed"].get<std::string>().find("below 0.25 L"), std::string::npos) << small.out;
  EXPECT_TRUE(notComputed["values"].is_null() && notComputed["acceptable"].is_null()) << small.out;
}

// An exponential expiration of `fvc` litres at 100 Hz for 8 s, then `drop`
// samples falling 0.1 L each (an inspiration when they fall 0.25 L or more).
std::string Expiration(double fvc, int drop) {
  std::string text = "time,volume\n";
  double t = 0.0;
  double v = 0.0;
  for (int i = 0; i <= 800; ++i) {
    t = i / 100.0;
    v = fvc * (1.0 - std::exp(-t / 0.4));
    text += std::to_string(t) + "," + std::to_string(v) + "\n";
  }
  for (int i = 1; i <= drop; ++i) text += std::to_string(t + i / 100.0) + "," + std::to_string(v - 0.1 * i) + "\n";
  return text;
}

TEST(SpirometryCommand, ValuesNotComputedAreNamedAndTheRestShown) {
  TempDir dir;
  // A 1 L expiration with 4 samples of inspiration: its expiratory values
  // and checks stand; the inspiratory ones, FEF200-1200 and the PEF (a peak
  // in the first samples) are missing with their reasons.
  auto run = Spirometry({dir.Write("short.csv", Expiration(1.0, 3))}, "--json");
  ASSERT_EQ(run.status, 0) << run.err << run.out;
  const auto values = nlohmann::json::parse(run.out)["efforts"][0]["values"];
  EXPECT_NEAR(Value(values, 2)["measured"].get<double>(), 1.0, 0.01);
  EXPECT_TRUE(Value(values, 4)["measured"].is_number());
  EXPECT_EQ(Value(values, 29)["reason"], "inspiration of fewer than 5 samples");
  EXPECT_EQ(Value(values, 26)["reason"], "less than 1.2 L expired");
  for (const int n : {23, 55, 40}) EXPECT_EQ(Value(values, n)["reason"], "peak flow in the first two samples") << n;
  EXPECT_TRUE(Value(values, 26)["measured"].is_null());

  // The repository's own curve (header time,volume,flow) starts at its peak.
  run = Spirometry({Example("curves/forced-expiration.csv")});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("FVC                     4.800"), std::string::npos) << run.out;
  for (const char* absent : {"Time to PEF", "L/s  ", "L/min  "}) {
    EXPECT_EQ(run.out.find(absent), std::string::npos) << absent << "\n" << run.out;
  }
  EXPECT_NE(run.out.find("PEF                not computed: peak flow in the first two samples of each effort"),
            std::string::npos)
      << run.out;
}

TEST(SpirometryCommand, BestValuesComeFromTheAcceptableEfforts) {
  // The slow start scaled to 4.9 L: larger than the acceptable 4.5 L, but failing code 1.
  TempDir dir;
  std::ifstream in(Example("fvc-slow-start.csv"));
  std::string line;
  std::string scaled;
  while (std::getline(in, line)) {
    double t = 0, v = 0, f = 0;
    if (std::sscanf(line.c_str(), "%lf,%lf,%lf", &t, &v, &f) == 3) {
      scaled += std::to_string(t) + "," + std::to_string(2.5 * v) + "," + std::to_string(2.5 * f) + "\n";
    }
  }
  const std::string large = dir.Write("large-slow-start.csv", scaled);
  auto run = Spirometry({Example("fvc-acceptable.csv"), large}, "--json");
  ASSERT_EQ(run.status, 0) << run.err;
  auto out = nlohmann::json::parse(run.out);
  ASSERT_EQ(out["efforts"][1]["codes"], "1");
  EXPECT_GT(Value(out["efforts"][1]["values"], 2)["measured"].get<double>(), 4.9);
  const auto& best = out["best"];
  EXPECT_TRUE(best["acceptable"].get<bool>());
  EXPECT_EQ(best["efforts"], nlohmann::json::array({1}));
  EXPECT_NEAR(Value(best["values"], 2)["measured"].get<double>(), 4.498, 0.002);
  EXPECT_EQ(Value(best["values"], 2)["efforts"], nlohmann::json::array({1}));
  EXPECT_EQ(best["bestCurve"], 1);

  // With no acceptable effort, the values say so and where they come from.
  run = Spirometry({Example("fvc-slow-start.csv"), large});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("No effort is acceptable: best values of all 2 efforts, each failing a check (best curve: "
                         "effort 2"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("FVC                     4.935  L      effort 2"), std::string::npos) << run.out;
}

TEST(SpirometryCommand, PlotThatCannotBeWrittenFails) {
  auto run = Spirometry({Example("fvc-acceptable.csv")}, "--plot /dev/full");
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("cannot write /dev/full"), std::string::npos) << run.err;
}

}  // namespace

namespace {

TEST(SpirometryCommand, QualityGradesBesideTheCodes) {
  auto run = Spirometry({Example("fvc-acceptable.csv"), Example("fvc-slow-start.csv"), Example("fvc-cough.csv"),
                         Example("fvc-early-end.csv")},
                        "--age 45 --json");
  ASSERT_EQ(run.status, 0) << run.err;
  const auto out = nlohmann::json::parse(run.out);
  EXPECT_EQ(out["compositeCodes"], "78124");
  const auto& quality = out["quality"];
  const char* expected[][2] = {{"acceptable", "acceptable"},
                               {"not acceptable", "not acceptable"},  // BEV
                               {"not acceptable", "not acceptable"},  // cough
                               {"acceptable", "usable"}};             // no end of expiration
  ASSERT_EQ(quality["efforts"].size(), 4u);
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(quality["efforts"][i]["fev1"], expected[i][0]) << i + 1;
    EXPECT_EQ(quality["efforts"][i]["fvc"], expected[i][1]) << i + 1;
  }
  EXPECT_EQ(quality["efforts"][1]["criteria"][0]["result"], "fail");
  EXPECT_EQ(quality["efforts"][2]["criteria"][1]["result"], "fail");
  // The inspiration after effort 1 is judged; the others have none.
  EXPECT_EQ(quality["efforts"][0]["criteria"][3]["result"], "pass");
  EXPECT_EQ(quality["efforts"][3]["criteria"][3]["result"], "not assessable");
  EXPECT_EQ(quality["fvc"]["grade"], "E");
  EXPECT_EQ(quality["fvc"]["reported"]["effort"], 1);
  EXPECT_EQ(quality["fev1"]["acceptable"], nlohmann::json::array({1, 4}));

  // Only the early end: its FVC is usable, reported as such.
  auto text = Spirometry({Example("fvc-early-end.csv")});
  ASSERT_EQ(text.status, 0) << text.err;
  for (const char* shown : {"Quality grades (ATS/ERS 2019): FEV1 E, FVC U", "(usable: none acceptable)",
                            "Effort 1: FEV1 acceptable, FVC usable: end of forced expiration fail",
                            "Note: age not given: the limits of adults apply"}) {
    EXPECT_NE(text.out.find(shown), std::string::npos) << shown << "\n" << text.out;
  }
}

}  // namespace
