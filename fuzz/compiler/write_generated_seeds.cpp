// Writes generated well-typed Mirel modules into a seed folder, so that the
// compiler fuzz target starts past the parser and the type checks:
//   compiler_generated_seeds <folder> [count [first seed [lines]]]
// With `lines`, each module is about that long, as the benchmarks make them.
// File names carry the seed, so the same call writes the same files.
// GENERATED_FORMS picks the forms the modules hold, as for the CTest check
// ("none", "nested,swaps"; all of them by default): without them a
// comparison of two compilers across a change of those forms' meaning still
// compares the rest of each module.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "codegen/testing/module_generator.h"

int main(int argc, char** argv) {
  if (argc < 2 || argc > 5) {
    std::fprintf(stderr, "usage: %s <seed folder> [count [first seed [lines]]]\n", argv[0]);
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  const std::uint64_t count = argc >= 3 ? std::strtoull(argv[2], nullptr, 10) : 200;
  // Apart from the seeds of the CTest check, which covers those already.
  const std::uint64_t first = argc >= 4 ? std::strtoull(argv[3], nullptr, 0) : 0x7365656473;
  const int lines = argc == 5 ? std::atoi(argv[4]) : 0;
  const char* names = std::getenv("GENERATED_FORMS");
  const auto forms = codegen::testing::forms_from_names(names == nullptr ? "all" : names);
  if (!forms) {
    std::fprintf(stderr, "GENERATED_FORMS: an unknown form in %s\n", names);
    return 2;
  }
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) {
    std::fprintf(stderr, "%s: %s\n", folder.c_str(), ec.message().c_str());
    return 1;
  }
  for (std::uint64_t i = 0; i < count; ++i) {
    const std::uint64_t seed = first + i;
    const std::filesystem::path file = folder / ("generated-" + std::to_string(seed) + ".mirel");
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    const codegen::testing::GeneratedModule module = lines > 0 ? codegen::testing::generate_module_of_lines(seed, lines)
                                                               : codegen::testing::generate_module(seed, *forms);
    out << module.source;
    if (!out) {
      std::fprintf(stderr, "%s: cannot write\n", file.c_str());
      return 1;
    }
  }
  std::printf("%llu generated seeds\n", static_cast<unsigned long long>(count));
  return 0;
}
