// A module compiled by the built mirel runs in the built lab: the fuel,
// the outputs and the error data are what the bytecode makes them.
#include <gtest/gtest.h>

#include <string>

#include "cmd/mirel/tests/scratch.h"
#include "cmd/vornel/lab/tests/lab_runs.h"
#include "support/tests/run_program.h"

namespace mirel {
namespace {

using support::testing::Ran;
using vornel::lab::testing::InitLab;
using vornel::lab::testing::RunFormula;

constexpr const char* kCalc = R"(mirel Calc

endpoint invokable Avg(a U64, b U64) -> (m U64):
    return (m: (a + b) / 2)

endpoint invokable Triple(a U64) -> (r U64):
    var t U64 = a * 3
    return (r: t)
)";

class LabRun : public ScratchFolder {
 protected:
  Ran mirel(const std::vector<std::string>& args) const {
    return support::testing::RunProgram(MIREL_BIN, args, root_, {.env = {{"LOG_FILTER", std::nullopt}}});
  }

  // The module compiled by mirel in a new project "Calc", loaded into a new
  // lab as `name`, and the invocations run on it.
  Ran compile_and_invoke(const char* source, const std::string& name, const std::string& invocations) const {
    EXPECT_EQ(mirel({"vusk", "init", "Calc"}).status, 0);
    write("calc.mirel", source);
    const Ran compiled = mirel({"compile"});
    EXPECT_EQ(compiled.out + compiled.err, "");
    EXPECT_TRUE(std::filesystem::exists(path("calc.yaml")));
    EXPECT_EQ(InitLab(root_).out, vornel::lab::testing::kInitialized);
    return RunFormula(root_, "register u\nset designated.sender u\ncompile " + name +
                                 " from manifest(\"calc.yaml\")\n" + invocations);
  }
};

// The text after `marker` on its line in `text`.
std::string after(const std::string& text, const std::string& marker) {
  const auto at = text.find(marker);
  if (at == std::string::npos) return "";
  const auto from = at + marker.size();
  return text.substr(from, text.find('\n', from) - from);
}

TEST_F(LabRun, CalcCompiledAndInvoked) {
  const Ran ran = compile_and_invoke(kCalc, "T",
                                     "invoke T.Avg(a: 7, b: 10)\n"
                                     "invoke T.Triple(a: 14)\n"
                                     "invoke T.Avg(a: 18446744073709551615, b: 1)\n");
  EXPECT_NE(ran.out.find("Execution Complete! [95 FUEL]\nExecution Outputs ||| m: 8 \n"), std::string::npos)
      << ran.out;
  EXPECT_NE(ran.out.find("Execution Complete! [70 FUEL]\nExecution Outputs ||| r: 42 \n"), std::string::npos)
      << ran.out;
  EXPECT_NE(ran.out.find("Execution Failed! [30 FUEL]"), std::string::npos) << ran.out;

  const std::string error_data = after(ran.out, "Error Data: ");
  ASSERT_TRUE(error_data.starts_with("0x")) << ran.out;
  const Ran decoded = RunFormula(root_, "errdecode " + error_data + " from VOLM\n");
  for (const char* part : {"builtin.OverflowError", "addition overflow", "-| routine.Avg() [0x2] ... [0x2: ADD 0x0 0x0 0x1]"}) {
    EXPECT_NE(decoded.out.find(part), std::string::npos) << part << "\n" << decoded.out;
  }
}

constexpr const char* kCalls = R"(mirel Calc

func double(x U64) -> (y U64):
    yield y x * 2

endpoint invokable Quad(x U64) -> (r U64):
    var y = double(x)
    yield r (y)<- double(x: y)

endpoint invokable Hash(data Bytes) -> (hash U256):
    yield hash sha256(data)

endpoint invokable Digests(data Bytes) -> (k U256, b U256):
    yield k keccak(data)
    yield b blake2b(data: data)
)";

TEST_F(LabRun, CallsOfFunctionsAndLibraryFunctionsRun) {
  const Ran ran = compile_and_invoke(kCalls, "TEST",
                                     "invoke TEST.Quad(x: 5)\n"
                                     "invoke TEST.Hash(data: 0x616263)\n"
                                     "invoke TEST.Digests(data: 0x616263)\n");
  for (const char* outputs : {
           "Execution Outputs ||| r: 20 \n",
           "Execution Outputs ||| hash: big(0xba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad) \n",
           // keccak is SHA3-256 in the VM's library.
           "Execution Outputs ||| b: big(0xbddd813c634239723171ef3fee98579b94964e3bb1cb3e427262c8c068d52319) "
           "k: big(0x3a985da74fe225b2045c172d6bd390bd855f086e3e9d525b46bfe24511431532) \n",
       }) {
    EXPECT_NE(ran.out.find(outputs), std::string::npos) << outputs << "\n" << ran.out;
  }
}

}  // namespace
}  // namespace mirel
