// The automation wrappers against a recording dispatch object: every member of
// every wrapper is called and checked against the members' reference list in
// tests/data/automation_members.txt; lifetime and failures of the wrappers.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "KPLATLLibs/IKPLConsult.h"
#include "KPLATLLibs/IKPLExCalc.h"
#include "KPLATLLibs/IKPLExporter.h"
#include "KPLHL7ATLLib/IHL7Exporter.h"

namespace {

using kpl::platform::AutomationString;
using kpl::platform::Dispatch;
using kpl::platform::DispatchArgument;
using kpl::platform::DispatchError;
using kpl::platform::DispatchException;
using kpl::platform::DispId;
using kpl::platform::InvokeFlags;
using kpl::platform::InvokeStatus;
using kpl::platform::Variant;
using kpl::platform::VarType;
using namespace kpl::platform::dispatch_param;

// Converts UTF-8 test text to the automation string type; used for the expected string inputs, the
// server's string outputs and the initial by-reference text.
AutomationString Text(const std::string& utf8) { return AutomationString::FromUtf8(utf8).value(); }

// What the server writes into the by-reference argument at `position`.
std::int16_t OutI2(int position) { return static_cast<std::int16_t>(-300 - position); }
// Every output folds in the argument's position, so two by-reference arguments of one type get
// different values: a wrapper that swaps positions 1 and 2 sees 100002 at position 1 where 100001
// is expected.
std::int32_t OutI4(int position) { return 100000 + position; }
float OutR4(int position) { return 0.5f + static_cast<float>(position); }
double OutR8(int position) { return 0.25 + position; }
double OutDate(int position) { return 46000.75 + position; }
AutomationString OutStr(int position) { return Text("out \xC3\xA9 " + std::to_string(position)); }
// The first byte carries the position, for example position 3 gives the bytes 3, 0xFF, 0x00.
Variant OutVar(int position) { return Variant::Bytes({static_cast<std::uint8_t>(position), 0xFF, 0x00}); }

// Gives the parameter code the reference list uses: a by-reference string is "&STR", a by-value
// double "R8", and any type missing from the table "?", which matches no reference entry.
std::string CodeOf(const DispatchArgument& argument) {
  static const std::map<VarType, std::string> kNames = {
      {VarType::kI2, "I2"},   {VarType::kI4, "I4"},     {VarType::kR4, "R4"},         {VarType::kR8, "R8"},
      {VarType::kDate, "DATE"}, {VarType::kStr, "STR"}, {VarType::kDispatch, "DISP"}, {VarType::kVariant, "VAR"}};
  auto found = kNames.find(argument.Type());
  const std::string name = found == kNames.end() ? "?" : found->second;
  return argument.IsByRef() ? "&" + name : name;
}

// One Invoke as the server saw it; the three vectors run parallel, indexed by argument position.
struct RecordedCall {
  DispId id = 0;
  InvokeFlags flags{};
  // True when the caller passed a result pointer; the member walk expects false for every member.
  bool resultWanted = false;
  std::vector<std::string> codes;
  std::vector<Variant> values;             // by-value arguments, empty for the others
  std::vector<Dispatch*> dispatchObjects;  // DISP arguments, null for the others
};

// A dispatch object that counts its references, records every call and writes
// outputs into by-reference arguments by their position.
class RecordingServer final : public Dispatch {
 public:
  // Counts the call and returns the count after the increment.
  std::uint32_t AddRef() noexcept override {
    ++addRefs;
    return static_cast<std::uint32_t>(++references);
  }
  // Decrements even below zero, but first flags a release made with no reference left, which the
  // lifetime test checks.
  std::uint32_t Release() noexcept override {
    ++releases;
    if (references == 0) overReleased = true;
    return static_cast<std::uint32_t>(--references);
  }
  // Throws when throwOnInvoke is set. Otherwise it records each argument's code, its value
  // (by-value only) and its dispatch pointer, and writes an output into each by-reference argument
  // in order. A by-reference argument it cannot write ends the call with an error status and
  // records nothing, so the member walk sees zero calls. Otherwise it returns `answer`.
  InvokeStatus Invoke(DispId id, InvokeFlags flags, std::span<DispatchArgument> arguments, Variant* result) override {
    if (throwOnInvoke) throw std::runtime_error("server crashed");
    RecordedCall call{id, flags, result != nullptr, {}, {}, {}};
    for (std::size_t i = 0; i < arguments.size(); ++i) {
      const DispatchArgument& argument = arguments[i];
      call.codes.push_back(CodeOf(argument));
      call.values.push_back(argument.IsByRef() ? Variant() : argument.Value());
      call.dispatchObjects.push_back(argument.DispatchValue());
      // Returning here leaves outputs already written into earlier by-reference arguments but no
      // recorded call.
      if (argument.IsByRef() && !WriteOutput(argument, static_cast<int>(i))) return {-2147352571, "type mismatch"};
    }
    calls.push_back(std::move(call));
    return answer;
  }

