// SPDX-License-Identifier: Apache-2.0
// The body shared by every step factory of the plug-in libraries.
//
// A factory is exported under the name of its class, with C linkage, so
// that the build tool finds it by that name (dlsym(library, "WOKStep_Source")).
// It takes the build process, the development unit, a string and two flags,
// and returns a new step of its class in a handle that holds the only
// reference to it, or the null handle when no storage could be obtained.
// Exceptions raised by a constructor pass to the caller.
#pragma once

#include <Standard_OutOfMemory.hxx>

#include "plugins/wok_standin.h"

// The factories return a C++ handle under C linkage on purpose: only their
// names are plain, and the build tool calls them as C++ functions.
#if defined(__clang__)
#pragma clang diagnostic ignored "-Wreturn-type-c-linkage"
#endif

#define VARNO_PLUGIN_EXPORT __attribute__((visibility("default")))

namespace varno::plugins {

template <class Step>
Handle(WOKMake_Step)
    makeStep(const Handle(WOKMake_BuildProcess) & process, const Handle(WOKernel_DevUnit) & unit,
             const Handle(TCollection_HAsciiString) & text, unsigned int firstFlag, unsigned int secondFlag) {
  // The class's own allocation operator: TKernel's memory manager. TKernel
  // reports exhausted memory by an exception, which means no storage here.
  void* storage = nullptr;
  try {
    storage = Step::operator new(sizeof(Step));
  } catch (const Standard_OutOfMemory&) {
    return Handle(WOKMake_Step)();
  }
  if (storage == nullptr) return Handle(WOKMake_Step)();

  Step* step = nullptr;
  try {
    step = new (storage) Step(process, unit, text, firstFlag, secondFlag);
  } catch (...) {
    Step::operator delete(storage);
    throw;
  }
  return Handle(WOKMake_Step)(step);
}

}  // namespace varno::plugins

// One factory. The factories live in a namespace of their own so that their
// names do not hide the classes; C linkage gives them the plain class name.
#define VARNO_DEFINE_STEP_FACTORY(Class)                                                                      \
  extern "C" VARNO_PLUGIN_EXPORT Handle(WOKMake_Step)                                                         \
      Class(const Handle(WOKMake_BuildProcess) & process, const Handle(WOKernel_DevUnit) & unit,              \
            const Handle(TCollection_HAsciiString) & text, unsigned int firstFlag, unsigned int secondFlag) { \
    return varno::plugins::makeStep<::Class>(process, unit, text, firstFlag, secondFlag);                     \
  }
