// SPDX-License-Identifier: Apache-2.0
// Loads each plug-in library as the build tool does, finds its factories by
// their names, and checks what they make and what the libraries export.
#include <dlfcn.h>
#include <elf.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <ostream>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <Standard_OutOfMemory.hxx>
#include <Standard_ProgramError.hxx>

#include "plugins/step_factory.h"
#include "plugins/wok_standin.h"
#include "tests/support/files.h"

namespace {

using Factory = Handle(WOKMake_Step) (*)(const Handle(WOKMake_BuildProcess) &, const Handle(WOKernel_DevUnit) &,
                                         const Handle(TCollection_HAsciiString) &, unsigned int, unsigned int);

// The library is a short key for libraryPath, not a file name. The class name serves twice: as the
// symbol looked up in the library and as the dynamic type name expected of the step.
struct StepCase {
  const char* library;
  const char* className;
};

// Every factory by library, in the order in which the libraries hold them.
const std::vector<StepCase>& stepCases() {
  // This table drives the tests of single factories and also the expected export sets. A new
  // factory needs a row here and a higher count in its LibraryCase below.
  static const std::vector<StepCase> cases = {
      {"stepplug", "WOKStep_Source"},
      {"stepplug", "WOKStep_CDLUnitSource"},
      {"stepplug", "WOKStep_ExecutableSource"},
      {"stepplug", "WOKStep_ResourceSource"},
      {"stepplug", "WOKStep_ToolkitSource"},
      {"stepplug", "WOKStep_MSFill"},
      {"stepplug", "WOKStep_SourceExtract"},
      {"stepplug", "WOKStep_HeaderExtract"},
      {"stepplug", "WOKStep_ServerExtract"},
      {"stepplug", "WOKStep_ClientExtract"},
      {"stepplug", "WOKStep_JiniExtract"},
      {"stepplug", "WOKStep_EngineExtract"},
      {"stepplug", "WOKStep_TemplateExtract"},
      {"stepplug", "WOKStep_ExtractExecList"},
      {"stepplug", "WOKStep_Include"},
      {"stepplug", "WOKStep_CodeGenerate"},
      {"stepplug", "WOKStep_Compile"},
      {"stepplug", "WOKStep_TKList"},
      {"stepplug", "WOKStep_LibUnCompress"},
      {"stepplug", "WOKStep_LibExtract"},
      {"stepplug", "WOKStep_LibLimit"},
      {"stepplug", "WOKStep_TransitiveTKReplace"},
      {"stepplug", "WOKStep_DirectTKReplace"},
      {"stepplug", "WOKStep_ArchiveLibrary"},
      {"stepplug", "WOKStep_DynamicLibrary"},
      {"stepplug", "WOKStep_ImplementationDep"},
      {"stepplug", "WOKStep_TransitiveLinkList"},
      {"stepplug", "WOKStep_DirectLinkList"},
      {"stepplug", "WOKStep_LibLink"},
      {"stepplug", "WOKStep_ExecLink"},
      {"stepplug", "WOKStep_EngLinkList"},
      {"stepplug", "WOKStep_EngDatFiles"},
      {"stepplug", "WOKStep_EngLDFile"},
      {"stepplug", "WOKStep_DLLink"},
      {"stepplug", "WOKStep_ImportLibrary"},
      {"stepplug", "WOKStep_StaticLibrary"},
      {"stepplug", "WOKStep_WNTK"},
      {"stepplug", "WOKStep_EXELink"},
      {"delivplug", "WOKDeliv_DeliverySource"},
      {"delivplug", "WOKDeliv_DeliveryBase"},
      {"delivplug", "WOKDeliv_DeliveryCopy"},
      {"delivplug", "WOKDeliv_DeliveryGET"},
      {"delivplug", "WOKDeliv_DeliverySOURCES"},
      {"delivplug", "WOKDeliv_DelivBuildSource"},
      {"delivplug", "WOKDeliv_DeliveryShared"},
      {"delivplug", "WOKDeliv_DeliveryArchive"},
      {"delivplug", "WOKDeliv_DelivBuildArchive"},
      {"delivplug", "WOKDeliv_DeliverySTUBClient"},
      {"delivplug", "WOKDeliv_DeliveryOBJSSchema"},
      {"delivplug", "WOKDeliv_DeliveryDATA"},
      {"delivplug", "WOKDeliv_DeliveryExecList"},
      {"delivplug", "WOKDeliv_DelivBuildExec"},
      {"delivplug", "WOKDeliv_DeliveryFiles"},
      {"delivplug", "WOKDeliv_DeliveryStepList"},
      {"delivplug", "WOKDeliv_DeliveryListShared"},
      {"dfltplug", "WOKDFLT_DFLTExtract"},
      {"objsplug", "WOKOBJS_SchExtract"},
      {"objsplug", "WOKOBJS_SchGen"},
      {"objsplug", "WOKOBJS_EngLinkList"},
      {"orbixplug", "WOKOrbix_IDLSource"},
      {"orbixplug", "WOKOrbix_IDLSourceExtract"},
      {"orbixplug", "WOKOrbix_IDLCompile"},
      {"orbixplug", "WOKOrbix_IDLFill"},
      {"orbixplug", "WOKOrbix_ServerSource"},
      {"orbixplug", "WOKOrbix_ExtractServerList"},
  };
  return cases;
}

std::string libraryPath(const std::string& library) {
  static const std::map<std::string, std::string> paths = {
      {"stepplug", VARNO_STEPPLUG_PATH}, {"delivplug", VARNO_DELIVPLUG_PATH}, {"dfltplug", VARNO_DFLTPLUG_PATH},
      {"objsplug", VARNO_OBJSPLUG_PATH}, {"orbixplug", VARNO_ORBIXPLUG_PATH},
  };
  // A key without a path throws std::out_of_range here instead of passing an empty path on to
  // dlopen.
  return paths.at(library);
}

std::set<std::string> factoryNames(const std::string& library) {
  std::set<std::string> names;
  for (const StepCase& c : stepCases()) {
    // The left side is a std::string, so this compares the characters and not the two pointers.
    if (library == c.library) names.insert(c.className);
  }
  return names;
}

// A library loaded at run time, unloaded when the object goes.
class LoadedLibrary {
 public:
  // RTLD_NOW binds the undefined functions at load time, so an unresolved one fails here and not
  // at its first call in the middle of a test. RTLD_LOCAL keeps the library's symbols from serving
  // libraries loaded later.
  explicit LoadedLibrary(const std::string& path) : handle_(dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) {
    // When a constructor throws, the destructor does not run, so dlclose never gets a null handle.
    if (handle_ == nullptr) throw std::runtime_error(std::string("dlopen: ") + dlerror());
  }
  ~LoadedLibrary() { dlclose(handle_); }
  // A copy would hold the same handle and close it a second time.
  LoadedLibrary(const LoadedLibrary&) = delete;
  LoadedLibrary& operator=(const LoadedLibrary&) = delete;

