// KplFormula: the formula language of the spreadsheet grid, parsed and
// evaluated in one pass.
//
// The calculators write reference equations with every token already replaced
// by a number, so a formula is arithmetic on numbers: + - * / ^, comparisons
// (= <> < > <= >=, giving 1 or 0), parentheses and a few functions, with a
// spreadsheet's precedence (unary minus binds tighter than ^, ^ is left-
// associative). Names are matched without regard to case; one leading "=" is
// allowed. Evaluation never throws and never recurses without bound; a formula
// that does not parse or whose value is not a finite number gives an error
// and the value 0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Why a formula has no value.
enum class KplFormulaError {
  kNone,
  kEmpty,                  // nothing but blanks
  kSyntax,                 // an unexpected character or token
  kUnbalancedParentheses,  // a "(" without ")" or the reverse
  kUnknownName,            // a name that is neither a constant nor a function
  kArgumentCount,          // a function called with too few or too many arguments
  kTooDeep,                // parentheses nested beyond kKplFormulaMaxDepth
  kNumberOutOfRange,       // a number literal beyond the range of a double
  kDivisionByZero,         // x/0, or 0 raised to a negative power
  kDomain,                 // LN or SQRT of a negative number and the like
  kOverflow,               // a result too large for a double
};

// How deeply parentheses and function calls may nest.
inline constexpr int kKplFormulaMaxDepth = 256;

// The outcome of one evaluation. `position` and `length` mark the part of the
// text that caused the error (length 0: the end of the text).
struct KplFormulaResult {
  double value = 0.0;  // 0 unless error is kNone
  KplFormulaError error = KplFormulaError::kNone;
  std::size_t position = 0;
  std::size_t length = 0;

  [[nodiscard]] bool ok() const { return error == KplFormulaError::kNone; }
};

// Parses and evaluates `text`.
[[nodiscard]] KplFormulaResult EvaluateFormula(std::string_view text) noexcept;

// The short text of an error code ("division by zero"); "" for kNone.
[[nodiscard]] const char* FormulaErrorText(KplFormulaError error) noexcept;

// A message for display: the error's text, where it is and the text there
// ("unknown name HEIGHTCM at offset 12"); "" when the result has no error.
[[nodiscard]] std::string DescribeFormulaError(const KplFormulaResult& result, std::string_view text);

// The names of the functions, in alphabetical order, for help texts.
[[nodiscard]] std::string FormulaFunctionNames();

// The number a formula reads from `text` where a number may stand: an
// optional "-", then a number literal ("-3.250000", as "%f" writes it).
// Nothing for any other text.
[[nodiscard]] std::optional<double> KplFormulaNumber(std::string_view text) noexcept;

// A formula parsed once whose numbers at some places ("slots") change from
// one evaluation to the next. Its value is the one EvaluateFormula gives for
// the text with each slot's number written in, or nothing where that text has
// an error or the program cannot tell; the text is then evaluated instead.
class KplFormulaProgram {
 public:
  // Compiles literals[0] slot literals[1] slot … literals[n]; slot i reads
  // Evaluate's values[slots[i]]. Nothing when the text does not parse, or a
  // slot stands where a number would run into the text around it.
  [[nodiscard]] static std::optional<KplFormulaProgram> Compile(std::span<const std::string> literals,
                                                                std::span<const std::uint16_t> slots);

  // The formula's value with the slots' numbers; values[k] must be what
  // KplFormulaNumber gives for the k-th text.
  [[nodiscard]] std::optional<double> Evaluate(std::span<const double> values) const noexcept;

  struct Op {
    std::uint8_t code;
    std::uint8_t count;     // a call's arguments
    std::uint8_t function;  // a call's function, by its place in the table
    std::uint16_t slot;     // a slot's index into the values
    double number;          // a constant
  };

 private:
  std::vector<Op> ops_;
  std::size_t stack_ = 0;  // the most values the evaluation holds at once
  std::uint16_t values_ = 0;  // one more than the largest slot index
  friend class KplFormulaCompiler;
};
