// SPDX-License-Identifier: Apache-2.0
#include "step/step_header.h"

#include <set>

#include <APIHeaderSection_MakeHeader.hxx>
#include <Interface_HArray1OfHAsciiString.hxx>
#include <Interface_ReaderLib.hxx>
#include <Interface_ReaderModule.hxx>
#include <STEPControl_Reader.hxx>
#include <StepData_ReadWriteModule.hxx>
#include <TColStd_SequenceOfAsciiString.hxx>
#include <TCollection_HAsciiString.hxx>

#include "cad/import_run.h"
#include "cad/occ_guard.h"

namespace varno::step {
namespace {

std::string stringValue(const Handle(TCollection_HAsciiString) & value) {
  // A null or empty value becomes an empty string, so callers can append the result without a
  // test.
  if (value.IsNull() || value->Length() <= 0) return std::string();
  return std::string(value->ToCString(), static_cast<size_t>(value->Length()));
}

// The list's strings joined by "; ".
std::string listValue(const Handle(Interface_HArray1OfHAsciiString) & values) {
  std::string text;
  if (values.IsNull()) return text;
  for (int i = values->Lower(); i <= values->Upper(); ++i) {
    // Tests the position, not whether text is empty, so an empty first string still keeps its
    // place: "" and "a" give "; a".
    if (i > values->Lower()) text += "; ";
    text += stringValue(values->Value(i));
  }
  return text;
}

// The length units named by the file's representation contexts, each once,
// in the order met.
std::string lengthUnits(STEPControl_Reader& reader) {
  TColStd_SequenceOfAsciiString lengths, angles, solidAngles;
  // The false at the end is the result when the call breaks off; the list is then left empty
  // rather than built from lengths that may be half filled.
  const bool read = cad::guardedCall(
      [&] {
        reader.FileUnits(lengths, angles, solidAngles);
        return true;
      },
      false);
  std::string text;
  if (!read) return text;
  std::set<std::string> seen;
  for (int i = 1; i <= lengths.Length(); ++i) {
    const std::string name = lengths.Value(i).ToCString();
    // Skips a name already listed: "millimetre", "inch", "millimetre" give "millimetre; inch".
    if (!seen.insert(name).second) continue;
    if (!text.empty()) text += "; ";
    text += name;
  }
  return text;
}

}  // namespace

// Needs a reader that has already read its file. A value that is null leaves its label with
// nothing after it, so the number and order of the lines stay the same for every file.
void writeFileHeader(cad::ImportLog& log, STEPControl_Reader& reader) {
  const APIHeaderSection_MakeHeader header(reader.StepModel());
  log.line("Description      : " + listValue(header.Description()));
  log.line("ImplLevel        : " + stringValue(header.ImplementationLevel()));
  log.line("Name             : " + stringValue(header.Name()));
  log.line("TimeStamp        : " + stringValue(header.TimeStamp()));
  log.line("Author           : " + listValue(header.Author()));
  log.line("Organization     : " + listValue(header.Organization()));
  log.line("Preprocessor     : " + stringValue(header.PreprocessorVersion()));
  log.line("OriginatingSystem: " + stringValue(header.OriginatingSystem()));
  log.line("Authorisation    : " + stringValue(header.Authorisation()));
  log.line("Schema           : " + listValue(header.SchemaIdentifiers()));
  // The only line not taken from the header section: units belong to the representation contexts
  // in the data.
  log.line("LengthUnit       : " + lengthUnits(reader));
  log.line("");
}

// Looks up the module that handles the entity under the model's protocol; the case number it
// yields means something only to that module.
std::string entityTypeName(const Handle(StepData_StepModel) & model, const Handle(Standard_Transient) & entity) {
  if (entity.IsNull()) return std::string();
  Handle(Interface_ReaderModule) module;
  Standard_Integer caseNumber = 0;
  const Interface_ReaderLib library(model->Protocol());
  const Handle(StepData_ReadWriteModule) stepModule = library.Select(entity, module, caseNumber)
                                                          ? Handle(StepData_ReadWriteModule)::DownCast(module)
                                                          : Handle(StepData_ReadWriteModule)();
  // Covers both a failed lookup and a module of another class, for which DownCast gives null.
  if (stepModule.IsNull()) return entity->DynamicType()->Name();
  if (!stepModule->IsComplex(caseNumber)) return stepModule->StepType(caseNumber).ToCString();
  TColStd_SequenceOfAsciiString types;
  if (!stepModule->ComplexType(caseNumber, types)) return entity->DynamicType()->Name();
  std::string text = "(";
  // The sequence counts from 1, and a comma goes before every keyword but the first: A, B and C
  // give "(A,B,C)".
  for (int i = 1; i <= types.Length(); ++i) text += (i > 1 ? "," : "") + std::string(types.Value(i).ToCString());
  return text + ")";
}

}  // namespace varno::step
