// SPDX-License-Identifier: Apache-2.0
// Spline surface records whose trim loop counts promise one item more than
// the record holds, at the very end of the file: the reader refuses each
// with the count that overran, and never reads past the record (the file
// lies in a buffer of its exact size, so the sanitizer build sees any read
// behind it). The sound record is walked whole.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <variant>

#include "model/reader/drawing_reader.h"
#include "tests/support/drawing_bytes.h"

namespace varno::reader {
namespace {

using test::ByteBuilder;

// A bilinear 2 x 2 patch, then the loops as given (counts and points).
test::Bytes surfaceRecord(const std::function<void(ByteBuilder&)>& loops) {
  ByteBuilder surface;
  for (std::int32_t v : {1, 1, 4, 4, 2, 2}) surface.i32(v);
  surface.f64s({0, 0, 1, 1, 0, 0, 1, 1});
  for (int i = 0; i < 4; ++i) surface.f64s({double(i / 2), double(i % 2), 0, 1});
  loops(surface);
  test::TestRecord record;
  record.kind = format::kRecordSplineSurface;
  record.payload = surface.take();
  return test::buildModelFile({record}).bytes;
}

// The check's verdict on the file copied into a buffer of its exact size;
// a file that passes is walked to its last trim point.
std::string verdict(const test::Bytes& file) {
  const std::unique_ptr<std::uint8_t[]> exact(new std::uint8_t[file.size()]);
  std::memcpy(exact.get(), file.data(), file.size());
  std::string error;
  if (!checkDrawing(exact.get(), file.size(), nullptr, error)) return error;
  Drawing drawing;
  if (!Drawing::open(exact.get(), file.size(), drawing, error)) return error;
  RecordCursor cursor(drawing);
  Record record;
  double sum = 0.0;
  while (cursor.next(record)) {
    if (const auto* s = std::get_if<SplineSurfacePayload>(&record.payload))
      for (TrimLoop loop : s->trimLoops)
        for (TrimPolyline polyline : loop)
          for (Uv uv : polyline.points) sum += uv.u + uv.v;
  }
  EXPECT_EQ(sum, 5.0);  // the sound loop's points
  return cursor.error();
}

TEST(SplineSurfaceBounds, CountsOneItemTooLargeAreRefused) {
  // One loop of two polylines: (0, 0) (1, 0) (1, 1), then (1, 1) (0, 0).
  const auto loops = [](std::int32_t loopCount, std::int32_t polylines, std::int32_t lastPoints,
                        std::size_t extraBytes) {
    return [=](ByteBuilder& b) {
      b.i32(loopCount).i32(polylines);
      b.i32(3).f64s({0, 0, 1, 0, 1, 1});
      b.i32(lastPoints).f64s({1, 1, 0, 0});
      b.zeros(extraBytes);
    };
  };
  struct Case {
    const char* what;
    test::Bytes file;
    const char* message;
  };
  const Case cases[] = {
      {"sound", surfaceRecord(loops(1, 2, 2, 0)), ""},
      {"the last polyline one point longer", surfaceRecord(loops(1, 2, 3, 0)),
       "record 0 at offset 408 (0x198): spline surface trim loop 0 polyline 1 point count 3 does not fit record length 424"},
      {"one point longer, half a point behind", surfaceRecord(loops(1, 2, 3, 8)),
       "record 0 at offset 408 (0x198): spline surface trim loop 0 polyline 1 point count 3 does not fit record length 432"},
      {"the last polyline far too long", surfaceRecord(loops(1, 2, 0x7fffffff, 0)),
       "record 0 at offset 408 (0x198): spline surface trim loop 0 polyline 1 point count 2147483647 does not fit record "
       "length 424"},
      {"one polyline more", surfaceRecord(loops(1, 3, 2, 0)),
       "record 0 at offset 408 (0x198): spline surface trim loop 0 polyline 2 runs past record length 424"},
      {"one loop more", surfaceRecord(loops(2, 2, 2, 0)),
       "record 0 at offset 408 (0x198): spline surface trim loop 1 runs past record length 424"},
      {"a point count cut off", surfaceRecord([](ByteBuilder& b) { b.i32(1).i32(1).u16(0); }),
       "record 0 at offset 408 (0x198): spline surface trim loop 0 polyline 0 runs past record length 338"},
  };
  for (const Case& c : cases) EXPECT_EQ(verdict(c.file), c.message) << c.what;
}

}  // namespace
}  // namespace varno::reader