  // A walk takes one extra reference before attaching and the wrapper releases one when destroyed,
  // so a balanced walk ends back at 1.
  int references = 1;  // the reference handed to whoever attaches the server
  int addRefs = 0;
  int releases = 0;
  bool overReleased = false;
  bool throwOnInvoke = false;
  // Status returned by every Invoke that gets past its arguments; tests set it to make calls fail.
  InvokeStatus answer;
  std::vector<RecordedCall> calls;

 private:
  // Ref<T> gives null when the argument is not a reference to T; the false result then becomes
  // Invoke's type-mismatch status.
  template <typename T>
  static bool Write(const DispatchArgument& argument, T value) {
    T* out = argument.Ref<T>();
    if (!out) return false;
    *out = std::move(value);
    return true;
  }
  static bool WriteOutput(const DispatchArgument& argument, int position) {
    switch (argument.Type()) {
      case VarType::kI2: return Write(argument, OutI2(position));
      case VarType::kI4: return Write(argument, OutI4(position));
      case VarType::kR4: return Write(argument, OutR4(position));
      case VarType::kR8: return Write(argument, OutR8(position));
      case VarType::kDate: return Write(argument, OutDate(position));
      case VarType::kStr: return Write(argument, OutStr(position));
      case VarType::kVariant: return Write(argument, OutVar(position));
      default: return false;
    }
  }
};

// One parameter of a member call: what the test passes for code C at
// `position`, and the check of what the server saw or wrote.
template <typename C>
struct Slot;

// Holds both the value handed to the wrapper and the Variant the server must have received at the
// same position: Slot<I4> at position 1 passes 70001 and expects Variant::I4(70001).
template <typename T>
struct ValueSlot {
  int position;
  Variant expected;
  T value;
  T Pass() const { return value; }
  void Check(const RecordedCall& call, const std::string& where) const {
    EXPECT_EQ(call.values.at(static_cast<std::size_t>(position)), expected) << where << " argument " << position;
  }
};
template <>
struct Slot<I2> : ValueSlot<std::int16_t> {
  // Negative inputs, position 0 passing -200, kept apart from the -300 range of the I2 outputs.
  explicit Slot(int p) : ValueSlot{p, Variant::I2(static_cast<std::int16_t>(-200 - p)), static_cast<std::int16_t>(-200 - p)} {}
};
template <>
struct Slot<I4> : ValueSlot<std::int32_t> {
  explicit Slot(int p) : ValueSlot{p, Variant::I4(70000 + p), 70000 + p} {}
};
template <>
struct Slot<R8> : ValueSlot<double> {
  explicit Slot(int p) : ValueSlot{p, Variant::R8(1.5 + p), 1.5 + p} {}
};
template <>
struct Slot<DATE> : ValueSlot<double> {
  explicit Slot(int p) : ValueSlot{p, Variant::Date(45000.5 + p), 45000.5 + p} {}
};
template <>
struct Slot<STR> {
  int position;
  // Relies on `position` being declared first, since default member initializers run in
  // declaration order.
  std::string text = "in \xC3\xBC\xE2\x82\xAC\xF0\x9F\x98\x80 " + std::to_string(position);  // ü, euro, a 4-byte sign
  // The pointer stays valid during the call because the slot lives in CallMember's tuple until the
  // checks are done.
  const char* Pass() const { return text.c_str(); }
  void Check(const RecordedCall& call, const std::string& where) const {
    // The expected Variant comes from converting the same UTF-8, so the check covers the wrapper's
    // conversion of multi-byte characters.
    EXPECT_EQ(call.values.at(static_cast<std::size_t>(position)), Variant::Str(Text(text))) << where;
  }
};
template <>
struct Slot<VAR> {
  int position;
  // The last byte is the position, so arguments of this type differ from one another.
  Variant value = Variant::Bytes({1, 2, static_cast<std::uint8_t>(position)});
  const Variant& Pass() const { return value; }
  void Check(const RecordedCall& call, const std::string& where) const {
    EXPECT_EQ(call.values.at(static_cast<std::size_t>(position)), value) << where;
  }
};

// One function-local static server passed as every DISP argument; the check compares pointers, so
// it tells whether the wrapper handed on the very same object.
RecordingServer& Listener() {
  static RecordingServer listener;
  return listener;
}
template <>
struct Slot<DISP> {
  int position;
  Dispatch* Pass() const { return &Listener(); }
  void Check(const RecordedCall& call, const std::string& where) const {
    EXPECT_EQ(call.dispatchObjects.at(static_cast<std::size_t>(position)), &Listener()) << where;
  }
};

// A by-reference slot starts with content the output must replace.
template <typename T>
struct RefSlot {
  int position;
  // The variable whose address the wrapper receives. Its starting value differs from every Out*
  // result, so a wrapper that never copies the output back fails.
  T out;
  T expected;
  // Non-const because the wrapper writes through the pointer after the call.
  T* Pass() { return &out; }
  // Ignores the recorded call: Invoke stored an empty Variant for by-reference arguments, so only
  // the written output is checked.
  void Check(const RecordedCall&, const std::string& where) const {
    EXPECT_EQ(out, expected) << where << " output " << position;
  }
};
template <>
struct Slot<PI2> : RefSlot<std::int16_t> {
  // Position 2 expects -302 after starting from 7.
  explicit Slot(int p) : RefSlot{p, 7, OutI2(p)} {}
};
template <>
struct Slot<PI4> : RefSlot<std::int32_t> {
  explicit Slot(int p) : RefSlot{p, 7, OutI4(p)} {}
};
template <>
struct Slot<PR4> : RefSlot<float> {
  explicit Slot(int p) : RefSlot{p, 7.0f, OutR4(p)} {}
};
template <>
struct Slot<PR8> : RefSlot<double> {
  explicit Slot(int p) : RefSlot{p, 7.0, OutR8(p)} {}
};
template <>
struct Slot<PDATE> : RefSlot<double> {
  explicit Slot(int p) : RefSlot{p, 7.0, OutDate(p)} {}
};
template <>
struct Slot<PSTR> : RefSlot<AutomationString> {
  explicit Slot(int p) : RefSlot{p, Text("old text"), OutStr(p)} {}
};
template <>
struct Slot<PVAR> : RefSlot<Variant> {
  explicit Slot(int p) : RefSlot{p, Variant::I4(7), OutVar(p)} {}
};

struct ObservedMember {
  std::string name;
  DispId id = 0;
  std::string params;  // as in the reference list: "I4, &STR" or "-"
};

// Calls one member through `call` with a slot per parameter code, checks the
// arguments the server saw and the outputs it wrote back.
template <typename... Codes, typename Wrapper, typename Call>
ObservedMember CallMember(RecordingServer& server, Wrapper& wrapper, const std::string& name, Call call) {
  // Starts with id -1 and params "?", so a member that did not make exactly one call cannot match
  // a reference entry.
  ObservedMember observed{name, -1, "?"};
  const std::size_t before = server.calls.size();
  // The template lambda pairs each parameter code with its position I. Slots are built and passed
  // with that position, and the server writes outputs by it.
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    // All slots live in one tuple until the checks run, so by-reference outputs and string buffers
    // outlive the call.
    std::tuple<Slot<Codes>...> slots{Slot<Codes>(static_cast<int>(I))...};
    call(wrapper, std::get<I>(slots).Pass()...);
    // Exactly one Invoke per member; zero also covers Invoke's early type-mismatch return.
    if (server.calls.size() != before + 1) {
      ADD_FAILURE() << name << " made " << server.calls.size() - before << " calls";
      return;
    }
    const RecordedCall& recorded = server.calls.back();
    // Every wrapper member must invoke as a plain method that wants no result.
    EXPECT_EQ(recorded.flags, InvokeFlags::kMethod) << name;
    EXPECT_FALSE(recorded.resultWanted) << name;
    (std::get<I>(slots).Check(recorded, name), ...);
    observed.id = recorded.id;
    observed.params.clear();
    // Joins codes as the reference list writes them: I4 then a by-reference string gives "I4,
    // &STR".
    for (const std::string& code : recorded.codes) observed.params += (observed.params.empty() ? "" : ", ") + code;
    if (observed.params.empty()) observed.params = "-";
  }(std::index_sequence_for<Codes...>{});
  return observed;
}

