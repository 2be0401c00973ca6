// SPDX-License-Identifier: Apache-2.0
// Attributes carried by the elements of the drawing model.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "model/export.h"

namespace varno {

class DrawingStream;

class VARNO_API Attribute {
 public:
  static constexpr int32_t kKeyNone = -1;

  Attribute() = default;
  Attribute(const Attribute&) = delete;
  Attribute& operator=(const Attribute&) = delete;
  virtual ~Attribute();

  virtual int32_t isList() const { return 0; }
  // The base does nothing with the attribute (it is destroyed) and returns 0.
  [[nodiscard]] virtual int32_t add(std::unique_ptr<Attribute> attribute);
  [[nodiscard]] virtual int32_t read(DrawingStream& stream);
  [[nodiscard]] virtual int32_t write(DrawingStream& stream);

  int32_t key = kKeyNone;

 protected:
  explicit Attribute(int32_t k) : key(k) {}
};

// Level and colour of an element (key 1).
class VARNO_API GraphicAttribute : public Attribute {
 public:
  static constexpr int32_t kKey = 1;

  GraphicAttribute() : Attribute(kKey) {}

  // Three int32: level, colour, third value.
  [[nodiscard]] int32_t read(DrawingStream& stream) override;
  [[nodiscard]] int32_t write(DrawingStream& stream) override;

  int32_t level = 1;
  int32_t colour = 1;
  int32_t thirdValue = 1;
};

// Owning list of attributes (key 4096).
class VARNO_API AttributeList : public Attribute {
 public:
  static constexpr int32_t kKey = 4096;

  AttributeList() : Attribute(kKey) {}

  int32_t isList() const override { return 1; }
  // Takes ownership and appends; returns the new count (-1 for no attribute).
  [[nodiscard]] int32_t add(std::unique_ptr<Attribute> attribute) override;
  // int32 count; per attribute int32 key and its own items. Returns the
  // count read (the last add result), 0 for a count of 0 or less, or the
  // first negative code (-1 for an unknown key).
  [[nodiscard]] int32_t read(DrawingStream& stream) override;
  [[nodiscard]] int32_t write(DrawingStream& stream) override;

  // The first held attribute with this key, or nullptr. The list keeps it.
  Attribute* findAttribute(int32_t k) const;

  int32_t count() const { return static_cast<int32_t>(items_.size()); }
  // nullptr for an index outside 0 to count - 1.
  Attribute* at(int32_t index) const;

 private:
  [[nodiscard]] int32_t readNested(DrawingStream& stream, int depth);

  std::vector<std::unique_ptr<Attribute>> items_;
};

// 1 gives a GraphicAttribute, 4096 an AttributeList, any other key nullptr.
VARNO_API std::unique_ptr<Attribute> createAttribute(int32_t key);

}  // namespace varno