  // The lookup uses the plain class name, so the factories must be exported unmangled. The cast is
  // unchecked: a factory whose signature differs from Factory would still be called. The result is
  // null for an unknown name and is valid only while this object lives.
  Factory factory(const char* name) const { return reinterpret_cast<Factory>(dlsym(handle_, name)); }

 private:
  void* handle_;
};

// The names of the symbols that an ELF shared library exports: the defined
// global and weak symbols of default or protected visibility in its dynamic
// symbol table.
std::set<std::string> exportedNames(const std::string& path) {
  const std::vector<std::uint8_t> file = varno::test::readFile(path);
  // Subtracting after the first test avoids the wrap that offset + size could have. In a file of
  // 120 bytes, offset 100 with size 30 fails because 30 is more than the 20 bytes left.
  const auto within = [&](std::uint64_t offset, std::uint64_t size) {
    return offset <= file.size() && size <= file.size() - offset;
  };
  // The type of the value decides how many bytes are read. Copying them, instead of casting a
  // pointer into the file, works at any alignment.
  const auto read = [&](auto& value, std::uint64_t offset) {
    if (!within(offset, sizeof value)) throw std::runtime_error("truncated ELF file");
    std::memcpy(&value, file.data() + offset, sizeof value);
  };

  Elf64_Ehdr header;
  read(header, 0);
  // The whole header is read before the magic is compared, so a file shorter than the header is
  // reported as truncated. The class must be 64-bit because all the structures used here are the
  // Elf64 ones.
  if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64) {
    throw std::runtime_error("not a 64-bit ELF file");
  }
  std::vector<Elf64_Shdr> sections(header.e_shnum);
  for (std::size_t i = 0; i < sections.size(); ++i) {
    read(sections[i], header.e_shoff + i * sizeof(Elf64_Shdr));
  }

