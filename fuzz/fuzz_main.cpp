// SPDX-License-Identifier: Apache-2.0
// The libFuzzer entry of one target: VARNO_FUZZ_TARGET_FUNCTION is its
// function of fuzz/targets/fuzz_targets.h, VARNO_FUZZ_TARGET_NAME its name.
#include <cstdio>

#include "fuzz/targets/fuzz_targets.h"

#ifdef VARNO_FUZZ_OPEN_CASCADE
// Open CASCADE keeps parameter tables built on first use for good (the
// leaks the IGES tests suppress, by the frame MoniTool_TypedValue::AddEnum).
// The Debian libraries have no frame pointers, and full malloc stacks slow
// fuzzing down sixfold, so with the fast stacks that end in the library's
// allocator, leaks of its allocations are not reported here; the replay
// test (tests/fuzz_regressions) checks the kept inputs with full stacks.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:MoniTool_TypedValue::AddEnum\nleak:STEPControl_Controller::STEPControl_Controller\n"
         "leak:Standard_MMgrRaw::Allocate\n"
         "leak:Standard_MMgrRaw::Reallocate\n";
}
#endif

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const varno::fuzz::Finding finding = varno::fuzz::VARNO_FUZZ_TARGET_FUNCTION(data, size);
  if (!finding.empty()) {
    // A broken property counts like a crash: libFuzzer keeps the input.
    std::fprintf(stderr, "==varno-fuzz== property broken in %s: %s\n", VARNO_FUZZ_TARGET_NAME, finding.c_str());
    std::fflush(stderr);
    __builtin_trap();
  }
  return 0;
}
