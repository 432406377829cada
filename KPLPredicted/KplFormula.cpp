#include "KPLPredicted/KplFormula.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>
#include <numbers>
#include <string_view>
#include <system_error>

namespace {

using Error = KplFormulaError;

// The most arguments one function call may have.
constexpr int kMaxArguments = 64;

constexpr bool IsDigit(char c) { return c >= '0' && c <= '9'; }
constexpr bool IsNameStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
constexpr bool IsNameChar(char c) { return IsNameStart(c) || IsDigit(c); }
constexpr bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
constexpr char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// `name` equals `upper` (an upper-case name) without regard to case.
bool NameIs(std::string_view name, std::string_view upper) {
  if (name.size() != upper.size()) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (Upper(name[i]) != upper[i]) return false;
  }
  return true;
}

// ---- Functions ----
// Each takes its arguments (already checked against the table's counts) and
// may set `error`; otherwise a NaN result counts as a domain error and an
// infinite one as an overflow.
using Function = double (*)(const double* args, int count, Error& error);

// Rounds (or truncates) to `digits` decimals; negative digits round to tens,
// hundreds and so on. A value one unit in the last place below a half (2.675
// held as 2.67499999...) is rounded as the decimal text reads.
double ToDigits(double x, double digits, bool truncate) {
  const double d = std::trunc(digits);
  if (d > 15) return x;
  if (d < -308) return 0.0;
  const double scale = std::pow(10.0, std::fabs(d));
  double y = d >= 0 ? x * scale : x / scale;
  y *= 1.0 + 4 * std::numeric_limits<double>::epsilon();
  y = truncate ? std::trunc(y) : std::round(y);
  return d >= 0 ? y / scale : y * scale;
}

double FnAbs(const double* a, int, Error&) { return std::fabs(a[0]); }
double FnExp(const double* a, int, Error&) { return std::exp(a[0]); }
double FnInt(const double* a, int, Error&) { return std::floor(a[0]); }
double FnLn(const double* a, int, Error&) { return a[0] > 0 ? std::log(a[0]) : NAN; }
double FnLog10(const double* a, int, Error&) { return a[0] > 0 ? std::log10(a[0]) : NAN; }
double FnSqrt(const double* a, int, Error&) { return a[0] >= 0 ? std::sqrt(a[0]) : NAN; }
double FnNot(const double* a, int, Error&) { return a[0] == 0 ? 1.0 : 0.0; }
double FnPi(const double*, int, Error&) { return std::numbers::pi; }
double FnSign(const double* a, int, Error&) { return a[0] > 0 ? 1.0 : (a[0] < 0 ? -1.0 : 0.0); }
double FnRound(const double* a, int n, Error&) { return ToDigits(a[0], n > 1 ? a[1] : 0.0, false); }
double FnTrunc(const double* a, int n, Error&) { return ToDigits(a[0], n > 1 ? a[1] : 0.0, true); }

double FnLog(const double* a, int n, Error& error) {
  const double base = n > 1 ? a[1] : 10.0;
  if (a[0] <= 0 || base <= 0) return NAN;
  if (base == 1) {
    error = Error::kDivisionByZero;
    return 0.0;
  }
  return n > 1 ? std::log(a[0]) / std::log(base) : std::log10(a[0]);
}

double FnPower(const double* a, int, Error& error) {
  if (a[0] == 0 && a[1] < 0) {
    error = Error::kDivisionByZero;
    return 0.0;
  }
  return std::pow(a[0], a[1]);
}

double FnMod(const double* a, int, Error& error) {
  if (a[1] == 0) {
    error = Error::kDivisionByZero;
    return 0.0;
  }
  // The result takes the sign of the divisor.
  return a[0] - a[1] * std::floor(a[0] / a[1]);
}

