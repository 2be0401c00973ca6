// SPDX-License-Identifier: Apache-2.0
#include "step/root_units.h"

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <unordered_map>

#include <StepBasic_ActionAssignment.hxx>
#include <StepBasic_ActionRequestAssignment.hxx>
#include <StepBasic_ApplicationContext.hxx>
#include <StepBasic_ApplicationContextElement.hxx>
#include <StepBasic_ApplicationProtocolDefinition.hxx>
#include <StepBasic_ApprovalAssignment.hxx>
#include <StepBasic_CertificationAssignment.hxx>
#include <StepBasic_ContractAssignment.hxx>
#include <StepBasic_DateAndTimeAssignment.hxx>
#include <StepBasic_DateAssignment.hxx>
#include <StepBasic_DerivedUnit.hxx>
#include <StepBasic_DimensionalExponents.hxx>
#include <StepBasic_DocumentReference.hxx>
#include <StepBasic_EffectivityAssignment.hxx>
#include <StepBasic_GroupAssignment.hxx>
#include <StepBasic_IdentificationAssignment.hxx>
#include <StepBasic_MeasureWithUnit.hxx>
#include <StepBasic_NameAssignment.hxx>
#include <StepBasic_NamedUnit.hxx>
#include <StepBasic_OrganizationAssignment.hxx>
#include <StepBasic_PersonAndOrganizationAssignment.hxx>
#include <StepBasic_ProductCategory.hxx>
#include <StepBasic_ProductCategoryRelationship.hxx>
#include <StepBasic_SecurityClassificationAssignment.hxx>
#include <StepGeom_Placement.hxx>
#include <StepRepr_RepresentationContext.hxx>
#include <StepVisual_Colour.hxx>
#include <StepVisual_DraughtingModel.hxx>
#include <StepVisual_Invisibility.hxx>
#include <StepVisual_PresentationLayerAssignment.hxx>
#include <StepVisual_PresentationRepresentation.hxx>
#include <StepVisual_PresentationStyleAssignment.hxx>
#include <StepVisual_StyledItem.hxx>
#include <TColStd_HArray1OfListOfInteger.hxx>
#include <TColStd_ListOfInteger.hxx>

namespace varno::step {
namespace {

// The kinds that join no roots, each with its subtypes: the complex
// entities of units and contexts are subtypes of these too.
const Handle(Standard_Type) * contextKinds(std::size_t& count) {
  // Built once, on the first call, and static because callers keep a pointer into it. The order of
  // the kinds has no meaning: an entity is tested against them until one fits.
  static const Handle(Standard_Type) kinds[] = {
      // Context and units.
      STANDARD_TYPE(StepRepr_RepresentationContext),
      STANDARD_TYPE(StepBasic_NamedUnit),
      STANDARD_TYPE(StepBasic_DerivedUnit),
      STANDARD_TYPE(StepBasic_MeasureWithUnit),
      STANDARD_TYPE(StepBasic_DimensionalExponents),
      STANDARD_TYPE(StepBasic_ApplicationContext),
      STANDARD_TYPE(StepBasic_ApplicationContextElement),
      STANDARD_TYPE(StepBasic_ApplicationProtocolDefinition),
      STANDARD_TYPE(StepBasic_ProductCategory),
      STANDARD_TYPE(StepBasic_ProductCategoryRelationship),
      // Frames: read as a transformation wherever they are met.
      STANDARD_TYPE(StepGeom_Placement),
      // Administration: each may name many products at once.
      STANDARD_TYPE(StepBasic_PersonAndOrganizationAssignment),
      STANDARD_TYPE(StepBasic_OrganizationAssignment),
      STANDARD_TYPE(StepBasic_DateAndTimeAssignment),
      STANDARD_TYPE(StepBasic_DateAssignment),
      STANDARD_TYPE(StepBasic_ApprovalAssignment),
      STANDARD_TYPE(StepBasic_SecurityClassificationAssignment),
      STANDARD_TYPE(StepBasic_CertificationAssignment),
      STANDARD_TYPE(StepBasic_ContractAssignment),
      STANDARD_TYPE(StepBasic_DocumentReference),
      STANDARD_TYPE(StepBasic_GroupAssignment),
      STANDARD_TYPE(StepBasic_IdentificationAssignment),
      STANDARD_TYPE(StepBasic_NameAssignment),
      STANDARD_TYPE(StepBasic_EffectivityAssignment),
      STANDARD_TYPE(StepBasic_ActionAssignment),
      STANDARD_TYPE(StepBasic_ActionRequestAssignment),
      // Presentation.
      STANDARD_TYPE(StepVisual_StyledItem),
      STANDARD_TYPE(StepVisual_PresentationStyleAssignment),
      STANDARD_TYPE(StepVisual_Colour),
      STANDARD_TYPE(StepVisual_Invisibility),
      STANDARD_TYPE(StepVisual_PresentationLayerAssignment),
      STANDARD_TYPE(StepVisual_PresentationRepresentation),
      STANDARD_TYPE(StepVisual_DraughtingModel),
  };
  // Taken from the array itself, so a kind added to or removed from the list needs no change
  // elsewhere.
  count = sizeof kinds / sizeof kinds[0];
  return kinds;
}

// Disjoint sets of entity numbers.
class Partition {
 public:
  // Each number starts as a set of its own: parent_[i] == i marks the number that stands for its
  // set.
  explicit Partition(std::size_t size) : parent_(size) { std::iota(parent_.begin(), parent_.end(), std::size_t{0}); }
  // Shortens the path while walking it, so it writes to parent_ even though it only answers a
  // question. With 5 -> 3 -> 1, find(5) hangs 5 directly under 1 and returns 1.
  std::size_t find(std::size_t i) {
    while (parent_[i] != i) i = parent_[i] = parent_[parent_[i]];
    return i;
  }
  // The larger representative goes under the smaller one, so a parent is never greater than its
  // child and no cycle can arise; a set is thus represented by its lowest number. Joining 7 with 4
  // and then 4 with 2 makes find(7) return 2.
  void join(std::size_t a, std::size_t b) {
    a = find(a);
    b = find(b);
    if (a != b) parent_[std::max(a, b)] = std::min(a, b);
  }

