// SPDX-License-Identifier: Apache-2.0
// The extension module _varno: the C++ half of the Python package varno
// (python/varno/__init__.py turns its results into exceptions and adds
// the pure-Python parts).
#include "binding.h"

namespace varno::python {

py::array viewOf(const py::dtype& type, std::vector<py::ssize_t> shape, std::vector<py::ssize_t> strides,
                 const std::uint8_t* data, py::handle base) {
  // The mapping is read-only: the array says so.
  py::array array(type, std::move(shape), std::move(strides), data, base);
  array.attr("setflags")(py::arg("write") = false);
  return array;
}

}  // namespace varno::python

PYBIND11_MODULE(_varno, m) {
  m.doc() = "Binding of libvarno, the VARNO drawing library (use the package varno).";
  varno::python::defineReading(m);
  varno::python::defineRecords(m);
  varno::python::defineWriting(m);
}
