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
};

// The text after `marker` on its line in `text`.
std::string after(const std::string& text, const std::string& marker) {
  const auto at = text.find(marker);
  if (at == std::string::npos) return "";
  const auto from = at + marker.size();
  return text.substr(from, text.find('\n', from) - from);
}

TEST_F(LabRun, CalcCompiledAndInvoked) {
  ASSERT_EQ(mirel({"vusk", "init", "Calc"}).status, 0);
  write("calc.mirel", kCalc);
  const Ran compiled = mirel({"compile"});
  ASSERT_EQ(compiled.out + compiled.err, "");
  ASSERT_TRUE(std::filesystem::exists(path("calc.yaml")));

  ASSERT_EQ(InitLab(root_).out, vornel::lab::testing::kInitialized);
  const Ran ran = RunFormula(root_,
                             "register u\n"
                             "set designated.sender u\n"
                             "compile T from manifest(\"calc.yaml\")\n"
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

}  // namespace
}  // namespace mirel
