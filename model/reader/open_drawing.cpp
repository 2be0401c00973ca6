// SPDX-License-Identifier: Apache-2.0
#include "model/reader/open_drawing.h"

namespace varno::reader {

bool openDrawing(const std::string& path, OpenedDrawing& out, ReadError& fault, std::string& error) {
  fault = ReadError{};
  // Cleared before the file is reopened: the old Drawing points into the mapping that open()
  // replaces, so it must not survive a failed open().
  out.drawing_ = Drawing{};
  out.path_ = path;
  if (!out.file_.open(path, error)) return false;
  // The Drawing keeps pointing into file_'s bytes, which out owns.
  if (!Drawing::open(out.file_.data(), out.file_.size(), out.drawing_, fault)) {
    error = fault.message();
    return false;
  }
  return true;
}

bool openDrawing(const std::string& path, OpenedDrawing& out, std::string& error) {
  ReadError fault;
  return openDrawing(path, out, fault, error);
}

}  // namespace varno::reader
