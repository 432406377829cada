// Typed wrapper members generated from one table per wrapper class.
//
// A table is an X-macro list of rows X(Name, dispatch id, parameter codes...),
// the codes from dispatch_param below. KPL_DISPATCH_DECLARE_MEMBER declares a
// row as `void Name(params);` in the class body, KPL_DISPATCH_DEFINE_MEMBER
// defines it as one method call of the dispatch id with the arguments in order.
#pragma once

#include <array>
#include <cstdint>
#include <utility>

#include "KPLPlatform/DispatchDriver.h"

namespace kpl::platform {

// The parameter codes: the member's parameter type and how it is passed.
namespace dispatch_param {

struct I2 {
  using Type = std::int16_t;
  static DispatchArgument Make(Type value) { return DispatchArgument::I2(value); }
};
struct I4 {
  using Type = std::int32_t;
  static DispatchArgument Make(Type value) { return DispatchArgument::I4(value); }
};
struct R8 {
  using Type = double;
  static DispatchArgument Make(Type value) { return DispatchArgument::R8(value); }
};
struct DATE {  // days since 30 December 1899
  using Type = double;
  static DispatchArgument Make(Type value) { return DispatchArgument::Date(value); }
};
struct STR {  // UTF-8
  using Type = const char*;
  static DispatchArgument Make(Type value) { return DispatchArgument::Str(value); }
};
struct DISP {
  using Type = Dispatch*;
  static DispatchArgument Make(Type value) { return DispatchArgument::Disp(value); }
};
struct VAR {
  using Type = const Variant&;
  static DispatchArgument Make(Type value) { return DispatchArgument::Var(value); }
};
// By reference: the object writes the output.
struct PI2 {
  using Type = std::int16_t*;
  static DispatchArgument Make(Type out) { return DispatchArgument::I2Ref(out); }
};
struct PI4 {
  using Type = std::int32_t*;
  static DispatchArgument Make(Type out) { return DispatchArgument::I4Ref(out); }
};
struct PR4 {
  using Type = float*;
  static DispatchArgument Make(Type out) { return DispatchArgument::R4Ref(out); }
};
struct PR8 {
  using Type = double*;
  static DispatchArgument Make(Type out) { return DispatchArgument::R8Ref(out); }
};
struct PDATE {
  using Type = double*;
  static DispatchArgument Make(Type out) { return DispatchArgument::DateRef(out); }
};
struct PSTR {  // a new string the caller owns
  using Type = AutomationString*;
  static DispatchArgument Make(Type out) { return DispatchArgument::StrRef(out); }
};
struct PVAR {  // the caller owns and clears it
  using Type = Variant*;
  static DispatchArgument Make(Type out) { return DispatchArgument::VarRef(out); }
};

}  // namespace dispatch_param

template <typename... Arguments>
[[nodiscard]] std::array<DispatchArgument, sizeof...(Arguments)> MakeDispatchArguments(Arguments&&... arguments) {
  return {std::forward<Arguments>(arguments)...};
}

}  // namespace kpl::platform

// End of the interface. The macros that walk a row follow.

// Calls f(code, n) for each of at most 16 codes, separated by commas; n counts
// down to 1 so each parameter gets its own name.
#define KPL_DP_CAT(a, b) KPL_DP_CAT_(a, b)
#define KPL_DP_CAT_(a, b) a##b
#define KPL_DP_COUNT(...) KPL_DP_COUNT_(__VA_ARGS__, 16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0)
#define KPL_DP_COUNT_(_1, _2, _3, _4, _5, _6, _7, _8, _9, _10, _11, _12, _13, _14, _15, _16, n, ...) n
#define KPL_DP_EACH(f, ...) KPL_DP_CAT(KPL_DP_EACH_, KPL_DP_COUNT(__VA_ARGS__))(f, __VA_ARGS__)
#define KPL_DP_EACH_1(f, a) f(a, 1)
#define KPL_DP_EACH_2(f, a, ...) f(a, 2), KPL_DP_EACH_1(f, __VA_ARGS__)
#define KPL_DP_EACH_3(f, a, ...) f(a, 3), KPL_DP_EACH_2(f, __VA_ARGS__)
#define KPL_DP_EACH_4(f, a, ...) f(a, 4), KPL_DP_EACH_3(f, __VA_ARGS__)
#define KPL_DP_EACH_5(f, a, ...) f(a, 5), KPL_DP_EACH_4(f, __VA_ARGS__)
#define KPL_DP_EACH_6(f, a, ...) f(a, 6), KPL_DP_EACH_5(f, __VA_ARGS__)
#define KPL_DP_EACH_7(f, a, ...) f(a, 7), KPL_DP_EACH_6(f, __VA_ARGS__)
#define KPL_DP_EACH_8(f, a, ...) f(a, 8), KPL_DP_EACH_7(f, __VA_ARGS__)
#define KPL_DP_EACH_9(f, a, ...) f(a, 9), KPL_DP_EACH_8(f, __VA_ARGS__)
#define KPL_DP_EACH_10(f, a, ...) f(a, 10), KPL_DP_EACH_9(f, __VA_ARGS__)
#define KPL_DP_EACH_11(f, a, ...) f(a, 11), KPL_DP_EACH_10(f, __VA_ARGS__)
#define KPL_DP_EACH_12(f, a, ...) f(a, 12), KPL_DP_EACH_11(f, __VA_ARGS__)
#define KPL_DP_EACH_13(f, a, ...) f(a, 13), KPL_DP_EACH_12(f, __VA_ARGS__)
#define KPL_DP_EACH_14(f, a, ...) f(a, 14), KPL_DP_EACH_13(f, __VA_ARGS__)
#define KPL_DP_EACH_15(f, a, ...) f(a, 15), KPL_DP_EACH_14(f, __VA_ARGS__)
#define KPL_DP_EACH_16(f, a, ...) f(a, 16), KPL_DP_EACH_15(f, __VA_ARGS__)

#define KPL_DP_PARAM(code, n) ::kpl::platform::dispatch_param::code::Type p##n
#define KPL_DP_ARGUMENT(code, n) ::kpl::platform::dispatch_param::code::Make(p##n)

// In a class body: `void name(params);`.
#define KPL_DISPATCH_DECLARE_MEMBER(name, id, ...) void name(__VA_OPT__(KPL_DP_EACH(KPL_DP_PARAM, __VA_ARGS__)));

// At namespace scope: the member of `cls` as one method call of `id`.
#define KPL_DISPATCH_DEFINE_MEMBER(cls, name, id, ...)                                                     \
  void cls::name(__VA_OPT__(KPL_DP_EACH(KPL_DP_PARAM, __VA_ARGS__))) {                                     \
    auto arguments =                                                                                        \
        ::kpl::platform::MakeDispatchArguments(__VA_OPT__(KPL_DP_EACH(KPL_DP_ARGUMENT, __VA_ARGS__)));      \
    InvokeMethod(id, arguments);                                                                            \
  }
