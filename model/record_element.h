// SPDX-License-Identifier: Apache-2.0
// From a drawing read back to the drawing model: every record kind becomes
// the model element that the model writer saves as that record again.
//
//   varno::reader::OpenedDrawing file;                // model/reader/open_drawing.h
//   std::string error;
//   if (!varno::reader::openDrawing(path, file, error)) ...
//   varno::DrawingModel model;
//   varno::DrawingFileWriter writer;
//   if (!varno::readIntoModel(file.drawing(), model.elements, writer, error)) ...
//   if (writer.save(out) < 0) ... writer.errorMessage() ...
//
// A drawing written by the model writer comes back byte for byte: its
// values are floats widened to doubles, so the model's floats hold them
// exactly, and the records' own bounds, colours, line styles, pen widths
// and parent groups are carried over as they are. Values of other writers
// (doubles that no float holds) are rounded to the nearest float, and the
// creation time, source kind and date are the model writer's (0).
#pragma once

#include <memory>
#include <string>

#include "model/drawing_file_writer.h"
#include "model/element.h"
#include "model/element_list.h"
#include "model/export.h"
#include "model/reader/drawing_reader.h"

namespace varno {

// The element of one record, with the record's bounds (cached and valid),
// colour index, line style, pen width and parent group. Never null.
VARNO_API std::unique_ptr<Element> elementFromRecord(const reader::Record& record);

// Every record of the drawing appended to list, in file order; the writer
// gets the list (setElements), the drawing's extents and its layer table.
// False at the first unsound record, with its one-line message in error.
[[nodiscard]] VARNO_API bool readIntoModel(const reader::Drawing& drawing, ElementList& list, DrawingFileWriter& writer,
                                           std::string& error);

// The float a that the model writer stored as the double of a × 180/π (the
// float product): the inverse of its angle conversion, exact for every
// angle it wrote, the nearest otherwise.
VARNO_API float radiansFromStoredDegrees(double degrees);

}  // namespace varno