double FnMax(const double* a, int n, Error&) {
  double m = a[0];
  for (int i = 1; i < n; ++i) m = a[i] > m ? a[i] : m;
  return m;
}
double FnMin(const double* a, int n, Error&) {
  double m = a[0];
  for (int i = 1; i < n; ++i) m = a[i] < m ? a[i] : m;
  return m;
}
double FnSum(const double* a, int n, Error&) {
  double s = 0;
  for (int i = 0; i < n; ++i) s += a[i];
  return s;
}
double FnAnd(const double* a, int n, Error&) {
  for (int i = 0; i < n; ++i) {
    if (a[i] == 0) return 0.0;
  }
  return 1.0;
}
double FnOr(const double* a, int n, Error&) {
  for (int i = 0; i < n; ++i) {
    if (a[i] != 0) return 1.0;
  }
  return 0.0;
}

struct FunctionInfo {
  std::string_view name;  // upper case
  int minArgs;
  int maxArgs;
  Function function;  // null for IF, which the parser evaluates itself
};

// In alphabetical order.
constexpr FunctionInfo kFunctions[] = {
    {"ABS", 1, 1, FnAbs},       {"AND", 1, kMaxArguments, FnAnd}, {"EXP", 1, 1, FnExp},
    {"IF", 2, 3, nullptr},      {"INT", 1, 1, FnInt},             {"LN", 1, 1, FnLn},
    {"LOG", 1, 2, FnLog},       {"LOG10", 1, 1, FnLog10},         {"MAX", 1, kMaxArguments, FnMax},
    {"MIN", 1, kMaxArguments, FnMin}, {"MOD", 2, 2, FnMod},       {"NOT", 1, 1, FnNot},
    {"OR", 1, kMaxArguments, FnOr},   {"PI", 0, 0, FnPi},         {"POWER", 2, 2, FnPower},
    {"ROUND", 1, 2, FnRound},   {"SIGN", 1, 1, FnSign},           {"SQRT", 1, 1, FnSqrt},
    {"SUM", 1, kMaxArguments, FnSum}, {"TRUNC", 1, 2, FnTrunc},
};

const FunctionInfo* FindFunction(std::string_view name) {
  for (const FunctionInfo& f : kFunctions) {
    if (NameIs(name, f.name)) return &f;
  }
  return nullptr;
}

// The error texts, indexed by KplFormulaError.
constexpr const char* kErrorTexts[] = {
    /* kNone                  */ "",
    /* kEmpty                 */ "empty formula",
    /* kSyntax                */ "syntax error",
    /* kUnbalancedParentheses */ "unbalanced parentheses",
    /* kUnknownName           */ "unknown name",
    /* kArgumentCount         */ "wrong number of arguments",
    /* kTooDeep               */ "formula nested too deeply",
    /* kNumberOutOfRange      */ "number out of range",
    /* kDivisionByZero        */ "division by zero",
    /* kDomain                */ "argument out of range",
    /* kOverflow              */ "result too large",
};
static_assert(std::size(kErrorTexts) == static_cast<std::size_t>(Error::kOverflow) + 1);

// Plain decimals (what "%f" and the stored coefficients write) whose digits
// fit in 53 bits are exact as digits / 10^k, one correctly rounded division.
bool PlainDecimal(const char*& p, const char* end, double& value) {
  static constexpr double kPowersOf10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                           1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                           1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  const char* q = p;
  std::uint64_t digits = 0;
  int count = 0;
  int decimals = 0;
  for (; q < end && IsDigit(*q); ++q) {
    if (++count > 19) return false;
    digits = digits * 10 + static_cast<std::uint64_t>(*q - '0');
  }
  if (q < end && *q == '.') {
    for (++q; q < end && IsDigit(*q); ++q, ++decimals) {
      if (++count > 19) return false;
      digits = digits * 10 + static_cast<std::uint64_t>(*q - '0');
    }
  }
  if (q < end && (*q == 'e' || *q == 'E')) return false;
  if (digits > (std::uint64_t{1} << 53) || decimals >= static_cast<int>(std::size(kPowersOf10))) return false;
  value = static_cast<double>(digits) / kPowersOf10[decimals];
  p = q;
  return true;
}

// Reads the blanks and signs at `p` and moves past them; true when the
// minus signs among them are odd in number.
bool ReadSigns(const char*& p, const char* end) {
  bool negate = false;
  for (;; ++p) {
    while (p < end && IsBlank(*p)) ++p;
    if (p == end || (*p != '-' && *p != '+')) return negate;
    if (*p == '-') negate = !negate;
  }
}

