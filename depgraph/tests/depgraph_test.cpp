/*
 * Exercises the dependency graph through its text, JSON and ZUNA forms, its reader errors, and its
 * closure and batch results. A shared four-node graph serves the tests of forms, errors and
 * copying. States are often compared through String, which prints every node with its whole set,
 * so equal text means equal graphs.
 */
#include <gtest/gtest.h>

#include "depgraph/depgraph.h"
#include "zuna/tests/hex.h"
#include "zuna/zuna.h"

namespace depgraph {
namespace {

using Ptrs = std::vector<std::uint64_t>;
using zuna::testing::Hex;

// Reports a failure to open the bytes and a failure to read the graph through the same status.
support::Status read(DependencyGraph& g, const support::Bytes& bytes) {
  auto d = zuna::NewDezunarizer(bytes);
  if (!d) return std::unexpected(d.error());
  return g.Dezunarize(*d);
}

// 0 (none), 1 (on 0), 2 (on 0 and 1), 10 (on 2).
void fill(DependencyGraph& g) {
  // Inserted out of order and with a repeated dependency, so that sorted output without repeats
  // must come from the graph itself.
  g.Insert(10, {2});
  g.Insert(0, {});
  g.Insert(2, {1, 0, 1});
  g.Insert(1, {0});
}

TEST(DependencyGraph, TextAndStoredForms) {
  DependencyGraph g;
  fill(g);
  EXPECT_EQ(g.String(), "DependencyGraph{0, 1:[0], 2:[0 1], 10:[2]}");
  // JSON keys sort as text, putting 10 before 2, whereas String and Iter follow numeric order.
  EXPECT_EQ(*g.MarshalJSON(), R"({"0":[],"1":[0],"10":[2],"2":[0,1]})");
  EXPECT_EQ(g.Iter(), (Ptrs{0, 1, 2, 10}));
  EXPECT_EQ(g.Size(), 4u);

  // ZUNA: the map rule, pointers ascending, an empty pack for no deps.
  const auto zuna = *zuna::Zunarize(g);
  EXPECT_EQ(Hex(zuna), "0E AF 01 03 0E 13 2E 43 5E 93 01 AE 01 0F 01 1F 03 02 2F 03 03 01 0A 1F 03 02");
  DependencyGraph z;
  // This node must be gone after the load, which shows that reading replaces the graph and does
  // not merge into it.
  z.Insert(99, {});
  ASSERT_TRUE(read(z, zuna));
  EXPECT_EQ(z.String(), g.String());

  DependencyGraph j;
  ASSERT_TRUE(j.UnmarshalJSON(R"({"2":[1,0],"1":[0],"0":[]})"));
  EXPECT_EQ(*j.MarshalJSON(), R"({"0":[],"1":[0],"2":[0,1]})");

  DependencyGraph empty;
  EXPECT_EQ(empty.String(), "DependencyGraph{}");
  EXPECT_EQ(*empty.MarshalJSON(), "{}");
  // An empty graph resolves successfully to nothing; nullopt is kept for graphs that cannot be
  // resolved.
  EXPECT_EQ(empty.Resolve(), Ptrs{});
  EXPECT_EQ(empty.ResolveBatches(), DependencyGraph::Batches{});
}

TEST(DependencyGraph, ReaderErrorsKeepTheGraph) {
  DependencyGraph g;
  fill(g);
  const std::string before = g.String();
  struct Case {
    std::string json;
    std::string want;
  };
  // The cases fail at different depths: a key, a list element, a list, the top-level value and the
  // syntax. In the first two, parsing is already inside the object, so the graph must survive a
  // half-finished read.
  const Case cases[] = {
      {R"({"a":[]})", "json: cannot unmarshal number a into value of type uint64"},
      {R"({"1":[-1]})", "json: cannot unmarshal number -1 into value of type uint64"},
      {R"({"1":"0"})", "json: cannot unmarshal string into value of type list"},
      {"[]", "json: cannot unmarshal array into value of type map[uint64][]uint64"},
      {"{", "json: [json.exception.parse_error.101] parse error at line 1, column 2: syntax error while parsing "
            "object key - unexpected end of input; expected string literal"},
  };
  for (const Case& c : cases) {
    auto st = g.UnmarshalJSON(c.json);
    ASSERT_FALSE(st) << c.json;
    EXPECT_EQ(st.error().Message(), c.want);
    EXPECT_EQ(g.String(), before);
  }
  auto st = read(g, zuna::testing::H("0E 2F 06 13 78 00"));  // a word where a pointer belongs
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().Message(), "incompatible wire: unexpected wiretype 'word'. expected one of: {null, posint}");
  EXPECT_EQ(g.String(), before);
}

TEST(DependencyGraph, InsertReplacesAndRemoveLeavesMentions) {
  DependencyGraph g;
  g.Insert(5, {1, 1, 2});
  EXPECT_EQ(g.Edges(5), (Ptrs{1, 2}));
  g.Insert(5, {3});
  EXPECT_EQ(g.Edges(5), (Ptrs{3}));
  // Edges is empty for an unknown pointer as well as for a node without dependencies, so Contains
  // is what tells them apart.
  EXPECT_EQ(g.Edges(6), Ptrs{});
  EXPECT_FALSE(g.Contains(6));

  DependencyGraph h;
  h.Insert(1, {});
  h.Insert(2, {1});
  // Resolving works at this point, so the later nullopt is due to the removal alone.
  ASSERT_TRUE(h.Resolve());
  h.Remove(1);
  EXPECT_FALSE(h.Contains(1));
  EXPECT_EQ(h.Edges(2), (Ptrs{1}));
  // Node 2 still mentions 1, which no longer exists to be resolved, so 2 never becomes ready.
  EXPECT_EQ(h.Resolve(), std::nullopt);
}

TEST(DependencyGraph, ResolveInBatches) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::uint64_t, Ptrs>> nodes;
    std::optional<DependencyGraph::Batches> batches;
  };
  // In the diamond, taking out 0 frees 1 and 3 together while 2 still waits for 1. In the cycle, 0
  // and then 3 resolve before 1 and 2 stall, and those finished batches are discarded.
  const Case cases[] = {
      {"diamond", {{0, {}}, {1, {0}}, {2, {0, 1}}, {3, {0}}}, DependencyGraph::Batches{{0}, {1, 3}, {2}}},
      {"chain", {{2, {1}}, {1, {0}}, {0, {}}}, DependencyGraph::Batches{{0}, {1}, {2}}},
      {"self", {{0, {}}, {1, {1}}}, std::nullopt},
      {"missing node", {{0, {}}, {1, {99}}}, std::nullopt},
      {"cycle", {{0, {}}, {1, {2}}, {2, {1}}, {3, {0}}}, std::nullopt},
  };
  for (const Case& c : cases) {
    DependencyGraph g;
    for (const auto& [ptr, deps] : c.nodes) g.Insert(ptr, deps);
    EXPECT_EQ(g.ResolveBatches(), c.batches) << c.name;
    // Stays nullopt when no batches are expected, so Resolve must fail in the same cases.
    std::optional<Ptrs> flat;
    if (c.batches) {
      flat.emplace();
      for (const auto& b : *c.batches) flat->insert(flat->end(), b.begin(), b.end());
    }
    EXPECT_EQ(g.Resolve(), flat) << c.name;
    EXPECT_EQ(g.Size(), c.nodes.size()) << c.name;  // resolving works on a copy
  }
}

