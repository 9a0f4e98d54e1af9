#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include <fmt/format.h>

#include "codegen/optimize.h"
#include "codegen/tests/fixture.h"
#include "codegen/tests/instruction_list_fixture.h"

namespace codegen {
namespace {

using namespace codegen::testing;

// "$0: [{0, 3}], $1: [{1, 2}]".
std::string writes_text(std::string_view source) {
  const Code c = code(source);
  const auto table = register_writes(c.list, c.numbers);
  if (!table) return "no table";
  std::string out;
  for (std::size_t reg = 0; reg < table->size(); ++reg) {
    const auto& writes = (*table)[reg];
    if (writes.empty()) continue;
    std::string records;
    for (const RegisterWrite& w : writes) {
      records += fmt::format("{}{{{}, {}}}", records.empty() ? "" : ", ", w.at, w.last_read);
    }
    out += fmt::format("{}${}: [{}]", out.empty() ? "" : ", ", reg, records);
  }
  return out;
}

TEST(RegisterWrites, RecordsEachValueAndItsLastReader) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"", ""},
      {"Obtain $0 &0; Obtain $1 &1; Add $2 $0 $1; Yield $2 &0", "$0: [{0, 2}], $1: [{1, 2}], $2: [{2, 3}]"},
      // Computing a register from its own value carries the value on.
      {"Obtain $0 &0; Obtain $1 &1; Add $0 $0 $1; Yield $0 &0", "$0: [{0, 3}], $1: [{1, 2}]"},
      // A value nothing reads keeps last_read at its write.
      {"Obtain $0 &0; Obtain $0 &1; Yield $0 &0", "$0: [{0, 0}, {1, 2}]"},
      {"Obtain $0 &0; Incr $0; Zero $1", "$0: [{0, 1}]"},
      // A call reads its result list before anything writes it: ignored.
      {"Cargs $2; LoadPtr $1 Address(7); CallR $0 $1 $2; Getfld $3 $0 &0; Yield $3 &0",
       "$1: [{1, 2}], $2: [{0, 2}], $3: [{3, 4}]"},
  };
  for (const auto& [code, expected] : cases) EXPECT_EQ(writes_text(code), expected) << code;
}

TEST(RegisterWrites, AListWithALabelHasNoTable) {
  for (std::string_view code : {"Dest", "Obtain $0 &0; Yield $0 &0; Dest"}) {
    EXPECT_EQ(writes_text(code), "no table") << code;
  }
}

// n registers all live at once: n Obtains, then n Yields in reverse order.
std::string all_live(std::size_t n) {
  std::string code;
  for (std::size_t i = 0; i < n; ++i) code += fmt::format("Obtain ${} &0; ", i);
  for (std::size_t i = n; i-- > 0;) code += fmt::format("Yield ${} &0; ", i);
  return code;
}

ModuleFunction function_of(std::uint64_t id, std::string name, std::string class_name, std::string_view source) {
  ModuleFunction f;
  f.id = FunctionId(id);
  f.name = std::move(name);
  f.class_name = std::move(class_name);
  Code c = code(source);
  f.instructions = std::move(c.list);
  f.numbers = std::move(c.numbers);
  return f;
}

std::string text(const ModuleFunction& f) { return testing::text(f.instructions, f.numbers); }

TEST(OptimizeFunctionBody, RunsReuseCoalescingAndDeadCodeInOrder) {
  // Reuse puts the Isnull into $0, coalescing has the Add write $0, dead
  // code removal drops the self-copy and then the unread Isnull.
  ModuleFunction f = function_of(0, "f", "/",
                                 "Obtain $0 &0; Obtain $1 &1; Add $2 $0 $1; Copy $0 $2; Yield $0 &0; "
                                 "Isnull $3 $1; Yield $1 &1");
  ASSERT_TRUE(optimize_function_body(f).has_value());
  EXPECT_EQ(text(f), "Obtain $0 &0; Obtain $1 &1; Add $0 $0 $1; Yield $0 &0; Yield $1 &1");
}

struct Case {
  std::string_view code;
  std::string_view expected;
};