  std::set<std::string> names;
  for (const Elf64_Shdr& section : sections) {
    // For a dynamic symbol table, sh_link is the index of the section with its strings, so it is
    // checked before it is used as an index.
    if (section.sh_type != SHT_DYNSYM || section.sh_link >= sections.size()) continue;
    const Elf64_Shdr& strings = sections[section.sh_link];
    // Entry 0 of an ELF symbol table is a reserved, undefined symbol.
    for (std::uint64_t i = 1; i < section.sh_size / sizeof(Elf64_Sym); ++i) {
      Elf64_Sym symbol;
      read(symbol, section.sh_offset + i * sizeof(Elf64_Sym));
      const unsigned binding = ELF64_ST_BIND(symbol.st_info);
      const unsigned visibility = ELF64_ST_VISIBILITY(symbol.st_other);
      // Undefined entries are the symbols that the library imports.
      if (symbol.st_shndx == SHN_UNDEF) continue;
      // GNU unique symbols, which GCC uses for such things as static data of templates, are
      // visible to other libraries too, so they count as exports.
      if (binding != STB_GLOBAL && binding != STB_WEAK && binding != STB_GNU_UNIQUE) continue;
      if (visibility != STV_DEFAULT && visibility != STV_PROTECTED) continue;
      // Two conditions make the pointer below valid: the name starts inside the string table, and
      // the whole table lies inside the file.
      if (symbol.st_name >= strings.sh_size || !within(strings.sh_offset, strings.sh_size)) {
        throw std::runtime_error("bad symbol name");
      }
      const char* name = reinterpret_cast<const char*>(file.data()) + strings.sh_offset + symbol.st_name;
      // The length is bounded by the rest of the table, in case the last name has no terminating
      // zero. With a table of 10 bytes and a name at 7, at most 3 bytes are read.
      names.insert(std::string(name, strnlen(name, strings.sh_size - symbol.st_name)));
    }
  }
  return names;
}

// ---------------------------------------------------------------------------
// Every factory

struct StepCaseName {
  // GoogleTest needs these names to be unique and made of letters, digits and underscores. The
  // class name alone is enough because its prefix tells apart cases such as WOKStep_EngLinkList
  // and WOKOBJS_EngLinkList.
  std::string operator()(const ::testing::TestParamInfo<StepCase>& testCase) const { return testCase.param.className; }
};

// GoogleTest finds this overload by the type's namespace; without it, a failing case would be
// shown as raw bytes.
void PrintTo(const StepCase& c, std::ostream* os) { *os << c.library << ' ' << c.className; }

class StepFactoryTest : public ::testing::TestWithParam<StepCase> {};

