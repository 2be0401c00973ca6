// SPDX-License-Identifier: Apache-2.0
// An exact byte form of the drawing model's elements, for handing the
// elements that one process converted to another: every field, cached
// bounds and boxes included, so that the receiving side holds elements
// equal to the sender's and writes the same drawing bytes. Attributes are
// not carried (the importers attach them after the conversion).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "model/element.h"

namespace varno::cad {

// Appends the element's byte form to out.
void encodeElement(const Element& element, std::string& out);

// Reads one element from data[at, size) and advances at past it; nullptr
// when the bytes do not hold a whole element of a known kind.
std::unique_ptr<Element> decodeElement(const char* data, std::size_t size, std::size_t& at);

}  // namespace varno::cad
