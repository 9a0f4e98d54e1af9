// Writes the seed corpora of the fuzz targets from the repository's test
// fixtures, plus generated inputs that libFuzzer's length growth never
// reaches (nesting 50,000 deep, aliases that expand a thousandfold):
//
//   fuzz_seeds <source folder> <out folder>
//
// <out>/manifest: every fixture manifest as YAML, JSON and ZUNA;
// <out>/routine: the routine element data those manifests compile to;
// <out>/command: the lines of the fixture formulas and of
// fuzz/command/lines.txt.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engineio/manifest.h"
#include "engineio/registry.h"
#include "volm/compiler.h"
#include "volm/engine_runtime.h"
#include "zuna/encoder.h"

namespace fs = std::filesystem;

namespace {

// Binary mode keeps the bytes as stored. A file that cannot be opened reads as empty text.
std::string readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// One output folder, created on construction. A name added twice replaces the earlier file while
// Count still grows, so callers must build names that are unique within the folder.
class Corpus {
 public:
  explicit Corpus(fs::path dir) : dir_(std::move(dir)) { fs::create_directories(dir_); }
  void Add(const std::string& name, std::string_view bytes) {
    std::ofstream(dir_ / name, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    ++count_;
  }
  void Add(const std::string& name, const support::Bytes& bytes) {
    Add(name, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  }
  int Count() const { return count_; }

 private:
  fs::path dir_;
  int count_ = 0;
};

// Looks only at the direct entries of each folder and skips folders that do not exist. The
// extension includes its dot. Directory iteration has no fixed order, so the sort is what keeps
// the numbered command seeds the same from run to run.
std::vector<fs::path> filesUnder(const fs::path& root, const std::vector<std::string>& dirs, std::string_view ext) {
  std::vector<fs::path> out;
  for (const std::string& d : dirs) {
    if (!fs::exists(root / d)) continue;
    for (const auto& e : fs::directory_iterator(root / d)) {
      if (e.path().extension() == ext) out.push_back(e.path());
    }
  }
  std::sort(out.begin(), out.end());
  return out;
}

// Depth 3 with square brackets gives [[[]]].
std::string nested(std::size_t depth, char open, char close) {
  return std::string(depth, open) + std::string(depth, close);
}

constexpr std::size_t kDepth = 50'000;

// ZUNA packs inside packs.
support::Bytes deepPacks() {
  // Built from the inside out: the integer 1 is wrapped once per round, and the result becomes the
  // content of the next pack. The loop avoids recursion at this depth.
  zuna::Zunarizer inner;
  inner.ZunarizeUint(1);
  for (std::size_t i = 0; i < kDepth; ++i) {
    zuna::Zunarizer outer;
    outer.ZunarizePacked(inner);
    inner = std::move(outer);
  }
  return inner.Bytes();
}

void deepManifests(Corpus& corpus) {
  // The head stops right after the key "ignored", so each use must append one value and the
  // closing brace.
  const std::string head = R"({"syntax":"0.1.0","engine":{"kind":"VOLM"},"ignored":)";
  corpus.Add("deep-array.json", head + nested(kDepth, '[', ']') + "}");
  std::string objects;
  // Two levels would give {"a":{"a":0}}: the openings, one innermost value, then as many closing
  // braces.
  for (std::size_t i = 0; i < kDepth; ++i) objects += R"({"a":)";
  objects += "0" + std::string(kDepth, '}');
  corpus.Add("deep-object.json", head + objects + "}");
  corpus.Add("deep-flow.yaml", "syntax: 0.1.0\nignored: " + nested(kDepth, '[', ']') + "\n");
  corpus.Add("deep-packs.zuna", deepPacks());
  // One long hex text named by a thousand routines through aliases.
  std::string aliases = "syntax: 0.1.0\nengine:\n  kind: VOLM\nelements:\n";
  // Routine 0 must come first because it defines the anchor that the other 999 refer to. Its text
  // is 65,536 zeros, so under 200 KB of YAML expands to over 65 million characters, far past the
  // four times input length that ParseYAML allows.
  for (int i = 0; i < 1000; ++i) {
    aliases += "  - ptr: " + std::to_string(i) + "\n    kind: routine\n    data:\n      name: R" + std::to_string(i) +
               "\n      kind: invokable\n      executes: {hex: " +
               (i == 0 ? "&code " + std::string(1 << 16, '0') : std::string("*code")) + "}\n";
  }
  corpus.Add("aliases.yaml", aliases);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s <source folder> <out folder>\n", argv[0]);
    return 2;
  }
  const fs::path root = argv[1], out = argv[2];
  // Must precede the first NewManifest call, since element data is read through the registered
  // engine.
  engineio::RegisterRuntime(std::make_shared<volm::Runtime>(volm::NewRuntime()), nullptr);
  Corpus manifests(out / "manifest"), routines(out / "routine"), commands(out / "command");

  for (const fs::path& p : filesUnder(root, {"examples", "cmd/vornel/lab/tests/data", "bench/lab"}, ".yaml")) {
    const std::string text = readFile(p);
    // The parent folder's name keeps fixtures with equal file names apart: examples/a.yaml becomes
    // examples-a.
    const std::string stem = p.parent_path().filename().string() + "-" + p.stem().string();
    manifests.Add(stem + ".yaml", text);
    auto m = engineio::NewManifest(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()),
                                   engineio::Encoding::YAML);
    // A fixture that does not read ends the run with status 1, whereas one that does not compile
    // only contributes no routines.
    if (!m) {
      std::fprintf(stderr, "%s: %s\n", p.c_str(), m.error().Message().c_str());
      return 1;
    }
    // An encoding that fails just leaves out that one file.
    if (auto j = m->Encode(engineio::Encoding::JSON)) manifests.Add(stem + ".json", *j);
    if (auto z = m->Encode(engineio::Encoding::ZUNA)) manifests.Add(stem + ".zuna", *z);
    auto compiled = volm::CompileManifest(1'000'000, *m);
    if (!compiled.descriptor) continue;
    for (const auto& [ptr, element] : compiled.descriptor->elements) {
      // The element data is written as it stands, because the routine target decodes its whole
      // input as one routine. The element's number in the name separates routines of one manifest.
      if (element.kind == "routine" && element.data) routines.Add(stem + "-" + std::to_string(ptr), *element.data);
    }
  }
  deepManifests(manifests);
  // The same packs also serve as raw routine data, with no manifest around them.
  routines.Add("deep-packs", deepPacks());
  commands.Add("deep-list", "set x " + nested(kDepth, '[', ']'));
  commands.Add("deep-call", "invoke L.F(a: " + nested(kDepth, '(', ')') + ")");

  // Shared by both loops below; restarting it for lines.txt would overwrite the formula seeds,
  // beginning with line-1.
  int line = 0;
  for (const fs::path& p : filesUnder(root, {"examples", "fuzz/command"}, ".formula")) {
    std::istringstream lines(readFile(p));
    for (std::string l; std::getline(lines, l);) commands.Add("line-" + std::to_string(++line), l);
  }
  std::istringstream lines(readFile(root / "fuzz/command/lines.txt"));
  for (std::string l; std::getline(lines, l);) commands.Add("line-" + std::to_string(++line), l);

  std::printf("seeds: %d manifests, %d routines, %d command lines in %s\n", manifests.Count(), routines.Count(),
              commands.Count(), out.c_str());
  return 0;
}
