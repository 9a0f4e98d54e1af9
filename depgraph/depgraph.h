#pragma once
// DependencyGraph: which elements of a logic depend on which. Each node is
// an element pointer with the set of pointers it depends on directly; a
// dependency need not be a node itself, and a node may list itself.
//
// The graph locks itself with a reader-writer lock taken once at each public
// entry; iteration is an ordered snapshot taken under that lock.
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

#include "engineio/engine.h"
#include "support/error.h"

namespace depgraph {

class DependencyGraph final : public engineio::DependencyDriver {
 public:
  using Batches = std::vector<std::vector<std::uint64_t>>;

  // An empty graph.
  DependencyGraph() = default;
  DependencyGraph(const DependencyGraph&) = delete;
  DependencyGraph& operator=(const DependencyGraph&) = delete;

  bool Contains(std::uint64_t ptr) const override;
  // Every pointer reachable from ptr through dependency sets, ascending and
  // without repeats; ptr itself only when it is reachable from itself. Ends
  // on cycles; a pointer that is not a node has none.
  std::vector<std::uint64_t> Dependencies(std::uint64_t ptr) const override;
  // Replaces the graph by a ZUNA map of pointer to pointer list; on a
  // reader error the graph stays as it was.
  support::Status Dezunarize(zuna::Dezunarizer& d) override;
  // The direct dependencies of ptr (ascending); empty when it is not a node.
  std::vector<std::uint64_t> Edges(std::uint64_t ptr) const override;
  // Makes ptr a node whose set is exactly deps (duplicates collapse),
  // replacing an earlier set.
  void Insert(std::uint64_t ptr, std::vector<std::uint64_t> deps) override;
  // The node pointers, ascending: a snapshot.
  std::vector<std::uint64_t> Iter() const override;
  // {"0":[],"1":[0],"10":[2],"2":[0,1]}: keys ascending by their text,
  // dependencies ascending.
  support::Result<std::string> MarshalJSON() const override;
  // A pack of pointer, pointer list, ... in ascending pointer order.
  support::Status Zunarize(zuna::Zunarizer& z) const override;
  // Deletes the node's own entry; other sets keep mentioning it.
  void Remove(std::uint64_t ptr) override;
  std::uint64_t Size() const override;
  // DependencyGraph{0, 1:[0], 2:[0 1], 10:[2]}
  std::string String() const override;
  // Replaces the graph by a JSON object of decimal pointer to pointer list;
  // on a reader error the graph stays as it was.
  support::Status UnmarshalJSON(std::string_view data) override;

  // A new graph with copies of the sets.
  std::unique_ptr<DependencyGraph> Copy() const;

  // The compile order in batches: each batch holds, ascending, every
  // remaining node whose dependencies all lie in earlier batches. nullopt
  // when at some point no node is ready (a cycle, a self-dependency, a
  // dependency on a pointer that is not a node). An empty graph gives no
  // batches.
  std::optional<Batches> ResolveBatches() const;
  // The batches of ResolveBatches, concatenated.
  std::optional<std::vector<std::uint64_t>> Resolve() const;

 private:
  using Graph = std::map<std::uint64_t, std::set<std::uint64_t>>;

  static std::optional<Batches> resolveBatches(Graph g);
  void replace(const std::map<std::uint64_t, std::vector<std::uint64_t>>& m);

  mutable std::shared_mutex mu_;
  Graph graph_;
};

}  // namespace depgraph