// Reads the name at `p` and moves past it.
std::string_view ReadName(const char*& p, const char* end) {
  const char* name = p;
  while (p < end && IsNameChar(*p)) ++p;
  return {name, static_cast<std::size_t>(p - name)};
}

// Reads the number at `p` (a digit, or a point before one) and moves past it;
// false when it is beyond the range of a double, `p` then past the digits.
bool ReadNumber(const char*& p, const char* end, double& value) {
  if (PlainDecimal(p, end, value)) return true;
  const auto [next, status] = std::from_chars(p, end, value, std::chars_format::general);
  p = next;
  return status == std::errc();
}

// A recursive-descent parser that computes as it parses. Every parse step
// leaves the position on the next non-blank character.
//
//   formula    := ["="] comparison
//   comparison := additive (("=" | "<>" | "<" | ">" | "<=" | ">=") additive)*
//   additive   := term (("+" | "-") term)*
//   term       := power (("*" | "/") power)*
//   power      := unary ("^" unary)*
//   unary      := ("+" | "-")* primary
//   primary    := number | "(" comparison ")" | name "(" [comparison ("," comparison)*] ")" | name
//
// A fault in the structure stops the parse at once. A fault in the arithmetic
// (division by zero, LN of a negative) is noted and parsing goes on, except
// inside the branch of an IF that is not taken, where it does not count.
class Parser {
 public:
  explicit Parser(std::string_view text) : begin_(text.data()), p_(text.data()), end_(text.data() + text.size()) {}

  KplFormulaResult Run() {
    SkipBlanks();
    if (p_ < end_ && *p_ == '=') {
      ++p_;
      SkipBlanks();
    }
    if (p_ == end_) return {0.0, Error::kEmpty, 0, 0};
    const double value = Comparison();
    if (!failed_ && p_ != end_) Fail(*p_ == ')' ? Error::kUnbalancedParentheses : Error::kSyntax, p_, 1);
    if (error_ != Error::kNone) return {0.0, error_, position_, length_};
    return {value, Error::kNone, 0, 0};
  }

 private:
  void SkipBlanks() {
    while (p_ < end_ && IsBlank(*p_)) ++p_;
  }

  // A structural fault: ends the parse; it replaces an arithmetic one.
  void Fail(Error error, const char* at, std::size_t length) {
    if (failed_) return;
    failed_ = true;
    Set(error, at, length);
  }

  // An arithmetic fault: the first one counts, unless its branch is not taken.
  void Note(Error error, const char* at, std::size_t length) {
    if (suppress_ > 0 || error_ != Error::kNone) return;
    Set(error, at, length);
  }

  void Set(Error error, const char* at, std::size_t length) {
    error_ = error;
    position_ = static_cast<std::size_t>(at - begin_);
    length_ = length;
  }

  double Checked(double value, const char* at, std::size_t length) {
    if (!std::isfinite(value)) Note(std::isnan(value) ? Error::kDomain : Error::kOverflow, at, length);
    return value;
  }

  double Comparison() {
    double left = Additive();
    while (!failed_ && p_ < end_) {
      const char* op = p_;
      std::size_t length = 1;
      if (*p_ == '<') {
        if (p_ + 1 < end_ && (p_[1] == '>' || p_[1] == '=')) length = 2;
      } else if (*p_ == '>') {
        if (p_ + 1 < end_ && p_[1] == '=') length = 2;
      } else if (*p_ != '=') {
        break;
      }
      p_ += length;
      const double right = Additive();
      bool result = false;
      if (op[0] == '=') {
        result = left == right;
      } else if (op[0] == '<') {
        result = length == 1 ? left < right : (op[1] == '>' ? left != right : left <= right);
      } else {
        result = length == 1 ? left > right : left >= right;
      }
      left = result ? 1.0 : 0.0;
    }
    return left;
  }

  double Additive() {
    double left = Term();
    while (!failed_ && p_ < end_ && (*p_ == '+' || *p_ == '-')) {
      const char* op = p_++;
      const double right = Term();
      left = Checked(*op == '+' ? left + right : left - right, op, 1);
    }
    return left;
  }