// Expands one entry of a wrapper's member list. The trailing arguments are the parameter codes,
// and a generic lambda forwards the slot values to the member of that name.
#define KPL_CALL_MEMBER(name, id, ...)                                                  \
  observed.push_back(CallMember<__VA_ARGS__>(server, wrapper, #name, [](auto& w, auto... arguments) { \
    w.name(arguments...);                                                                \
  }));

// Defines WalkClass, which calls every member in the class's member list on one wrapper. The
// AddRef balances the reference the wrapper takes over and releases on destruction, so the server
// ends at its starting count of 1.
#define KPL_WALK(Class, MEMBERS)                          \
  std::vector<ObservedMember> Walk##Class(RecordingServer& server) { \
    server.AddRef();                                      \
    Class wrapper(&server);                               \
    std::vector<ObservedMember> observed;                 \
    MEMBERS(KPL_CALL_MEMBER)                              \
    return observed;                                      \
  }
// One walk per wrapper class, each driven by the member list macro its header provides.
KPL_WALK(IKPLConsult, KPL_CONSULT_MEMBERS)
KPL_WALK(IKPLExporter, KPL_EXPORTER_MEMBERS)
KPL_WALK(IKPLExCalc, KPL_EXCALC_MEMBERS)
KPL_WALK(IHL7Exporter, KPL_HL7EXPORTER_MEMBERS)

