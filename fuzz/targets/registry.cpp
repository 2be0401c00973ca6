// SPDX-License-Identifier: Apache-2.0
#include "fuzz/targets/fuzz_targets.h"

namespace varno::fuzz {

// Keeps one table pairing target names with their run functions and finds an entry by exact name;
// the render, iges and step entries depend on build macros.
const std::vector<FuzzTarget>& fuzzTargets() {
  static const std::vector<FuzzTarget> targets = {
      {"stl", runStlTarget},       {"glyphsheet", runGlyphSheetTarget}, {"emf", runEmfTarget},
      {"wmf", runWmfTarget},       {"reader", runReaderTarget},         {"varno", runVarnoTarget},
      {"model", runModelTarget},
#ifdef VARNO_FUZZ_HAVE_RENDER
      {"render", runRenderTarget},
#endif
#ifdef VARNO_FUZZ_HAVE_IGES
      {"iges", runIgesTarget},
#endif
#ifdef VARNO_FUZZ_HAVE_STEP
      {"step", runStepTarget},
#endif
  };
  return targets;
}

const FuzzTarget* findFuzzTarget(std::string_view name) {
  for (const FuzzTarget& target : fuzzTargets()) {
    if (name == target.name) return &target;
  }
  // An unknown name gives null, so the caller must test the result.
  return nullptr;
}

}  // namespace varno::fuzz