TEST(OptimizeFunctionBody, AnUnreadResultThatCanFailStays) {
  // `var left = a - b` never read: the Sub's value is passed on by a Copy
  // nothing reads. Whether reuse gives the Sub a register of its own (a
  // and b read again later) or one of its operands' (a read no more), the
  // three passes leave it: it decides whether the call fails.
  const Case cases[] = {
      {"Obtain $0 &0; Obtain $1 &1; Sub $2 $0 $1; Copy $3 $2; Yield $0 &0; Yield $1 &1",
       "Obtain $0 &0; Obtain $1 &1; Sub $2 $0 $1; Yield $0 &0; Yield $1 &1"},
      {"Obtain $0 &0; Obtain $1 &1; Sub $2 $0 $1; Copy $3 $2; Yield $1 &1",
       "Obtain $0 &0; Obtain $1 &1; Sub $0 $0 $1; Yield $1 &1"},
      // Coalescing moves it into the Copy's register, which reuse could not
      // merge: the earlier value there goes, the Sub stays.
      {"Obtain $0 &0; Obtain $1 &1; Obtain $3 &2; Sub $2 $0 $1; Copy $3 $2; Yield $0 &0; Yield $1 &1",
       "Obtain $0 &0; Obtain $1 &1; Sub $3 $0 $1; Yield $0 &0; Yield $1 &1"},
      // Read nowhere but by the unread result, the operands stay for it.
      {"Obtain $0 &0; Obtain $1 &1; Div $2 $0 $1; Copy $3 $2", "Obtain $0 &0; Obtain $1 &1; Div $0 $0 $1"},
  };
  for (const Case& c : cases) {
    ModuleFunction f = function_of(0, "f", "/", c.code);
    ASSERT_TRUE(optimize_function_body(f).has_value());
    EXPECT_EQ(text(f), c.expected) << c.code;
  }
}

TEST(OptimizeFunctionBody, AKeptCopyStaysWhateverIsReadAfterIt) {
  // xs = []Item{v, v} and a read of xs[0]: a new array $2 holding v ($0)
  // twice, copied into xs ($4). With v read at the end, xs keeps a register
  // of its own and a plain Copy gives way to the Make: xs holds v itself.
  // Without that read, reuse puts xs where v was, the Setidx between names
  // that register, and the Copy stays. A kept Copy stays both ways.
  const auto optimized = [](std::string_view copy, std::string_view tail) {
    ModuleFunction f = function_of(0, "f", "/",
                                   fmt::format("Obtain $0 &0; LoadPtr $1 TypeDef(0); Make $2 $1; Obtain $3 &1; "
                                               "Setidx $2 $3 $0; {} $4 $2; Getidx $5 $4 $3; Yield $5 &0{}",
                                               copy, tail));
    EXPECT_TRUE(optimize_function_body(f).has_value());
    return text(f);
  };
  EXPECT_EQ(optimized("Copy", "; Yield $0 &1"),
            "Obtain $0 &0; LoadPtr $1 TypeDef(0); Make $1 $1; Obtain $2 &1; Setidx $1 $2 $0; Getidx $1 $1 $2; "
            "Yield $1 &0; Yield $0 &1");
  EXPECT_EQ(optimized("Copy", ""),
            "Obtain $0 &0; LoadPtr $1 TypeDef(0); Make $1 $1; Obtain $2 &1; Setidx $1 $2 $0; Copy $0 $1; "
            "Getidx $0 $0 $2; Yield $0 &0");
  EXPECT_EQ(optimized("Copy!", "; Yield $0 &1"),
            "Obtain $0 &0; LoadPtr $1 TypeDef(0); Make $1 $1; Obtain $2 &1; Setidx $1 $2 $0; Copy! $1 $1; "
            "Getidx $1 $1 $2; Yield $1 &0; Yield $0 &1");
  EXPECT_EQ(optimized("Copy!", ""),
            "Obtain $0 &0; LoadPtr $1 TypeDef(0); Make $1 $1; Obtain $2 &1; Setidx $1 $2 $0; Copy! $0 $1; "
            "Getidx $0 $0 $2; Yield $0 &0");
}

TEST(OptimizeFunctions, ARegisterOverflowStopsAtItsFunction) {
  const std::string wide = all_live(257);
  const std::string_view plain = "Obtain $0 &0; Copy $1 $1; Yield $0 &0";
  CodegenModule m = create_module("m");
  m.functions.push_back(function_of(0, "f", "/", plain));
  m.functions.push_back(function_of(1, "g", "Ledger", wide));
  m.functions.push_back(function_of(2, "h", "/", plain));

  const auto done = optimize_functions(m);
  ASSERT_FALSE(done.has_value());
  EXPECT_EQ(done.error().kind(), CompileError::Kind::RegisterOverflow);
  EXPECT_EQ(message(done.error()), "can't use more than 256 registers: 257 registers in function Ledger/g");
  EXPECT_EQ(text(m.functions[0]), "Obtain $0 &0; Yield $0 &0");
  EXPECT_EQ(text(m.functions[1]), text(code(wide)));
  EXPECT_EQ(text(m.functions[2]), plain);
}

TEST(OptimizeFunctions, EveryFunctionWithin256RegistersIsOptimized) {
  CodegenModule m = create_module("m");
  m.functions.push_back(function_of(0, "f", "/", all_live(256)));
  m.functions.push_back(function_of(1, "g", "/", "Obtain $0 &0; Copy $1 $1; Yield $0 &0"));
  ASSERT_TRUE(optimize_functions(m).has_value());
  EXPECT_EQ(text(m.functions[0]), text(code(all_live(256))));
  EXPECT_EQ(text(m.functions[1]), "Obtain $0 &0; Yield $0 &0");
}

}  // namespace
}  // namespace codegen