struct ExpectedMember {
  DispId id;
  std::string params;
};

// Class -> member -> dispatch id and parameters, from the reference list.
std::map<std::string, std::map<std::string, ExpectedMember>> ReadReferenceList() {
  std::map<std::string, std::map<std::string, ExpectedMember>> members;
  // KPL_AUTOMATION_MEMBERS names the reference list file.
  std::ifstream in(KPL_AUTOMATION_MEMBERS);
  // A non-fatal check, so an unreadable file gives an empty map and the later per-class ASSERT
  // stops each class.
  EXPECT_TRUE(in) << "cannot open " << KPL_AUTOMATION_MEMBERS;
  std::string line;
  // On an all-space field the first erase empties the text and find_last_not_of gives npos, so
  // npos + 1 erases from 0 with nothing left.
  auto trim = [](std::string text) {
    text.erase(0, text.find_first_not_of(' '));
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
  };
  while (std::getline(in, line)) {
    // Blank lines and lines starting with '#' are skipped.
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> fields;
    std::stringstream row(line);
    // A row is class | member | id | params, each field trimmed of spaces.
    for (std::string field; std::getline(row, field, '|');) fields.push_back(trim(field));
    if (fields.size() != 4) {
      ADD_FAILURE() << "bad reference line: " << line;
      continue;
    }
    // std::stoi throws on an id that is not a number; a repeated class and member keeps the last
    // line.
    members[fields[0]][fields[1]] = {std::stoi(fields[2]), fields[3]};
  }
  return members;
}