  double Term() {
    double left = Power();
    while (!failed_ && p_ < end_ && (*p_ == '*' || *p_ == '/')) {
      const char* op = p_++;
      const double right = Power();
      if (*op == '*') {
        left = Checked(left * right, op, 1);
      } else if (right == 0) {
        Note(Error::kDivisionByZero, op, 1);
        left = NAN;
      } else {
        left = Checked(left / right, op, 1);
      }
    }
    return left;
  }

  double Power() {
    double left = Unary();
    while (!failed_ && p_ < end_ && *p_ == '^') {
      const char* op = p_++;
      const double right = Unary();
      if (left == 0 && right < 0) {
        Note(Error::kDivisionByZero, op, 1);
        left = NAN;
      } else {
        left = Checked(std::pow(left, right), op, 1);
      }
    }
    return left;
  }

  // Signs are counted, not recursed into, so a long run of them is harmless.
  double Unary() {
    const bool negate = ReadSigns(p_, end_);
    const double value = Primary();
    return negate ? -value : value;
  }

  double Primary() {
    SkipBlanks();
    if (p_ == end_) {
      Fail(Error::kSyntax, p_, 0);
      return 0.0;
    }
    const char c = *p_;
    double value = 0.0;
    if (IsDigit(c) || (c == '.' && p_ + 1 < end_ && IsDigit(p_[1]))) {
      value = Number();
    } else if (c == '(') {
      const char* open = p_++;
      if (!Enter(open)) return 0.0;
      value = Comparison();
      if (failed_) return 0.0;
      if (p_ == end_) {
        Fail(Error::kUnbalancedParentheses, open, 1);
        return 0.0;
      }
      if (*p_ != ')') {
        Fail(Error::kSyntax, p_, 1);
        return 0.0;
      }
      ++p_;
      --depth_;
    } else if (IsNameStart(c)) {
      const char* name = p_;
      const std::string_view text = ReadName(p_, end_);
      SkipBlanks();
      if (p_ < end_ && *p_ == '(') {
        const FunctionInfo* function = FindFunction(text);
        if (function == nullptr) {
          Fail(Error::kUnknownName, name, text.size());
          return 0.0;
        }
        return Call(*function, text);
      }
      if (NameIs(text, "TRUE")) {
        value = 1.0;
      } else if (NameIs(text, "FALSE")) {
        value = 0.0;
      } else {
        Fail(Error::kUnknownName, name, text.size());
        return 0.0;
      }
    } else {
      Fail(Error::kSyntax, p_, 1);
      return 0.0;
    }
    SkipBlanks();
    return value;
  }

  double Number() {
    double value = 0.0;
    const char* start = p_;
    if (!ReadNumber(p_, end_, value)) {
      Fail(Error::kNumberOutOfRange, start, static_cast<std::size_t>(p_ - start));
      return 0.0;
    }
    // "1.2.3", "2AGE" and "1E" are not numbers.
    if (p_ < end_ && (*p_ == '.' || IsNameChar(*p_))) {
      Fail(Error::kSyntax, p_, 1);
      return 0.0;
    }
    return value;
  }

  bool Enter(const char* open) {
    if (++depth_ > kKplFormulaMaxDepth) {
      Fail(Error::kTooDeep, open, 1);
      return false;
    }
    return true;
  }

