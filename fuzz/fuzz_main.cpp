// The libFuzzer entry of one target: VARNO_FUZZ_TARGET_FUNCTION is its
// function of fuzz/targets/fuzz_targets.h, VARNO_FUZZ_TARGET_NAME its name.
#include <cstdio>

#include "fuzz/targets/fuzz_targets.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const varno::fuzz::Finding finding = varno::fuzz::VARNO_FUZZ_TARGET_FUNCTION(data, size);
  if (!finding.empty()) {
    // A broken property counts like a crash: libFuzzer keeps the input.
    std::fprintf(stderr, "==varno-fuzz== property broken in %s: %s\n", VARNO_FUZZ_TARGET_NAME,
                 finding.c_str());
    std::fflush(stderr);
    __builtin_trap();
  }
  return 0;
}
