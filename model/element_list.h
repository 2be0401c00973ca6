// SPDX-License-Identifier: Apache-2.0
// Owning, growable list of elements with a cached bounding box.
#pragma once

#include <cstdint>
#include <memory>

#include "model/element.h"
#include "model/export.h"

namespace varno {

class DrawingStream;

class VARNO_API ElementList {
 public:
  // Growth modes: 1 add the increment, 2 double, any other value add one.
  static constexpr int32_t kGrowAdd = 1;
  static constexpr int32_t kGrowDouble = 2;

  // The default list grows by doubling; an increment below 1 counts as 1.
  explicit ElementList(int32_t growthMode = kGrowDouble, int32_t increment = 1);
  ElementList(const ElementList&) = delete;
  ElementList& operator=(const ElementList&) = delete;
  // Destroys every held element whose notOwned is 0.
  virtual ~ElementList();

  // 0, -1 for an empty list, or an element's negative code.
  [[nodiscard]] virtual int32_t computeBounds(bool force);
  // Appends the elements of the stream form; the count held, or a negative
  // code (elements read before a failure stay in the list).
  [[nodiscard]] virtual int32_t read(DrawingStream& stream);
  // int32 count; per element int32 type code and its stream form.
  [[nodiscard]] virtual int32_t write(DrawingStream& stream);

  // Takes ownership and appends; returns the new count (-1 for nullptr).
  [[nodiscard]] int32_t addElement(std::unique_ptr<Element> element);
  // Takes the element out of the list and hands it to the caller through
  // `removed`; without `removed` it is destroyed here. Returns the new
  // count, or -1 for an index outside 0 to count - 1 (nothing changes).
  [[nodiscard]] int32_t removeElementAt(int32_t index, std::unique_ptr<Element>* removed = nullptr);
  // computeBounds(false), then the six bounds into out.
  [[nodiscard]] int32_t getBounds(float out[6]);

  int32_t count() const { return count_; }
  int32_t capacity() const { return capacity_; }
  int32_t growthMode() const { return growthMode_; }
  int32_t increment() const { return increment_; }
  // The element at index, or nullptr outside 0 to count - 1. The list keeps it.
  Element* elementAt(int32_t index) const;

  float bounds[6] = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
  int32_t boundsValid = 0;

 private:
  void widen(const float box[6]);

  int32_t growthMode_;
  int32_t increment_;
  int32_t capacity_ = 0;
  int32_t count_ = 0;
  std::unique_ptr<std::unique_ptr<Element>[]> items_;
};

}  // namespace varno
