// SPDX-License-Identifier: Apache-2.0
// Checks of an IGES file made before it is read or its entities are
// transferred: that it has the sections of an IGES file at all, and that no
// entity's references run round in a circle or too deep for the transfer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <IGESData_IGESModel.hxx>

namespace varno::iges {

// Bytes at the start of the file searched for a section record.
constexpr std::size_t kSectionSearchBytes = 64 * 1024;
// Longest chain of references from one entity that is handed to the
// transfer, which follows references by recursion. Real models stay far
// below (a solid's faces, loops, edges and curves are about ten deep); the
// transfer runs on a stack large enough for many more (see runImport), and
// its time grows fast with the depth (256 references: 0.5 s, 800: 12 s).
constexpr int32_t kMaxReferenceDepth = 256;

// True when one of the first records of the file, taken as lines or as
// fixed 80-column records, carries the letter of a start, global,
// directory or parameter section in column 73 followed by its sequence
// number. False for a file that cannot be read.
[[nodiscard]] bool hasIgesSections(const std::string& path);

enum class ReferenceState : std::uint8_t { Sound, Circular, TooDeep };

// The state of every entity of the model, indexed by entity number (index
// 0 unused): Circular when its references reach an entity that refers back
// to itself (the entity may be on the circle or lead into it), TooDeep when
// its longest chain of references is longer than maxDepth.
[[nodiscard]] std::vector<ReferenceState> referenceStates(const Handle(IGESData_IGESModel) & model, int32_t maxDepth);

// Lets go of the references held by the entities marked Circular, so that
// a circle of entities, which hold each other by counted references, can be
// freed with its model. The entities are no use afterwards: call it once
// the model has been read and logged.
void releaseCircles(const Handle(IGESData_IGESModel) & model, const std::vector<ReferenceState>& states);

}  // namespace varno::iges
