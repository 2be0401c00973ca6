// SPDX-License-Identifier: Apache-2.0
// Product structures that the reader's transfer cannot walk: an assembly
// that contains itself, through its next-assembly-usage occurrences, sends
// the transfer into endless recursion (a stack overflow inside Open
// CASCADE), and so does a chain of assemblies deeper than the stack holds.
#pragma once

#include <StepData_StepModel.hxx>

#include <NCollection_Map.hxx>
#include <Standard_Transient.hxx>

namespace varno::step {

// Deepest chain of nested assemblies that a root may have.
constexpr int kMaxAssemblyDepth = 500;

// The product definitions of the model from which the usages (relating to
// related product definition) lead into a cycle or more than
// kMaxAssemblyDepth levels down.
[[nodiscard]] NCollection_Map<Handle(Standard_Transient)> unwalkableProducts(const Handle(StepData_StepModel) & model);

}  // namespace varno::step
