// SPDX-License-Identifier: Apache-2.0
// Drawing files of the flat writer for the reader tests, written in memory.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "converter/flat_writer.h"
#include "converter/output_sink.h"

namespace varno::testing {

// Builds a flat drawing in memory: header, sections with a count of 0, the elements the caller's
// body writes, then the sections again with the real count. The finished bytes are copied out of
// the sink.
struct FlatFile {
  varno::converter::MemorySink sink;
  std::vector<std::uint8_t> bytes;
};

inline void writeFlat(FlatFile& f, varno::converter::SectionLayout layout,
                      const std::function<void(varno::converter::FlatWriter&)>& body) {
  using namespace varno::converter;
  FlatWriter w(f.sink);
  w.setFixedTime(WriteTime{1767150000, 46387.25});
  // The strict check accepts section 3 only from glyphsheet, so the layout decides the source
  // kind.
  w.writeHeader(layout == SectionLayout::WithSection3 ? kSourceGlyphSheet : kSourceEmf);
  w.writeSections(0, kDefaultExtents, layout);
  body(w);
  w.writeSections(w.elementCount(), kDefaultExtents, layout);
  ASSERT_TRUE(w.finish());
  f.bytes = f.sink.bytes();
}

}  // namespace varno::testing
