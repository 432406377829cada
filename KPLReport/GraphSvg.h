// Drawing a graph command text: the graph readers read it, and what they
// return is drawn as an SVG picture: polylines broken at hole points,
// normal-range areas, polygons, actual data and flow-volume sections, on
// axes that fit any finite values.
//
// Flow-volume sections hold millilitres and mL/s; they are drawn in litres
// and L/s, with 1 L of volume as long as 2 L/s of flow. Command plots carry
// no units and are drawn as given.
#pragma once

#include <string>
#include <vector>

namespace kplreport {

struct GraphPicture {
  bool valid = false;               // the readers read the whole text
  std::vector<std::string> errors;  // where reading stopped, when it did
  std::string svg;                  // empty when there is nothing to draw
};

// The texts around the plot; an empty one is chosen from what the text holds
// (a flow-volume text: "Volume (L)" and "Flow (L/s)").
struct GraphLabels {
  std::string title;
  std::string x;  // quantity and unit of the horizontal axis
  std::string y;
};

// Library reports go to the installed report sink.
GraphPicture DrawGraphText(const std::string& text, const GraphLabels& labels = {});

}  // namespace kplreport
