// SPDX-License-Identifier: Apache-2.0
#include "plugins/wok_standin.h"

#include <atomic>

namespace {
std::atomic<int> liveSteps{0};
}

WOKMake_BuildProcess::WOKMake_BuildProcess() = default;
WOKMake_BuildProcess::~WOKMake_BuildProcess() = default;
IMPLEMENT_STANDARD_RTTIEXT(WOKMake_BuildProcess, Standard_Transient)

WOKernel_DevUnit::WOKernel_DevUnit() = default;
WOKernel_DevUnit::~WOKernel_DevUnit() = default;
IMPLEMENT_STANDARD_RTTIEXT(WOKernel_DevUnit, Standard_Transient)

WOKMake_Step::WOKMake_Step(const Handle(WOKMake_BuildProcess) & process, const Handle(WOKernel_DevUnit) & unit,
                           const Handle(TCollection_HAsciiString) & text, unsigned int firstFlag,
                           unsigned int secondFlag)
    : myProcess(process), myUnit(unit), myText(text), myFirstFlag(firstFlag), mySecondFlag(secondFlag) {
  ++liveSteps;
}

WOKMake_Step::~WOKMake_Step() { --liveSteps; }

int WOKMake_Step::LiveCount() { return liveSteps.load(); }

IMPLEMENT_STANDARD_RTTIEXT(WOKMake_Step, Standard_Transient)

#define VARNO_DEFINE_STEP_CLASS(Class)                                                                         \
  Class::Class(const Handle(WOKMake_BuildProcess) & process, const Handle(WOKernel_DevUnit) & unit,            \
               const Handle(TCollection_HAsciiString) & text, unsigned int firstFlag, unsigned int secondFlag) \
      : WOKMake_Step(process, unit, text, firstFlag, secondFlag) {}                                            \
  IMPLEMENT_STANDARD_RTTIEXT(Class, WOKMake_Step)

VARNO_ALL_STEP_CLASSES(VARNO_DEFINE_STEP_CLASS)
