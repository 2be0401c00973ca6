// SPDX-License-Identifier: Apache-2.0
#include "tools/batch/input_kind.h"

#include <cstdio>
#include <cstring>

#include "metafile/metafile_loading.h"
#include "model/format/drawing_format.h"
#include "model/format/little_endian.h"
#include "platform/metafile/emf_records.h"
#include "platform/metafile/enhanced_metafile.h"
#include "step/step_magic.h"

namespace varno::batch {
namespace {

using format::loadI32;
using format::loadU16;
using format::loadU32;

// Decides from a file's leading bytes and its size which converter should read it, and names that
// converter. sniffKind tries the recognisers in a fixed order and returns at the first match, so
// the order settles files that more than one rule accepts. When no rule matches, it looks for near
// misses and returns Unknown with a sentence on what it found. The recognisers test the size
// before they load a field, so short heads are simply not recognised.
constexpr std::size_t kEmfSignatureOffset = 40;
constexpr std::size_t kIgesRecord = 80;
constexpr std::size_t kIgesRecordsChecked = 8;
constexpr std::size_t kStlLineLimit = 255;
constexpr std::uint64_t kStlBinaryHeader = 84;
constexpr std::uint64_t kStlBinaryFacet = 50;

// The size test comes first because the later loads reach past offset 40. The record's own size
// field must reach the minimum as well, not just the bytes at hand.
bool isEmf(const std::uint8_t* head, std::size_t size) {
  return size >= platform::kEmfHeaderMinimumSize && loadU32(head) == platform::emf::kEmrHeader &&
         loadU32(head + 4) >= platform::kEmfHeaderMinimumSize &&
         loadU32(head + kEmfSignatureOffset) == platform::kEmfSignature;
}

// Asks for 8 bytes although it compares 4, since sniffKind loads another header word as soon as
// this returns true.
bool hasDrawingMagic(const std::uint8_t* head, std::size_t size) {
  return size >= 8 && std::memcmp(head, format::kMagicBytes, 4) == 0;
}

// The placeable key is enough by itself with 4 bytes. A plain header needs 6, for the type at
// offset 0 and the version at offset 4.
bool isWmf(const std::uint8_t* head, std::size_t size) {
  if (size >= 4 && loadU32(head) == metafile::kPlaceableKey) return true;
  if (size < 6) return false;
  const std::uint16_t type = loadU16(head);
  const std::uint16_t version = loadU16(head + 4);
  return (type == 1 || type == 2) && (version == 0x0100 || version == 0x0300);
}

// Position of a section letter in the file order, or -1.
int sectionOrder(std::uint8_t letter) {
  // The index in this string is the order, from 0 for S to 4 for T, which lets isIges compare
  // sections as numbers.
  static const char kOrder[] = "SGDPT";
  for (int i = 0; i < 5; ++i)
    if (letter == static_cast<std::uint8_t>(kOrder[i])) return i;
  return -1;
}

// One fixed-format record: 72 columns of text, the section letter, a
// sequence number right-aligned in columns 74-80. Returns the letter's
// order, or -1.
int igesRecord(const std::uint8_t* record) {
  // A line end or NUL within the 80 bytes means that the record is not of full width.
  for (std::size_t i = 0; i < kIgesRecord; ++i)
    if (record[i] == '\r' || record[i] == '\n' || record[i] == 0) return -1;
  // Columns count from 1, so index 72 is column 73.
  const int order = sectionOrder(record[72]);
  if (order < 0) return -1;
  bool digits = false;
  for (std::size_t i = 73; i < kIgesRecord; ++i) {
    if (record[i] >= '0' && record[i] <= '9') {
      // From the first digit on, blanks are refused: six blanks and "1" pass, "1" and six blanks
      // do not. Seven blanks fail at the return below.
      digits = true;
    } else if (record[i] != ' ' || digits) {
      return -1;
    }
  }
  return digits ? order : -1;
}

bool isIges(const std::uint8_t* head, std::size_t size) {
  std::size_t at = 0;
  int previous = -1;
  // at grows only by bytes known to be present, so size - at cannot wrap. An incomplete record at
  // the end of the head is not judged.
  for (std::size_t n = 0; n < kIgesRecordsChecked && size - at >= kIgesRecord; ++n) {
    const int order = igesRecord(head + at);
    // Letters may repeat or move forward but not go back: S, S, G passes and G, S fails. The first
    // record must have order 0 or 1, that is S or G.
    if (order < 0 || order < previous || (n == 0 && order > 1)) return false;
    previous = order;
    at += kIgesRecord;
    // Records are lines ended by CR LF, LF or CR, or follow each other
    // without line ends.
    if (at < size && head[at] == '\r') ++at;
    if (at < size && head[at] == '\n') ++at;
  }
  // previous is still -1 when the head holds less than one full record, and that is no match.
  return previous >= 0;
}

// Folds only A to Z, by hand, so the result does not depend on the locale.
bool startsWithSolid(const std::uint8_t* text, std::size_t length) {
  static const char kSolid[] = "solid";
  if (length < 5) return false;
  for (std::size_t i = 0; i < 5; ++i) {
    const unsigned char c = text[i];
    const unsigned char lower = c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c - 'A' + 'a') : c;
    if (lower != static_cast<unsigned char>(kSolid[i])) return false;
  }
  return true;
}

// The first line as stlimport's ASCII reading takes it: ended by CR or LF,
// or cut at 255 characters when more input follows; a line that only the
// end of the input ends is no header. Compared up to its first NUL.
bool isAsciiStl(const std::uint8_t* head, std::size_t size, std::uint64_t fileSize) {
  std::size_t length = 0;
  while (length < size && length < kStlLineLimit && head[length] != '\r' && head[length] != '\n') ++length;
  bool header = false;
  // The scan above stops at a line end, at 255 characters or at the end of the head; this tells
  // the three apart.
  if (length < size && (head[length] == '\r' || head[length] == '\n')) {
    header = true;
  } else if (length == kStlLineLimit) {
    // A 255-character line that fills a 255-byte file is no header; with a 256th byte in the file
    // it is.
    header = fileSize > kStlLineLimit;
  }
  if (!header) return false;
  std::size_t visible = 0;
  while (visible < length && head[visible] != 0) ++visible;
  return startsWithSolid(head, visible);
}

// A zero or negative count is taken as no facets, so only a file of exactly 84 bytes matches. With
// 12 facets the size must be 84 + 600 = 684. The 64-bit product cannot overflow for a 32-bit
// count.
bool isBinaryStl(const std::uint8_t* head, std::size_t size, std::uint64_t fileSize) {
  if (size < kStlBinaryHeader) return false;
  const std::int32_t count = loadI32(head + 80);
  const std::uint64_t facets = count > 0 ? static_cast<std::uint64_t>(count) : 0;
  return fileSize == kStlBinaryHeader + kStlBinaryFacet * facets;
}

}  // namespace

