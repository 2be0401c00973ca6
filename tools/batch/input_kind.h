// SPDX-License-Identifier: Apache-2.0
// Which converter reads a file, told by its content alone (never by its
// name). Each rule looks at the same fields the converter's own reading
// checks first, so a file is given to a converter exactly when that
// converter would start reading it:
//
//   emf    an EMR_HEADER record (type 1, size at least 88) with the
//          signature " EMF" at offset 40                      -> emfimport
//   glyph  the magic "ONRV" and word 1 = 100                  -> glyphsheet
//   wmf    the placeable key 0x9AC6CDD7, or a metafile header of type 1 or
//          2 and version 0x0100 or 0x0300                     -> wmfimport
//   step   a first line "ISO-10303-21;" after an optional byte-order mark
//          and blanks                                        -> stepimport
//   iges   fixed 80-column records (with or without line ends) whose
//          column 73 holds section letters in file order (S, G, D, P, T),
//          the first one S or G, columns 74-80 a sequence number
//                                                            -> cadimport
//   stl    a first line beginning with "solid" (any case) that a line end
//          or its 255th character ends, or a binary file whose size is
//          exactly 84 + 50 x its facet count                 -> stlimport
//
// The rules are tried in that order; IGES comes before STL since a start
// section may well begin with the word "solid".
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace varno::batch {

enum class InputKind { Unknown, Emf, Wmf, Iges, Stl, Glyph, Step };

// How many leading bytes sniffKind looks at, at most.
inline constexpr std::size_t kSniffBytes = 4096;

struct Sniffed {
  InputKind kind = InputKind::Unknown;
  // For an unknown kind: what the file looks like instead, in words.
  std::string reason;
};

// head: the file's first min(fileSize, kSniffBytes) bytes.
Sniffed sniffKind(const std::uint8_t* head, std::size_t headSize, std::uint64_t fileSize);

// "emf", "wmf", "iges", "stl", "glyph", "step"; "unknown".
const char* kindName(InputKind kind);
// The converter program of a kind: "emfimport", ...; nullptr for Unknown.
const char* converterProgram(InputKind kind);

}  // namespace varno::batch
