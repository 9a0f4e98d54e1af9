// Whole `mirel compile` runs, each a process of its own that reads a project
// and writes its YAML manifest, as a user runs it. Next to it in the same
// iteration, for scale, `luac -p` (Lua 5.4's compiler: parse and code
// generation, nothing run) on a Lua file of the same number of lines.
//
//   Generated/n   a module of about n lines from the generator of
//                 codegen/testing: state, classes with methods, functions
//                 and endpoints whose bodies mix loops, ifs, maps, arrays,
//                 class values and f-strings
//   Literals/n    endpoints of 100 lines each, every line xoring in a U64
//                 literal of its own: n distinct literals (items/s is
//                 literals per second)
//
// The measured time is the CPU time (user and system) of the mirel process.
// Counters, per run: mirel_ms and luac_ms, CPU milliseconds; luac_ratio,
// mirel's over luac's. MIREL names another mirel program to measure (a
// baseline build); LUAC another Lua compiler (default luac5.4, else luac on
// PATH). Without a Lua compiler the Lua counters are left out.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "codegen/testing/module_generator.h"
#include "support/invariant.h"

namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t kSeed = 57;

std::string mirel_program() {
  const char* chosen = std::getenv("MIREL");
  return chosen != nullptr ? chosen : MIREL_BIN;
}

// The Lua compiler on PATH, or the one LUAC names; empty when there is none.
std::string lua_compiler() {
  if (const char* chosen = std::getenv("LUAC")) return chosen;
  const char* path = std::getenv("PATH");
  for (const std::string name : {"luac5.4", "luac"}) {
    std::string_view rest = path != nullptr ? path : "";
    while (!rest.empty()) {
      const std::string_view dir = rest.substr(0, rest.find(':'));
      rest.remove_prefix(std::min(rest.size(), dir.size() + 1));
      const fs::path candidate = fs::path(dir) / name;
      if (::access(candidate.c_str(), X_OK) == 0) return candidate.string();
    }
  }
  return "";
}

