// SPDX-License-Identifier: Apache-2.0
// A drawing opened from its path in one call: the mapping and the checked
// front of the file, owned together, so that the Drawing and every record
// and view taken from it stay valid for as long as this object lives.
//
//   varno::reader::OpenedDrawing file;
//   std::string error;
//   if (!varno::reader::openDrawing("part.vno", file, error)) ... error names the path ...
//   varno::reader::RecordCursor cursor(file.drawing());
#pragma once

#include <string>

#include "model/export.h"
#include "model/reader/drawing_reader.h"
#include "model/reader/mapped_file.h"

namespace varno::reader {

class OpenedDrawing;

// Maps the file and checks it up to its element section (Drawing::open).
// False when it cannot be read (error names the path, fault stays empty)
// or is unsound in front of its records (fault says where; error is its
// one-line message). A second call replaces what out held.
[[nodiscard]] VARNO_API bool openDrawing(const std::string& path, OpenedDrawing& out, ReadError& fault,
                                         std::string& error);
[[nodiscard]] VARNO_API bool openDrawing(const std::string& path, OpenedDrawing& out, std::string& error);

class VARNO_API OpenedDrawing {
 public:
  OpenedDrawing() = default;
  OpenedDrawing(const OpenedDrawing&) = delete;
  OpenedDrawing& operator=(const OpenedDrawing&) = delete;

  const Drawing& drawing() const { return drawing_; }
  const MappedFile& file() const { return file_; }
  const std::string& path() const { return path_; }

 private:
  friend bool openDrawing(const std::string& path, OpenedDrawing& out, ReadError& fault, std::string& error);
  MappedFile file_;
  Drawing drawing_;
  std::string path_;
};

}  // namespace varno::reader
