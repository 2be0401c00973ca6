// SPDX-License-Identifier: Apache-2.0
// The build-step classes whose objects the plug-in libraries create, one
// list per library in the order in which the library holds its factories.
// Each list applies STEP to every class name.
#pragma once

#define VARNO_STEPPLUG_CLASSES(STEP) \
  STEP(WOKStep_Source)               \
  STEP(WOKStep_CDLUnitSource)        \
  STEP(WOKStep_ExecutableSource)     \
  STEP(WOKStep_ResourceSource)       \
  STEP(WOKStep_ToolkitSource)        \
  STEP(WOKStep_MSFill)               \
  STEP(WOKStep_SourceExtract)        \
  STEP(WOKStep_HeaderExtract)        \
  STEP(WOKStep_ServerExtract)        \
  STEP(WOKStep_ClientExtract)        \
  STEP(WOKStep_JiniExtract)          \
  STEP(WOKStep_EngineExtract)        \
  STEP(WOKStep_TemplateExtract)      \
  STEP(WOKStep_ExtractExecList)      \
  STEP(WOKStep_Include)              \
  STEP(WOKStep_CodeGenerate)         \
  STEP(WOKStep_Compile)              \
  STEP(WOKStep_TKList)               \
  STEP(WOKStep_LibUnCompress)        \
  STEP(WOKStep_LibExtract)           \
  STEP(WOKStep_LibLimit)             \
  STEP(WOKStep_TransitiveTKReplace)  \
  STEP(WOKStep_DirectTKReplace)      \
  STEP(WOKStep_ArchiveLibrary)       \
  STEP(WOKStep_DynamicLibrary)       \
  STEP(WOKStep_ImplementationDep)    \
  STEP(WOKStep_TransitiveLinkList)   \
  STEP(WOKStep_DirectLinkList)       \
  STEP(WOKStep_LibLink)              \
  STEP(WOKStep_ExecLink)             \
  STEP(WOKStep_EngLinkList)          \
  STEP(WOKStep_EngDatFiles)          \
  STEP(WOKStep_EngLDFile)            \
  STEP(WOKStep_DLLink)               \
  STEP(WOKStep_ImportLibrary)        \
  STEP(WOKStep_StaticLibrary)        \
  STEP(WOKStep_WNTK)                 \
  STEP(WOKStep_EXELink)

#define VARNO_DELIVPLUG_CLASSES(STEP) \
  STEP(WOKDeliv_DeliverySource)       \
  STEP(WOKDeliv_DeliveryBase)         \
  STEP(WOKDeliv_DeliveryCopy)         \
  STEP(WOKDeliv_DeliveryGET)          \
  STEP(WOKDeliv_DeliverySOURCES)      \
  STEP(WOKDeliv_DelivBuildSource)     \
  STEP(WOKDeliv_DeliveryShared)       \
  STEP(WOKDeliv_DeliveryArchive)      \
  STEP(WOKDeliv_DelivBuildArchive)    \
  STEP(WOKDeliv_DeliverySTUBClient)   \
  STEP(WOKDeliv_DeliveryOBJSSchema)   \
  STEP(WOKDeliv_DeliveryDATA)         \
  STEP(WOKDeliv_DeliveryExecList)     \
  STEP(WOKDeliv_DelivBuildExec)       \
  STEP(WOKDeliv_DeliveryFiles)        \
  STEP(WOKDeliv_DeliveryStepList)     \
  STEP(WOKDeliv_DeliveryListShared)

#define VARNO_DFLTPLUG_CLASSES(STEP) STEP(WOKDFLT_DFLTExtract)

#define VARNO_OBJSPLUG_CLASSES(STEP) \
  STEP(WOKOBJS_SchExtract)           \
  STEP(WOKOBJS_SchGen)               \
  STEP(WOKOBJS_EngLinkList)

#define VARNO_ORBIXPLUG_CLASSES(STEP) \
  STEP(WOKOrbix_IDLSource)            \
  STEP(WOKOrbix_IDLSourceExtract)     \
  STEP(WOKOrbix_IDLCompile)           \
  STEP(WOKOrbix_IDLFill)              \
  STEP(WOKOrbix_ServerSource)         \
  STEP(WOKOrbix_ExtractServerList)

#define VARNO_ALL_STEP_CLASSES(STEP) \
  VARNO_STEPPLUG_CLASSES(STEP)       \
  VARNO_DELIVPLUG_CLASSES(STEP)      \
  VARNO_DFLTPLUG_CLASSES(STEP)       \
  VARNO_OBJSPLUG_CLASSES(STEP)       \
  VARNO_ORBIXPLUG_CLASSES(STEP)