// Checks in both directions: each observed member must be in the list with the same id and
// parameter codes, and each listed member must have been observed.
TEST(AutomationProxies, EveryMemberCallsItsDispatchIdAsAMethodWithItsArgumentsInOrder) {
  const auto reference = ReadReferenceList();
  const std::vector<std::pair<std::string, std::vector<ObservedMember> (*)(RecordingServer&)>> walks = {
      {"IKPLConsult", WalkIKPLConsult},
      {"IKPLExporter", WalkIKPLExporter},
      {"IKPLExCalc", WalkIKPLExCalc},
      {"IHL7Exporter", WalkIHL7Exporter}};
  for (const auto& [className, walk] : walks) {
    SCOPED_TRACE(className);
    // A fresh server per class, so calls and reference counts from one walk do not reach the next.
    RecordingServer server;
    const std::vector<ObservedMember> observed = walk(server);
    EXPECT_EQ(server.references, 1) << "the wrapper gave back its reference";
    ASSERT_TRUE(reference.contains(className));
    const auto& expected = reference.at(className);
    std::map<std::string, bool> seen;
    for (const ObservedMember& member : observed) {
      seen[member.name] = true;
      auto found = expected.find(member.name);
      if (found == expected.end()) {
        ADD_FAILURE() << member.name << " is not a member of the reference list";
        continue;
      }
      EXPECT_EQ(member.id, found->second.id) << member.name;
      EXPECT_EQ(member.params, found->second.params) << member.name;
    }
    // Catches list entries that the wrapper's member list never called.
    for (const auto& [name, member] : expected) EXPECT_TRUE(seen.contains(name)) << name << " has no wrapper member";
  }
}

// Lifetime and failures, for each wrapper class.
template <typename W>
class AutomationWrapper : public ::testing::Test {};
using WrapperClasses = ::testing::Types<IKPLConsult, IKPLExporter, IKPLExCalc, IHL7Exporter>;
// The lifetime and failure tests below run once for each of the four wrapper classes.
TYPED_TEST_SUITE(AutomationWrapper, WrapperClasses);

// A member without parameters of each class.
void CallAny(IKPLConsult& w) { w.StoreVisit(); }
// A parameterless member per class lets the typed tests call something without building arguments.
void CallAny(IKPLExporter& w) { w.CloseDatabase(); }
void CallAny(IKPLExCalc& w) { w.CloseDatabase(); }
void CallAny(IHL7Exporter& w) { w.CloseDatabase(); }

// Traces the count: first takes the starting 1. The copy makes 2 and assigning from it to the
// empty wrapper makes 3. Assigning first and then self leave 3, and replaced drops other to 0 and
// raises the server to 4.
TYPED_TEST(AutomationWrapper, CopiesAndAssignmentsReleaseExactlyAsOftenAsTheyReference) {
  RecordingServer server, other;
  {
    TypeParam first(&server);  // takes over the server's one reference
    {
      TypeParam copy(first);
      TypeParam assigned;
      assigned = copy;
      assigned = first;  // the same object again
      TypeParam& self = assigned;
      assigned = self;
      TypeParam replaced(&other);
      replaced = first;  // gives back the other object
      EXPECT_EQ(other.references, 0);
      // first, copy, assigned and replaced each hold one reference to the server here.
      EXPECT_EQ(server.references, 4);
      CallAny(copy);
    }
    // Only first still holds a reference after the inner scope ends.
    EXPECT_EQ(server.references, 1);
  }
  for (const RecordingServer* s : {&server, &other}) {
    EXPECT_EQ(s->references, 0);
    // One more release than AddRef, because the starting reference came without an AddRef.
    EXPECT_EQ(s->releases, s->addRefs + 1);
    EXPECT_FALSE(s->overReleased);
  }

  RecordingServer detached;
  {
    TypeParam wrapper(&detached);
    // After detaching, the wrapper no longer releases the object, so its count stays at the
    // starting 1.
    EXPECT_EQ(wrapper.DetachDispatch(), &detached);
  }
  EXPECT_EQ(detached.references, 1) << "a detached object is the caller's to release";
}

