// SPDX-License-Identifier: Apache-2.0
// The element list: the ordered elements of a drawing, owned by the list,
// its growth, removal that hands an element back, and the cached bounds of
// the whole.
#include "model/element_list.h"

#include <algorithm>
#include <limits>

#include "model/drawing_stream.h"

namespace varno {

// Nothing is allocated until the first addElement. Raising the increment to at least 1 ensures
// that growth by adding moves forward.
ElementList::ElementList(int32_t growthMode, int32_t increment)
    : growthMode_(growthMode), increment_(std::max<int32_t>(increment, 1)) {}

ElementList::~ElementList() {
  // Elements flagged as not owned belong to someone else and are let go.
  for (int32_t i = 0; i < count_; ++i) {
    // Releasing empties the slot without destroying the element. The remaining elements are
    // destroyed afterwards with the array.
    if (items_[i] && items_[i]->notOwned != 0) (void)items_[i].release();
  }
}

Element* ElementList::elementAt(int32_t index) const {
  if (index < 0 || index >= count_) return nullptr;
  return items_[index].get();
}

void ElementList::widen(const float box[6]) {
  // Minimum and maximum of an axis sit at 2 * axis and 2 * axis + 1. The bounds must already hold
  // a real box, or the initial zeros would be taken in.
  for (int axis = 0; axis < 3; ++axis) {
    if (bounds[2 * axis] > box[2 * axis]) bounds[2 * axis] = box[2 * axis];
    if (bounds[2 * axis + 1] < box[2 * axis + 1]) bounds[2 * axis + 1] = box[2 * axis + 1];
  }
}

int32_t ElementList::addElement(std::unique_ptr<Element> element) {
  if (!element) return -1;
  if (count_ == capacity_) {
    int64_t grown;
    if (growthMode_ == kGrowAdd) {
      // Worked out in 64 bits so that growing a large capacity cannot overflow before it is
      // clamped below.
      grown = static_cast<int64_t>(capacity_) + increment_;
    } else if (growthMode_ == kGrowDouble) {
      grown = static_cast<int64_t>(capacity_) * 2;
    } else {
      grown = static_cast<int64_t>(capacity_) + 1;
    }
    // Doubling an empty list gives 0, so the capacities run 0, 1, 2, 4, 8.
    if (grown == 0) grown = 1;
    grown = std::min<int64_t>(grown, std::numeric_limits<int32_t>::max());
    if (grown <= capacity_) return -1;  // the list cannot hold more
    const int32_t newCapacity = static_cast<int32_t>(grown);
    auto items = std::make_unique<std::unique_ptr<Element>[]>(static_cast<size_t>(newCapacity));
    // Only the owning pointers move; the elements stay where they are, so pointers from elementAt
    // remain good.
    for (int32_t i = 0; i < count_; ++i) items[i] = std::move(items_[i]);
    items_ = std::move(items);
    capacity_ = newCapacity;
  }
  // Kept because element is empty after the move, while its box is still needed.
  Element* added = element.get();
  items_[count_] = std::move(element);
  ++count_;
  // Without a valid box there is nothing to widen; computeBounds builds it from all elements
  // later.
  if (boundsValid == 0) return count_;

  float box[6];
  if (added->getBounds(box) < 0) {
    // The element stays in the list although it has no box.
    boundsValid = 0;
    return count_;
  }
  widen(box);
  return count_;
}

int32_t ElementList::removeElementAt(int32_t index, std::unique_ptr<Element>* removed) {
  if (index < 0 || index >= count_) return -1;
  // Taken out first, since the shift below overwrites this slot.
  std::unique_ptr<Element> taken = std::move(items_[index]);
  for (int32_t i = index; i + 1 < count_; ++i) items_[i] = std::move(items_[i + 1]);
  --count_;
  items_[count_].reset();
  // The box may have shrunk, which widening cannot express, so it has to be rebuilt.
  boundsValid = 0;
  if (removed != nullptr) {
    *removed = std::move(taken);
  } else if (taken && taken->notOwned != 0) {
    (void)taken.release();
  }
  return count_;
}

int32_t ElementList::computeBounds(bool force) {
  if (count_ == 0) return -1;
  if (boundsValid != 0 && !force) return 0;
  float box[6];
  for (int32_t i = 0; i < count_; ++i) {
    // force renews only the list's box. Each element still answers from its own cache, so changed
    // elements must have their boundsValid cleared first.
    const int32_t r = items_[i]->getBounds(box);
    if (r < 0) {
      boundsValid = 0;
      return r;
    }
    if (i == 0) {
      // The first box replaces the old bounds; widening them would keep stale extents.
      std::copy(box, box + 6, bounds);
    } else {
      widen(box);
    }
  }
  boundsValid = 1;
  return 0;
}

int32_t ElementList::getBounds(float out[6]) {
  const int32_t r = computeBounds(false);
  if (r < 0) return r;
  std::copy(bounds, bounds + 6, out);
  return 0;
}

int32_t ElementList::read(DrawingStream& stream) {
  int32_t n = 0;
  int32_t r = stream.readInt(n);
  if (r < 0) return r;
  if (n <= 0) {
    boundsValid = 0;
    return 0;
  }
  int32_t result = count_;
  for (int32_t i = 0; i < n; ++i) {
    int32_t type = 0;
    r = stream.readInt(type);
    if (r < 0) {
      boundsValid = 0;
      return r;
    }
    std::unique_ptr<Element> element = createElement(type);
    if (!element) {
      boundsValid = 0;
      return -1;
    }
    r = element->read(stream);
    if (r < 0) {
      boundsValid = 0;
      return r;  // the element is destroyed here
    }
    result = addElement(std::move(element));
    if (result < 0) {
      boundsValid = 0;
      return result;
    }
  }
  boundsValid = 0;
  return result;
}

int32_t ElementList::write(DrawingStream& stream) {
  int32_t r = stream.writeInt(count_);
  for (int32_t i = 0; i < count_ && r == 0; ++i) {
    // The code must be one createElement knows, or the list cannot be read back.
    r = stream.writeInt(items_[i]->type);
    if (r == 0) r = items_[i]->write(stream);
  }
  return r < 0 ? r : 0;
}

}  // namespace varno
