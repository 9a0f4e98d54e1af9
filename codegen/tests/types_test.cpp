/*
 * Covers CodegenType, the structural type value of the code generator: its text and debug forms,
 * equality and hashing, copying and moving, parsing from source names, and the mapping to and from
 * VM type codes. The text form and the source form are different spellings: text() gives "u64"
 * while parse_datatype takes "U64". The last tests cover the slots of CallArgs and the check of a
 * passed type against an expected one. Ordinary failures come back as CompileError values, while
 * misuse of the type's own accessors aborts.
 */
#include <gtest/gtest.h>

#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "codegen/tests/fixture.h"
#include "codegen/types.h"
#include "diagnostics/debug_text.h"

namespace codegen {
namespace {

using namespace codegen::testing;

using K = TypeKind;
using diagnostics::debug::debug_text;

// The text form drops detail that the debug form keeps: callargs() prints no slots, and a class
// prints as its bare name, without a mark that it is a class.
TEST(CodegenType, TextForms) {
  struct Case {
    CodegenType type;
    std::string text;
    std::string debug;
  };
  // CodegenType::map takes the value type first and the index type second, the reverse of the
  // printed order: map(array of Bool, Address) prints as map[address][]bool. A length of 0 is a
  // real length, printed as [0], unlike the missing length of [].
  const Case cases[] = {
      {T(K::Ptr), "ptr", "Ptr"},
      {T(K::Fstring), "fstring", "Fstring"},
      {T(K::I256), "i256", "I256"},
      {T(K::Interaction), "interaction", "Interaction"},
      {CodegenType::array(0, T(K::U64)), "[0]u64", "Array(Some(0), U64)"},
      {CodegenType::array(std::nullopt, T(K::U64)), "[]u64", "Array(None, U64)"},
      {CodegenType::map(CodegenType::array(std::nullopt, T(K::Bool)), T(K::Address)), "map[address][]bool",
       "Map { value_type: Array(None, Bool), index_type: Address }"},
      {CodegenType::callargs({T(K::U64), T(K::Bool)}), "callargs()", "CallArgs([U64, Bool])"},
      {CodegenType::callargs(), "callargs()", "CallArgs([])"},
      {CodegenType::class_named("Token"), "Token", R"(Class("Token"))"},
      {CodegenType(), "null", "Null"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.type.text(), c.text);
    EXPECT_EQ(fmt::format("{}", c.type), c.text);
    EXPECT_EQ(debug_text(c.type), c.debug);
  }
  // Every kind without payload reads back from its text form; nothing else does.
  for (std::size_t i = 0; i < std::to_underlying(K::Map); ++i) {
    const auto kind = static_cast<K>(i);
    EXPECT_EQ(kind_of_text_form(T(kind).text()), kind) << T(kind).text();
  }
  // CallArgs does carry a payload, but its text is the same for all slots, so the kind can still
  // be read back.
  EXPECT_EQ(kind_of_text_form("callargs()"), K::CallArgs);
  for (const std::string_view other : {"", "map", "U64", "Token", "[]u64", "map[u64]bool"}) {
    EXPECT_EQ(kind_of_text_form(other), std::nullopt) << other;
  }
}

TEST(CodegenType, EqualityAndHashAreStructural) {
  // Pairs that differ only in one component, so == and hash must look at it.
  const std::vector<CodegenType> distinct = {
      CodegenType::array(0, T(K::U64)),
      CodegenType::array(std::nullopt, T(K::U64)),
      CodegenType::array(1, T(K::U64)),
      CodegenType::array(0, T(K::I64)),
      CodegenType::callargs({T(K::U64), T(K::Bool)}),
      CodegenType::callargs({T(K::Bool), T(K::U64)}),
      CodegenType::callargs({T(K::U64)}),
      CodegenType::map(T(K::U64), T(K::String)),
      CodegenType::map(T(K::String), T(K::U64)),
      CodegenType::class_named("Token"),
      CodegenType::class_named("Ticket"),
      T(K::String),
      T(K::Fstring),
  };
  std::unordered_map<CodegenType, std::size_t> index;
  for (std::size_t i = 0; i < distinct.size(); ++i) {
    // Going over the full grid compares each pair in both orders and each type with itself.
    for (std::size_t j = 0; j < distinct.size(); ++j) {
      EXPECT_EQ(distinct[i] == distinct[j], i == j) << distinct[i].text() << " vs " << distinct[j].text();
    }
    index.emplace(distinct[i], i);
  }
  // emplace drops a key equal to one already present, so a full count means that no two types were
  // merged.
  EXPECT_EQ(index.size(), distinct.size());

  // Equal values built apart meet in one key.
  const CodegenType a = CodegenType::map(CodegenType::callargs({T(K::U64)}), CodegenType::class_named("T"));
  // Built from separate components, so equality by address instead of by content would fail here.
  const CodegenType b = CodegenType::map(CodegenType::callargs({T(K::U64)}), CodegenType::class_named("T"));
  EXPECT_EQ(a, b);
  EXPECT_EQ(a.hash(), b.hash());
  // A missing length and a length of 0 must lead to two different keys; the second is the entry
  // stored at index 0.
  EXPECT_EQ(index.count(CodegenType::array(std::nullopt, T(K::U64))), 1u);
  EXPECT_EQ(index.at(CodegenType::array(0, T(K::U64))), 0u);
}

TEST(CodegenType, CopiesAreIndependentAndMovesLeaveNull) {
  CodegenType original = CodegenType::callargs({T(K::U64)});
  CodegenType copy = original;
  // Growing the copy must not reach the original, so the slots cannot be shared between the two.
  push_callargs_type(copy, T(K::Bool));
  EXPECT_EQ(original.slots().size(), 1u);
  EXPECT_EQ(copy.slots().size(), 2u);

  CodegenType moved = std::move(copy);
  EXPECT_EQ(moved.slots().size(), 2u);
  // The moved-from value is a proper Null type that can still be compared and printed.
  EXPECT_EQ(copy, CodegenType());  // NOLINT(bugprone-use-after-move): moved-from state is specified
  EXPECT_EQ(copy.text(), "null");  // NOLINT(bugprone-use-after-move)
}

TEST(ParseDatatype, NamesAndMaps) {
  struct Case {
    std::string input;
    std::string text;
  };
  // Spaces are dropped wherever they stand, even inside a name, so " U 64 " reads as U64. Map
  // values nest to the right: whatever follows the closing bracket is parsed as a type of its own.
  const Case accepted[] = {
      {" U 64 ", "u64"},
      {"Address", "address"},
      {"Ptr", "ptr"},
      {"Map[Address]Bool", "map[address]bool"},
      {"Map[U64]String", "map[u64]string"},
      {"Map[ U64 ] Map[String]I256", "map[u64]map[string]i256"},
      // Text before the first "Map[" is ignored.
      {"xMap[U64]Bool", "map[u64]bool"},
  };
  for (const Case& c : accepted) {
    const auto t = parse_datatype(c.input);
    ASSERT_TRUE(t.has_value()) << c.input << ": " << message(t.error());
    EXPECT_EQ(t->text(), c.text) << c.input;
  }
  const auto m = parse_datatype("Map[U64]String");
  ASSERT_TRUE(m.has_value());
  // Checked through the accessors as well, because the bracketed type is the index and the
  // trailing one the value.
  EXPECT_EQ(m->index_type(), T(K::U64));
  EXPECT_EQ(m->value_type(), T(K::String));

  // The error quotes the part that failed, with spaces already removed: "Map[U64] Foo Bar" reports
  // FooBar. A map without its closing bracket is quoted whole and as written, spaces included.
  // Only spaces are dropped, so a tab makes the name invalid. Class names such as Token are
  // refused here, as are Fstring and Participant, which exist as kinds but not as names to parse.
  const Case refused[] = {
      {"u64", "invalid type: u64"},
      {"Fstring", "invalid type: Fstring"},
      {"Token", "invalid type: Token"},
      {"Participant", "invalid type: Participant"},
      {"U\t64", "invalid type: U\t64"},
      {"Map[]U64", "invalid type: "},
      {"Map[U64]Foo", "invalid type: Foo"},
      {"Map[Foo]U64", "invalid type: Foo"},
      {"Map[U64", "invalid type: Map[U64"},
      {" Map [U64", "invalid type:  Map [U64"},
      {"Map[U64] Foo Bar", "invalid type: FooBar"},
      {"", "invalid type: "},
  };
  for (const Case& c : refused) {
    const auto t = parse_datatype(c.input);
    ASSERT_FALSE(t.has_value()) << c.input;
    EXPECT_EQ(t.error().kind(), CompileError::Kind::InvalidType);
    EXPECT_EQ(message(t.error()), c.text);
  }
}

TEST(ParseDatatype, NestingIsBounded) {
  std::string text;
  // Exactly 256 nested maps, the deepest nesting that is accepted.
  for (int i = 0; i < 256; ++i) text += "Map[U64]";
  const auto deepest = parse_datatype(text + "Bool");
  ASSERT_TRUE(deepest.has_value());
  EXPECT_EQ(deepest->index_type(), T(K::U64));
  // At the limit the innermost name is still parsed, so the error is about Bogus and not about the
  // depth.
  const auto bad = parse_datatype(text + "Bogus");
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(message(bad.error()), "invalid type: Bogus");

  // One map more, 257 in all, is refused with the whole input in the message, although each name
  // in it is valid.
  const std::string too_deep = text + "Map[U64]Bool";
  const auto refused = parse_datatype(too_deep);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(message(refused.error()), "invalid type: " + too_deep);
}

// The mapping is not one to one: String and Fstring share code 3, and the slots of a CallArgs are
// not part of its code.
TEST(VmTypeCodes, BothWays) {
  struct Case {
    CodegenType type;
    std::int8_t code;
  };
  const Case cases[] = {
      {T(K::Ptr), -1},    {T(K::Null), 0},   {T(K::Bool), 1},    {T(K::Bytes), 2},
      {T(K::String), 3},  {T(K::Fstring), 3}, {T(K::Address), 4}, {T(K::U64), 5},
      {T(K::I64), 6},     {T(K::U256), 7},   {T(K::I256), 8},    {CodegenType::callargs({T(K::U64)}), -2},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(is_primitive_type(c.type)) << c.type.text();
    const auto code = vm_type_code(c.type);
    ASSERT_TRUE(code.has_value()) << c.type.text();
    EXPECT_EQ(*code, c.code) << c.type.text();
    // The codes are signed but read back as an unsigned byte, so Ptr's -1 arrives as 0xFF and the
    // -2 of CallArgs as 0xFE.
    const auto back = datatype_from_vm_code(static_cast<std::uint8_t>(c.code));
    ASSERT_TRUE(back.has_value());
    // The way back loses Fstring and the slots of CallArgs.
    const CodegenType expected = c.type.is(K::Fstring)    ? T(K::String)
                                 : c.type.is(K::CallArgs) ? CodegenType::callargs()
                                                          : c.type;
    // The braces turn the std::int8_t into an int, since a stream would print it as a character.
    EXPECT_EQ(*back, expected) << int{c.code};
  }
  EXPECT_EQ(*datatype_from_vm_code(0xFF), T(K::Ptr));
  EXPECT_TRUE(datatype_from_vm_code(0xFE)->is(K::CallArgs));

  // The neighbours of the valid range: 9 follows the highest code 8, and 0xFD lies just below
  // 0xFE. The message shows the unsigned byte, 253 and not -3.
  for (const auto& [byte, text] : std::vector<std::pair<std::uint8_t, std::string>>{
           {9, "invalid type: 9 is not a primitive type number"},
           {0xF0, "invalid type: 240 is not a primitive type number"},
           {0xFD, "invalid type: 253 is not a primitive type number"},
           {0x80, "invalid type: 128 is not a primitive type number"}}) {
    const auto t = datatype_from_vm_code(byte);
    ASSERT_FALSE(t.has_value());
    EXPECT_EQ(message(t.error()), text);
  }

  // Having no payload does not make a kind primitive: Participant, Logic, Environment and
  // Interaction have no VM code either.
  const CodegenType none[] = {T(K::Participant), T(K::Logic), T(K::Environment), T(K::Interaction),
                              CodegenType::map(T(K::String), T(K::U64)), CodegenType::array(2, T(K::U64)),
                              CodegenType::class_named("Token")};
  for (const CodegenType& t : none) {
    EXPECT_FALSE(is_primitive_type(t)) << t.text();
    const auto code = vm_type_code(t);
    ASSERT_FALSE(code.has_value());
    EXPECT_EQ(message(code.error()), "invalid type: " + t.text() + " is not a primitive type");
  }
}

TEST(CallArgsType, PushAndRead) {
  CodegenType args = CodegenType::callargs();
  push_callargs_type(args, T(K::U64));
  push_callargs_type(args, CodegenType::class_named("Token"));
  EXPECT_EQ(args, CodegenType::callargs({T(K::U64), CodegenType::class_named("Token")}));
  // Slots count from zero in the order they were pushed.
  EXPECT_EQ(callargs_type_at(args, 1), CodegenType::class_named("Token"));

  CodegenType plain = T(K::U64);
  // Pushing onto a type that is not a CallArgs does nothing and reports nothing, so a caller who
  // needs to know must check the kind first.
  push_callargs_type(plain, T(K::Bool));
  EXPECT_EQ(plain, T(K::U64));
}

TEST(CallArgsTypeDeathTest, MisuseAborts) {
  EXPECT_DEATH(callargs_type_at(T(K::U64), 0), "type has no slots");
  // With a single slot, index 1 is the first one out of range.
  EXPECT_DEATH(callargs_type_at(CodegenType::callargs({T(K::U64)}), 1), "out of range");
  // Map cannot be built from the kind alone, since its index and value types would be missing.
  EXPECT_DEATH(CodegenType(K::Map), "needs its payload");
  EXPECT_DEATH(T(K::U64).slots(), "is not a CallArgs");
}

TEST(CheckPassedType, ExpectedNullTakesAnything) {
  // The result is the passed type, not the expected Null, so the caller learns the actual type.
  const auto token = check_passed_type(T(K::Null), CodegenType::class_named("Token"));
  ASSERT_TRUE(token.has_value());
  EXPECT_EQ(*token, CodegenType::class_named("Token"));

  const auto same = check_passed_type(CodegenType::array(3, T(K::U64)), CodegenType::array(3, T(K::U64)));
  ASSERT_TRUE(same.has_value());

  const auto mismatch = check_passed_type(T(K::U64), T(K::I64));
  ASSERT_FALSE(mismatch.has_value());
  EXPECT_EQ(mismatch.error().kind(), CompileError::Kind::TypeMismatch);
  // The first argument is the expected type and the second the passed one; swapping them would
  // swap the two names in the message.
  EXPECT_EQ(message(mismatch.error()), "type mismatc: expected type u64, passed i64");

  // A Null passed where something is expected is a mismatch, not a wildcard.
  const auto null_passed = check_passed_type(CodegenType::array(std::nullopt, T(K::U64)), T(K::Null));
  ASSERT_FALSE(null_passed.has_value());
  EXPECT_EQ(message(null_passed.error()), "type mismatc: expected type []u64, passed null");
}

}  // namespace
}  // namespace codegen
