// SPDX-License-Identifier: Apache-2.0
// The log's view of a STEP file: its header section (FILE_DESCRIPTION,
// FILE_NAME, FILE_SCHEMA), its length units, and the names of its entities.
#pragma once

#include <string>

#include <Standard_Transient.hxx>
#include <StepData_StepModel.hxx>

class STEPControl_Reader;

namespace varno::cad {
class ImportLog;
}

namespace varno::step {

// The header lines, each label padded to 17 characters and followed by
// ": ", then an empty line.
void writeFileHeader(cad::ImportLog& log, STEPControl_Reader& reader);

// The entity's STEP keyword as the file spells it (a complex entity: its
// keywords in parentheses, comma-separated); the class name when the
// schema does not know it.
[[nodiscard]] std::string entityTypeName(const Handle(StepData_StepModel) & model,
                                         const Handle(Standard_Transient) & entity);

}  // namespace varno::step
