// SPDX-License-Identifier: Apache-2.0
#include "model/record_elements.h"

namespace varno {

TextElement::TextElement() : font("Arial") {
  type = kTypeText;
  // Indices 0, 5, 10 and 15 are the diagonal of the 4 x 4 matrix.
  for (int i = 0; i < 16; ++i) matrix[i] = (i % 5 == 0) ? 1.0f : 0.0f;
}

int32_t TextElement::computeBounds(bool force) {
  if (boundsValid != 0 && !force) return 0;
  bounds[0] = bounds[1] = position.x;
  bounds[2] = bounds[3] = position.y;
  bounds[4] = bounds[5] = position.z;
  boundsValid = 1;
  return 0;
}

int32_t FacetSetElement::computeBounds(bool force) {
  const size_t facets = values.size() / 12;
  if (facets == 0) return -1;
  if (boundsValid != 0 && !force) return 0;
  // Starts from the first vertex, at values[3] to values[5]; starting from zero would wrongly pull
  // the origin into the box.
  for (int axis = 0; axis < 3; ++axis) bounds[2 * axis] = bounds[2 * axis + 1] = values[3 + axis];
  for (size_t f = 0; f < facets; ++f) {
    for (size_t vertex = 1; vertex <= 3; ++vertex) {
      // Vertices begin at offsets 3, 6 and 9 of a facet; the normal at offset 0 is no position and
      // is skipped. Vertex 2 of facet 1 is at 12 + 6 = 18.
      const float* v = values.data() + 12 * f + 3 * vertex;
      for (int axis = 0; axis < 3; ++axis) {
        if (v[axis] < bounds[2 * axis]) bounds[2 * axis] = v[axis];
        if (v[axis] > bounds[2 * axis + 1]) bounds[2 * axis + 1] = v[axis];
      }
    }
  }
  boundsValid = 1;
  return 0;
}

int32_t GroupElement::computeBounds(bool) {
  boundsValid = 1;
  return 0;
}

}  // namespace varno