TEST_P(StepFactoryTest, MakesItsStepFromTheFiveArguments) {
  const StepCase& c = GetParam();
  // The library is declared before the handles so that it is destroyed after them. A step's
  // virtual functions may lie in the library's code, and the last release must not run after
  // dlclose.
  const LoadedLibrary library(libraryPath(c.library));
  const Factory factory = library.factory(c.className);
  ASSERT_NE(factory, nullptr) << c.library << " does not export " << c.className;

  const Handle(WOKMake_BuildProcess) process = new WOKMake_BuildProcess();
  const Handle(WOKernel_DevUnit) unit = new WOKernel_DevUnit();
  const Handle(TCollection_HAsciiString) text = new TCollection_HAsciiString("TKernel");
  const unsigned int firstFlag = 0x80000001u;  // high bit set: no narrowing on the way
  const unsigned int secondFlag = 7u;
  // The tests compare against this starting count, so steps that already exist don't matter.
  const int liveBefore = WOKMake_Step::LiveCount();

  Handle(WOKMake_Step) step = factory(process, unit, text, firstFlag, secondFlag);
  ASSERT_FALSE(step.IsNull());
  // This catches a factory that is exported under one name but makes another class.
  EXPECT_STREQ(step->DynamicType()->Name(), c.className);
  EXPECT_TRUE(step->IsKind(STANDARD_TYPE(WOKMake_Step)));
  EXPECT_EQ(step->GetRefCount(), 1) << "the returned handle must hold the only reference";
  EXPECT_EQ(WOKMake_Step::LiveCount(), liveBefore + 1);

  // The arguments reach the constructor unchanged and in order.
  EXPECT_EQ(step->BuildProcess().get(), process.get());
  EXPECT_EQ(step->Unit().get(), unit.get());
  EXPECT_EQ(step->Text().get(), text.get());
  EXPECT_EQ(step->FirstFlag(), firstFlag);
  EXPECT_EQ(step->SecondFlag(), secondFlag);
  // One reference is the local handle and the other is the step's own.
  EXPECT_EQ(process->GetRefCount(), 2);

  // The step goes with its handle, and with it its references.
  step.Nullify();
  EXPECT_EQ(WOKMake_Step::LiveCount(), liveBefore);
  EXPECT_EQ(process->GetRefCount(), 1);
  EXPECT_EQ(unit->GetRefCount(), 1);
  EXPECT_EQ(text->GetRefCount(), 1);
}

// Null handles are valid arguments: the factory must still make a step, and a null handle is
// returned only when there is no storage.
TEST_P(StepFactoryTest, PassesNullHandlesAndZeroFlagsOn) {
  const StepCase& c = GetParam();
  const LoadedLibrary library(libraryPath(c.library));
  const Factory factory = library.factory(c.className);
  ASSERT_NE(factory, nullptr);

  const Handle(WOKMake_Step) step = factory(nullptr, nullptr, nullptr, 0u, 0u);
  ASSERT_FALSE(step.IsNull());
  EXPECT_TRUE(step->BuildProcess().IsNull());
  EXPECT_TRUE(step->Unit().IsNull());
  EXPECT_TRUE(step->Text().IsNull());
  EXPECT_EQ(step->FirstFlag(), 0u);
  EXPECT_EQ(step->SecondFlag(), 0u);
  // A second call makes a second, separate object.
  const Handle(WOKMake_Step) other = factory(nullptr, nullptr, nullptr, 0u, 0u);
  // The first step is still held at this point, so its address can't have been reused; different
  // pointers therefore mean two objects.
  EXPECT_NE(step.get(), other.get());
  EXPECT_EQ(step->GetRefCount(), 1);
}

INSTANTIATE_TEST_SUITE_P(AllSteps, StepFactoryTest, ::testing::ValuesIn(stepCases()), StepCaseName{});

// ---------------------------------------------------------------------------
// What the libraries export

// Symbols the linker adds to any shared library on some toolchains.
const std::set<std::string> kToolchainSymbols = {"_init", "_fini", "_edata", "_end", "__bss_start"};

// The count is written by hand, apart from the table in stepCases(). A factory lost from both the
// library and the table still fails the size check.
struct LibraryCase {
  const char* library;
  std::size_t factoryCount;
};

void PrintTo(const LibraryCase& c, std::ostream* os) { *os << c.library; }

class PluginExportsTest : public ::testing::TestWithParam<LibraryCase> {};

// Comparing whole sets fails for a missing factory and also for a helper symbol that leaks out of
// the library. Erasing a toolchain name that isn't there does nothing.
TEST_P(PluginExportsTest, AreExactlyItsFactories) {
  const LibraryCase& c = GetParam();
  std::set<std::string> exported = exportedNames(libraryPath(c.library));
  for (const std::string& name : kToolchainSymbols) exported.erase(name);
  EXPECT_EQ(exported.size(), c.factoryCount);
  EXPECT_EQ(exported, factoryNames(c.library));
}

// The counts add up to 65, the number of rows in stepCases().
INSTANTIATE_TEST_SUITE_P(Libraries, PluginExportsTest,
                         ::testing::Values(LibraryCase{"stepplug", 38}, LibraryCase{"delivplug", 17},
                                           LibraryCase{"dfltplug", 1}, LibraryCase{"objsplug", 3},
                                           LibraryCase{"orbixplug", 6}),
                         [](const ::testing::TestParamInfo<LibraryCase>& testCase) {
                           return std::string(testCase.param.library);
                         });

