/*
 * Walks the text of the blob with a byte cursor. ReadLine splits off the next CR LF line into the
 * tokenizer `line` and records where that line began in lineStart, and ReadCommand takes the
 * line's first token. Each section reader loops over ReadLine, switches on the command letter and
 * lets the Process methods parse the rest of the line into the caller's arrays. A reader that
 * meets a command it does not handle calls ResetLine, which moves the cursor back to lineStart so
 * the next reader starts on that same line. `data` points into the blob between the Lock in
 * Initialize and the Unlock in the destructor.
 */
#include "KPLDomainObjects/KplGraph.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <utility>

#include "KPLClassLibrary/KplGlobal.h"

namespace {

constexpr const char* kModule = "KPLDomainObjects/KplGraph";
constexpr double kLowPoint = -10000.0;  // the integer range of N points
constexpr double kHighPoint = 10000.0;
// Most data lines a flow-volume count line may announce; a count above this or below 1 makes
// ReadFVLData return 0 without a report.
constexpr std::int16_t kMaxFVLLines = 1000;

// A null array drops its coordinate, so a caller can collect only x, only y, or neither while the
// text is still consumed.
void Append(KPLGraph::Array* x, KPLGraph::Array* y, double xValue, double yValue) {
  if (x != nullptr) x->push_back(xValue);
  if (y != nullptr) y->push_back(yValue);
}

}  // namespace

KPLGraph::KPLGraph(const KPLBlobData& blob) : blob(blob) { Initialize(); }

KPLGraph::~KPLGraph() { blob.Unlock(); }

// When Lock gives null, size stays 0, so the first ReadLine returns 0 and every reader sees empty
// text.
void KPLGraph::Initialize() {
  data = blob.Lock();
  position = 0;
  lineStart = 0;
  size = data == nullptr ? 0 : blob.GetSize();
  line.SetLine("");
  hole = 0.0;
}

void KPLGraph::SetHolePoints(double value) { hole = value; }

// Only ReadLine and the restore in FindPolygonData move lineStart, so calling this twice rewinds
// to the same place.
void KPLGraph::ResetLine() { position = lineStart; }

// The cursor never passes `size`, and each call consumes exactly one line, blank lines included.
int KPLGraph::ReadLine() {
  const auto end = static_cast<std::uint32_t>(size);
  if (position >= end) return 0;
  lineStart = position;
  // A line ends at CR LF; a lone CR or LF belongs to the line.
  std::uint32_t stop = position;
  std::uint32_t next = end;
  for (;;) {
    const void* cr = std::memchr(data + stop, '\r', end - stop);
    if (cr == nullptr) {
      stop = end;
      break;
    }
    stop = static_cast<std::uint32_t>(static_cast<const std::uint8_t*>(cr) - data);
    // Only a CR directly followed by LF ends the line. For "a\rb\r\nc", the first CR is stepped
    // over, the line is "a\rb" and the cursor moves to byte 5, past the LF. Text without a final
    // CR LF ends at its last byte.
    if (stop + 1 < end && data[stop + 1] == '\n') {
      next = stop + 2;
      break;
    }
    ++stop;
  }
  line.SetLine(std::string(reinterpret_cast<const char*>(data + position), stop - position));
  position = next;
  return 1;
}

// A line whose first token is empty gives 0, and no command letter equals 0, so every reader
// treats it as a blank line.
char KPLGraph::ReadCommand() {
  std::string command;
  line.GetToken(command);
  if (command.empty()) return 0;
  return static_cast<char>(std::toupper(static_cast<unsigned char>(command[0])));
}

// This is a linear map from -10000..10000 onto xMin..xMax. For example, with xMin 0 and xMax 100,
// n -10000 gives 0, n 0 gives 50 and n 10000 gives 100. The mapping uses the scale of the last V
// line read, or 0..0 before any.
double KPLGraph::MapXPoint(std::int32_t n) const {
  return ((n - kLowPoint) * (xMax - xMin) + kHighPoint * xMin - kLowPoint * xMin) / (kHighPoint - kLowPoint);
}

