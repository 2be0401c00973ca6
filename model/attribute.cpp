// SPDX-License-Identifier: Apache-2.0
// Attributes of elements: the graphic attribute (colour and level), the
// owning attribute list found by key, their stream transfers and the
// factory that makes an attribute from its key.
#include "model/attribute.h"

#include "model/drawing_stream.h"

namespace varno {

namespace {
// Attribute lists may hold lists; a stream cannot make the nesting deeper
// than this.
constexpr int kMaxListDepth = 32;
}  // namespace

Attribute::~Attribute() = default;

int32_t Attribute::add(std::unique_ptr<Attribute> /*attribute*/) { return 0; }
int32_t Attribute::read(DrawingStream& /*stream*/) { return 0; }
int32_t Attribute::write(DrawingStream& /*stream*/) { return 0; }

int32_t GraphicAttribute::read(DrawingStream& stream) {
  int32_t r = stream.readInt(level);
  if (r == 0) r = stream.readInt(colour);
  if (r == 0) r = stream.readInt(thirdValue);
  return r;
}

int32_t GraphicAttribute::write(DrawingStream& stream) {
  int32_t r = stream.writeInt(level);
  if (r == 0) r = stream.writeInt(colour);
  if (r == 0) r = stream.writeInt(thirdValue);
  return r;
}

int32_t AttributeList::add(std::unique_ptr<Attribute> attribute) {
  if (!attribute) return kFailLogical;
  items_.push_back(std::move(attribute));
  return count();
}

Attribute* AttributeList::findAttribute(int32_t k) const {
  for (const auto& a : items_) {
    if (a->key == k) return a.get();
  }
  return nullptr;
}

Attribute* AttributeList::at(int32_t index) const {
  if (index < 0 || index >= count()) return nullptr;
  return items_[static_cast<size_t>(index)].get();
}

int32_t AttributeList::read(DrawingStream& stream) { return readNested(stream, 0); }

int32_t AttributeList::readNested(DrawingStream& stream, int depth) {
  int32_t n = 0;
  int32_t r = stream.readInt(n);
  if (r < 0 || n <= 0) return r;
  for (int32_t i = 0; i < n; ++i) {
    int32_t k = 0;
    r = stream.readInt(k);
    if (r < 0) return r;
    std::unique_ptr<Attribute> attribute = createAttribute(k);
    if (!attribute) return kFailLogical;
    if (attribute->isList() != 0) {
      if (depth + 1 >= kMaxListDepth) return kFailLogical;
      r = static_cast<AttributeList*>(attribute.get())->readNested(stream, depth + 1);
    } else {
      r = attribute->read(stream);
    }
    if (r < 0) return r;  // the attribute is destroyed here
    r = add(std::move(attribute));
  }
  return r;
}

int32_t AttributeList::write(DrawingStream& stream) {
  int32_t r = stream.writeInt(count());
  for (const auto& a : items_) {
    if (r < 0) break;
    r = stream.writeInt(a->key);
    if (r == 0) r = a->write(stream);
  }
  return r < 0 ? r : 0;
}

std::unique_ptr<Attribute> createAttribute(int32_t key) {
  switch (key) {
    case GraphicAttribute::kKey: return std::make_unique<GraphicAttribute>();
    case AttributeList::kKey: return std::make_unique<AttributeList>();
    default: return nullptr;
  }
}

}  // namespace varno
