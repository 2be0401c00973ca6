// SPDX-License-Identifier: Apache-2.0
// The typed stream reads of the drawing model. The first input byte picks
// what is read; the rest of the input is the stream form it reads.
//
// Property: a read returns 0 (a count for lists) or one of the model's
// failure codes -1 and -10. What was read successfully is written back
// through a DrawingStream, read again and written again: the second read
// must succeed and consume exactly the written bytes, and the two writes
// must agree byte for byte (arcs are normalised on reading, so for them
// only the second read is required to succeed).

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "fuzz/targets/fuzz_targets.h"
#include "fuzz/targets/memory_file.h"
#include "model/attribute.h"
#include "model/drawing_stream.h"
#include "model/element.h"
#include "model/element_list.h"
#include "model/trim.h"

namespace varno::fuzz {
namespace {

// The things a stream form can be read into.
constexpr std::int32_t kElementTypes[] = {kTypePoint,         kTypeLine,        kTypePolyline,    kTypeArc,
                                          kTypePolylineCurve, kTypeGridSurface, kTypeSplineCurve, kTypeSplineSurface};
constexpr int kElementChoices = 8;
constexpr int kChoiceList = 8;
constexpr int kChoiceTrim = 9;
constexpr int kChoiceAttributeList = 10;
// 11: a graphic attribute.
constexpr int kChoices = 12;

bool isFailureCode(std::int32_t r) { return r == kFailLogical || r == kFailRead; }

// One object of the chosen kind, type-erased to its read and write.
struct Readable {
  std::unique_ptr<Element> element;
  std::unique_ptr<ElementList> list;
  std::unique_ptr<TrimBoundary> trim;
  std::unique_ptr<Attribute> attribute;

  static Readable make(int choice) {
    Readable r;
    if (choice < kElementChoices) {
      r.element = createElement(kElementTypes[choice]);
    } else if (choice == kChoiceList) {
      r.list = std::make_unique<ElementList>();
    } else if (choice == kChoiceTrim) {
      r.trim = std::make_unique<TrimBoundary>();
    } else if (choice == kChoiceAttributeList) {
      r.attribute = createAttribute(AttributeList::kKey);
    } else {  // the graphic attribute
      r.attribute = createAttribute(GraphicAttribute::kKey);
    }
    return r;
  }

  bool valid() const { return element || list || trim || attribute; }

  std::int32_t read(DrawingStream& s) {
    if (element) return element->read(s);
    if (list) return list->read(s);
    if (trim) return trim->read(s);
    return attribute->read(s);
  }
  std::int32_t write(DrawingStream& s) {
    if (element) return element->write(s);
    if (list) return list->write(s);
    if (trim) return trim->write(s);
    return attribute->write(s);
  }

  // Arcs change on reading (axes normalised, span clamped), so a written
  // arc need not come back bit for bit.
  bool holdsArc() const {
    if (element) return element->type == kTypeArc;
    if (list) {
      for (std::int32_t i = 0; i < list->count(); ++i) {
        if (list->elementAt(i)->type == kTypeArc) return true;
      }
    }
    return false;
  }

