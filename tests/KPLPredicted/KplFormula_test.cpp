/*
 * Checks the formula evaluator and its compiled form against each other. EvaluateFormula reads a
 * text, optionally led by one '=', into a value or an error with the offset and length of the
 * fault, and DescribeFormulaError turns that result into display text. KplFormulaProgram::Compile
 * takes literal pieces with numbered slots between them, and Evaluate then takes one double per
 * slot number. The program tests use WriteIn to write each slot's number text into the pieces,
 * then require the program, wherever it gives a value, to give the text's value bit for bit,
 * including for random formulas from a fixed seed.
 */
#include "KPLPredicted/KplFormula.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <optional>
#include <charconv>
#include <cmath>
#include <numbers>
#include <random>
#include <string>
#include <vector>

namespace {

using Error = KplFormulaError;

TEST(KplFormulaTest, EvaluatesNumbersOperatorsAndFunctions) {
  struct Case {
    const char* label;
    const char* text;
    double expected;
  } cases[] = {
      {"integer", "42", 42},
      {"decimal", "3.25", 3.25},
      {"leading point", ".5", 0.5},
      {"exponent", "1.5E3", 1500},
      {"lower-case negative exponent", "2e-3", 0.002},
      {"signed exponent", "2.5E+2", 250},
      {"blanks and tabs", "  1 +\t2 ", 3},
      {"one leading =", "=1+2", 3},
      {"* before +", "1+2*3", 7},
      {"- is left-associative", "10-4-3", 3},
      {"/ is left-associative", "8/4/2", 1},
      {"unary minus binds tighter than ^", "-2^2", 4},
      {"^ is left-associative", "2^3^2", 64},
      {"negative exponent", "2^-2", 0.25},
      {"binary minus before ^", "1-2^2", -3},
      {"minus minus", "1--1", 2},
      {"unary plus", "+3", 3},
      {"parentheses", "(1+2)*3", 9},
      {"<", "1<2", 1},
      {"< false", "2<1", 0},
      {"<=", "2<=2", 1},
      {">= false", "3>=4", 0},
      {">", "3>2", 1},
      {"=", "1=1", 1},
      {"<> false", "1<>1", 0},
      {"<>", "1<>2", 1},
      {"comparison binds loosest", "1+1=2", 1},
      {"EXP", "EXP(1)", std::numbers::e},
      {"LN", "LN(EXP(2))", 2},
      {"LOG is base 10", "LOG(1000)", 3},
      {"LOG with a base", "LOG(8,2)", 3},
      {"LOG10", "LOG10(0.01)", -2},
      {"SQRT", "SQRT(16)", 4},
      {"ABS", "ABS(-2.5)", 2.5},
      {"POWER", "POWER(2,10)", 1024},
      {"MIN of three", "MIN(3,1,2)", 1},
      {"MAX of three", "MAX(3, 1, 2)", 3},
      {"IF true", "IF(1,2,3)", 2},
      {"IF false", "IF(0,2,3)", 3},
      {"IF false without else", "IF(0,2)", 0},
      {"IF on a comparison", "IF(45>40,1,2)", 1},
      {"INT rounds down", "INT(-2.5)", -3},
      {"INT of positive", "INT(2.7)", 2},
      {"ROUND as the decimal text reads", "ROUND(2.675,2)", 2.68},
      {"ROUND half away from zero", "ROUND(-1.5,0)", -2},
      {"ROUND to hundreds", "ROUND(1234,-2)", 1200},
      {"ROUND without digits", "ROUND(2.5)", 3},
      {"TRUNC toward zero", "TRUNC(-2.7)", -2},
      {"MOD takes the divisor's sign", "MOD(-3,2)", 1},
      {"SIGN", "SIGN(-4)", -1},
      {"PI", "PI()", std::numbers::pi},
      {"SUM", "SUM(1,2,3)", 6},
      {"AND", "AND(1,0)", 0},
      {"OR", "OR(0,2)", 1},
      {"NOT", "NOT(0)", 1},
      {"TRUE", "TRUE+1", 2},
      {"names without regard to case", "exp(0)+Ln(1)+sQrt(4)", 3},
      {"untaken else may fail", "IF(1,5,1/0)", 5},
      {"untaken then may fail", "IF(0,LN(-1),7)", 7},
      // The calculator's wrapping of =0.0443*HEIGHTCM-0.026*AGE-2.89 for 170 cm, 45 y.
      {"calculator formula", "((0.0443*170.000000-0.026*45.000000-2.89) *1.00) *1.0", 3.471},
      {"calculator formula, negative zero", "((-0.000000+1) *1.00) *1.0", 1},
  };
  // ROUND(2.675,2) must give 2.68 although the nearest double to 2.675 lies just below it, and IF
  // must not fail on its untaken branch, as the 1/0 and LN(-1) cases require. The tolerance is
  // 1e-12, taken relative for values of 1 or more and absolute below that.
  for (const Case& c : cases) {
    const KplFormulaResult r = EvaluateFormula(c.text);
    EXPECT_EQ(r.error, Error::kNone) << c.label << ": " << DescribeFormulaError(r, c.text);
    EXPECT_NEAR(r.value, c.expected, 1e-12 * std::max(1.0, std::fabs(c.expected))) << c.label;
  }
}

// Every text must give exactly the double std::from_chars gives, including integers and fractions
// with more digits than a double holds exactly, where digit-by-digit accumulation can round
// differently.
TEST(KplFormulaTest, NumbersReadAsTheStandardConversionReadsThem) {
  std::vector<std::string> texts = {"0.000000", "175.000000", "0.1", ".5", "5.", "9007199254740993",
                                    "9007199254740992.5", "1234567890123456789", "12345678901234567890.5",
                                    "0.0000000000000000000001", "0.00000000000000000000001", "1e22", "1.5E-7"};
  // The seed is fixed, so the 20000 random texts repeat from run to run: up to eight integer
  // digits and up to eleven fraction digits.
  std::mt19937 random(7);
  for (int i = 0; i < 20000; ++i) {
    std::string text = std::to_string(random() % 100000000);
    const int decimals = static_cast<int>(random() % 12);
    if (decimals > 0) text += "." + std::to_string(random() % 1000000000000ull).substr(0, decimals);
    texts.push_back(text);
  }
  for (const std::string& text : texts) {
    double expected = 0;
    // This is the reference value; its return is ignored because every text here is a valid
    // number.
    std::from_chars(text.data(), text.data() + text.size(), expected);
    const KplFormulaResult r = EvaluateFormula(text);
    ASSERT_TRUE(r.ok()) << text;
    // ASSERT stops at the first differing text rather than reporting thousands.
    ASSERT_EQ(r.value, expected) << text;  // the same double, to the last bit
  }
}

TEST(KplFormulaTest, GliEquationMatchesDirectComputation) {
  // FEV1, male, Caucasian, 175 cm, 45 y, with the spline texts of that age.
  const char* text =
      "EXP(-10.342+2.2196*LN(175.000000)+0.0574*LN(45.000000)-0.1589*0-0.0351*0-0.0881*0-0.0708*0+0.012345)";
  // The zero terms are left out of the direct form; they must not move the result by more than
  // 1e-13 relative.
  const double direct = std::exp(-10.342 + 2.2196 * std::log(175.0) + 0.0574 * std::log(45.0) + 0.012345);
  const KplFormulaResult r = EvaluateFormula(text);
  ASSERT_TRUE(r.ok()) << DescribeFormulaError(r, text);
  EXPECT_NEAR(r.value, direct, 1e-13 * direct);
}

TEST(KplFormulaTest, RejectsBadTextsWithTheFaultAndItsPlace) {
  constexpr std::size_t kEnd = 0;  // length 0: at the end of the text
  struct Case {
    const char* label;
    const char* text;
    Error error;
    // Offset of the fault and the span it covers; for example, "1+" faults at position 2 with
    // length 0, just past the last character.
    std::size_t position;
    std::size_t length;
  } cases[] = {
      {"empty", "", Error::kEmpty, 0, kEnd},
      {"blanks only", "  \t", Error::kEmpty, 0, kEnd},
      {"= alone", "=", Error::kEmpty, 0, kEnd},
      {"empty equation, wrapped", "(() *1.00) *1.0", Error::kSyntax, 2, 1},
      {"missing operand at end", "1+", Error::kSyntax, 2, kEnd},
      {"( never closed", "(1+2", Error::kUnbalancedParentheses, 0, 1},
      {") never opened", "1+2)", Error::kUnbalancedParentheses, 3, 1},
      {"call never closed", "MAX(1,2", Error::kUnbalancedParentheses, 3, 1},
      {"two numbers", "1 2", Error::kSyntax, 2, 1},
      {"two points", "1.2.3", Error::kSyntax, 3, 1},
      {"number glued to a name", "2AGE", Error::kSyntax, 1, 1},
      {"exponent without digits", "1E", Error::kSyntax, 1, 1},
      {"stray character", "1+#", Error::kSyntax, 2, 1},
      {"semicolon", "1;2", Error::kSyntax, 1, 1},
      {"empty argument", "MAX(1,)", Error::kSyntax, 6, 1},
      {"leftover token", "2*HEIGHTCM", Error::kUnknownName, 2, 8},
      {"unknown function", "FOO(1)", Error::kUnknownName, 0, 3},
      {"too many arguments", "SQRT(1,2)", Error::kArgumentCount, 0, 4},
      {"too few arguments", "POWER(2)", Error::kArgumentCount, 0, 5},
      {"no arguments", "MAX()", Error::kArgumentCount, 0, 3},
      {"IF with four", "IF(1,2,3,4)", Error::kArgumentCount, 0, 2},
      {"division by zero", "1/0", Error::kDivisionByZero, 1, 1},
      {"zero to a negative power", "0^-1", Error::kDivisionByZero, 1, 1},
      {"MOD by zero", "MOD(1,0)", Error::kDivisionByZero, 0, 3},
      {"LN of a negative", "LN(-1)", Error::kDomain, 0, 2},
      {"LN of zero", "2+LN(0)", Error::kDomain, 2, 2},
      {"SQRT of a negative", "SQRT(-4)", Error::kDomain, 0, 4},
      {"root of a negative", "(-8)^(1/3)", Error::kDomain, 4, 1},
      {"overflow", "EXP(1000)", Error::kOverflow, 0, 3},
      {"overflow in a product", "1E300*1E300", Error::kOverflow, 5, 1},
      {"number too large", "1E999", Error::kNumberOutOfRange, 0, 5},
      {"taken branch fails", "IF(1,1/0,2)", Error::kDivisionByZero, 6, 1},
      {"first arithmetic fault counts", "LN(-1)+1/0", Error::kDomain, 0, 2},
      {"structure beats arithmetic", "1/0+(", Error::kSyntax, 5, kEnd},
  };
  // Every error leaves a value of 0, and the place is checked for every error but kEmpty. A syntax
  // fault at the end outranks the earlier 1/0, while among arithmetic faults the leftmost wins.
  // Faults in function arguments point at the function name, for example offset 0 and length 4 for
  // SQRT.
  for (const Case& c : cases) {
    const KplFormulaResult r = EvaluateFormula(c.text);
    EXPECT_EQ(r.error, c.error) << c.label << ": " << DescribeFormulaError(r, c.text);
    EXPECT_EQ(r.value, 0.0) << c.label;
    if (c.error != Error::kEmpty) {
      EXPECT_EQ(r.position, c.position) << c.label;
      EXPECT_EQ(r.length, c.length) << c.label;
    }
  }
}

TEST(KplFormulaTest, DescribesErrorsForDisplay) {
  struct Case {
    const char* text;
    const char* expected;
  } cases[] = {
      {"1+1", ""},
      {"", "empty formula"},
      {"2*HEIGHTCM", "unknown name at offset 2: HEIGHTCM"},
      {"1+", "syntax error at the end of the formula"},
      {"1+\x01", "syntax error at offset 2: ?"},
      {"1/0", "division by zero at offset 1: /"},
  };
  // Success gives an empty string, a length of 0 reads as the end of the formula, and an
  // unprintable character shows as '?'.
  for (const Case& c : cases) {
    EXPECT_EQ(DescribeFormulaError(EvaluateFormula(c.text), c.text), c.expected) << c.text;
  }
}

TEST(KplFormulaTest, DeepAndLongTextsNeitherOverflowTheStackNorFail) {
  // Nesting past the limit fails with kTooDeep, whether the parentheses close, stay open, or
  // belong to calls.
  const std::string tooDeep = std::string(10000, '(') + "1" + std::string(10000, ')');
  EXPECT_EQ(EvaluateFormula(tooDeep).error, Error::kTooDeep);
  const std::string unclosed(10000, '(');
  EXPECT_EQ(EvaluateFormula(unclosed).error, Error::kTooDeep);
  std::string calls;
  for (int i = 0; i < 10000; ++i) calls += "ABS(";
  EXPECT_EQ(EvaluateFormula(calls + "1").error, Error::kTooDeep);

  // Exactly kKplFormulaMaxDepth levels still evaluate and one more fails, so the limit is
  // inclusive.
  const int depth = kKplFormulaMaxDepth;
  const std::string deepest = std::string(depth, '(') + "1" + std::string(depth, ')');
  EXPECT_EQ(EvaluateFormula(deepest).value, 1);
  const std::string oneTooDeep = "(" + deepest + ")";
  EXPECT_EQ(EvaluateFormula(oneTooDeep).error, Error::kTooDeep);

  // Signs and operator chains are loops, not recursion.
  EXPECT_EQ(EvaluateFormula(std::string(10000, '-') + "1").value, 1);
  // An even count of minus signs gives 1, and an odd count gives -1.
  EXPECT_EQ(EvaluateFormula(std::string(10001, '-') + "1").value, -1);
  std::string sum;
  for (int i = 0; i < 50000; ++i) sum += "1+";
  sum += "1";
  ASSERT_GT(sum.size(), 100000u);
  // 50000 copies of "1+" plus a final 1 sum to 50001 over 100001 characters.
  EXPECT_EQ(EvaluateFormula(sum).value, 50001);
}

}  // namespace

