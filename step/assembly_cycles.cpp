// SPDX-License-Identifier: Apache-2.0
#include "step/assembly_cycles.h"

#include <algorithm>
#include <unordered_map>
#include <utility>
#include <vector>

#include <StepBasic_ProductDefinition.hxx>
#include <StepRepr_ProductDefinitionUsage.hxx>

namespace varno::step {
namespace {

// Hashes a handle by the address of the entity it points to, in line with handle equality, which
// compares addresses too. Two entities with the same content therefore stay separate keys.
struct HandleHash {
  std::size_t operator()(const Handle(Standard_Transient) & h) const { return std::hash<const void*>()(h.get()); }
};

// Product definition -> the product definitions it uses.
using UsageGraph = std::unordered_map<Handle(Standard_Transient), std::vector<Handle(Standard_Transient)>, HandleHash>;

UsageGraph usageGraph(const Handle(StepData_StepModel) & model) {
  UsageGraph graph;
  // Entities in a STEP model are numbered from 1.
  for (int i = 1; i <= model->NbEntities(); ++i) {
    const Handle(StepRepr_ProductDefinitionUsage) usage =
        Handle(StepRepr_ProductDefinitionUsage)::DownCast(model->Value(i));
    if (usage.IsNull()) continue;
    const Handle(StepBasic_ProductDefinition) relating = usage->RelatingProductDefinition();
    const Handle(StepBasic_ProductDefinition) related = usage->RelatedProductDefinition();
    // A usage with either end missing gives no edge to follow.
    if (relating.IsNull() || related.IsNull()) continue;
    graph[relating].push_back(related);
  }
  return graph;
}

}  // namespace

// Each product is settled once, after all its children. For A using B and B using A, B finds A on
// the path and is settled at 501; A then gets 502, capped to 501, and both are reported.
NCollection_Map<Handle(Standard_Transient)> unwalkableProducts(const Handle(StepData_StepModel) & model) {
  NCollection_Map<Handle(Standard_Transient)> unwalkable;
  if (model.IsNull()) return unwalkable;
  const UsageGraph graph = usageGraph(model);
  // Depth-first without recursion; height = levels below, or a value past
  // the limit for a product that leads into a cycle.
  constexpr int kBeyond = kMaxAssemblyDepth + 1;
  std::unordered_map<Handle(Standard_Transient), int, HandleHash> height;  // absent: unvisited, -1: on the path
  for (const auto& start : graph) {
    if (height.count(start.first) != 0) continue;
    std::vector<std::pair<Handle(Standard_Transient), std::size_t>> path{{start.first, 0}};
    height[start.first] = -1;
    while (!path.empty()) {
      // These refer into path, so they must not be used after emplace_back, which can move its
      // storage.
      auto& [node, next] = path.back();
      const auto children = graph.find(node);
      const std::size_t count = children == graph.end() ? 0 : children->second.size();
      if (next < count) {
        const Handle(Standard_Transient) child = children->second[next++];
        const auto seen = height.find(child);
        if (seen == height.end()) {
          height[child] = -1;
          path.emplace_back(child, 0);
        } else if (seen->second == -1) {
          height[node] = -2;  // on a cycle: settled below
        }
        continue;
      }
      int own = 0;
      bool cyclic = height[node] == -2;
      for (std::size_t k = 0; k < count; ++k) {
        const int h = height[children->second[k]];
        // Covers -2 as well as -1, since a child still on the path may already have been marked.
        if (h < 0)
          cyclic = true;  // a product still on the path: a cycle
        else
          own = std::max(own, h + 1);
      }
      // The cap keeps the value at 501 however far up it is carried. A chain of 500 usages is
      // accepted; one of 501 is not.
      height[node] = cyclic ? kBeyond : std::min(own, kBeyond);
      if (height[node] > kMaxAssemblyDepth) unwalkable.Add(node);
      path.pop_back();
    }
  }
  return unwalkable;
}

}  // namespace varno::step