double KPLGraph::MapYPoint(std::int32_t n) const {
  return ((n - kLowPoint) * (yMax - yMin) + kHighPoint * yMin - kLowPoint * yMin) / (kHighPoint - kLowPoint);
}

void KPLGraph::ProcessVCommand() {
  // The pointers follow the line's token order, xMin yMin xMax yMax, which is not the order in
  // which the members are declared.
  double* fields[] = {&xMin, &yMin, &xMax, &yMax};
  for (double* field : fields) {
    line.NextToken();
    line.TokenAsDouble(*field);
  }
}

void KPLGraph::ProcessMCommand(Array* x, Array* y) {
  // The hole pair goes in before the point, so the consumer sees a break between the previous
  // polyline and this one.
  Append(x, y, hole, hole);
  ProcessLCommand(x, y);
}

void KPLGraph::ProcessLCommand(Array* x, Array* y) {
  double xValue = 0.0;
  double yValue = 0.0;
  line.NextToken();
  line.TokenAsDouble(xValue);
  line.NextToken();
  line.TokenAsDouble(yValue);
  Append(x, y, xValue, yValue);
}

void KPLGraph::ProcessNCommand(Array* x, Array* y) {
  std::int32_t xValue = 0;
  std::int32_t yValue = 0;
  line.NextToken();  // not used
  line.NextToken();
  line.TokenAsInt(xValue);
  line.NextToken();
  line.TokenAsInt(yValue);
  Append(x, y, MapXPoint(xValue), MapYPoint(yValue));
}

// Blank lines are skipped, and the first line with a command must be V. Any other command is
// consumed and reported, not reset.
int KPLGraph::ReadScale() {
  while (ReadLine() != 0) {
    const char command = ReadCommand();
    if (command == 0) continue;
    if (command == 'V') {
      ProcessVCommand();
      return 1;
    }
    KPL_REPORT(kModule, KplFormat("Invalid graph line: %s.", line.Line().c_str()));
    return 0;
  }
  KPL_REPORT(kModule, "Expected more graph lines.");
  return 0;
}

int KPLGraph::ReadLineData(Array* x, Array* y) {
  // Requires an M line and then an L line with no blank line between them. The first mismatch
  // returns 0, and the points appended before it stay.
  for (const char expected : {'M', 'L'}) {
    if (ReadLine() == 0) {
      KPL_REPORT(kModule, "Expected more graph lines.");
      return 0;
    }
    if (ReadCommand() != expected) {
      KPL_REPORT(kModule, KplFormat("Invalid graph line: %s.", line.Line().c_str()));
      return 0;
    }
    if (expected == 'M') {
      ProcessMCommand(x, y);
    } else {
      ProcessLCommand(x, y);
    }
  }
  return 1;
}

int KPLGraph::ReadMarkerData(Array* x, Array* y) {
  // Two M-L pairs and then a P line. When all are present, each array gains six entries: hole,
  // first, second, hole, third, fourth.
  if (ReadLineData(x, y) == 0 || ReadLineData(x, y) == 0) return 0;
  if (ReadLine() == 0) {
    KPL_REPORT(kModule, "Expected more graph lines.");
    return 0;
  }
  if (ReadCommand() != 'P') {
    KPL_REPORT(kModule, KplFormat("Invalid graph line: %s.", line.Line().c_str()));
    return 0;
  }
  return 1;
}

// Stops at a P line, which is consumed, or at any other command, which is left for the next
// reader. The end of the text also ends it, without a report.
void KPLGraph::ReadPlotData(Array* x, Array* y) {
  while (ReadLine() != 0) {
    const char command = ReadCommand();
    if (command == 0) continue;
    if (command == 'L') {
      ProcessLCommand(x, y);
    } else if (command == 'M') {
      ProcessMCommand(x, y);
    } else if (command == 'P') {
      return;
    } else {
      ResetLine();
      return;
    }
  }
}

// Blank lines are skipped; the first command other than N is left unread for the next reader.
void KPLGraph::ReadPolygonPoints(Array* x, Array* y) {
  while (ReadLine() != 0) {
    const char command = ReadCommand();
    if (command == 0) continue;
    if (command != 'N') {
      ResetLine();
      return;
    }
    ProcessNCommand(x, y);
  }
}

