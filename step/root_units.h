// SPDX-License-Identifier: Apache-2.0
// The roots of a STEP model grouped into units of work that worker
// processes may transfer and convert apart from each other.
//
// The reader's transfer keeps what it made of every entity it met and
// takes it again when a later root meets that entity (a part used by two
// assemblies, a solid named by two representations), so roots whose
// transfers meet common entities must be transferred by one process, in
// file order. Two roots are joined when a chain of references, in either
// direction, leads from one to the other through entities that the
// transfer may make something of. Entities that only describe context
// (representation contexts, units, measures, application and product
// contexts, product categories), administration (assignments of people,
// organisations, dates, approvals, classifications, documents, groups,
// actions) or presentation (styled items, styles, colours, layers,
// presentation representations, draughting models) do not join: every
// root of a file refers to the same application context, usually to the
// same units and often to one presentation of all parts, and the transfer
// makes no shape of them (units are read again from the context of each
// representation).
#pragma once

#include <cstddef>
#include <vector>

#include <Interface_Graph.hxx>
#include <Standard_Transient.hxx>
#include <StepData_StepModel.hxx>

namespace varno::step {

// True for an entity of context, administration or presentation, which
// joins no roots.
[[nodiscard]] bool joinsNoRoots(const Handle(Standard_Transient) & entity);

struct RootUnits {
  // Zero-based root positions, increasing within a unit; the units in
  // decreasing order of weight (ties in root order), so that the largest
  // are taken first.
  std::vector<std::vector<std::size_t>> units;
  // Per unit: how many entities its roots' transfers may meet, the measure
  // of its work.
  std::vector<std::size_t> weights;
};

// Groups roots[i] (null for a root that is not transferred: it joins no
// unit) by the references of the model's graph.
[[nodiscard]] RootUnits groupRoots(const Handle(StepData_StepModel) & model, const Interface_Graph& graph,
                                   const std::vector<Handle(Standard_Transient)>& roots);

}  // namespace varno::step
