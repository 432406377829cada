// KPLGraph: reads the drawing-command text of a stored graph (a blob) line
// by line into arrays of x and y coordinates.
//
// Lines end with CR LF; the first token of a line is the command, of which
// only the first character counts, in either case:
//   V xMin yMin xMax yMax   scale of the integer points of N
//   M x y                   new polyline: appends (hole, hole), then (x, y)
//   L x y, C x y            appends (x, y)
//   N - x y                 appends the integers x, y mapped from -10000..10000
//   P, R                    end a plot or marker, the actual data
// Flow-volume sections have no commands: a count line, then that many lines
// of two or three integers.
//
// Readers append to the arrays they are given; on malformed text they report
// and return 0, and what was appended before the error stays.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "KPLClassLibrary/KplLine.h"
#include "KPLDomainObjects/KPLBlobData.h"

class KPLGraph {
 public:
  using Array = std::vector<double>;

  // Reads the text of `blob`, which must outlive the reader.
  explicit KPLGraph(const KPLBlobData& blob);
  ~KPLGraph();
  KPLGraph(const KPLGraph&) = delete;
  KPLGraph& operator=(const KPLGraph&) = delete;

  // The value that separates polylines in both x and y (0 at first).
  void SetHolePoints(double hole);
  // The current line will be read again.
  void ResetLine();

  // A V line; 1 when read.
  int ReadScale();
  // An M line, then an L line; 1 when read.
  int ReadLineData(Array* x, Array* y);
  // M, L, M, L, P; 1 when read.
  int ReadMarkerData(Array* x, Array* y);
  // M and L lines up to and including a P line, or up to another command.
  void ReadPlotData(Array* x, Array* y);
  // N lines up to another command.
  void ReadPolygonPoints(Array* x, Array* y);
  // C lines up to an R line.
  void ReadActualData(Array* x, Array* y);
  // A plot, its lower-limit polygon, more plot and its upper-limit polygon;
  // the polygons become the lower and upper normal-range plots. 1 when read.
  int ReadGraphPolygons(Array* lowerX, Array* lowerY, Array* upperX, Array* upperY, Array* plotX, Array* plotY);
  // Flow-volume sections; 1 when read.
  int ReadFVLExpiratoryData(Array* a, Array* b, Array* c);
  int ReadFVLInspiratoryData(Array* a, Array* b, Array* c);
  int ReadFVLTidalData(Array* a, Array* b);
  // Skips to the next line whose command starts with `command` (upper case);
  // the "To" form leaves that line to be read again, the "Until" form
  // consumes it. 0 at the end of the text.
  int SkipGraphDataToCommand(char command);
  int SkipGraphDataUntilCommand(char command);
  // Moves to the M line that starts the polygon of the next N lines; 1 when found.
  int FindPolygonData();

  [[nodiscard]] double GetHolePoints() const { return hole; }
  [[nodiscard]] std::uint32_t GetPosition() const { return position; }

 private:
  void Initialize();
  // 0 at the end of the text, else 1 with the next line in the tokenizer.
  int ReadLine();
  // The command letter of the current line (upper case), 0 when its first token is empty.
  char ReadCommand();
  [[nodiscard]] double MapXPoint(std::int32_t n) const;
  [[nodiscard]] double MapYPoint(std::int32_t n) const;
  void ProcessMCommand(Array* x, Array* y);
  void ProcessLCommand(Array* x, Array* y);
  void ProcessNCommand(Array* x, Array* y);
  void ProcessVCommand();
  int ReadFVLData(Array* a, Array* b, Array* c, const char* missingLineMessage);
  void BuildRangePlots(const Array& ax, const Array& ay, const Array& bx, const Array& by, Array* lowerX,
                       Array* lowerY, Array* upperX, Array* upperY) const;
  void AddLowerNormalRangePlotPoints(const Array& x, const Array& y, bool forward, Array* outX, Array* outY) const;
  void AddUpperNormalRangePlotPoints(const Array& x, const Array& y, bool forward, Array* outX, Array* outY) const;
  int SkipGraphData(char command, bool leaveLine);

  KPLLine line;
  const KPLBlobData& blob;
  const std::uint8_t* data = nullptr;
  std::uint32_t position = 0;
  std::int32_t size = 0;
  std::uint32_t lineStart = 0;
  double xMin = 0.0;
  double xMax = 0.0;
  double yMin = 0.0;
  double yMax = 0.0;
  double hole = 0.0;
};