// ---------------------------------------------------------------------------
// The factory body's failure paths, on steps whose allocation or
// construction fails

int allocations = 0;
// Both counters live outside the class's objects because operator new and delete are static and
// run before construction and after destruction.
int releases = 0;

// TKernel's memory manager reports exhausted memory by an exception.
class ExhaustedStep : public WOKMake_Step {
 public:
  using WOKMake_Step::WOKMake_Step;
  // A new expression for this class picks this operator over the global one, so the failure comes
  // before any constructor runs.
  static void* operator new(std::size_t) { throw Standard_OutOfMemory("no memory"); }
  static void operator delete(void* storage) { Standard::Free(storage); }
  // A class's own operator new hides the global forms, so the placement form has to be declared
  // again for code that constructs in storage it already has.
  static void* operator new(std::size_t, void* storage) { return storage; }
  // This is the partner of placement new, called if a constructor throws there. It frees nothing
  // because the storage belongs to the caller.
  static void operator delete(void*, void*) {}
};

// An allocator that reports failure by returning no storage.
class NoStorageStep : public WOKMake_Step {
 public:
  using WOKMake_Step::WOKMake_Step;
  // The noexcept matters: only for a non-throwing operator new does the new expression test for
  // null and skip the constructor. Without it, returning null is undefined behaviour.
  static void* operator new(std::size_t) noexcept { return nullptr; }
  static void operator delete(void* storage) { Standard::Free(storage); }
  static void* operator new(std::size_t, void* storage) { return storage; }
  static void operator delete(void*, void*) {}
};

// The exception is thrown after the base part is complete, so the language runs the base
// destructor, which gives back the handles, and then frees the storage.
class RefusingStep : public WOKMake_Step {
 public:
  RefusingStep(const Handle(WOKMake_BuildProcess) & process, const Handle(WOKernel_DevUnit) & unit,
               const Handle(TCollection_HAsciiString) & text, unsigned int firstFlag, unsigned int secondFlag)
      : WOKMake_Step(process, unit, text, firstFlag, secondFlag) {
    throw Standard_ProgramError("refused");
  }
  static void* operator new(std::size_t size) {
    ++allocations;
    return Standard::Allocate(size);
  }
  // Counting here shows that the storage goes back through the operator that matches the
  // allocation.
  static void operator delete(void* storage) {
    ++releases;
    Standard::Free(storage);
  }
  static void* operator new(std::size_t, void* storage) { return storage; }
  static void operator delete(void*, void*) {}
};

// Both ways of running out of memory must end in the same null handle. The process handle is real,
// not null, so that a reference kept by mistake would show in its count.
TEST(StepFactoryBody, WithoutStorageGivesTheNullHandleAndConstructsNothing) {
  const Handle(WOKMake_BuildProcess) process = new WOKMake_BuildProcess();
  const int liveBefore = WOKMake_Step::LiveCount();
  EXPECT_TRUE(varno::plugins::makeStep<ExhaustedStep>(process, nullptr, nullptr, 1u, 2u).IsNull());
  EXPECT_TRUE(varno::plugins::makeStep<NoStorageStep>(process, nullptr, nullptr, 1u, 2u).IsNull());
  EXPECT_EQ(WOKMake_Step::LiveCount(), liveBefore);
  EXPECT_EQ(process->GetRefCount(), 1);
}

TEST(StepFactoryBody, AConstructorsExceptionPassesOnAndTheStorageIsFreed) {
  const Handle(WOKMake_BuildProcess) process = new WOKMake_BuildProcess();
  // The counters keep their values between tests and repeated runs, so the exact counts below need
  // a fresh start.
  allocations = releases = 0;
  // Only exhausted memory is turned into a null handle; an error from the constructor itself has
  // to reach the caller with its type intact.
  EXPECT_THROW(varno::plugins::makeStep<RefusingStep>(process, nullptr, nullptr, 1u, 2u), Standard_ProgramError);
  EXPECT_EQ(allocations, 1);
  EXPECT_EQ(releases, 1);
  EXPECT_EQ(process->GetRefCount(), 1);
}

}  // namespace