// A program's value, where it gives one, is the text's value bit for bit.
namespace program {

// A formula with its slots written in as text, beside the numbers the program receives.
struct Written {
  std::string text;
  std::vector<double> values;
  bool numbers = true;  // every slot text reads as a number
};

// Expects one more literal than slots. values is indexed by slot number and the text by position:
// literals "5-" and "" with slot text "-3.000000" give the text "5--3.000000".
Written WriteIn(const std::vector<std::string>& literals, const std::vector<std::uint16_t>& slots,
                const std::vector<std::string>& slotTexts) {
  Written out;
  out.values.assign(slotTexts.size(), 0.0);
  for (std::size_t k = 0; k < slotTexts.size(); ++k) {
    const auto number = KplFormulaNumber(slotTexts[k]);
    if (number) out.values[k] = *number;
    // A single slot text that is not a number makes the whole write-in unusable for comparison.
    out.numbers = out.numbers && number.has_value();
  }
  for (std::size_t i = 0; i < literals.size(); ++i) {
    if (i > 0) out.text += slotTexts[slots[i - 1]];
    out.text += literals[i];
  }
  return out;
}

// With mustCompile, the program must exist and fail exactly where the text fails; otherwise only a
// value it does give is checked. bit_cast compares bits, so 0 and -0 differ.
void ExpectSameAsText(const std::vector<std::string>& literals, const std::vector<std::uint16_t>& slots,
                      const std::vector<std::string>& slotTexts, bool mustCompile) {
  const auto compiled = KplFormulaProgram::Compile(literals, slots);
  const Written written = WriteIn(literals, slots, slotTexts);
  SCOPED_TRACE(written.text);
  if (mustCompile) {
    ASSERT_TRUE(compiled.has_value());
  }
  // Nothing to compare when compilation was refused or a slot text is not a number.
  if (!compiled || !written.numbers) return;
  const auto value = compiled->Evaluate(written.values);
  const KplFormulaResult text = EvaluateFormula(written.text);
  if (mustCompile) {
    EXPECT_EQ(value.has_value(), text.ok());
  }
  if (!value) return;
  ASSERT_TRUE(text.ok()) << FormulaErrorText(text.error);
  EXPECT_EQ(std::bit_cast<std::uint64_t>(*value), std::bit_cast<std::uint64_t>(text.value)) << *value;
}

TEST(KplFormulaProgramTest, GivesTheValueOfTheTextWithTheNumbersWrittenIn) {
  struct Case {
    std::vector<std::string> literals;
    std::vector<std::string> slotTexts;  // slot i reads slotTexts[i]
  } cases[] = {
      {{"EXP(-10.342+2.2196*LN(", ")+0.0574*LN(", ")+", ")"}, {"172.500000", "45.250000", "-0.031250"}},
      {{"((", "^2) *1.00) *1.0"}, {"-3.000000"}},  // a negative number keeps its sign under ^
      {{"-", "^2"}, {"-3.000000"}},
      {{"5-", ""}, {"-3.000000"}},
      {{"5--", ""}, {"-3.000000"}},
      {{"2^-", ""}, {"3.000000"}},
      {{"-", ""}, {"-0.000000"}},  // a signed zero stays signed
      {{"IF(", ">=18, ", "*2, 0)"}, {"25.000000", "1.5"}},
      {{"IF(", ">=18, ", ")"}, {"12.000000", "1.5"}},
      {{"MAX(", ", ", ", 3) + ROUND(", ", 2) + MOD(", ", 7) + SQRT(ABS(", "))"},
       {"1.25", "-2.5", "2.675000", "-10.000000", "-16.000000"}},
      {{" = ", " <> ", " < 1"}, {"1.000000", "1.000000"}},
      {{"", "<=", ""}, {"1.000000", "2.000000"}},
      {{"(", "+", ")/(", "-", ")"}, {"0.100000", "0.200000", "0.300000", "0.300000"}},  // division by zero
      {{"LN(", ")"}, {"-1.000000"}},                                                   // a domain fault
      {{"EXP(", ")"}, {"1000.000000"}},                                                // an overflow
      {{"0^", ""}, {"-2.000000"}},
      {{"PI( )*", "+SUM(", ",2)"}, {"2.000000", "-1.000000"}},
      {{"1", ""}, {"1"}},
      // A constant or a slot taken straight into the operation after it.
      {{"2.5-LN(", ")-3*EXP(", ")+0.5*LN(", ")"}, {"1.000000", "0.500000", "2.000000"}},
      {{"3-", "-", "/4+", "/0.5"}, {"2.000000", "-1.250000", "0.000000"}},
      {{"7/", ""}, {"0.000000"}},
      {{"", "/0"}, {"2.000000"}},
      {{"2^", "+", "^-1"}, {"-3.000000", "0.000000"}},
      {{"", "^0.5-", "^2"}, {"-4.000000", "-0.000000"}},
      {{"-0.0079*", "+-0.0381*", "+1E308*", ""}, {"1", "0", "10.000000"}},
  };
  for (const Case& c : cases) {
    std::vector<std::uint16_t> slots;
    // Slot i fills gap i, so slotTexts is read in order.
    for (std::size_t i = 0; i + 1 < c.literals.size(); ++i) slots.push_back(static_cast<std::uint16_t>(i));
    // Only the case whose literal is 1 may be refused: its slot writes in as 11, a number formed
    // across the slot.
    const bool mustCompile = c.literals.front() != "1";
    ExpectSameAsText(c.literals, slots, c.slotTexts, mustCompile);
  }
}

TEST(KplFormulaProgramTest, LeavesToTheTextWhatDependsOnTheDigitsAroundASlot) {
  // Numbers that would run into the text around them, texts that do not
  // parse, slots that are not numbers.
  const std::vector<std::vector<std::string>> uncompiled = {
      {"2", ""}, {"", "E2"}, {"", "2"}, {"", ".5"}, {"1.", ""}, {"X", ""},
      {"(1)", ""}, {"", "", ""}, {"(", ""}, {"FOO(", ")"}, {"ROUND(", ",1,2,3)"}, {"", "+"},
  };
  // Each literal set must be refused: a slot glued to digits, a point or an exponent, a slot after
  // a name or a closed parenthesis, two slots side by side, or text that does not parse.
  for (const auto& literals : uncompiled) {
    // Every slot is slot 0, because the refusals do not depend on slot numbers.
    std::vector<std::uint16_t> slots(literals.size() - 1, 0);
    EXPECT_FALSE(KplFormulaProgram::Compile(literals, slots).has_value()) << literals.front() << "|" << literals.back();
  }
  for (const char* text : {"inf", "nan", "-nan", "1e", "+1", " 1", "1 ", "", "-", "1.2.3", "0x10", "1e400"}) {
    // Rejected here: named values, a leading plus, blanks, an empty text or a lone sign, two
    // points, hex and a value past the double range; slot texts such as -3.000000 in the cases
    // above show that a leading minus is read.
    EXPECT_FALSE(KplFormulaNumber(text).has_value()) << text;
  }
}

// Random formulas over slots and constants: the program agrees with the text
// wherever it gives a value, and gives one wherever the text has one outside
// IF.
void RandomFormula(std::mt19937& random, int depth, std::vector<std::string>& literals,
                   std::vector<std::uint16_t>& slots, std::uint16_t slotCount, bool& usesIf) {
  // At depth 0 only a slot or a constant can be picked, which ends the recursion; otherwise the
  // picks are 0-1 a slot, 2 a constant, 3-7 a binary operator, 8 a sign, 9 a one-argument call, 10
  // a two-argument call and 11 IF.
  std::uniform_int_distribution<int> pick(0, depth <= 0 ? 2 : 11);
  const auto sub = [&] { return RandomFormula(random, depth - 1, literals, slots, slotCount, usesIf); };
  switch (pick(random)) {
    case 0: case 1: {  // a slot
      // A slot closes the current literal: its number is pushed and an empty literal is opened for
      // the text after it.
      slots.push_back(static_cast<std::uint16_t>(random() % slotCount));
      literals.emplace_back();
      return;
    }
    case 2: {
      static const char* kConstants[] = {"0", "1", "2.5", ".25", "1E2", "0.0001", "3"};
      // Every sub-formula is bounded by an operator, parenthesis, sign or comma, so a constant
      // never touches a slot's digits.
      literals.back() += kConstants[random() % std::size(kConstants)];
      return;
    }
    case 3: case 4: case 5: case 6: case 7: {
      static const char* kOps[] = {"+", "-", "*", "/", "^", "=", "<>", "<", "<=", ">", ">="};
      literals.back() += "(";
      sub();
      literals.back() += kOps[random() % std::size(kOps)];
      sub();
      literals.back() += ")";
      return;
    }
    case 8:
      // Either one sign or two separated by a blank, which the text must read as a double
      // negation.
      literals.back() += random() % 2 != 0 ? "-" : "- -";
      sub();
      return;
    case 9: {
      static const char* kOne[] = {"LN(", "EXP(", "SQRT(", "ABS(", "INT(", "SIGN(", "NOT("};
      literals.back() += kOne[random() % std::size(kOne)];
      sub();
      literals.back() += ")";
      return;
    }
    case 10: {
      static const char* kMany[] = {"MAX(", "MIN(", "SUM(", "ROUND(", "LOG(", "POWER(", "MOD(", "AND("};
      literals.back() += kMany[random() % std::size(kMany)];
      sub();
      literals.back() += ", ";
      sub();
      literals.back() += ")";
      return;
    }
    default:
      // Marked because an untaken branch may fail, so the program can give no value where the text
      // gives one.
      usesIf = true;
      literals.back() += "IF(";
      sub();
      literals.back() += ",";
      sub();
      literals.back() += ",";
      sub();
      literals.back() += ")";
      return;
  }
}

TEST(KplFormulaProgramTest, RandomFormulasAgreeWithTheirTexts) {
  // The seed is fixed, so the 4000 formulas repeat from run to run; each uses three slots, and
  // each slot reads a text picked at random, signed zeros included.
  std::mt19937 random(20261213);
  const char* kTexts[] = {"0.000000", "-0.000000", "1.000000",  "-1.000000",   "2.500000", "-2.500000",
                          "45.250000", "172.000000", "0.031250", "-0.031250", "1000.000000", "3"};
  int evaluated = 0;
  for (int n = 0; n < 4000; ++n) {
    std::vector<std::string> literals(1);
    std::vector<std::uint16_t> slots;
    bool usesIf = false;
    RandomFormula(random, 4, literals, slots, 3, usesIf);
    std::vector<std::string> slotTexts;
    for (int k = 0; k < 3; ++k) slotTexts.emplace_back(kTexts[random() % std::size(kTexts)]);
    const auto compiled = KplFormulaProgram::Compile(literals, slots);
    const Written written = WriteIn(literals, slots, slotTexts);
    SCOPED_TRACE(written.text);
    // Every slot here stands where a number may: the text always compiles.
    ASSERT_TRUE(compiled.has_value());
    const auto value = compiled->Evaluate(written.values);
    const KplFormulaResult text = EvaluateFormula(written.text);
    // Outside IF, the program and the text must agree on whether a value exists.
    if (!usesIf) {
      EXPECT_EQ(value.has_value(), text.ok());
    }
    if (!value) continue;
    ++evaluated;
    ASSERT_TRUE(text.ok());
    // The comparison is by bits, so the sign of a zero must match too.
    ASSERT_EQ(std::bit_cast<std::uint64_t>(*value), std::bit_cast<std::uint64_t>(text.value)) << *value;
  }
  EXPECT_GT(evaluated, 1000);  // the random texts are not mostly faults
}

}  // namespace program