TEST(DependencyGraph, DependenciesAreTransitiveAndEndOnCycles) {
  DependencyGraph g;
  g.Insert(0, {});
  g.Insert(1, {0});
  g.Insert(2, {1});
  // 42 is not a node but is still reported, and 0 and 1, reachable by more than one path, appear
  // once.
  g.Insert(3, {2, 1, 42});
  EXPECT_EQ(g.Dependencies(2), (Ptrs{0, 1}));
  EXPECT_EQ(g.Dependencies(3), (Ptrs{0, 1, 2, 42}));
  EXPECT_EQ(g.Dependencies(0), Ptrs{});
  EXPECT_EQ(g.Dependencies(77), Ptrs{});

  g.Insert(5, {6});
  g.Insert(6, {5, 0});
  // 5 belongs to its own result because 6 leads back to it.
  EXPECT_EQ(g.Dependencies(5), (Ptrs{0, 5, 6}));
}

TEST(DependencyGraph, CopyIsIndependent) {
  DependencyGraph g;
  fill(g);
  auto c = g.Copy();
  // Changing one set and removing one node checks that neither the sets nor the map are shared
  // with the original.
  c->Insert(2, {});
  c->Remove(10);
  EXPECT_EQ(g.String(), "DependencyGraph{0, 1:[0], 2:[0 1], 10:[2]}");
  EXPECT_EQ(c->String(), "DependencyGraph{0, 1:[0], 2}");
}

}  // namespace
}  // namespace depgraph
