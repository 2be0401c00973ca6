// SPDX-License-Identifier: Apache-2.0
// Loading of the two metafile kinds and the two passes of the translation.
//
// emfimport: the input is opened as an enhanced metafile (its record
// structure is checked first; see platform/metafile/enhanced_metafile.h).
// wmfimport: the input is read as a Windows metafile, with or without the
// 22-byte placeable header, checked, and converted into an enhanced-metafile
// record stream (platform/metafile/windows_metafile.h).
//
// Windows metafile checks, in this order (any failure returns -1):
//   - at least 4 bytes; a first uint32 of 0x9AC6CDD7 marks the placeable
//     header, which must be complete (22 bytes); the metafile then starts at
//     offset 22, otherwise at 0;
//   - an 18-byte metafile header with type 1 or 2 and version 0x0100 or
//     0x0300;
//   - the metafile is size-field x 2 bytes long, header included, and the
//     file must hold that many bytes behind the start; bytes past it are
//     ignored. One exception: several common writers of placeable files put
//     the size of the whole file, placeable header included, into the size
//     field, so their files are exactly 22 bytes short of it. Such a file is
//     read as far as it goes, the missing 22 bytes as zeros; any other
//     shortfall (even a single byte) is refused.
//
// Both loaders return 0 once the metafile is open, -1 when it cannot be
// opened, read or converted, or when the writer refuses an element record
// (the frame then leaves the empty drawing).
#pragma once

#include <cstddef>
#include <cstdint>

#include "converter/flat_writer.h"
#include "metafile/metafile_translator.h"
#include "platform/metafile/enhanced_metafile.h"

namespace varno::metafile {

inline constexpr std::uint32_t kPlaceableKey = 0x9AC6CDD7;
inline constexpr std::size_t kPlaceableHeaderSize = 22;

// The Windows metafile checks above, and which one a file breaks: `head`
// holds the file's first headSize bytes (the placeable and metafile
// headers, when the file has them), `size` is the file's size.
struct WmfLayout {
  enum class Fault { None, TooShort, PlaceableCut, HeaderCut, BadType, BadVersion, SizeBeyondFile };
  Fault fault = Fault::None;
  bool placeable = false;
  std::uint64_t start = 0;      // the metafile header's offset
  std::uint64_t available = 0;  // the file's bytes from there on
  unsigned type = 0, version = 0;
  std::uint64_t declared = 0;  // size field x 2
};
[[nodiscard]] WmfLayout checkWindowsMetafileLayout(const std::uint8_t* head, std::size_t headSize, std::uint64_t size);

// The measuring walk and, when every record of it was passed, the writing
// walk. 0, or -1 when the writer refused a record (the conversion failed).
[[nodiscard]] std::int32_t runTwoPasses(const platform::EmfRecordSource& metafile, MetafileTranslator& translator,
                                        converter::FlatWriter& writer);

[[nodiscard]] std::int32_t loadEnhancedMetafile(const char* inputPath, converter::FlatWriter& writer);
[[nodiscard]] std::int32_t loadWindowsMetafile(const char* inputPath, converter::FlatWriter& writer);

// The same on bytes in memory (tests, fuzz targets): the whole input file.
[[nodiscard]] std::int32_t loadEnhancedMetafileBytes(const std::uint8_t* data, std::size_t size,
                                                     converter::FlatWriter& writer);
[[nodiscard]] std::int32_t loadWindowsMetafileBytes(const std::uint8_t* data, std::size_t size,
                                                    converter::FlatWriter& writer);

}  // namespace varno::metafile
