// SPDX-License-Identifier: Apache-2.0
// The strict check: values judged against what the format and the writers
// allow, beyond the layout that the structural check (Drawing::open,
// RecordCursor) holds every file to.
//
// The structural check accepts whatever a reader can walk safely; this one
// also refuses values that no writer of the system writes and that mark a
// damaged or foreign file: header and record words that are fixed for the
// layout's writer, a source kind no converter writes, pen widths outside
// the writers' table, knots out of order, pole weights that are not
// positive, arcs whose frame is not affine, and coordinates, angles, radii
// and other doubles that are not finite or lie beyond kMaxCoordinate.
// Faults are ReadErrors like the structural ones, naming the part or
// record and the field.
#pragma once

#include "model/export.h"
#include "model/reader/drawing_reader.h"

namespace varno::reader {

// No writer puts a coordinate, a radius or an extent this far out.
inline constexpr double kMaxCoordinate = 1e12;
// Arc angles, in degrees: ten turns either way.
inline constexpr double kMaxAngle = 3600.0;

// Everything in front of the element section, of an opened drawing.
[[nodiscard]] VARNO_API bool checkFrontValues(const Drawing& drawing, ReadError& fault);

// One record, as the cursor handed it out.
[[nodiscard]] VARNO_API bool checkRecordValues(const Drawing& drawing, const Record& record, ReadError& fault);

}  // namespace varno::reader
