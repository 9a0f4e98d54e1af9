// Generated well-typed modules compile, and what they compile the lab runs:
// every endpoint, called with edge values, ends either with its outputs or
// with an exception the program itself raises, never with a lab failure
// (a malformed element, an output that does not decode, a type fault in the
// compiled code), and the endpoints whose results the generator computed
// give exactly those.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cmd/mirel/backend.h"
#include "codegen/testing/module_generator.h"
#include "cmd/mirel/tests/scratch.h"
#include "cmd/vornel/core/environment.h"
#include "cmd/vornel/lab/dispatch.h"
#include "engineio/registry.h"
#include "manifest/text_forms.h"
#include "parser/parse.h"
#include "support/format.h"
#include "volm/engine_runtime.h"
#include "volm/exception/exception.h"

namespace mirel {
namespace {

using codegen::testing::GeneratedEndpoint;
using codegen::testing::GeneratedModule;
using codegen::testing::OracleCall;
using codegen::testing::OracleEndpoint;
using codegen::testing::generate_module;

constexpr std::uint64_t kFirstSeed = 0x6d6972656c;
// Consecutive seeds take the form families in turn: each comes 6 to 18
// times (the board only in modules with a state).
constexpr std::uint64_t kModules = 132;

// GENERATED_SEED and GENERATED_MODULES replace the first seed and the count,
// to replay a printed seed or to search further than CI does.
std::uint64_t from_env(const char* name, std::uint64_t fallback) {
  const char* text = std::getenv(name);
  return text == nullptr ? fallback : std::strtoull(text, nullptr, 0);
}

// GENERATED_FORMS picks the forms whose endpoints the modules hold ("none",
// "nested,swaps"; all of them by default), to look at one at a time.
codegen::testing::FormSet forms_from_env() {
  const char* text = std::getenv("GENERATED_FORMS");
  if (text == nullptr) return codegen::testing::kAllForms;
  const auto forms = codegen::testing::forms_from_names(text);
  if (!forms) ADD_FAILURE() << "GENERATED_FORMS: an unknown form in " << text;
  return forms.value_or(codegen::testing::kAllForms);
}

// What a generated program may raise by itself, by class and the start of
// the message: arithmetic past the range, a division by zero, an index or a
// slice past the end, running out of fuel or memory (a string that doubles
// in a loop), and its own throw.
constexpr std::pair<std::string_view, std::string_view> kProgramExceptions[] = {
    {"builtin.OverflowError", ""},
    {"builtin.DivideByZeroError", ""},
    {"builtin.AccessError", ""},
    {"builtin.FuelError", ""},
    {"builtin.RuntimeError", "memory limit exceeded"},
    {"builtin.ValueError", "invalid array index for slice: out of range"},
    {"string", "generated"},
};

// Per parameter type, the arguments of the calls: row k of every column
// makes the k-th call.
const std::vector<std::string> kU64Args{"0", "1", "18446744073709551615", "7"};
const std::vector<std::string> kBoolArgs{"false", "true", "true", "false"};
const std::vector<std::string> kStringArgs{"\"\"", "\"a\"", "\"hi there\"", "\"é€ x\""};

std::string arguments(const GeneratedEndpoint& e, std::size_t row) {
  std::string s;
  for (const auto& p : e.params) {
    const auto& column = p.type == "U64" ? kU64Args : p.type == "Bool" ? kBoolArgs : kStringArgs;
    s += (s.empty() ? "" : ", ") + p.name + ": " + column[row];
  }
  return s;
}

// The exception of a failed call as the lab printed it; nothing when the
// output holds no error data that decodes.
std::optional<volm::exception::Exception> raised(const std::string& out) {
  const auto at = out.find("Error Data: 0x");
  if (!out.starts_with("Execution Failed!") || at == std::string::npos) return std::nullopt;
  auto data = support::HexDecode(std::string_view(out).substr(at + 14));
  if (!data) return std::nullopt;
  auto exception = volm::exception::Exception::Decode(*data);
  if (!exception) return std::nullopt;
  return *exception;
}

// Empty when the call's printed result is a sound one, else what is wrong.
std::string judge(const GeneratedEndpoint& e, const std::string& out) {
  if (out.starts_with("Execution Complete!")) {
    for (const auto& r : e.results) {
      if (out.find(" " + r.name + ": ") == std::string::npos) return "output " + r.name + " missing";
    }
    return "";
  }
  const auto exception = raised(out);
  if (!exception) return "the lab failed";
  for (const auto& [cls, message] : kProgramExceptions) {
    if (exception->Class() == cls && exception->Error().starts_with(message)) return "";
  }
  return "raised " + exception->Class() + ": " + exception->Error();
}

// Empty when the call's printed result is the one computed in advance.
std::string judge_oracle(const OracleCall& c, const std::string& out) {
  if (c.outputs) {
    constexpr std::string_view kOutputs = "Execution Outputs ||| ";
    if (out.starts_with("Execution Complete!") && out.ends_with(std::string(kOutputs) + *c.outputs + " ")) return "";
    const std::size_t at = out.find(kOutputs);
    const std::string got = !out.starts_with("Execution Complete!") ? "a failed call"
                            : at == std::string::npos               ? "no outputs"
                                                                    : out.substr(at + kOutputs.size());
    return "expected " + *c.outputs + ", got " + got;
  }
  const auto exception = raised(out);
  if (!c.failure.empty()) {
    const std::string got = exception                                ? exception->Class() + "::" + exception->Error()
                            : out.starts_with("Execution Complete!") ? "a call that ended well"
                                                                     : "no exception";
    return got == c.failure ? "" : "expected " + c.failure + ", got " + got;
  }
  if (exception &&
      (exception->Class() == "builtin.OverflowError" || exception->Class() == "builtin.DivideByZeroError")) {
    return "";
  }
  return "expected an overflow or a division by zero";
}

class GeneratedModules : public ScratchFolder {
 protected:
  void SetUp() override {
    ScratchFolder::SetUp();
    static const bool registered = [] {
      engineio::RegisterRuntime(std::make_shared<volm::Runtime>(volm::NewRuntime()), nullptr);
      return true;
    }();
    (void)registered;
    ASSERT_TRUE(vornel::core::InitEnv(path("lab")));
    auto env = vornel::core::LoadEnv(path("lab"));
    ASSERT_TRUE(env.has_value()) << env.error().Message();
    env_ = *env;
    // Ample for compiling the manifests; loops are bounded, so calls end.
    env_->Inventory().config.baseFuel = 10'000'000;
    run("register u");
    run("set designated.sender u");
  }