  // At the "(" after a function's name.
  double Call(const FunctionInfo& function, std::string_view name) {
    const char* open = p_++;
    if (!Enter(open)) return 0.0;
    const bool isIf = function.function == nullptr;
    double args[kMaxArguments];
    int count = 0;
    SkipBlanks();
    if (p_ < end_ && *p_ == ')') {
      ++p_;
    } else {
      for (;;) {
        // The branch of an IF that is not taken does not report arithmetic faults.
        const bool skip = isIf && count >= 1 && count <= 2 && ((count == 1) == (args[0] == 0));
        if (skip) ++suppress_;
        const double value = Comparison();
        if (skip) --suppress_;
        if (failed_) return 0.0;
        if (count == kMaxArguments) {
          Fail(Error::kArgumentCount, name.data(), name.size());
          return 0.0;
        }
        args[count++] = value;
        if (p_ == end_) {
          Fail(Error::kUnbalancedParentheses, open, 1);
          return 0.0;
        }
        if (*p_ == ')') {
          ++p_;
          break;
        }
        if (*p_ != ',') {
          Fail(Error::kSyntax, p_, 1);
          return 0.0;
        }
        ++p_;
      }
    }
    --depth_;
    SkipBlanks();
    if (count < function.minArgs || count > function.maxArgs) {
      Fail(Error::kArgumentCount, name.data(), name.size());
      return 0.0;
    }
    if (isIf) return args[0] != 0 ? args[1] : (count > 2 ? args[2] : 0.0);
    Error error = Error::kNone;
    const double value = function.function(args, count, error);
    if (error != Error::kNone) {
      Note(error, name.data(), name.size());
      return NAN;
    }
    return Checked(value, name.data(), name.size());
  }

  const char* begin_;
  const char* p_;
  const char* end_;
  int depth_ = 0;
  int suppress_ = 0;
  bool failed_ = false;
  Error error_ = Error::kNone;
  std::size_t position_ = 0;
  std::size_t length_ = 0;
};

}  // namespace

namespace {
enum OpCode : std::uint8_t {
  kConst, kSlot, kNeg, kAdd, kSub, kMul, kDiv, kPow, kEq, kNe, kLt, kLe, kGt, kGe, kCall, kIf,
  // Fused: the arithmetic on the top value and a constant (K) or a slot's
  // number (S) as the right operand; a one-argument call on a slot's number;
  // a constant times a slot's number, pushed.
  kAddK, kSubK, kMulK, kDivK, kPowK, kAddS, kSubS, kMulS, kDivS, kPowS, kCallS, kConstMulSlot,
};
constexpr bool IsArithmetic(std::uint8_t code) { return code >= kAdd && code <= kPow; }
// The arithmetic of kAdd … kPow; none where the text has an error.
inline std::optional<double> Arithmetic(std::uint8_t code, double l, double r) {
  double result;
  switch (code) {
    case kAdd: result = l + r; break;
    case kSub: result = l - r; break;
    case kMul: result = l * r; break;
    case kDiv:
      if (r == 0) return std::nullopt;
      result = l / r;
      break;
    default:
      if (l == 0 && r < 0) return std::nullopt;
      result = std::pow(l, r);
      break;
  }
  // An arithmetic fault gives the text an error: the text tells which.
  if (!std::isfinite(result)) return std::nullopt;
  return result;
}
// Where a slot stands in the text the compiler reads: a character no formula
// holds.
constexpr char kSlotMark = '\x01';
// Programs that would hold more values at once are left to the text.
constexpr std::size_t kMaxStack = 128;
}  // namespace

// Reads a formula as Parser does, and writes the operations Parser would
// carry out, in its order, instead of carrying them out. Any fault of the
// text makes it give up.
class KplFormulaCompiler {
 public:
  KplFormulaCompiler(std::string_view text, std::span<const std::uint16_t> slots)
      : p_(text.data()), end_(text.data() + text.size()), slots_(slots) {}

  std::optional<KplFormulaProgram> Run() {
    SkipBlanks();
    if (p_ < end_ && *p_ == '=') {
      ++p_;
      SkipBlanks();
    }
    if (p_ == end_) return std::nullopt;
    Comparison();
    if (failed_ || p_ != end_ || nextSlot_ != slots_.size() || program_.stack_ > kMaxStack) return std::nullopt;
    Fuse();
    return std::move(program_);
  }

 private:
  void SkipBlanks() {
    while (p_ < end_ && IsBlank(*p_)) ++p_;
  }

