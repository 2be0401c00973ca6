// SPDX-License-Identifier: Apache-2.0
// The dumper: every field of a drawing, in file order and under its own
// name, handed to a Printer (printer.h). `varno info` and `varno dump` in
// both their forms, and `varno view`, print through these functions only.
//
//   JsonPrinter json(stdout);
//   json.beginGroup(nullptr, "");
//   printFront(drawing, json);
//   ... printRecord(record, json) for each record ...
//   json.endGroup();
//
// The JSON shape is described in the README ("varno dump --json").
#pragma once

#include <string>

#include "model/reader/drawing_reader.h"
#include "tools/dump/printer.h"

namespace varno::dump {

// The header, the section directory, the layer section, section 3 and the
// units of the values that the format fixes.
void printFront(const reader::Drawing& drawing, Printer& p);

// One record: its common element header and its payload, as one group.
void printRecord(const reader::Record& record, Printer& p);

// The number of records of each kind (the kinds that occur), as a list.
void printKindCounts(const std::int64_t (&perKind)[format::kRecordKindCount], Printer& p);

// A fault as a group under "error": the message, and where it lies.
void printFault(const reader::ReadError& fault, Printer& p);

// One record as a JSON object, exactly as `varno dump --json` prints it in
// its "records" list.
std::string recordJson(const reader::Record& record);

// Names beside values: "model writer", "emfimport", ... ("unknown"
// otherwise); the layer layout as "model" or "flat".
const char* sourceName(std::int32_t sourceKind);
const char* layoutName(reader::LayerLayout layout);

}  // namespace varno::dump
