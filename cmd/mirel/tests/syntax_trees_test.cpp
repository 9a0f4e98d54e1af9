#include "cmd/mirel/cmds/syntax_trees.h"

#include <gtest/gtest.h>

#include <new>
#include <ostream>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "cmd/mirel/cmds/compile_output.h"
#include "manifest/tests/vault_source.h"
#include "parser/ast_json.h"
#include "parser/parse.h"
#include "parser/testing/deep_sources.h"
#include "support/tests/failing_allocations.h"

namespace mirel {
namespace {

using nlohmann::json;

// Every kind of node, trees `depth` levels deep, and text with escapes and
// beyond ASCII.
std::vector<parser::ParsedFile> sample_files(std::size_t depth) {
  std::vector<parser::ParsedFile> files;
  const auto add = [&](const std::string& name, const std::string& text) {
    auto file = parser::parse_program(text);
    EXPECT_TRUE(file.has_value()) << name;
    if (!file) return;
    file->file_name = name;
    files.push_back(std::move(*file));
  };
  add("vault.mirel", std::string(manifest::testing::kVaultSource));
  for (const auto& shape : parser::testing::kDeepShapes) {
    add(std::string(shape.name) + ".mirel", parser::testing::deep_source(shape.shape, depth));
  }
  add("text.mirel", "mirel T\nendpoint invokable Say() -> (s String):\n    yield s \"é\tö \\n \\\\\"\n");
  return files;
}

// The trees as they were once written: the parser's text read back into a
// value with sorted keys, stripped, and written again whole.
std::string trees_through_text(const std::vector<parser::ParsedFile>& files) {
  std::string out = "[";
  for (std::size_t i = 0; i < files.size(); ++i) {
    json tree = json::parse(parser::parsed_file_json_text(files[i]));
    strip_locations(tree);
    out += (i > 0 ? ", " : "") + tree.dump(2, ' ', false, json::error_handler_t::replace);
  }
  return out + "]\n";
}

// Written straight from the tree, the trees read as the parser's JSON,
// stripped, would.
TEST(SyntaxTrees, WrittenAsTheStrippedJsonOfTheParserWouldBe) {
  const std::vector<parser::ParsedFile> files = sample_files(100);
  std::ostringstream out;
  write_syntax_trees(out, files);
  EXPECT_EQ(out.str(), trees_through_text(files));
  std::ostringstream none;
  write_syntax_trees(none, {});
  EXPECT_EQ(none.str(), "[]\n");
}

// An output that never allocates: room for all of it is made first.
class Reserved : public std::streambuf {
 public:
  explicit Reserved(std::size_t room) { text_.reserve(room); }
  const std::string& text() const { return text_; }

 protected:
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    text_.append(s, static_cast<std::size_t>(n));
    return n;
  }
  int_type overflow(int_type c) override {
    if (!traits_type::eq_int_type(c, traits_type::eof())) text_.push_back(traits_type::to_char_type(c));
    return c;
  }

 private:
  std::string text_;
};

// Memory that runs out at any allocation of the writing ends it with
// std::bad_alloc, never an abort: nothing cleaned up on the way out may
// allocate. What was written by then is the start of the whole text.
TEST(SyntaxTrees, RunningOutOfMemoryAnywhereEndsTheWritingCleanly) {
  if (!support::testing::kMemoryRunsOut) GTEST_SKIP() << "needs this program's own operator new";
  const std::vector<parser::ParsedFile> files = sample_files(5);
  std::ostringstream whole_out;
  write_syntax_trees(whole_out, files);
  const std::string whole = whole_out.str();

  long ran_out = 0;
  for (long allowed = 0;; ++allowed) {
    Reserved sink(whole.size());
    std::ostream out(&sink);
    try {
      const support::testing::MemoryRunsOut memory(allowed);
      write_syntax_trees(out, files);
    } catch (const std::bad_alloc&) {
      ASSERT_TRUE(whole.starts_with(sink.text())) << "after " << allowed << " allocations";
      ++ran_out;
      continue;
    }
    EXPECT_EQ(sink.text(), whole);
    break;
  }
  // Each allocation of the writing failed once.
  EXPECT_GT(ran_out, 1000);
}

}  // namespace
}  // namespace mirel
