// SPDX-License-Identifier: Apache-2.0
// The drawing reader on any bytes: checkDrawing (what `varno check` runs)
// and a cursor walk that touches every value of every record, so that a
// view reaching outside the buffer shows under the address sanitizer.
#include <cmath>
#include <string>
#include <variant>

#include "fuzz/targets/fuzz_targets.h"
#include "model/reader/drawing_reader.h"

namespace varno::fuzz {
namespace {

// Folds every decoded value into a sum the optimiser cannot drop.
struct Toucher {
  double sum = 0.0;
  std::size_t items = 0;

  void add(double v) {
    sum += std::isfinite(v) ? v * 0.0 : 0.0;
    ++items;
  }
  void add(const reader::Point3& p) {
    add(p.x);
    add(p.y);
    add(p.z);
  }

  void operator()(const reader::PointPayload& p) { add(p.position); }
  void operator()(const reader::PointList& p) {
    for (const auto& q : p.points) add(q);
  }
  void operator()(const reader::ArcPayload& p) {
    add(p.centre);
    add(p.radius);
    for (double m : p.matrix) add(m);
  }
  void operator()(const reader::TextPayload& p) {
    for (char c : p.text) add(static_cast<double>(c));
    for (char c : p.font) add(static_cast<double>(c));
    add(p.height);
  }
  void operator()(const reader::FacetSetPayload& p) {
    for (const auto& f : p.facets) {
      add(f.normal);
      for (const auto& v : f.vertex) add(v);
    }
  }
  void operator()(const reader::SplineCurvePayload& p) {
    for (double k : p.knots) add(k);
    for (const auto& q : p.poles) add(q.w);
  }
  void operator()(const reader::SplineSurfacePayload& p) {
    for (double k : p.uKnots) add(k);
    for (double k : p.vKnots) add(k);
    for (const auto& q : p.poles) add(q.w);
    for (const reader::TrimLoop& loop : p.trimLoops) {
      for (const reader::TrimPolyline& polyline : loop) {
        for (const auto& uv : polyline.points) add(uv.u + uv.v);
      }
    }
  }
  void operator()(const reader::GroupPayload& p) {
    for (std::int32_t m : p.members) add(m);
  }
};

}  // namespace

Finding runReaderTarget(const std::uint8_t* data, std::size_t size) {
  reader::CheckSummary summary;
  std::string checkError;
  const bool sound = reader::checkDrawing(data, size, &summary, checkError);
  if (!sound && checkError.empty()) return "checkDrawing refuses a file without a message";

  reader::Drawing drawing;
  std::string openError;
  const bool opened = reader::Drawing::open(data, size, drawing, openError);
  if (!opened) {
    if (sound) return "checkDrawing accepts a file that Drawing::open refuses: " + openError;
    if (openError != checkError) return "open and check give different messages";
    return {};
  }
  const reader::LayerSection& layers = drawing.layers();
  for (std::int32_t i = 0; i < layers.layerCount; ++i) {
    if (layers.layerName(i).size() >= 20) return "a layer name runs past its 20 bytes";
    (void)layers.layerFlag(i);
  }

  reader::RecordCursor cursor(drawing);
  reader::Record record;
  Toucher toucher;
  std::int32_t records = 0;
  std::int64_t perKind[format::kRecordKindCount] = {};
  while (cursor.next(record)) {
    if (record.sequence != records) return "record sequence numbers skip";
    const int index = format::recordKindIndex(record.header.kind);
    if (index < 0) return "the cursor hands out a record of unknown kind";
    if (record.offset + static_cast<std::size_t>(record.header.length) > size) {
      return "a record handed out runs past the end of the buffer";
    }
    ++perKind[index];
    ++records;
    std::visit(toucher, record.payload);
  }
  if (cursor.failed() == sound) {
    return sound ? "checkDrawing accepts a file whose walk fails: " + cursor.error()
                 : "checkDrawing refuses a file whose walk succeeds: " + checkError;
  }
  if (!sound) {
    if (cursor.error() != checkError) return "walk and check give different messages";
    return {};
  }
  if (records != drawing.elementCount() || records != summary.records) {
    return "the walk yields " + std::to_string(records) + " records of " + std::to_string(drawing.elementCount()) +
           " counted";
  }
  for (int i = 0; i < format::kRecordKindCount; ++i) {
    if (perKind[i] != summary.perKind[i]) return "per-kind counts differ between walk and summary";
  }
  if (cursor.trailingBytes() != summary.trailingBytes) return "trailing byte counts differ";
  if (toucher.sum != 0.0) return "unreachable";

  // The strict check judges a sound file's values without faults of its own:
  // when it refuses, it names a field inside the file.
  reader::ReadError strictFault;
  if (!reader::checkDrawing(data, size, nullptr, strictFault, reader::CheckLevel::Strict)) {
    if (strictFault.empty() || *strictFault.field == '\0' || strictFault.fieldOffset >= size) {
      return "the strict check refuses without naming a field in the file: " + strictFault.message();
    }
  }

  // Cut behind the last counted record, the file stays sound with the same
  // records; cut one byte into the last record, it is no longer sound.
  const std::size_t end = size - summary.trailingBytes;
  if (summary.trailingBytes != 0) {
    reader::CheckSummary cut;
    if (!reader::checkDrawing(data, end, &cut, checkError)) {
      return "dropping the bytes behind the last record makes the file unsound: " + checkError;
    }
    if (cut.records != summary.records || cut.trailingBytes != 0) {
      return "dropping the bytes behind the last record changes the records";
    }
  }
  if (summary.records > 0 && reader::checkDrawing(data, end - 1, nullptr, checkError)) {
    return "a file whose last record lacks its last byte still checks sound";
  }
  return {};
}

}  // namespace varno::fuzz