TYPED_TEST(AutomationWrapper, CallsThatFailRaiseTheDispatchException) {
  TypeParam empty;
  try {
    CallAny(empty);
    ADD_FAILURE() << "no exception without an object";
  } catch (const DispatchException& e) {
    // A default-constructed wrapper has no object; the call fails with kNoObject without reaching
    // a server.
    EXPECT_EQ(e.Error(), DispatchError::kNoObject);
  }
  TypeParam copyOfEmpty(empty);
  EXPECT_THROW(CallAny(copyOfEmpty), DispatchException);

  RecordingServer server;
  // The wrapper turns a failing status into kServerError, keeping its code and putting its text in
  // what().
  server.answer = {-2147352567, "patient file not open"};
  server.AddRef();
  TypeParam wrapper(&server);
  try {
    CallAny(wrapper);
    ADD_FAILURE() << "no exception for a server error";
  } catch (const DispatchException& e) {
    EXPECT_EQ(e.Error(), DispatchError::kServerError);
    EXPECT_EQ(e.Code(), -2147352567);
    EXPECT_NE(std::string(e.what()).find("patient file not open"), std::string::npos) << e.what();
  }
  // An exception thrown from Invoke is also reported as kServerError carrying the thrown message.
  server.throwOnInvoke = true;
  try {
    CallAny(wrapper);
    ADD_FAILURE() << "no exception for a server that threw";
  } catch (const DispatchException& e) {
    EXPECT_EQ(e.Error(), DispatchError::kServerError);
    EXPECT_NE(std::string(e.what()).find("server crashed"), std::string::npos) << e.what();
  }
}

// Each case must raise kBadArgument, and no case may leave a recorded call on the server.
TEST(AutomationProxies, ArgumentsThatCannotBePassedRaiseBeforeTheCall) {
  RecordingServer server;
  server.AddRef();
  IKPLConsult consult(&server);
  const struct {
    const char* label;
    void (*call)(IKPLConsult&);
  } cases[] = {
      {"truncated UTF-8", [](IKPLConsult& w) { w.SetPFConsult("caf\xC3"); }},
      {"overlong UTF-8", [](IKPLConsult& w) { w.SetPFConsult("\xC0\xAF"); }},
      {"UTF-8 surrogate", [](IKPLConsult& w) { w.SetPFConsult("\xED\xA0\x80"); }},
      {"null output", [](IKPLConsult& w) { w.GetPFConsult(nullptr); }},
  };
  for (const auto& c : cases) {
    try {
      c.call(consult);
      ADD_FAILURE() << c.label << ": no exception";
    } catch (const DispatchException& e) {
      EXPECT_EQ(e.Error(), DispatchError::kBadArgument) << c.label;
    }
  }
  EXPECT_TRUE(server.calls.empty());

  // Shows that a null text pointer is passed, not rejected.
  consult.SetPFConsult(nullptr);  // a null text is the empty string
  ASSERT_EQ(server.calls.size(), 1u);
  // The one call carried an empty automation string.
  EXPECT_EQ(server.calls[0].values[0], Variant::Str(AutomationString()));
}

}  // namespace
