#include "KPLJobs/BatchRows.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <iterator>

#include "KPLJobs/CsvTable.h"

namespace kpljobs {
namespace {

// The shortest text of a value that is a decimal of at most 7 places, as
// std::to_chars(value) writes it: the values that went through "%0.7f" (FOT
// points, derived values) are most of a batch's numbers. Null, and nothing
// written, for other values.
char* WriteShortDecimal(char* out, double value) {
  const double magnitude = std::fabs(value);
  // Within these bounds a double is closer to its neighbours than 10^-7, so
  // at most one decimal of 7 places reads back as it, and that one is the
  // shortest text that does.
  if (!(magnitude >= 1e-7 && magnitude < 1e7)) return nullptr;
  const double scaled = std::nearbyint(magnitude * 1e7);
  const auto digits = static_cast<std::uint64_t>(scaled);
  // Exact integer over exact power of ten: the quotient is rounded once, as
  // reading the decimal rounds it.
  if (digits == 0 || static_cast<double>(digits) / 1e7 != magnitude) return nullptr;
  // digits = significand * 10^zeros; the value is significand * 10^exponent.
  std::uint64_t significand = digits;
  int exponent = -7;
  while (significand % 10 == 0) {
    significand /= 10;
    ++exponent;
  }
  char text[20];
  const int count = static_cast<int>(std::to_chars(text, text + sizeof text, significand).ptr - text);
  const int scientific = count - 1 + exponent;  // d.ddd e±scientific
  // to_chars takes the shorter of the fixed and the scientific form, fixed on a tie.
  const int fixedLength = exponent >= 0 ? count + exponent : scientific >= 0 ? count + 1 : count + 1 - scientific;
  const int scientificLength = count + (count > 1 ? 1 : 0) + 2 + (std::abs(scientific) >= 100 ? 3 : 2);
  if (std::signbit(value)) *out++ = '-';
  if (fixedLength <= scientificLength) {
    if (exponent >= 0) {
      out = std::copy(text, text + count, out);
      return std::fill_n(out, exponent, '0');
    }
    if (scientific >= 0) {
      out = std::copy(text, text + scientific + 1, out);
      *out++ = '.';
      return std::copy(text + scientific + 1, text + count, out);
    }
    *out++ = '0';
    *out++ = '.';
    out = std::fill_n(out, -scientific - 1, '0');
    return std::copy(text, text + count, out);
  }
  *out++ = text[0];
  if (count > 1) {
    *out++ = '.';
    out = std::copy(text + 1, text + count, out);
  }
  *out++ = 'e';
  *out++ = scientific < 0 ? '-' : '+';
  const int power = std::abs(scientific);
  if (power >= 100) *out++ = static_cast<char>('0' + power / 100);
  *out++ = static_cast<char>('0' + power / 10 % 10);
  *out++ = static_cast<char>('0' + power % 10);
  return out;
}

// The shortest text that reads back as a finite value, as std::to_chars
// writes it, into room for 24 characters.
char* WriteShortest(char* out, double value) {
  if (char* end = WriteShortDecimal(out, value)) return end;
  const auto [end, ec] = std::to_chars(out, out + 24, value);
  return ec == std::errc() ? end : out;
}

void AppendNumber(std::string& out, double value) {
  char buffer[32];
  out.append(buffer, WriteShortest(buffer, value));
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
      if (number->has_value()) end = WriteShortest(end, **number);
    }
    *end++ = ',';
    out.append(buffer, end);
    out.append(values.method);
    const char tail[] = {',', values.extrapolated ? '1' : '0', ','};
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
