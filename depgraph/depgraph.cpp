/*
 * Keeps an ordered map from each pointer to the set of its direct dependencies, and derives
 * transitive closures, stored forms and a batched compile order from it. Reading methods share the
 * lock and changing ones hold it exclusively. Loading parses into a temporary map and swaps it in
 * only on success, while resolving and ZUNA writing work on a copy after the lock is released. The
 * ordered containers make iteration and text output repeatable.
 */
#include "depgraph/depgraph.h"

#include <algorithm>
#include <mutex>

#include <fmt/format.h>

#include "engineio/json.h"
#include "support/format.h"
#include "support/strconv.h"
#include "zuna/zuna.h"

namespace depgraph {

bool DependencyGraph::Contains(std::uint64_t ptr) const {
  std::shared_lock lock(mu_);
  return graph_.contains(ptr);
}

std::vector<std::uint64_t> DependencyGraph::Dependencies(std::uint64_t ptr) const {
  std::shared_lock lock(mu_);
  // Each pointer is expanded once, so shared dependencies cost nothing twice
  // and cycles end.
  std::set<std::uint64_t> seen;
  // Seeded with the direct dependencies and not with ptr, so ptr is reported only if a path leads
  // back to it: with 5:[6] and 6:[0 5], asking for 5 gives 0, 5, 6.
  std::vector<std::uint64_t> stack;
  if (const auto it = graph_.find(ptr); it != graph_.end()) stack.assign(it->second.begin(), it->second.end());
  while (!stack.empty()) {
    const std::uint64_t d = stack.back();
    stack.pop_back();
    if (!seen.insert(d).second) continue;
    // A pointer that is not a node stays in the result but has nothing to expand.
    if (const auto it = graph_.find(d); it != graph_.end()) stack.insert(stack.end(), it->second.begin(), it->second.end());
  }
  return {seen.begin(), seen.end()};
}

std::vector<std::uint64_t> DependencyGraph::Edges(std::uint64_t ptr) const {
  std::shared_lock lock(mu_);
  const auto it = graph_.find(ptr);
  if (it == graph_.end()) return {};
  return {it->second.begin(), it->second.end()};
}

void DependencyGraph::Insert(std::uint64_t ptr, std::vector<std::uint64_t> deps) {
  // Built before locking, so sorting and collapsing duplicates does not hold up readers.
  std::set<std::uint64_t> set(deps.begin(), deps.end());
  std::unique_lock lock(mu_);
  graph_.insert_or_assign(ptr, std::move(set));
}

std::vector<std::uint64_t> DependencyGraph::Iter() const {
  std::shared_lock lock(mu_);
  std::vector<std::uint64_t> out;
  out.reserve(graph_.size());
  for (const auto& [ptr, deps] : graph_) out.push_back(ptr);
  return out;
}

void DependencyGraph::Remove(std::uint64_t ptr) {
  std::unique_lock lock(mu_);
  graph_.erase(ptr);
}

std::uint64_t DependencyGraph::Size() const {
  std::shared_lock lock(mu_);
  return graph_.size();
}

std::string DependencyGraph::String() const {
  std::shared_lock lock(mu_);
  std::string out = "DependencyGraph{";
  bool first = true;
  for (const auto& [ptr, deps] : graph_) {
    if (!first) out += ", ";
    first = false;
    out += std::to_string(ptr);
    if (!deps.empty()) out += fmt::format(":[{}]", fmt::join(deps, " "));
  }
  out += "}";
  return out;
}

support::Result<std::string> DependencyGraph::MarshalJSON() const {
  std::shared_lock lock(mu_);
  // Holds pointers into the sets of graph_, so the shared lock must last until the JSON value has
  // been built.
  std::vector<std::pair<std::string, const std::set<std::uint64_t>*>> keyed;
  keyed.reserve(graph_.size());
  for (const auto& [ptr, deps] : graph_) keyed.emplace_back(std::to_string(ptr), &deps);
  // JSON maps are written in ascending order of their key text.
  std::sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  engineio::Json out = engineio::Json::object();
  for (const auto& [key, deps] : keyed) out[key] = engineio::Json(std::vector<std::uint64_t>(deps->begin(), deps->end()));
  return engineio::DumpJSON(out);
}

support::Status DependencyGraph::Zunarize(zuna::Zunarizer& z) const {
  std::map<std::uint64_t, std::vector<std::uint64_t>> m;
  {
    // The lock covers just the copying; z writes afterwards without blocking Insert or Remove.
    std::shared_lock lock(mu_);
    for (const auto& [ptr, deps] : graph_) m.emplace(ptr, std::vector<std::uint64_t>(deps.begin(), deps.end()));
  }
  return z.Zunarize(m);
}

// Builds the new graph first and takes the exclusive lock only to move it in. The caller must not
// hold mu_, which is not recursive.
void DependencyGraph::replace(const std::map<std::uint64_t, std::vector<std::uint64_t>>& m) {
  Graph g;
  for (const auto& [ptr, deps] : m) g.emplace(ptr, std::set<std::uint64_t>(deps.begin(), deps.end()));
  std::unique_lock lock(mu_);
  graph_ = std::move(g);
}

support::Status DependencyGraph::Dezunarize(zuna::Dezunarizer& d) {
  std::map<std::uint64_t, std::vector<std::uint64_t>> m;
  // Returning before replace is what keeps the old graph on a reader error.
  if (auto st = d.Dezunarize(m); !st) return st;
  replace(m);
  return {};
}

support::Status DependencyGraph::UnmarshalJSON(std::string_view data) {
  auto j = engineio::ParseJSON(data);
  if (!j) return std::unexpected(std::move(j.error()));
  std::map<std::uint64_t, std::vector<std::uint64_t>> m;
  // JSON null leaves m empty, so it clears the graph instead of failing.
  if (!j->is_null()) {
    if (!j->is_object()) return support::Fail(engineio::JSONTypeError(*j, "map[uint64][]uint64"));
    for (auto it = j->begin(); it != j->end(); ++it) {
      auto ptr = support::ParseUint(it.key());
      if (!ptr) {
        return support::Failf("json: cannot unmarshal number {} into value of type uint64",
                              support::QuoteValue(it.key(), ""));
      }
      std::optional<std::vector<std::uint64_t>> deps;
      if (auto st = engineio::ReadJSON(it.value(), deps); !st) return st;
      // A list left unset still makes ptr a node, with no dependencies. If two keys parse to the
      // same pointer, the one visited later wins.
      m.insert_or_assign(*ptr, deps.value_or(std::vector<std::uint64_t>{}));
    }
  }
  replace(m);
  return {};
}

std::unique_ptr<DependencyGraph> DependencyGraph::Copy() const {
  auto out = std::make_unique<DependencyGraph>();
  std::shared_lock lock(mu_);
  out->graph_ = graph_;
  return out;
}

// Peels the graph layer by layer, using up its by-value copy. For 0, 1:[0], 2:[0 1], 3:[0] the
// rounds give {0}, {1, 3}, {2}.
std::optional<DependencyGraph::Batches> DependencyGraph::resolveBatches(Graph g) {
  Batches batches;
  while (!g.empty()) {
    std::vector<std::uint64_t> ready;
    for (const auto& [ptr, deps] : g) {
      if (deps.empty()) ready.push_back(ptr);
    }
    // Without a ready node no later round could make progress and the loop would not end. A
    // dependency on a non-node causes this too, as it is never erased from the set.
    if (ready.empty()) return std::nullopt;
    // Nodes are erased only after the scan, which would otherwise lose its iterator, and the sets
    // shrink after that, so members of one batch never depend on each other.
    for (std::uint64_t ptr : ready) g.erase(ptr);
    for (auto& [ptr, deps] : g) {
      for (std::uint64_t r : ready) deps.erase(r);
    }
    batches.push_back(std::move(ready));
  }
  return batches;
}

std::optional<DependencyGraph::Batches> DependencyGraph::ResolveBatches() const {
  Graph g;
  {
    std::shared_lock lock(mu_);
    g = graph_;
  }
  return resolveBatches(std::move(g));
}

std::optional<std::vector<std::uint64_t>> DependencyGraph::Resolve() const {
  auto batches = ResolveBatches();
  // An unresolvable graph stays distinct from an empty one, which yields an empty list.
  if (!batches) return std::nullopt;
  std::vector<std::uint64_t> out;
  for (const auto& b : *batches) out.insert(out.end(), b.begin(), b.end());
  return out;
}

}  // namespace depgraph
