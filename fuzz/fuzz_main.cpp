// The libFuzzer entry of one target; VARNO_FUZZ_TARGET_NAME picks it.
#include <cstdio>
#include <cstdlib>

#include "fuzz/targets/fuzz_targets.h"

namespace {

const varno::fuzz::FuzzTarget& target() {
  static const varno::fuzz::FuzzTarget* const found =
      varno::fuzz::findFuzzTarget(VARNO_FUZZ_TARGET_NAME);
  if (found == nullptr) {
    std::fprintf(stderr, "no fuzz target named %s\n", VARNO_FUZZ_TARGET_NAME);
    std::abort();
  }
  return *found;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const varno::fuzz::Finding finding = target().run(data, size);
  if (!finding.empty()) {
    // A broken property counts like a crash: libFuzzer keeps the input.
    std::fprintf(stderr, "==varno-fuzz== property broken in %s: %s\n", target().name,
                 finding.c_str());
    std::fflush(stderr);
    __builtin_trap();
  }
  return 0;
}
