#include "KPLJobs/BatchRows.h"

#include <charconv>
#include <cstdio>
#include <iterator>

#include "KPLJobs/CsvTable.h"

namespace kpljobs {
namespace {

void AppendNumber(std::string& out, double value) {
  char buffer[64];
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, ec == std::errc() ? end : buffer);
}

void AppendInt(std::string& out, std::int32_t value) {
  char buffer[16];
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, ec == std::errc() ? end : buffer);
}

}  // namespace

void AppendCsvField(std::string& out, std::string_view text) {
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) {
    out.append(text);
    return;
  }
  out.push_back('"');
  for (const char c : text) {
    if (c == '"') out.push_back('"');
    out.push_back(c);
  }
  out.push_back('"');
}

namespace {

// A JSON string; a byte that is not part of well-formed UTF-8 becomes U+FFFD,
// so that every line is JSON whatever a text holds.
void AppendJsonText(std::string& out, std::string_view text) {
  out.push_back('"');
  for (std::size_t i = 0; i < text.size();) {
    const char c = text[i];
    const auto u = static_cast<unsigned char>(c);
    if (u >= 0x80) {
      const std::size_t n = Utf8CharLength(text.substr(i));
      if (n == 0) {
        out.append("\xEF\xBF\xBD");
        ++i;
      } else {
        out.append(text.substr(i, n));
        i += n;
      }
      continue;
    }
    if (c == '"' || c == '\\') {
      out.push_back('\\');
      out.push_back(c);
    } else if (u < 0x20) {
      char buffer[8];
      std::snprintf(buffer, sizeof buffer, "\\u%04x", u);
      out.append(buffer);
    } else {
      out.push_back(c);
    }
    ++i;
  }
  out.push_back('"');
}

}  // namespace

std::string ShortestText(double value) {
  std::string out;
  AppendNumber(out, value);
  return out;
}

std::string BatchCsvHeader() {
  return "id,testType,test,variable,name,unit,predicted,sd,lln,uln,measured,percentPredicted,zScore,zMethod,"
         "extrapolated,reason\n";
}

std::string BatchRowId(BatchFormat format, std::string_view id) {
  std::string out;
  if (format == BatchFormat::kCsv) {
    AppendCsvField(out, id);
  } else {
    out.append("{\"id\":");
    AppendJsonText(out, id);
  }
  return out;
}

std::string BatchRowKey(BatchFormat format, std::int32_t testType, std::string_view test, std::int32_t variable,
                        std::string_view name, std::string_view unit) {
  std::string out;
  if (format == BatchFormat::kCsv) {
    out.push_back(',');
    AppendInt(out, testType);
    out.push_back(',');
    AppendCsvField(out, test);
    out.push_back(',');
    AppendInt(out, variable);
    out.push_back(',');
    AppendCsvField(out, name);
    out.push_back(',');
    AppendCsvField(out, unit);
  } else {
    out.append(",\"testType\":");
    AppendInt(out, testType);
    out.append(",\"test\":");
    AppendJsonText(out, test);
    out.append(",\"variable\":");
    AppendInt(out, variable);
    out.append(",\"name\":");
    AppendJsonText(out, name);
    out.append(",\"unit\":");
    AppendJsonText(out, unit);
  }
  return out;
}

void AppendBatchRow(std::string& out, BatchFormat format, std::string_view rowId, std::string_view rowKey,
                    const KPLResultValues& values) {
  const std::optional<double>* numbers[] = {&values.predicted, &values.sd,   &values.lln, &values.uln,
                                            &values.measured,  &values.percentPredicted, &values.zScore};
  out.append(rowId);
  out.append(rowKey);
  if (format == BatchFormat::kCsv) {
    // The numbers through a buffer, appended at once: a shortest double
    // takes at most 24 characters.
    char buffer[std::size(numbers) * 25 + 8];
    char* end = buffer;
    for (const auto* number : numbers) {
      *end++ = ',';
      if (number->has_value()) {
        const auto [next, ec] = std::to_chars(end, end + 24, **number);
        if (ec == std::errc()) end = next;
      }
    }
    *end++ = ',';
    out.append(buffer, end);
    out.append(values.method);
    char tail[3] = {',', values.extrapolated ? '1' : '0', ','};
    if (values.predicted) {
      out.append(tail, 3);
    } else {
      out.append(",,");
    }
    if (!values.reason.empty()) AppendCsvField(out, values.reason);
    out.push_back('\n');
    return;
  }
  static constexpr std::string_view kKeys[] = {",\"predicted\":", ",\"sd\":",        ",\"lln\":",
                                               ",\"uln\":",       ",\"measured\":", ",\"percentPredicted\":",
                                               ",\"zScore\":"};
  static_assert(std::size(kKeys) == std::size(numbers));
  for (std::size_t i = 0; i < std::size(kKeys); ++i) {
    out.append(kKeys[i]);
    if (numbers[i]->has_value()) {
      AppendNumber(out, **numbers[i]);
    } else {
      out.append("null");
    }
  }
  out.append(",\"zMethod\":");
  if (values.method.empty()) {
    out.append("null");
  } else {
    AppendJsonText(out, values.method);
  }
  out.append(",\"extrapolated\":");
  out.append(values.extrapolated ? "true" : "false");
  out.append(",\"reason\":");
  if (values.reason.empty()) {
    out.append("null");
  } else {
    AppendJsonText(out, values.reason);
  }
  out.append("}\n");
}

}  // namespace kpljobs
