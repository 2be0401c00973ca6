// SPDX-License-Identifier: Apache-2.0
// The payload decoders of the element records, one per record kind, as the
// record cursor calls them.
#pragma once

#include <cstdint>

#include "model/reader/drawing_reader.h"

namespace varno::reader {

// Decodes the payload of record (its common header already read and
// checked) from the file's bytes at data. On a fault, fault names the field
// and false is returned.
[[nodiscard]] bool decodePayload(const Record& record, const std::uint8_t* data, ReadError& fault, Payload& out);

}  // namespace varno::reader