// Runs a program in a folder, its output thrown away; the CPU seconds it
// used. A failed run ends the benchmark: it would measure something else.
double cpu_seconds_of(const std::vector<std::string>& args, const fs::path& folder) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const pid_t pid = ::fork();
  support::Check(pid >= 0, "fork failed");
  if (pid == 0) {
    const int null = ::open("/dev/null", O_WRONLY);
    if (null < 0 || ::chdir(folder.c_str()) != 0 || ::dup2(null, 1) < 0 || ::dup2(null, 2) < 0) ::_exit(126);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  int status = 0;
  rusage usage{};
  support::Check(::wait4(pid, &status, 0, &usage) == pid, "wait4 failed");
  support::Check(WIFEXITED(status) && WEXITSTATUS(status) == 0,
                 fmt::format("{} failed in {} (status {})", args[0], folder.string(), status));
  const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

int line_count(const std::string& text) { return static_cast<int>(std::count(text.begin(), text.end(), '\n')); }

// Lua of about the same make as the generated modules: "classes" with
// methods, and functions with loops, branches and tables, `lines` lines in
// all. Each class and function sits in a block of its own, so the chunk's
// locals stay under Lua's limit of 200 however long the file.
std::string lua_source(int lines) {
  std::string out = "local M = {}\n";
  for (int n = 0; line_count(out) + 40 < lines; ++n) {
    out += fmt::format(
        "\ndo\n"
        "local C{0} = {{}}\n"
        "C{0}.__index = C{0}\n"
        "function C{0}.new(x) return setmetatable({{x = x, items = {{}}}}, C{0}) end\n"
        "function C{0}:add(v)\n"
        "  self.items[#self.items + 1] = v\n"
        "  self.x = self.x + v\n"
        "  return self.x\n"
        "end\n"
        "\nlocal function f{0}(a, b, t)\n"
        "  local s = {1}\n"
        "  for i = 1, {2} do\n"
        "    if a > i then\n"
        "      s = s + a * i\n"
        "    elseif b < i then\n"
        "      t[\"k\" .. i] = b - i\n"
        "    else\n"
        "      s = s - 1\n"
        "    end\n"
        "  end\n"
        "  while s > 100 do\n"
        "    s = s // 2\n"
        "  end\n"
        "  local parts = {{}}\n"
        "  for k, v in pairs(t) do\n"
        "    parts[#parts + 1] = string.format(\"%s=%d\", k, v)\n"
        "  end\n"
        "  local c = C{0}.new(s)\n"
        "  c:add(#parts)\n"
        "  return s, table.concat(parts, \",\"), c\n"
        "end\n"
        "M.f{0} = f{0}\n"
        "end\n",
        n, n % 7, n % 10 + 3);
  }
  for (int n = 0; line_count(out) + 1 < lines; ++n) out += fmt::format("M.v{} = {}\n", n, n);
  return out + "return M\n";
}

std::string literals_source(int literals) {
  constexpr int kPerEndpoint = 100;
  std::string out = "mirel Gen57\n";
  for (int e = 0; e * kPerEndpoint < literals; ++e) {
    out += fmt::format("\nendpoint invokable E{}(a U64) -> (r U64):\n    var x U64 = a\n", e);
    for (int i = e * kPerEndpoint; i < std::min(literals, (e + 1) * kPerEndpoint); ++i) {
      out += fmt::format("    x = x ^ {}\n", 1'000'003 + 7'919 * static_cast<std::uint64_t>(i));
    }
    out += "    return (r: x)\n";
  }
  return out;
}

void write_file(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// A project folder holding the module and a Lua file of as many lines.
fs::path project(const std::string& name, const std::string& source) {
  const fs::path folder = fs::temp_directory_path() / fmt::format("mirel-bench-{}-{}", ::getpid(), name);
  fs::create_directories(folder);
  write_file(folder / "mirel.vusk", fmt::format("[mirel]\nversion = \"0.3.4\"\n\n[module]\nname = \"Gen{}\"\n"
                                                "version = \"0.0.1\"\nlicense = \"\"\nrepository = \"\"\n"
                                                "authors = \"\"\n\n[target]\nos = \"XARO\"\narch = \"VOLM\"\n\n"
                                                "[target.xaro]\nformat = \"YAML\"\noutput = \"out\"\n\n"
                                                "[target.volm]\nformat = \"BIN\"\n",
                                                kSeed));
  write_file(folder / "module.mirel", source);
  write_file(folder / "same_lines.lua", lua_source(line_count(source)));
  return folder;
}

void measure(benchmark::State& state, const fs::path& folder) {
  const std::string mirel = mirel_program();
  const std::string luac = lua_compiler();
  double mirel_total = 0;
  double luac_total = 0;
  for (auto _ : state) {
    const double seconds = cpu_seconds_of({mirel, "compile"}, folder);
    state.SetIterationTime(seconds);
    mirel_total += seconds;
    if (!luac.empty()) luac_total += cpu_seconds_of({luac, "-p", "same_lines.lua"}, folder);
  }
  const double runs = static_cast<double>(state.iterations());
  state.counters["mirel_ms"] = 1e3 * mirel_total / runs;
  if (!luac.empty()) {
    state.counters["luac_ms"] = 1e3 * luac_total / runs;
    state.counters["luac_ratio"] = mirel_total / luac_total;
  }
  fs::remove_all(folder);
}

void Generated(benchmark::State& state) {
  const int lines = static_cast<int>(state.range(0));
  const std::string source = codegen::testing::generate_module_of_lines(kSeed, lines).source;
  state.counters["lines"] = line_count(source);
  measure(state, project(fmt::format("generated-{}", lines), source));
}

void Literals(benchmark::State& state) {
  const int literals = static_cast<int>(state.range(0));
  measure(state, project(fmt::format("literals-{}", literals), literals_source(literals)));
  state.SetItemsProcessed(state.iterations() * literals);
}

BENCHMARK(Generated)->Arg(1'000)->Arg(10'000)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(Literals)->Arg(1'000)->Arg(10'000)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