 private:
  std::vector<std::size_t> parent_;
};

}  // namespace

bool joinsNoRoots(const Handle(Standard_Transient) & entity) {
  // Must come first, since the test below calls IsKind through the handle.
  if (entity.IsNull()) return true;
  std::size_t count = 0;
  const Handle(Standard_Type)* kinds = contextKinds(count);
  return std::any_of(kinds, kinds + count, [&](const Handle(Standard_Type) & kind) { return entity->IsKind(kind); });
}

// Works in passes that build on each other: decide which entities may join, unite them along their
// references, count each set, give every set that holds a root a unit, and sort the units by
// weight.
RootUnits groupRoots(const Handle(StepData_StepModel) & model, const Interface_Graph& graph,
                     const std::vector<Handle(Standard_Transient)>& roots) {
  RootUnits result;
  const Handle(TColStd_HArray1OfListOfInteger)& sharings = graph.SharingTable();
  // The smaller of the two sizes, so that every number up to it is valid in both the model and the
  // graph. Entity numbers start at 1; the arrays below have count + 1 places and leave place 0
  // unused.
  const int32_t count = std::min(model->NbEntities(), graph.Size());
  // Entity number -> whether it may join roots; judged once per type.
  std::vector<char> joins(static_cast<std::size_t>(count) + 1, 0);
  std::unordered_map<const Standard_Type*, bool> byType;
  for (int32_t n = 1; n <= count; ++n) {
    const Handle(Standard_Transient)& entity = model->Value(n);
    if (entity.IsNull()) continue;
    // The false is only a placeholder: a type met for the first time is judged on the next line,
    // and a type already known keeps its earlier answer.
    const auto [known, added] = byType.emplace(entity->DynamicType().get(), false);
    if (added) known->second = !joinsNoRoots(entity);
    joins[static_cast<std::size_t>(n)] = known->second ? 1 : 0;
  }
  Partition partition(static_cast<std::size_t>(count) + 1);
  // The table lists, for entity n, the entities that refer to it. Joining has no direction, so
  // this one side of each reference is enough. Both ends must be allowed to join: if 10 and 20
  // both refer to context 5, nothing is joined through 5, and they stay apart unless another chain
  // links them.
  for (int32_t n = 1; !sharings.IsNull() && n <= count && n <= sharings->Upper(); ++n) {
    if (n < sharings->Lower() || joins[static_cast<std::size_t>(n)] == 0) continue;
    for (const int32_t sharing : sharings->Value(n))
      if (sharing >= 1 && sharing <= count && joins[static_cast<std::size_t>(sharing)] != 0)
        partition.join(static_cast<std::size_t>(n), static_cast<std::size_t>(sharing));
  }
  // Counted only after all joins are done, because a later join could change the number that find
  // returns for a set. Entities that do not join add nothing.
  std::vector<std::size_t> size(static_cast<std::size_t>(count) + 1, 0);
  for (int32_t n = 1; n <= count; ++n)
    if (joins[static_cast<std::size_t>(n)] != 0) ++size[partition.find(static_cast<std::size_t>(n))];
  // Component -> unit, in the order of the components' first roots.
  std::unordered_map<std::size_t, std::size_t> unitOf;
  // Going through the roots by position keeps the positions within each unit increasing, which is
  // the file order the transfer needs.
  for (std::size_t i = 0; i < roots.size(); ++i) {
    const int32_t number = roots[i].IsNull() ? 0 : model->Number(roots[i]);
    // A null root, or one the model does not number within the range, is left out, so its position
    // appears in no unit.
    if (number < 1 || number > count) continue;
    const std::size_t component = partition.find(static_cast<std::size_t>(number));
    // The current number of units is the index a new unit will get. Roots in sets 3, 8, 3 give the
    // units {0, 2} and {1}.
    const auto [at, added] = unitOf.emplace(component, result.units.size());
    if (added) {
      result.units.emplace_back();
      // A root whose own entity may not join has a set counted as 0; it still weighs 1.
      result.weights.push_back(std::max<std::size_t>(size[component], 1));
    }
    result.units[at->second].push_back(i);
  }
  std::vector<std::size_t> order(result.units.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  // Sorts indices rather than the units, so that units and weights can be reordered alike. Being
  // stable, it leaves equal weights in root order: weights 5, 9, 5 give the order 1, 0, 2.
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return result.weights[a] > result.weights[b]; });
  RootUnits sorted;
  for (const std::size_t u : order) {
    // Moving is possible because each index occurs once in order and result is not read for that
    // unit again.
    sorted.units.push_back(std::move(result.units[u]));
    sorted.weights.push_back(result.weights[u]);
  }
  return sorted;
}

}  // namespace varno::step
