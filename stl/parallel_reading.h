// SPDX-License-Identifier: Apache-2.0
// The reading of a large STL input in parts, on several threads, with the
// same result, byte for byte, as the reading on one thread.
//
// ASCII: the input is cut into parts at offsets where a line that begins
// with "facet" starts. Pass 1 reads every part at once on the workers: part
// 0 from the header line, every other part from its first offset, each up
// to the first offset of the next part, counting its facets, measuring its
// box and keeping the facets it read (12 floats each) in its worker's spool.
// The reading rules are sequential (255-character line splitting, line-end
// pairs, NUL bytes, the first end line ending the solid), so a cut is
// trusted only when the part before it, itself read from a trusted start,
// ends a facet exactly there; a part that passes its cut instead makes the
// whole input go to the reading on one thread. The counts and boxes, merged
// in order, give the record; pass 2, on the calling thread, takes the
// spooled facets part by part and translates them straight into the
// writer's buffer. The text is parsed once.
//
// On one thread, or below the size where parts pay, the same reading
// takes the ASCII text as one part on the calling thread: the text is
// parsed once there too, its facets spooled within the same bound.
//
// Binary STL: the records are cut into blocks of 16384 facets; pass 1
// measures their boxes on the workers, pass 2 converts them on up to three
// workers while the calling thread writes them in order.
//
// Memory stays bounded whatever the input's size and the number of
// threads: per worker (at most 16) a 256 KiB window, a 384 KiB block of
// facets and a spool that goes to an unlinked temporary file beyond 1 MiB;
// in pass 2 a ring of up to five 1.5 MiB blocks for the writer.
#pragma once

#include <cstdint>

#include "converter/flat_writer.h"
#include "stl/input_window.h"
#include "stl/stl_reader.h"

namespace varno::stl {

enum class PartsOutcome {
  Converted,   // the facet set is written and the extents are set
  Failed,      // the facet set could not be written (the conversion fails)
  NotAscii,    // the input is no ASCII STL: read it as binary on one thread
  Sequential,  // not for reading in parts: read it on one thread
};

// The conversion in parts, or as one part on the calling thread, when the
// input allows it (a file that can be read at any offset, or bytes in
// memory). Binary STL is read in parts only when large enough and on more
// than one thread (NotAscii otherwise).
[[nodiscard]] PartsOutcome convertInParts(const StlSource& source, const StlReadOptions& options,
                                          converter::FlatWriter& writer, converter::Extents& extents);

// How many conversions convertInParts has written in parts (Converted)
// since the process started: lets tests see which reading ran, as the bytes
// of both are the same.
[[nodiscard]] std::uint64_t partsConversions();

// The number of threads that readings in parts use when the options leave
// it open: the processors this process may run on, at most 16.
[[nodiscard]] unsigned defaultThreadCount();

}  // namespace varno::stl
