// SPDX-License-Identifier: Apache-2.0
// Writes an element list as a VARNO drawing file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "model/drawing_stream.h"
#include "model/element_list.h"
#include "model/export.h"
#include "model/format/drawing_format.h"

namespace varno {

class VARNO_API DrawingFileWriter : public DrawingStream {
 public:
  struct Layer {
    char name[format::kLayerNameSize];  // NUL-terminated, zero-filled
    int32_t flag;
  };

  // Header block: magic "ONRV", words 1, 2, 3 = 1, 1, 2.
  DrawingFileWriter();
  ~DrawingFileWriter() override;

  // Remembers the list (not owned); both element counts become its count.
  [[nodiscard]] int32_t setElements(ElementList& list);
  // The list's getBounds into the extents; on failure the extents keep
  // their values and the code is returned.
  [[nodiscard]] int32_t setExtentsFrom(ElementList& list);
  // The eight standard layers, each with flag 1. Returns 0.
  [[nodiscard]] int32_t setDefaultLayers();
  // Any layer table (a drawing's own, read back). Returns 0.
  [[nodiscard]] int32_t setLayers(const std::vector<Layer>& layers);
  // Creates the file, writes header, directory, layer section and element
  // records, and closes it. 0; -1 when the file cannot be created, for an
  // element type without record kind or an element without bounds; -20
  // when a write failed. The file is closed in every case. errorMessage()
  // then says why in words ("cannot create PATH: No such file or
  // directory", "cannot save element 3: it has no geometry (no bounds)").
  [[nodiscard]] int32_t save(const std::string& path);

  // Record kind for an element type, or -1 when it cannot be saved.
  [[nodiscard]] static int32_t recordKindFor(int32_t elementType);
  // The element's own colour index when it has one; else that of its
  // graphic attribute (colour % 8, truncated towards zero), 1 without one.
  [[nodiscard]] static int32_t colourIndexOf(const Element& element);
  // True when the element's type has a record kind and its class is the
  // one of that type.
  static bool isSavable(const Element& element);

  double extents[6] = {0.0, 100.0, 0.0, 100.0, 0.0, 100.0};
  double date = 0.0;
  int32_t elementCount = 0;
  int32_t elementCount2 = 0;
  int32_t layerCount() const { return static_cast<int32_t>(layers_.size()); }
  const std::vector<Layer>& layers() const { return layers_; }

 private:
  [[nodiscard]] int32_t writeBody();
  [[nodiscard]] int32_t writeSection(int32_t id);
  [[nodiscard]] int32_t writeLayerSection();
  [[nodiscard]] int32_t writeElementSection();
  [[nodiscard]] int32_t writeRecord(Element& element, int32_t kind);
  [[nodiscard]] int32_t writePayload(Element& element);

  std::vector<Layer> layers_;
  ElementList* elements_ = nullptr;
};

}  // namespace varno
