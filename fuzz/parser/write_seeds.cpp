// Writes the parser fuzz target's seeds into the folder given as the only
// argument: every deeply nested shape at the nesting limit and one level past
// it, one file each (sum_1000.mirel, sum_1001.mirel, ...).
#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "parser/parse.h"
#include "parser/testing/deep_sources.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <seed folder>\n", argv[0]);
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) {
    std::fprintf(stderr, "%s: %s\n", folder.c_str(), error.message().c_str());
    return 1;
  }
  for (const auto& shape : parser::testing::kDeepShapes) {
    for (const std::size_t levels : {parser::kMaxNestingDepth, parser::kMaxNestingDepth + 1}) {
      const std::filesystem::path file = folder / (std::string(shape.name) + "_" + std::to_string(levels) + ".mirel");
      std::ofstream out(file, std::ios::binary | std::ios::trunc);
      out << parser::testing::deep_source(shape.shape, levels);
      if (!out.flush()) {
        std::fprintf(stderr, "%s: write failed\n", file.c_str());
        return 1;
      }
    }
  }
  return 0;
}