  // Arcs whose values a float round trip keeps readable.
  bool arcsReadable() const {
    auto readable = [](const Element* e) {
      if (e->type != kTypeArc) return true;
      const auto* arc = static_cast<const ArcElement*>(e);
      const float values[] = {arc->centre.x, arc->centre.y, arc->centre.z, arc->start,   arc->end,    arc->xAxis.x,
                              arc->xAxis.y,  arc->xAxis.z,  arc->yAxis.x,  arc->yAxis.y, arc->yAxis.z};
      for (float v : values) {
        if (!std::isfinite(v)) return false;
      }
      return arc->radius >= 1e-3f && arc->radius <= 1e30f;
    };
    if (element) return readable(element.get());
    if (list) {
      for (std::int32_t i = 0; i < list->count(); ++i) {
        if (!readable(list->elementAt(i))) return false;
      }
    }
    return true;
  }
};

constexpr std::size_t kHeaderBlock = format::kHeaderSize;

// Writes the object's stream form; its bytes (without the header block) go
// to out. Empty finding on success.
Finding writeForm(Readable& object, MemoryFile& file, std::string& out) {
  DrawingStream stream;
  if (stream.openForWrite(file.path()) != 0) return "cannot open the memory file for writing";
  const std::int32_t w = object.write(stream);
  const std::int32_t c = stream.close();
  if (w < 0) return "writing what was read fails with " + std::to_string(w);
  if (c != 0) return "closing the written stream fails";
  std::vector<std::uint8_t> written;
  if (!file.read(written, kHeaderBlock)) return "cannot read the memory file back";
  out.assign(written.begin(), written.end());
  return {};
}

Finding checkResult(const char* what, std::int32_t r) {
  if (r >= 0 || isFailureCode(r)) return {};
  return std::string(what) + " returns the undocumented code " + std::to_string(r);
}

// Bounds and parameter ranges of what was read: 0 or -1, nothing else.
Finding checkQueries(Readable& object) {
  auto one = [](Element& e) -> Finding {
    Finding f = checkResult("computeBounds", e.computeBounds(true));
    if (!f.empty()) return f;
    if (auto* curve = dynamic_cast<CurveElement*>(&e)) {
      float range[2];
      f = checkResult("curve parameterRange", curve->parameterRange(range));
    } else if (auto* surface = dynamic_cast<SurfaceElement*>(&e)) {
      float range[4];
      f = checkResult("surface parameterRange", surface->parameterRange(range));
    }
    return f;
  };
  if (object.element) return one(*object.element);
  if (object.list) {
    for (std::int32_t i = 0; i < object.list->count(); ++i) {
      Finding f = one(*object.list->elementAt(i));
      if (!f.empty()) return f;
    }
    float box[6];
    return checkResult("list getBounds", object.list->getBounds(box));
  }
  if (object.trim) {
    float box[4];
    return checkResult("trim getBox", object.trim->getBox(box));
  }
  return {};
}

// A read arc has unit axes (the read normalises them or fails).
Finding checkArcAxes(const Readable& object) {
  auto one = [](const Element* e) -> Finding {
    if (e->type != kTypeArc) return {};
    const auto* arc = static_cast<const ArcElement*>(e);
    for (const Vector3* axis : {&arc->xAxis, &arc->yAxis}) {
      const double x = axis->x, y = axis->y, z = axis->z;
      const double length = std::sqrt(x * x + y * y + z * z);
      if (!(std::fabs(length - 1.0) < 1e-3)) {
        return "an arc read with success has an axis of length " + std::to_string(length);
      }
    }
    return {};
  };
  if (object.element) return one(object.element.get());
  if (object.list) {
    for (std::int32_t i = 0; i < object.list->count(); ++i) {
      Finding f = one(object.list->elementAt(i));
      if (!f.empty()) return f;
    }
  }
  return {};
}

}  // namespace

Finding runModelTarget(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return {};
  const int choice = data[0] % kChoices;
  Readable object = Readable::make(choice);
  if (!object.valid()) return "the factory makes nothing for choice " + std::to_string(choice);

  DrawingStream input;
  if (input.openForReadMemory(data + 1, size - 1) != 0) return "opening the bytes for reading failed";
  const std::int32_t r = object.read(input);
  Finding finding = checkResult("read", r);
  if (!finding.empty() || r < 0) return finding;

  finding = checkQueries(object);
  if (!finding.empty()) return finding;
  finding = checkArcAxes(object);
  if (!finding.empty()) return finding;

  static MemoryFile file("varno-fuzz-model");
  if (!file.ok()) return {};  // no memory files here: the round trip is skipped
  std::string first;
  finding = writeForm(object, file, first);
  if (!finding.empty()) return finding;

  Readable again = Readable::make(choice);
  DrawingStream second;
  if (second.openForReadMemory(first.data(), first.size()) != 0) return "opening the written form failed";
  const std::int32_t r2 = again.read(second);
  const bool arcs = object.holdsArc();
  if (r2 < 0) {
    if (arcs && !object.arcsReadable()) return {};
    return "what was read and written back does not read again (" + std::to_string(r2) + ")";
  }
  if (second.bytesRemaining() != 0) {
    return "reading the written form leaves " + std::to_string(second.bytesRemaining()) + " bytes unread";
  }
  if (r2 != r) return "the written form reads back with a different result";
  if (arcs) return {};

  std::string secondForm;
  finding = writeForm(again, file, secondForm);
  if (!finding.empty()) return finding;
  if (secondForm != first) return "writing, reading and writing again changes the stream form";
  return {};
}

}  // namespace varno::fuzz