  // Folds a value pushed just before the operation that takes it into that
  // operation. Each result is the one the separate operations give: a sign
  // on a constant is exact, and a product or sum of two values is the same
  // in either order.
  void Fuse() {
    using Op = KplFormulaProgram::Op;
    std::vector<Op> out;
    out.reserve(program_.ops_.size());
    const auto pushesConst = [&out](std::size_t back) {
      return out.size() > back && out[out.size() - 1 - back].code == kConst;
    };
    for (const Op& op : program_.ops_) {
      Op* top = out.empty() ? nullptr : &out.back();
      if (op.code == kNeg && top != nullptr && top->code == kConst) {
        top->number = -top->number;
        continue;
      }
      if (op.code == kCall && op.count == 1 && top != nullptr && top->code == kSlot) {
        *top = {kCallS, 1, op.function, top->slot, 0.0};
        continue;
      }
      if (IsArithmetic(op.code) && top != nullptr) {
        const auto fused = [&op](OpCode first) { return static_cast<std::uint8_t>(first + (op.code - kAdd)); };
        if (top->code == kConst) {
          *top = {fused(kAddK), 0, 0, 0, top->number};
          continue;
        }
        if (top->code == kSlot && op.code == kMul && pushesConst(1)) {
          const std::uint16_t slot = top->slot;
          out.pop_back();
          out.back() = {kConstMulSlot, 0, 0, slot, out.back().number};
          continue;
        }
        if (top->code == kSlot) {
          *top = {fused(kAddS), 0, 0, top->slot, 0.0};
          continue;
        }
        if (top->code == kCallS && (op.code == kMul || op.code == kAdd) && pushesConst(1)) {
          const Op call = *top;
          const double constant = out[out.size() - 2].number;
          out.pop_back();
          out.back() = call;
          out.push_back({fused(kAddK), 0, 0, 0, constant});
          continue;
        }
      }
      out.push_back(op);
    }
    program_.ops_ = std::move(out);
  }

  void Emit(OpCode code, std::int32_t stackChange, double number = 0.0, std::uint16_t slot = 0,
            std::uint8_t function = 0, std::uint8_t count = 0) {
    program_.ops_.push_back({code, count, function, slot, number});
    depth_ += stackChange;
    if (depth_ > static_cast<std::int64_t>(program_.stack_)) program_.stack_ = static_cast<std::size_t>(depth_);
  }

  void Comparison() {
    Additive();
    while (!failed_ && p_ < end_) {
      OpCode code;
      if (*p_ == '<') {
        code = kLt;
        if (p_ + 1 < end_ && p_[1] == '>') code = kNe;
        if (p_ + 1 < end_ && p_[1] == '=') code = kLe;
      } else if (*p_ == '>') {
        code = p_ + 1 < end_ && p_[1] == '=' ? kGe : kGt;
      } else if (*p_ == '=') {
        code = kEq;
      } else {
        break;
      }
      p_ += code == kLt || code == kGt || code == kEq ? 1 : 2;
      Additive();
      Emit(code, -1);
    }
  }

  // One level of left-associative operators `a` and `b` over operands that
  // `Next` reads.
  template <void (KplFormulaCompiler::*Next)()>
  void Level(char a, OpCode codeA, char b, OpCode codeB) {
    (this->*Next)();
    while (!failed_ && p_ < end_ && (*p_ == a || *p_ == b)) {
      const OpCode code = *p_++ == a ? codeA : codeB;
      (this->*Next)();
      Emit(code, -1);
    }
  }
  void Additive() { Level<&KplFormulaCompiler::Term>('+', kAdd, '-', kSub); }
  void Term() { Level<&KplFormulaCompiler::Power>('*', kMul, '/', kDiv); }
  void Power() { Level<&KplFormulaCompiler::Unary>('^', kPow, '^', kPow); }

  void Unary() {
    const bool negate = ReadSigns(p_, end_);
    Primary();
    if (negate) Emit(kNeg, 0);
  }

