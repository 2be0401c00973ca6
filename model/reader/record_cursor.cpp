// SPDX-License-Identifier: Apache-2.0
// The record cursor: walks the element section record by record, reads and
// checks each common element header, hands the payload to its kind's decoder
// (record_decoders.cpp) and follows the parent-group references.
#include "model/reader/byte_cursor.h"
#include "model/reader/drawing_reader.h"
#include "model/reader/reader_support.h"
#include "model/reader/record_decoders.h"

namespace varno::reader {
namespace {

// Record offsets of the common header's fields that are checked.
constexpr std::size_t kLengthAt = format::element::kLengthOffset;
constexpr std::size_t kColourAt = format::element::kColourIndexOffset;
constexpr std::size_t kLineStyleAt = format::element::kLineStyleOffset;
constexpr std::size_t kParentGroupAt = format::element::kParentGroupOffset;
constexpr std::size_t kPayloadOffsetAt = format::element::kPayloadOffsetOffset;

}  // namespace

RecordCursor::RecordCursor(const Drawing& drawing) : drawing_(&drawing), position_(drawing.elementSectionOffset()) {
  // Bounded by open(): at most one entry per 112 bytes of the file.
  isGroup_.assign(static_cast<std::size_t>(drawing.elementCount()), false);
}

bool RecordCursor::next(Record& out) {
  if (done_) return false;
  if (sequence_ >= drawing_->elementCount()) {
    done_ = true;
    return false;
  }
  if (!decode(out)) {
    error_ = fault_.message();
    done_ = true;
    return false;
  }
  ++sequence_;
  return true;
}

namespace {

void readCommonHeader(ByteCursor& in, CommonHeader& h) {
  h.kind = in.int32("kind");
  h.length = in.int32("length");
  h.reservedDouble = in.float64("reserved");
  h.reserved16 = in.int32("reserved");
  h.wordA = in.int32("wordA");
  in.float64s(h.bounds, 6, "bounds");
  h.colourIndex = in.int32("colour");
  h.lineStyle = in.int32("lineStyle");
  h.penWidth = in.float64("penWidth");
  h.wordB = in.int32("wordB");
  h.parentGroup = in.int32("parentGroup");
  h.reserved96 = in.int32("reserved");
  h.subBlockCount = in.int32("subBlockCount");
  h.subBlockId = in.int32("subBlockId");
  h.payloadOffset = in.int32("payloadOffset");
}

}  // namespace

bool RecordCursor::fail(const char* field, std::size_t fieldOffset, std::string what) {
  fault_ = ReadError{ReadError::Part::Record, sequence_, position_, field, fieldOffset, std::move(what)};
  return false;
}

bool RecordCursor::decode(Record& out) {
  const std::size_t size = drawing_->size();
  const std::size_t at = position_;
  out.sequence = sequence_;
  out.offset = at;
  if (at == size)
    return fail("", at, "missing: the file ends before it (element count " + decimal(drawing_->elementCount()) + ")");
  ByteCursor in(drawing_->data() + at, size - at, at);
  readCommonHeader(in, out.header);
  if (in.failed())
    return fail(in.failedField(), in.failedOffset(),
                "common element header (" + decimal(kElementHeaderSize) +
                    " bytes) runs past the end of the file (length " + decimal(size) + ")");
  if (!checkCommonHeader(out.header)) return false;

  if (!decodePayload(out, drawing_->data(), fault_, out.payload)) return false;
  if (!checkParentGroup(out)) return false;
  isGroup_[static_cast<std::size_t>(sequence_)] = out.header.kind == format::kRecordGroup;
  position_ = at + static_cast<std::size_t>(out.header.length);
  return true;
}

// The fields of the common element header that every record must get right
// before its payload can be read. Messages are built only on a fault.
bool RecordCursor::checkCommonHeader(const CommonHeader& h) {
  const std::size_t size = drawing_->size();
  const std::size_t at = position_;
  if (h.length < static_cast<std::int32_t>(kElementHeaderSize))
    return fail("length", at + kLengthAt,
                "record length " + decimal(h.length) + " is less than " + decimal(kElementHeaderSize));
  if (static_cast<std::size_t>(h.length) > size - at)
    return fail("length", at + kLengthAt,
                "record length " + decimal(h.length) + " runs past the end of the file (length " + decimal(size) + ")");
  if (h.payloadOffset < 0 || static_cast<std::uint64_t>(h.payloadOffset) != at + kElementHeaderSize)
    return fail("payloadOffset", at + kPayloadOffsetAt,
                "payload offset " + decimal(h.payloadOffset) + " is not record offset + " +
                    decimal(kElementHeaderSize) + " (" + byteOffset(at + kElementHeaderSize) + ")");
  // The model writer takes the colour modulo 8 with truncation towards zero,
  // so its files may carry -7 to -1 for negative colours; the flat writer
  // only ever writes palette indices.
  if (drawing_->layers().layout == LayerLayout::Model) {
    if (h.colourIndex < -7 || h.colourIndex > 7)
      return fail("colour", at + kColourAt, "colour index " + decimal(h.colourIndex) + " is outside -7 to 7");
  } else if (h.colourIndex < 0 || h.colourIndex > 7) {
    return fail("colour", at + kColourAt, "colour index " + decimal(h.colourIndex) + " is outside 0 to 7");
  }
  if (h.lineStyle < 0 || h.lineStyle > 2)
    return fail("lineStyle", at + kLineStyleAt, "line style " + decimal(h.lineStyle) + " is outside 0 to 2");
  const std::int32_t parent = h.parentGroup;
  if (parent == -1) return true;
  const std::int32_t count = drawing_->elementCount();
  const std::size_t parentAt = at + kParentGroupAt;
  if (parent < 0 || parent >= count)
    return fail("parentGroup", parentAt,
                "parent group " + decimal(parent) + " is neither -1 nor a record of the drawing (element count " +
                    decimal(count) + ")");
  if (parent == sequence_)
    return fail("parentGroup", parentAt, "parent group " + decimal(parent) + " is the record itself");
  if (parent < sequence_ && !isGroup_[static_cast<std::size_t>(parent)])
    return fail("parentGroup", parentAt, "parent group " + decimal(parent) + " is not a group record");
  return true;
}

// A record that an earlier record named as its parent group must be one;
// a parent named ahead is remembered until its record is reached.
bool RecordCursor::checkParentGroup(const Record& record) {
  const auto pending = pendingParents_.find(sequence_);
  if (pending != pendingParents_.end()) {
    if (record.header.kind != format::kRecordGroup) {
      const auto [referrer, referrerOffset] = pending->second;
      fault_ = ReadError{ReadError::Part::Record,
                         referrer,
                         referrerOffset,
                         "parentGroup",
                         referrerOffset + kParentGroupAt,
                         "parent group " + decimal(sequence_) + " is not a group record (record " + decimal(sequence_) +
                             " is a " + format::recordKindName(record.header.kind) + ")"};
      return false;
    }
    pendingParents_.erase(pending);
  }
  if (record.header.parentGroup > sequence_)
    pendingParents_.try_emplace(record.header.parentGroup, sequence_, record.offset);
  return true;
}

}  // namespace varno::reader
