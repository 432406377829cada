#include <string>
#include <vector>

#include "KPLDomainObjects/KplGraph.h"
#include "fuzz/FuzzQuiet.h"
#include "fuzz/FuzzTargets.h"
#include "KPLReport/GraphSvg.h"

namespace kplfuzz {

int FuzzGraphText(const std::uint8_t* data, std::size_t size) {
  FuzzQuiet quiet;
  const KPLBlobData blob(data, size);
  using Array = KPLGraph::Array;
  // Each reader from the start of the text, then all of them in turn.
  for (int first = 0; first < 12; ++first) {
    KPLGraph graph(blob);
    graph.SetHolePoints(-1.0);
    Array a, b, c, d, e, f;
    for (int step = 0; step < 64 && graph.GetPosition() < blob.Bytes().size(); ++step) {
      const std::uint32_t before = graph.GetPosition();
      switch ((first + step) % 12) {
        case 0: (void)graph.ReadScale(); break;
        case 1: (void)graph.ReadLineData(&a, &b); break;
        case 2: (void)graph.ReadMarkerData(&a, &b); break;
        case 3: graph.ReadPlotData(&a, &b); break;
        case 4: graph.ReadPolygonPoints(&a, &b); break;
        case 5: graph.ReadActualData(&a, &b); break;
        case 6: (void)graph.ReadGraphPolygons(&a, &b, &c, &d, &e, &f); break;
        case 7: (void)graph.ReadFVLExpiratoryData(&a, &b, &c); break;
        case 8: (void)graph.ReadFVLInspiratoryData(&a, &b, &c); break;
        case 9: (void)graph.ReadFVLTidalData(&a, &b); break;
        case 10: (void)graph.FindPolygonData(); break;
        default: (void)graph.SkipGraphDataToCommand('M'); graph.ResetLine(); break;
      }
      if (graph.GetPosition() == before) (void)graph.SkipGraphDataUntilCommand('\x7f');
    }
    if (a.size() != b.size()) __builtin_trap();
  }
  // The picture the graph command draws: finite coordinates only.
  const std::string svg =
      kplreport::DrawGraphText(std::string(reinterpret_cast<const char*>(data), size)).svg;
  if (svg.find("nan") != std::string::npos || svg.find("inf") != std::string::npos) __builtin_trap();
  return 0;
}

}  // namespace kplfuzz