  void Primary() {
    SkipBlanks();
    if (p_ == end_) {
      failed_ = true;
      return;
    }
    const char c = *p_;
    if (c == kSlotMark || IsDigit(c) || (c == '.' && p_ + 1 < end_ && IsDigit(p_[1]))) {
      if (c == kSlotMark) {
        if (nextSlot_ == slots_.size()) {
          failed_ = true;
          return;
        }
        const std::uint16_t slot = slots_[nextSlot_++];
        if (slot >= program_.values_) program_.values_ = static_cast<std::uint16_t>(slot + 1);
        ++p_;
        Emit(kSlot, 1, 0.0, slot);
      } else {
        double value = 0.0;
        if (!ReadNumber(p_, end_, value)) {
          failed_ = true;
          return;
        }
        Emit(kConst, 1, value);
      }
      // A number running into a point, a name or a slot's number.
      if (p_ < end_ && (*p_ == '.' || IsNameChar(*p_) || *p_ == kSlotMark)) failed_ = true;
    } else if (c == '(') {
      ++p_;
      if (++nesting_ > kKplFormulaMaxDepth) {
        failed_ = true;
        return;
      }
      Comparison();
      if (failed_ || p_ == end_ || *p_ != ')') {
        failed_ = true;
        return;
      }
      ++p_;
      --nesting_;
    } else if (IsNameStart(c)) {
      const std::string_view text = ReadName(p_, end_);
      SkipBlanks();
      if (p_ < end_ && *p_ == '(') {
        const FunctionInfo* function = FindFunction(text);
        failed_ = function == nullptr;
        if (function != nullptr) Call(*function);
        return;
      }
      const bool isTrue = NameIs(text, "TRUE");
      if (!isTrue && !NameIs(text, "FALSE")) {
        failed_ = true;
        return;
      }
      Emit(kConst, 1, isTrue ? 1.0 : 0.0);
    } else {
      failed_ = true;
      return;
    }
    SkipBlanks();
  }

  void Call(const FunctionInfo& function) {
    ++p_;
    if (++nesting_ > kKplFormulaMaxDepth) {
      failed_ = true;
      return;
    }
    int count = 0;
    SkipBlanks();
    // Arguments up to the ")", separated by commas; none when it follows at once.
    char next = p_ < end_ && *p_ == ')' ? ')' : ',';
    while (next == ',') {
      Comparison();
      if (failed_ || count == kMaxArguments || p_ == end_ || (*p_ != ')' && *p_ != ',')) {
        failed_ = true;
        return;
      }
      ++count;
      next = *p_;
      if (next == ',') ++p_;
    }
    ++p_;  // the ")"
    --nesting_;
    SkipBlanks();
    if (count < function.minArgs || count > function.maxArgs) {
      failed_ = true;
      return;
    }
    Emit(function.function == nullptr ? kIf : kCall, 1 - count, 0.0, 0,
         static_cast<std::uint8_t>(&function - kFunctions), static_cast<std::uint8_t>(count));
  }

  const char* p_;
  const char* end_;
  std::span<const std::uint16_t> slots_;
  std::size_t nextSlot_ = 0;
  int nesting_ = 0;
  std::int64_t depth_ = 0;
  bool failed_ = false;
  KplFormulaProgram program_;
};

std::optional<double> KplFormulaNumber(std::string_view text) noexcept {
  const char* p = text.data();
  const char* end = p + text.size();
  const bool negative = p < end && *p == '-';
  if (negative) ++p;
  if (p == end || !(IsDigit(*p) || (*p == '.' && p + 1 < end && IsDigit(p[1])))) return std::nullopt;
  double value = 0.0;
  if (!ReadNumber(p, end, value) || p != end || !std::isfinite(value)) return std::nullopt;
  return negative ? -value : value;
}

std::optional<KplFormulaProgram> KplFormulaProgram::Compile(std::span<const std::string> literals,
                                                            std::span<const std::uint16_t> slots) {
  if (literals.size() != slots.size() + 1) return std::nullopt;
  std::string text;
  for (std::size_t i = 0; i < literals.size(); ++i) {
    if (literals[i].find(kSlotMark) != std::string::npos) return std::nullopt;
    if (i > 0) text += kSlotMark;
    text += literals[i];
  }
  return KplFormulaCompiler(text, slots).Run();
}

