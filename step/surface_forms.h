// SPDX-License-Identifier: Apache-2.0
// Surface forms of transferred STEP shapes that the shape conversion does
// not take as they are.
#pragma once

#include <TopoDS_Shape.hxx>

namespace varno::step {

// The reader bounds many faces on cylinders, cones and tori by a trimmed
// surface that spans a whole period of its periodic basis (0 to 2 pi about
// the axis, a face with a seam). Some of these trimmed surfaces convert to
// a periodic B-spline, or not at all, and the face conversion refuses them,
// so the face would be lost. Each such face (and only such a face) gets the
// basis surface itself, with its edges' curves copied onto it: the trim is
// not a change of parameters, so those curves stay exact, and the
// conversion trims the basis to the face's own parameter box. Returns how
// many faces were given their basis.
int unwrapWholePeriodTrims(const TopoDS_Shape& shape);

}  // namespace varno::step
