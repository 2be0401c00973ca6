// SPDX-License-Identifier: Apache-2.0
// The least of the build tool's classes that the step factories need: the
// argument types of a step's constructor, a common step base class and the
// build-step classes themselves. Each step keeps the five arguments it was
// constructed with, so that they can be inspected. The handles, reference
// counting and memory management are those of TKernel.
#pragma once

#include <Standard_DefineAlloc.hxx>
#include <Standard_Handle.hxx>
#include <Standard_Transient.hxx>
#include <Standard_Type.hxx>
#include <TCollection_HAsciiString.hxx>

#include "plugins/step_classes.h"

DEFINE_STANDARD_HANDLE(WOKMake_BuildProcess, Standard_Transient)
DEFINE_STANDARD_HANDLE(WOKernel_DevUnit, Standard_Transient)
DEFINE_STANDARD_HANDLE(WOKMake_Step, Standard_Transient)

// The build process a step belongs to.
class WOKMake_BuildProcess : public Standard_Transient {
 public:
  DEFINE_STANDARD_ALLOC
  WOKMake_BuildProcess();
  ~WOKMake_BuildProcess() override;
  DEFINE_STANDARD_RTTIEXT(WOKMake_BuildProcess, Standard_Transient)
};

// The development unit a step works on.
class WOKernel_DevUnit : public Standard_Transient {
 public:
  DEFINE_STANDARD_ALLOC
  WOKernel_DevUnit();
  ~WOKernel_DevUnit() override;
  DEFINE_STANDARD_RTTIEXT(WOKernel_DevUnit, Standard_Transient)
};

// The common base of the build steps.
class WOKMake_Step : public Standard_Transient {
 public:
  DEFINE_STANDARD_ALLOC
  WOKMake_Step(const Handle(WOKMake_BuildProcess) & process, const Handle(WOKernel_DevUnit) & unit,
               const Handle(TCollection_HAsciiString) & text, unsigned int firstFlag, unsigned int secondFlag);
  ~WOKMake_Step() override;
  WOKMake_Step(const WOKMake_Step&) = delete;
  WOKMake_Step& operator=(const WOKMake_Step&) = delete;

  const Handle(WOKMake_BuildProcess) & BuildProcess() const { return myProcess; }
  const Handle(WOKernel_DevUnit) & Unit() const { return myUnit; }
  const Handle(TCollection_HAsciiString) & Text() const { return myText; }
  unsigned int FirstFlag() const { return myFirstFlag; }
  unsigned int SecondFlag() const { return mySecondFlag; }

  // The number of step objects that currently exist.
  static int LiveCount();

  DEFINE_STANDARD_RTTIEXT(WOKMake_Step, Standard_Transient)

 private:
  Handle(WOKMake_BuildProcess) myProcess;
  Handle(WOKernel_DevUnit) myUnit;
  Handle(TCollection_HAsciiString) myText;
  unsigned int myFirstFlag;
  unsigned int mySecondFlag;
};

// Every build-step class: a step with the five-argument constructor.
#define VARNO_DECLARE_STEP_CLASS(Class)                                                                    \
  DEFINE_STANDARD_HANDLE(Class, WOKMake_Step)                                                              \
  class Class : public WOKMake_Step {                                                                      \
   public:                                                                                                 \
    DEFINE_STANDARD_ALLOC                                                                                  \
    Class(const Handle(WOKMake_BuildProcess) & process, const Handle(WOKernel_DevUnit) & unit,             \
          const Handle(TCollection_HAsciiString) & text, unsigned int firstFlag, unsigned int secondFlag); \
    DEFINE_STANDARD_RTTIEXT(Class, WOKMake_Step)                                                           \
  };

VARNO_ALL_STEP_CLASSES(VARNO_DECLARE_STEP_CLASS)
