// SPDX-License-Identifier: Apache-2.0
// Shared parts of the Python binding (_varno): the opened drawing that
// Python objects keep alive, and the registration of each part.
#pragma once

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <memory>
#include <string>
#include <vector>

#include "model/reader/open_drawing.h"

namespace varno::python {

namespace py = pybind11;

// A drawing mapped from its path, with its records decoded once (their
// payloads stay views on the mapping). Arrays handed to Python name the
// Python object of this drawing as their base, so the mapping lives as long
// as any of them.
struct OpenDrawing {
  reader::OpenedDrawing file;
  std::vector<reader::Record> records;
  std::size_t trailingBytes = 0;
};

// The fault as a dict: message, part, record (None outside records),
// offset, field, field_offset.
py::dict faultDict(const reader::ReadError& fault);

// A read-only array over bytes of the mapping; base keeps it alive.
py::array viewOf(const py::dtype& type, std::vector<py::ssize_t> shape, std::vector<py::ssize_t> strides,
                 const std::uint8_t* data, py::handle base);

void defineReading(py::module_& m);
void defineRecords(py::module_& m);
void defineWriting(py::module_& m);

}  // namespace varno::python
