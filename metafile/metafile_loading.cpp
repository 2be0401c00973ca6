// SPDX-License-Identifier: Apache-2.0
#include "metafile/metafile_loading.h"

#include <memory>

#include "model/format/little_endian.h"
#include "platform/metafile/windows_metafile.h"

namespace varno::metafile {

using converter::FlatWriter;
using platform::EnhancedMetafile;
using format::loadU16;
using format::loadU32;

// Turns both kinds of metafile into drawing elements by one route: the entry points open their
// input as a record source, translate() rejects a null one with -1 and builds a fresh translator,
// and runTwoPasses walks the same records twice through one handler. The measuring walk must come
// first, because the writing walk needs its greatest Y to flip the picture. Windows metafiles pass
// the layout check before they are opened, and its offsets and lengths tell the opening where the
// header lies.
std::int32_t runTwoPasses(const platform::EmfRecordSource& metafile, MetafileTranslator& translator,
                          FlatWriter& writer) {
  const auto handler = [&translator](const platform::EmfRecord& record) { return translator.translateRecord(record); };
  translator.beginPass(Pass::Measure);
  // When the measuring walk stops early the run ends with 0 and the writing walk never starts.
  if (!metafile.enumerate(handler)) return 0;
  translator.beginPass(Pass::Emit);
  writer.rollBack(writer.filePosition(), 0);
  // Whether the writing walk passed every record does not matter in itself
  // (what it wrote stands); only a record the writer refused fails the run.
  static_cast<void>(metafile.enumerate(handler));
  if (translator.failed()) return -1;
  // Records without EMR_EOF end the metafile all the same.
  translator.endOfRecords();
  return 0;
}

namespace {

std::int32_t translate(const platform::EmfRecordSource* metafile, FlatWriter& writer) {
  if (metafile == nullptr) return -1;
  MetafileTranslator translator(writer);
  return runTwoPasses(*metafile, translator, writer);
}

}  // namespace

std::int32_t loadEnhancedMetafile(const char* inputPath, FlatWriter& writer) {
  // The temporary owner lives until the end of the full expression, so the raw pointer stays valid
  // through both walks.
  return translate(EnhancedMetafile::openFile(inputPath).get(), writer);
}

std::int32_t loadEnhancedMetafileBytes(const std::uint8_t* data, std::size_t size, FlatWriter& writer) {
  return translate(EnhancedMetafile::view(data, size).get(), writer);
}

WmfLayout checkWindowsMetafileLayout(const std::uint8_t* head, std::size_t headSize, std::uint64_t size) {
  using Fault = WmfLayout::Fault;
  WmfLayout layout;
  // Both lengths count: size is the whole file's, headSize only what may be read through head.
  if (head == nullptr || size < 4 || headSize < 4) {
    layout.fault = Fault::TooShort;
    return layout;
  }
  layout.placeable = loadU32(head) == kPlaceableKey;
  if (layout.placeable) {
    if (size < kPlaceableHeaderSize) {
      layout.fault = Fault::PlaceableCut;
      return layout;
    }
    layout.start = kPlaceableHeaderSize;
  }
  // Cannot wrap, since a placeable file shorter than 22 bytes has already returned.
  layout.available = size - layout.start;
  if (layout.available < platform::kWmfHeaderSize || headSize < layout.start + platform::kWmfHeaderSize) {
    layout.fault = Fault::HeaderCut;
    return layout;
  }
  const std::uint8_t* header = head + layout.start;
  layout.type = loadU16(header);
  layout.version = loadU16(header + 4);
  // Widened before doubling, so a size field of 0x80000000 gives 0x100000000 and not 0.
  layout.declared = std::uint64_t{loadU32(header + 6)} * 2;
  // The first fault found wins. For a placeable file of 122 bytes, available is 100: a size field
  // of 61 declares 122, exactly 22 over, and passes; 60 declares 120 and is refused.
  if (layout.type != 1 && layout.type != 2) {
    layout.fault = Fault::BadType;
  } else if (layout.version != 0x0100 && layout.version != 0x0300) {
    layout.fault = Fault::BadVersion;
  } else if (layout.declared > layout.available &&
             (!layout.placeable || layout.declared - layout.available != kPlaceableHeaderSize)) {
    // A placeable file whose size field counts the placeable header too: the
    // missing end reads as zeros; any other shortfall is refused.
    layout.fault = Fault::SizeBeyondFile;
  }
  return layout;
}

std::int32_t loadWindowsMetafileBytes(const std::uint8_t* data, std::size_t size, FlatWriter& writer) {
  const WmfLayout layout = checkWindowsMetafileLayout(data, size, size);
  if (layout.fault != WmfLayout::Fault::None) return -1;
  const std::uint8_t* header = data + layout.start;
  // Declared may exceed available by 22 here, so both lengths are handed over.
  const auto metafile = platform::WindowsMetafile::open(header, static_cast<std::size_t>(layout.declared),
                                                        static_cast<std::size_t>(layout.available));
  return translate(metafile.get(), writer);
}

std::int32_t loadWindowsMetafile(const char* inputPath, FlatWriter& writer) {
  // The header (behind the placeable one) must have a type and version
  // that loadWindowsMetafileBytes accepts.
  const auto wmfStart = [](const std::uint8_t* data) {
    // The furthest read ends at byte 28 (22 + 6), which the assertion below keeps inside the start
    // bytes.
    const std::uint8_t* header = loadU32(data) == kPlaceableKey ? data + kPlaceableHeaderSize : data;
    const std::uint16_t type = loadU16(header);
    const std::uint16_t version = loadU16(header + 4);
    return (type == 1 || type == 2) && (version == 0x0100 || version == 0x0300);
  };
  static_assert(kPlaceableHeaderSize + 6 <= platform::InputFile::kStartBytes, "the start holds both headers' fields");
  const std::unique_ptr<platform::InputFile> file = platform::InputFile::open(inputPath, wmfStart);
  if (!file) return -1;
  return loadWindowsMetafileBytes(file->data(), file->size(), writer);
}

}  // namespace varno::metafile
