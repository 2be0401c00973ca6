// SPDX-License-Identifier: Apache-2.0
// Why a converter refused an input, in words. The small converters print
// nothing and end with exit code 3 both when the input breaks a rule of
// its format and when the output cannot be written; the reason names the
// rule when the input's own fields show which one it broke, and the
// output otherwise.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/process/process.h"
#include "tools/batch/input_kind.h"

namespace varno::batch {

struct InputFacts {
  InputKind kind = InputKind::Unknown;
  const std::uint8_t* head = nullptr;  // the first headSize bytes
  std::size_t headSize = 0;
  std::uint64_t fileSize = 0;
  int descriptor = -1;  // open on the input, for reads behind the head
};

std::string failureReason(const InputFacts& input, const platform::ChildEnd& end);

}  // namespace varno::batch