Sniffed sniffKind(const std::uint8_t* head, std::size_t headSize, std::uint64_t fileSize) {
  // Keeps the recognisers from looking at bytes beyond the stated end of the file.
  if (headSize > fileSize) headSize = static_cast<std::size_t>(fileSize);
  if (fileSize == 0) return {InputKind::Unknown, "the file is empty"};
  if (isEmf(head, headSize)) return {InputKind::Emf, {}};
  // Once the magic matches, each path returns, so such a file is not offered to the later rules.
  if (hasDrawingMagic(head, headSize)) {
    const std::int32_t word = loadI32(head + format::header::kWord1Offset);
    if (word == format::kGlyphFileWord1) return {InputKind::Glyph, {}};
    if (word == format::kDrawingWord1) return {InputKind::Unknown, "a VARNO drawing already, not a foreign file"};
    return {InputKind::Unknown, "the drawing magic \"ONRV\" with word 1 neither 1 (drawing) nor 100 (glyph file)"};
  }
  // The placeable key is distinctive enough to test early. The plain header rule in isWmf rests on
  // two small numbers, so it waits until after STL: a binary STL whose first 80 bytes happen to
  // look like a metafile header still goes to STL.
  if (headSize >= 4 && loadU32(head) == metafile::kPlaceableKey) return {InputKind::Wmf, {}};
  if (step::looksLikeStep(head, headSize)) return {InputKind::Step, {}};
  if (isIges(head, headSize)) return {InputKind::Iges, {}};
  if (isAsciiStl(head, headSize, fileSize) || isBinaryStl(head, headSize, fileSize)) return {InputKind::Stl, {}};
  if (isWmf(head, headSize)) return {InputKind::Wmf, {}};
  // isWmf has already taken the two accepted versions, so a header that gets here has another one.
  if (headSize >= 6 && (loadU16(head) == 1 || loadU16(head) == 2) && loadU16(head + 2) == 9) {
    char words[160];
    std::snprintf(words, sizeof words,
                  "a Windows metafile header (type %u, header size 9) but its version 0x%04X is neither 0x0100 nor "
                  "0x0300",
                  static_cast<unsigned>(loadU16(head)), static_cast<unsigned>(loadU16(head + 4)));
    return {InputKind::Unknown, words};
  }
  if (headSize >= kStlBinaryHeader) {
    // Less than one facet more than a binary STL of its count: most likely
    // one with bytes appended, told as such rather than by the exact size.
    const std::int32_t count = loadI32(head + 80);
    const std::uint64_t needed = kStlBinaryHeader + kStlBinaryFacet * std::uint64_t(count > 0 ? count : 0);
    // With 10 facets 584 bytes are needed: a file of 600 has 16 too many and is reported here, one
    // of 634 has a full facet too many and is not. An exact size has already matched isBinaryStl.
    if (count > 0 && fileSize > needed && fileSize - needed < kStlBinaryFacet) {
      char words[200];
      std::snprintf(words, sizeof words,
                    "%llu bytes more than a binary STL of its %d facets (%llu bytes); binary STL is told by its exact "
                    "size",
                    static_cast<unsigned long long>(fileSize - needed), static_cast<int>(count),
                    static_cast<unsigned long long>(needed));
      return {InputKind::Unknown, words};
    }
  }
  std::size_t blanks = 0;
  while (blanks < headSize && (head[blanks] == ' ' || head[blanks] == '\t')) ++blanks;
  if (blanks > 0 && startsWithSolid(head + blanks, headSize - blanks))
    return {InputKind::Unknown,
            "its first line has blanks before \"solid\" (ASCII STL begins with \"solid\" in the first column), and "
            "its size does not match a binary STL facet count"};
  // isAsciiStl would have accepted these five letters had the first line been ended, so only the
  // missing end is left to report.
  if (startsWithSolid(head, headSize))
    return {
        InputKind::Unknown,
        "begins with \"solid\" but its first line has no line end, and its size does not match a binary STL facet count"};
  return {InputKind::Unknown, "none of the known kinds (enhanced or Windows metafile, IGES, STEP, STL, glyph file)"};
}

// Without a default case, a compiler can warn when a new InputKind is not handled here.
const char* kindName(InputKind kind) {
  switch (kind) {
    case InputKind::Emf: return "emf";
    case InputKind::Wmf: return "wmf";
    case InputKind::Iges: return "iges";
    case InputKind::Stl: return "stl";
    case InputKind::Glyph: return "glyph";
    case InputKind::Step: return "step";
    case InputKind::Unknown: break;
  }
  return "unknown";
}

// Check the result before printing it, as failureReason does, because Unknown gives a null
// pointer.
const char* converterProgram(InputKind kind) {
  switch (kind) {
    case InputKind::Emf: return "emfimport";
    case InputKind::Wmf: return "wmfimport";
    case InputKind::Iges: return "cadimport";
    case InputKind::Stl: return "stlimport";
    case InputKind::Glyph: return "glyphsheet";
    case InputKind::Step: return "stepimport";
    case InputKind::Unknown: break;
  }
  return nullptr;
}

}  // namespace varno::batch