  std::string run(const std::string& line) {
    std::string out = vornel::lab::ExecuteLine(*env_, line);
    log_ += ">> " + line + "\n" + out + "\n";
    return out;
  }

  // Compiles the module, loads it as `logic` and calls every endpoint; the
  // failures found, one per line.
  std::string check(const GeneratedModule& m, const std::string& logic) {
    auto file = parser::parse_program(m.source);
    if (!file) return "does not parse: " + diagnostics::parse_error_text(file.error());
    file->file_name = "gen.mirel";
    std::vector<parser::ParsedFile> files;
    files.push_back(std::move(*file));
    auto compiled = compile_module_manifest(files, manifest::BinFormat::BIN);
    if (!compiled) return "does not compile:\n" + diagnostics::located_errors_text(compiled.error());

    const std::string manifest_path = path(logic + ".zuna");
    std::ofstream(manifest_path, std::ios::binary | std::ios::trunc)
        << manifest::manifest_file_bytes(*compiled, manifest::ManifestFormat::ZUNA);
    const std::string loaded = run("compile " + logic + " from manifest(\"" + manifest_path + "\")");
    if (!loaded.starts_with("logic '" + logic + "' [")) return "the lab does not load it: " + loaded;

    std::string failures;
    if (!m.deployer.empty()) {
      const std::string out = run("deploy " + logic + "." + m.deployer + "()");
      if (!out.starts_with("Execution Complete!")) failures += "deploy: " + out + "\n";
    }
    for (const OracleEndpoint& e : m.oracles) {
      for (const OracleCall& c : e.calls) {
        const std::string call = "invoke " + logic + "." + e.name + "(" + c.arguments + ")";
        const std::string out = run(call);
        if (const std::string wrong = judge_oracle(c, out); !wrong.empty()) failures += call + ": " + wrong + "\n";
      }
    }
    for (const GeneratedEndpoint& e : m.endpoints) {
      for (std::size_t row = 0; row < kU64Args.size(); ++row) {
        const std::string call = "invoke " + logic + "." + e.name + "(" + arguments(e, row) + ")";
        const std::string out = run(call);
        if (const std::string wrong = judge(e, out); !wrong.empty()) failures += call + ": " + wrong + "\n";
        // A call that leaves the state alone gives the same answer, fuel
        // included, when it is made again.
        if (row == 0 && !e.name.ends_with("!") && run(call) != out) failures += call + ": another answer the second time\n";
      }
    }
    return failures;
  }

  std::shared_ptr<vornel::core::Environment> env_;
  std::string log_;
};

TEST_F(GeneratedModules, CompileAndRunInTheLab) {
  const std::uint64_t first = from_env("GENERATED_SEED", kFirstSeed);
  const std::uint64_t count = from_env("GENERATED_MODULES", kModules);
  const codegen::testing::FormSet forms = forms_from_env();
  for (std::uint64_t i = 0; i < count; ++i) {
    const std::uint64_t seed = first + i;
    const GeneratedModule m = generate_module(seed, forms);
    log_.clear();
    const std::string failures = check(m, "G" + std::to_string(i));
    EXPECT_EQ(failures, "") << "seed " << seed << " (replay: GENERATED_SEED=" << seed << " GENERATED_MODULES=1)\n"
                            << m.source << "\nlab session:\n"
                            << log_;
  }
}

// The generator is deterministic, so a printed seed replays its module.
TEST(ModuleGenerator, SameSeedSameModule) {
  EXPECT_EQ(generate_module(7).source, generate_module(7).source);
  EXPECT_NE(generate_module(7).source, generate_module(8).source);
}

// A seed printed by one build replays in another, whichever compiler built
// the generator: a digest (FNV-1a) of a few modules' text as made when the
// generator last changed on purpose. The forms draw from generators of
// their own: without them a seed gives the module it gave before they came.
TEST(ModuleGenerator, SameTextWhicheverCompilerBuiltIt) {
  const std::pair<codegen::testing::FormSet, std::uint64_t> kDigests[] = {
      {codegen::testing::kAllForms, 0x075e8b3c0c89caefULL},
      {codegen::testing::kNoForms, 0x692e0e686f7760c5ULL},
  };
  for (const auto& [forms, expected] : kDigests) {
    std::uint64_t digest = 0xcbf29ce484222325ULL;
    for (std::uint64_t seed = 0; seed < 32; ++seed) {
      for (const unsigned char c : generate_module(seed, forms).source) digest = (digest ^ c) * 0x100000001b3ULL;
    }
    EXPECT_EQ(digest, expected) << "forms " << forms << ": a generator changed on purpose takes the new digest here";
  }
}

}  // namespace
}  // namespace mirel