// P lines are passed over, and an unknown command is reported but does not stop reading, so the
// loop runs on to an R line or the end of the text. A C line carries x y like an L line.
void KPLGraph::ReadActualData(Array* x, Array* y) {
  while (ReadLine() != 0) {
    const char command = ReadCommand();
    if (command == 0 || command == 'P') continue;
    if (command == 'R') return;
    if (command == 'C') {
      ProcessLCommand(x, y);
    } else {
      std::string token = line.Token();
      KPL_REPORT(kModule, KplFormat("Invalid graph command: %s.", token.c_str()));
    }
  }
}

// Every line before the match is consumed whatever its command. The comparison uses the
// upper-cased letter, so a lower-case `command` is never found.
int KPLGraph::SkipGraphData(char command, bool leaveLine) {
  while (ReadLine() != 0) {
    if (ReadCommand() == command) {
      if (leaveLine) ResetLine();
      return 1;
    }
  }
  return 0;
}

int KPLGraph::SkipGraphDataToCommand(char command) { return SkipGraphData(command, true); }

int KPLGraph::SkipGraphDataUntilCommand(char command) { return SkipGraphData(command, false); }

int KPLGraph::FindPolygonData() {
  // lastM holds the byte where the latest M line began. When an N line follows, the cursor moves
  // there, so the next ReadLine returns that M line. Without any N line, the cursor and lineStart
  // go back to the line read last before the call, so that line is read again.
  const std::uint32_t restart = lineStart;
  std::int64_t lastM = -1;
  while (ReadLine() != 0) {
    const char command = ReadCommand();
    if (command == 'M') {
      lastM = lineStart;
    } else if (command == 'N') {
      if (lastM < 0) {
        KPL_REPORT(kModule, KplFormat("Invalid last M command: %d.", -1));
        return 0;
      }
      position = static_cast<std::uint32_t>(lastM);
      return 1;
    }
  }
  position = restart;
  lineStart = restart;
  return 0;
}

int KPLGraph::ReadGraphPolygons(Array* lowerX, Array* lowerY, Array* upperX, Array* upperY, Array* plotX,
                                Array* plotY) {
  // The polygons are gathered in locals, so the lower and upper arrays are written only when all
  // sections were found. plotX and plotY keep whatever the first ReadPlotData appended, even when
  // a later step fails.
  Array ax, ay, bx, by;
  ReadPlotData(plotX, plotY);
  // The "To" skips leave the found N or M line in place, so the following reader starts on it.
  if (SkipGraphDataToCommand('N') == 0) {
    KPL_REPORT(kModule, "Graph error.");
    return 0;
  }
  ReadPolygonPoints(&ax, &ay);
  if (SkipGraphDataToCommand('M') == 0) {
    KPL_REPORT(kModule, "Graph error.");
    return 0;
  }
  ReadPlotData(plotX, plotY);
  if (SkipGraphDataToCommand('N') == 0) {
    KPL_REPORT(kModule, "Graph error.");
    return 0;
  }
  ReadPolygonPoints(&bx, &by);
  BuildRangePlots(ax, ay, bx, by, lowerX, lowerY, upperX, upperY);
  return 1;
}

namespace {

// Indices of the first smallest and the first largest x.
std::pair<std::size_t, std::size_t> XExtremes(const KPLGraph::Array& x, std::size_t n) {
  // Strict comparisons keep the first index among equal x. n must be at least 1, which Walk checks
  // before calling.
  std::size_t low = 0;
  std::size_t high = 0;
  for (std::size_t i = 1; i < n; ++i) {
    if (x[i] < x[low]) low = i;
    if (x[i] > x[high]) high = i;
  }
  return {low, high};
}

// Walks the closed outline from its smallest-x point to its largest-x point.
void Walk(const KPLGraph::Array& x, const KPLGraph::Array& y, bool forward, KPLGraph::Array* outX,
          KPLGraph::Array* outY) {
  // Arrays of different lengths are walked only up to the shorter length.
  const std::size_t n = std::min(x.size(), y.size());
  if (n == 0) return;
  const auto [low, high] = XExtremes(x, n);
  std::size_t i = low;
  // visited caps the walk at n points, so the outline is never run twice. For example, n = 5, low
  // = 3 and high = 1 give indices 3, 4, 0, 1 forward and 3, 2, 1 backward.
  for (std::size_t visited = 0; visited < n; ++visited) {
    Append(outX, outY, x[i], y[i]);
    if (i == high) break;
    i = forward ? (i + 1) % n : (i + n - 1) % n;
  }
}

}  // namespace

