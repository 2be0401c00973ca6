// SPDX-License-Identifier: Apache-2.0
#include "tools/batch/failure_reason.h"

#include <unistd.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "metafile/metafile_loading.h"
#include "model/format/drawing_format.h"
#include "model/format/little_endian.h"
#include "platform/metafile/emf_records.h"
#include "platform/metafile/windows_metafile.h"
#include "step/step_magic.h"
#include "stl/stl_reader.h"

namespace varno::batch {
namespace {

using format::loadU32;

// Turns the way a converter process ended, together with the facts about its input, into one
// sentence. failureReason deals with death by signal first and then maps the exit code; code 3
// goes on to exitThree, which picks a check by input kind. The STL and Windows metafile checks
// work on the head bytes, while the EMF and STEP ones read more of the file through the
// descriptor. When the STL or EMF check finds no broken rule, the sentence points to the output
// instead.
constexpr std::uint64_t kGlyphHeader = format::kHeaderSize;
constexpr const char* kOutputNotWritten = "the output could not be written (or the input changed while it was read)";

// Text beyond 511 characters is cut. The pattern is a run-time argument, so each conversion must
// be matched to its argument by hand, such as PRIu64 for a std::uint64_t.
template <typename... Args>
std::string format(const char* pattern, Args... args) {
  char buffer[512];
  std::snprintf(buffer, sizeof buffer, pattern, args...);
  return buffer;
}

std::string stlReason(const InputFacts& in) {
  using Fault = stl::BinaryLayout::Fault;
  const stl::BinaryLayout layout = stl::checkBinaryLayout(in.head, in.headSize, in.fileSize);
  if (layout.fault == Fault::TooManyFacets)
    return format("its %" PRId32 " facets are more than one facet-set record holds (%" PRId32 ")", layout.count,
                  stl::kMaxFacetCount);
  // The binary reading accepts it, so the refusal was not the input's.
  if (layout.fault == Fault::None) return kOutputNotWritten;
  // Neither reading fits, so the sentence covers both: the ASCII rules in general terms, the
  // binary layout with its numbers. With NoCount there is no facet count to quote, only the file
  // size.
  const std::string binary =
      layout.fault == Fault::NoCount
          ? format("read as binary it is shorter than the 84 bytes of header and facet count (%" PRIu64 " bytes)",
                   in.fileSize)
          : format("read as binary its facet count %" PRId32 " needs %" PRIu64 " bytes but the file has %" PRIu64,
                   layout.count, layout.needed, in.fileSize);
  return "no STL reading accepts it: a line breaks the ASCII facet rules (facet normal, outer loop, three vertex "
         "lines, endloop, endfacet), and " +
         binary;
}

std::string wmfReason(const InputFacts& in) {
  using Fault = metafile::WmfLayout::Fault;
  const metafile::WmfLayout layout = metafile::checkWindowsMetafileLayout(in.head, in.headSize, in.fileSize);
  switch (layout.fault) {
    case Fault::PlaceableCut:
      return format("shorter (%" PRIu64 " bytes) than its 22-byte placeable header", in.fileSize);
    case Fault::TooShort:
    case Fault::HeaderCut:
      // Both faults share a sentence but not a number: TooShort quotes the whole file size,
      // HeaderCut the bytes available from the header's start.
      return format("its metafile header at offset %" PRIu64 " is cut short (%" PRIu64 " of %zu bytes)", layout.start,
                    layout.fault == Fault::TooShort ? in.fileSize : layout.available, platform::kWmfHeaderSize);
    case Fault::BadType: return format("its metafile header type %u is neither 1 nor 2", layout.type);
    case Fault::BadVersion: return format("its metafile version 0x%04X is neither 0x0100 nor 0x0300", layout.version);
    case Fault::SizeBeyondFile:
      return format("its header declares %" PRIu64 " bytes but the file holds %" PRIu64 " from the header on",
                    layout.declared, layout.available);
    case Fault::None: break;
  }
  return "its records could not be converted, or the output could not be written";
}

// The record chain as the enhanced metafile is opened: each record at
// least 8 bytes, a multiple of 4, within the file, up to EMR_EOF.
std::string emfReason(const InputFacts& in) {
  std::uint64_t offset = 0;
  // n counts records from 0 for the messages. With sizes 108 and 20, record 1 starts at offset 108
  // and record 2 at 128.
  for (std::uint64_t n = 0; offset < in.fileSize; ++n) {
    std::uint8_t field[8];
    if (in.fileSize - offset < 8 || ::pread(in.descriptor, field, 8, static_cast<off_t>(offset)) != 8)
      return format("record %" PRIu64 " at offset %" PRIu64 " is cut short by the end of the file", n, offset);
    const std::uint32_t type = loadU32(field);
    const std::uint32_t size = loadU32(field + 4);
    // The minimum of 8 also makes the loop end, since every accepted record moves the offset
    // forward.
    if (size < 8 || size % 4 != 0)
      return format("record %" PRIu64 " at offset %" PRIu64 " has the size %" PRIu32
                    ", not a multiple of 4 of at least 8",
                    n, offset, size);
    // Compared with the bytes left, so offset never passes fileSize and the subtraction at the top
    // of the loop cannot wrap.
    if (size > in.fileSize - offset)
      return format("record %" PRIu64 " at offset %" PRIu64 " has the size %" PRIu32
                    ", past the end of the file (%" PRIu64 " bytes)",
                    n, offset, size, in.fileSize);
    offset += size;
    if (type == platform::emf::kEmrEof) break;
  }
  return kOutputNotWritten;
}

// Why the STEP reader refused a file that begins as STEP: a file cut short
// lacks the closing keyword in its last bytes.
std::string stepReason(const InputFacts& in) {
  constexpr std::size_t kTail = 256;
  char tail[kTail + 1] = {};
  // The last 256 bytes, or the whole of a smaller file: 1000 bytes are read from offset 744. The
  // array's extra byte stays zero and ends the string for strstr.
  const std::uint64_t from = in.fileSize > kTail ? in.fileSize - kTail : 0;
  const ssize_t got = in.descriptor >= 0 ? ::pread(in.descriptor, tail, kTail, static_cast<off_t>(from)) : -1;
  if (got < 0) return "the STEP reader could not read it";
  // A NUL inside the tail would end the strstr search early and hide a closing keyword behind it,
  // so NULs become blanks.
  for (ssize_t i = 0; i < got; ++i)
    if (tail[i] == '\0') tail[i] = ' ';
  if (std::strstr(tail, step::kStepEndMagic) == nullptr)
    return "the STEP reader could not read it: it does not end with END-ISO-10303-21; (cut short?)";
  return "the STEP reader could not read it: a syntax error in its header or data section";
}

// Exit code 3 has no single meaning: for IGES and STEP it stands for a drawing that could not be
// saved, while for the other known kinds the input is examined first or both causes are named.
std::string exitThree(const InputFacts& in) {
  switch (in.kind) {
    case InputKind::Stl: return stlReason(in);
    case InputKind::Wmf: return wmfReason(in);
    case InputKind::Emf: return emfReason(in);
    case InputKind::Glyph:
      if (in.fileSize < kGlyphHeader)
        return format("shorter (%" PRIu64 " bytes) than the 128-byte glyph file header", in.fileSize);
      return "its glyph records could not be read, or the output could not be written";
    case InputKind::Iges:
    case InputKind::Step: return "the drawing could not be saved";
    case InputKind::Unknown: break;
  }
  return "the conversion failed";
}

}  // namespace

std::string failureReason(const InputFacts& in, const platform::ChildEnd& end) {
  const char* program = converterProgram(in.kind);
  // An Unknown kind has no program name, and a null pointer must not reach %s.
  if (program == nullptr) program = "the converter";
  if (end.signalled) {
    // sigdescr_np returns null for a number without a description, hence the fallback word.
    const char* name = ::sigdescr_np(end.code);
    return format("%s was killed by signal %d (%s)", program, end.code, name ? name : "unknown");
  }
  switch (end.code) {
    case 1: return format("%s refused its command line", program);
    case 2:
      // Code 2 tells of unreadable input for IGES and STEP, but of an output that could not be
      // created for the other kinds.
      if (in.kind == InputKind::Iges) return "the IGES reader could not read it";
      if (in.kind == InputKind::Step) return stepReason(in);
      return format("%s could not create its output", program);
    case 3: return exitThree(in);
    case 4:
      // Only the IGES and STEP kinds give code 4 a meaning; for the rest it falls through to the
      // general sentence with the number.
      if (in.kind == InputKind::Iges || in.kind == InputKind::Step) return "the log could not be opened";
      break;
    default: break;
  }
  return format("%s ended with exit code %d", program, end.code);
}

}  // namespace varno::batch
