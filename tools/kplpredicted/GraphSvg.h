// Drawing a graph command text: the graph readers read it, and what they
// return is drawn as an SVG picture: polylines broken at hole points,
// normal-range areas, polygons, actual data and flow-volume sections, on
// axes that fit any finite values.
#pragma once

#include <string>
#include <vector>

namespace kplcli {

struct GraphPicture {
  bool valid = false;               // the readers read the whole text
  std::vector<std::string> errors;  // where reading stopped, when it did
  std::string svg;                  // empty when there is nothing to draw
};

// Library reports go to the installed report sink; `title` heads the picture.
GraphPicture DrawGraphText(const std::string& text, const std::string& title);

}  // namespace kplcli