void KPLGraph::AddLowerNormalRangePlotPoints(const Array& x, const Array& y, bool forward, Array* outX,
                                             Array* outY) const {
  Walk(x, y, forward, outX, outY);
}

void KPLGraph::AddUpperNormalRangePlotPoints(const Array& x, const Array& y, bool forward, Array* outX,
                                             Array* outY) const {
  Walk(x, y, forward, outX, outY);
}

void KPLGraph::BuildRangePlots(const Array& ax, const Array& ay, const Array& bx, const Array& by, Array* lowerX,
                               Array* lowerY, Array* upperX, Array* upperY) const {
  // Each walk runs from its polygon's smallest x to its largest x, and the direction picks which
  // side of the outline it follows. The lower plot takes side "forward" of a and side "backward"
  // of b; the upper plot takes the other two sides. A hole pair separates the two polylines in
  // each result.
  AddLowerNormalRangePlotPoints(ax, ay, true, lowerX, lowerY);
  Append(lowerX, lowerY, hole, hole);
  AddLowerNormalRangePlotPoints(bx, by, false, lowerX, lowerY);
  AddUpperNormalRangePlotPoints(ax, ay, false, upperX, upperY);
  Append(upperX, upperY, hole, hole);
  AddUpperNormalRangePlotPoints(bx, by, true, upperX, upperY);
}

int KPLGraph::ReadFVLData(Array* a, Array* b, Array* c, const char* missingLineMessage) {
  // The end of the text, an empty first token or a count outside 1..1000 returns 0 without a
  // report.
  if (ReadLine() == 0) return 0;
  std::string token;
  line.GetToken(token);
  if (token.empty()) return 0;
  std::int16_t count = 0;
  line.TokenAsShort(count);
  if (count < 1 || count > kMaxFVLLines) return 0;
  Array* columns[] = {a, b, c};
  // A null c means two columns per line. With c given, three tokens are required on every line.
  const int columnCount = c == nullptr ? 2 : 3;
  for (std::int16_t i = 0; i < count; ++i) {
    if (ReadLine() == 0) {
      KPL_REPORT(kModule, missingLineMessage);
      return 0;
    }
    // Each line's values are buffered and pushed only after all of its columns parsed, so a bad
    // line adds nothing while earlier lines stay. The values are read as 16-bit integers and
    // stored as doubles.
    double values[3] = {0.0, 0.0, 0.0};
    for (int k = 0; k < columnCount; ++k) {
      line.NextToken();
      if (line.Token().empty()) {
        KPL_REPORT(kModule, KplFormat("Invalid graph line: %s.", line.Line().c_str()));
        return 0;
      }
      std::int16_t value = 0;
      line.TokenAsShort(value);
      values[k] = value;
    }
    for (int k = 0; k < columnCount; ++k) {
      if (columns[k] != nullptr) columns[k]->push_back(values[k]);
    }
  }
  return 1;
}

int KPLGraph::ReadFVLExpiratoryData(Array* a, Array* b, Array* c) {
  Array unused;
  // A missing third array is replaced by a local one. Expiratory and inspiratory lines therefore
  // always need three columns, and the third values are discarded.
  return ReadFVLData(a, b, c != nullptr ? c : &unused, "Should be more graph lines.");
}

int KPLGraph::ReadFVLInspiratoryData(Array* a, Array* b, Array* c) {
  Array unused;
  return ReadFVLData(a, b, c != nullptr ? c : &unused, "Expected more graph lines.");
}

// Passing a null third array makes every line two columns.
int KPLGraph::ReadFVLTidalData(Array* a, Array* b) { return ReadFVLData(a, b, nullptr, "Expected more graph lines."); }
