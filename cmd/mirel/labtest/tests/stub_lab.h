#pragma once
// A shell script that stands in for the lab program: it answers init, the
// manifest load and each call with lines chosen by the test, and records
// every start (its folder, its arguments, the formula it was given, the
// child it left behind).
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace mirel::labtest {

struct LabStart {
  std::string folder;
  std::vector<std::string> args;
  std::optional<std::string> formula;  // test.logic when it was there
  pid_t child = 0;                     // the child it left, if it left one
};

// Whether each start leaves a child in the background, one that holds none
// of the lab's output (`sleep 4003 >/dev/null 2>&1 &`), and when.
enum class LeftChild { None, BeforeAnswer, AfterAnswer };

struct StubLab {
  // Shell commands run for each kind of start, in the lab's folder.
  std::string init = "echo \"successfully initialized Vornel directory at './.vornel'\"";
  std::string load = "echo '>>  register TestUser'; echo \"logic 'TEST' [0x0a] compiled with 42 FUEL\"";
  // By default each call completes; a call of Total returns amount 100.
  std::string call =
      "line=$(head -n 1 test.logic)\n"
      "printf '>>  %s\\nExecution Complete! [5 FUEL]\\n' \"$line\"\n"
      "case \"$line\" in *Total*) echo 'Execution Outputs ||| amount: 100 ' ;; esac";
  LeftChild child = LeftChild::None;

  // Writes the script as dir/name (dir/records collects the starts) and
  // returns its path.
  std::string write(const std::filesystem::path& dir, const std::string& name = "stub.sh") {
    records_ = dir / "records";
    std::filesystem::create_directories(records_);
    const std::string path = (dir / name).string();
    std::ofstream(path) << "#!/bin/sh\n"
                        << "rec='" << records_.string() << "'/$(ls '" << records_.string() << "' | wc -l)\n"
                        << "mkdir \"$rec\"\n"
                        << "pwd > \"$rec/folder\"\n"
                        << "printf '%s\\n' \"$@\" > \"$rec/args\"\n"
                        << "if [ -f test.logic ]; then cp test.logic \"$rec/formula\"; fi\n"
                        << (child == LeftChild::BeforeAnswer ? kLeaveChild : "") << "case \"$1\" in\n"
                        << "init)\n"
                        << init << "\n;;\n"
                        << "run)\nif grep -q '^compile TEST from manifest' test.logic; then\n"
                        << load << "\nelse\n"
                        << call << "\nfi\n;;\n"
                        << "esac\n"
                        << (child == LeftChild::AfterAnswer ? kLeaveChild : "");
    ::chmod(path.c_str(), 0755);
    return path;
  }

  // Every start of the script so far, in order.
  std::vector<LabStart> starts() const {
    std::vector<LabStart> out;
    for (std::size_t i = 0; std::filesystem::exists(records_ / std::to_string(i)); ++i) {
      const auto rec = records_ / std::to_string(i);
      LabStart s;
      s.folder = read(rec / "folder");
      if (s.folder.ends_with('\n')) s.folder.pop_back();
      std::istringstream args(read(rec / "args"));
      for (std::string a; std::getline(args, a);) s.args.push_back(a);
      if (std::filesystem::exists(rec / "formula")) s.formula = read(rec / "formula");
      std::istringstream(read(rec / "child")) >> s.child;
      out.push_back(std::move(s));
    }
    return out;
  }

  // The children that the starts left behind, in order.
  std::vector<pid_t> children() const {
    std::vector<pid_t> out;
    for (const LabStart& s : starts()) {
      if (s.child > 0) out.push_back(s.child);
    }
    return out;
  }

  static std::string read(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }

 private:
  static constexpr const char* kLeaveChild = "sleep 4003 >/dev/null 2>&1 & echo $! > \"$rec/child\"\n";

  std::filesystem::path records_;
};

}  // namespace mirel::labtest