std::optional<double> KplFormulaProgram::Evaluate(std::span<const double> values) const noexcept {
  if (values.size() < values_) return std::nullopt;
  double stack[kMaxStack];
  std::size_t n = 0;
  for (const Op& op : ops_) {
    double result;
    switch (op.code) {
      case kConst:
        stack[n++] = op.number;
        continue;
      case kSlot:
        stack[n++] = values[op.slot];
        continue;
      case kNeg:
        stack[n - 1] = -stack[n - 1];
        continue;
      case kEq: case kNe: case kLt: case kLe: case kGt: case kGe: {
        const double l = stack[n - 2], r = stack[n - 1];
        const bool b = op.code == kEq ? l == r : op.code == kNe ? l != r : op.code == kLt ? l < r
                     : op.code == kLe ? l <= r : op.code == kGt ? l > r : l >= r;
        stack[--n - 1] = b ? 1.0 : 0.0;
        continue;
      }
      case kAdd:
        result = stack[n - 2] + stack[n - 1];
        break;
      case kSub:
        result = stack[n - 2] - stack[n - 1];
        break;
      case kMul:
        result = stack[n - 2] * stack[n - 1];
        break;
      case kDiv:
        if (stack[n - 1] == 0) return std::nullopt;
        result = stack[n - 2] / stack[n - 1];
        break;
      case kPow:
        if (stack[n - 2] == 0 && stack[n - 1] < 0) return std::nullopt;
        result = std::pow(stack[n - 2], stack[n - 1]);
        break;
      case kIf: {
        const double* args = stack + n - op.count;
        const double value = args[0] != 0 ? args[1] : (op.count > 2 ? args[2] : 0.0);
        n -= op.count;
        stack[n++] = value;
        continue;
      }
      case kCall: {
        const double* args = stack + n - op.count;
        Error error = Error::kNone;
        const double value = kFunctions[op.function].function(args, op.count, error);
        if (error != Error::kNone || !std::isfinite(value)) return std::nullopt;
        n -= op.count;
        stack[n++] = value;
        continue;
      }
      case kAddK: case kSubK: case kMulK: case kDivK: case kPowK: {
        const std::optional<double> value = Arithmetic(op.code - kAddK + kAdd, stack[n - 1], op.number);
        if (!value) return std::nullopt;
        stack[n - 1] = *value;
        continue;
      }
      case kAddS: case kSubS: case kMulS: case kDivS: case kPowS: {
        const std::optional<double> value = Arithmetic(op.code - kAddS + kAdd, stack[n - 1], values[op.slot]);
        if (!value) return std::nullopt;
        stack[n - 1] = *value;
        continue;
      }
      case kCallS: {
        const double argument = values[op.slot];
        Error error = Error::kNone;
        const double value = kFunctions[op.function].function(&argument, 1, error);
        if (error != Error::kNone || !std::isfinite(value)) return std::nullopt;
        stack[n++] = value;
        continue;
      }
      default: {  // kConstMulSlot
        const double value = op.number * values[op.slot];
        if (!std::isfinite(value)) return std::nullopt;
        stack[n++] = value;
        continue;
      }
    }
    // An arithmetic fault gives the text an error: the text tells which.
    if (!std::isfinite(result)) return std::nullopt;
    stack[--n - 1] = result;
  }
  return n == 1 ? std::optional<double>(stack[0]) : std::nullopt;
}

KplFormulaResult EvaluateFormula(std::string_view text) noexcept { return Parser(text).Run(); }

const char* FormulaErrorText(KplFormulaError error) noexcept {
  const auto index = static_cast<std::size_t>(error);
  return index < std::size(kErrorTexts) ? kErrorTexts[index] : "unknown error";
}

std::string DescribeFormulaError(const KplFormulaResult& result, std::string_view text) {
  if (result.ok()) return {};
  std::string message = FormulaErrorText(result.error);
  if (result.error == KplFormulaError::kEmpty) return message;
  if (result.length == 0 || result.position >= text.size()) return message + " at the end of the formula";
  message += " at offset " + std::to_string(result.position) + ": ";
  // At most 40 characters of the text, control characters shown as "?".
  const std::string_view part = text.substr(result.position, result.length < 40 ? result.length : 40);
  for (char c : part) message += (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) ? '?' : c;
  if (result.length > 40) message += "...";
  return message;
}

std::string FormulaFunctionNames() {
  std::string names;
  for (const FunctionInfo& f : kFunctions) {
    if (!names.empty()) names += ", ";
    names += f.name;
  }
  return names;
}
