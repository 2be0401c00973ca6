// SPDX-License-Identifier: Apache-2.0
#include "launcher/launcher.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/process/process.h"
#include "tests/support/files.h"
#include "tests/support/program.h"
#include "tests/support/temp_folder.h"

namespace fs = std::filesystem;
using varno::launcher::argumentTail;
using varno::launcher::argumentText;
using varno::launcher::commandLine;
using varno::launcher::converterStart;
using varno::launcher::launcherDirectory;
using varno::launcher::runConverter;
using Strings = std::vector<std::string>;

namespace {

// ---------------------------------------------------------------------------
// Helpers

using varno::test::readText;
using varno::test::TempFolder;

// The directory as the launcher derives it: with a trailing '/'.
std::string withSeparator(const TempFolder& folder) { return folder.path().string() + "/"; }

struct Record {
  std::string workingDirectory;
  Strings arguments;  // argv[0] first
};

// The record the stand-in converter leaves beside itself, if any.
std::optional<Record> readRecord(const fs::path& dir) {
  if (!fs::exists(dir / "record")) return std::nullopt;
  const std::string text = readText(dir / "record");
  Strings fields;
  std::string::size_type begin = 0;
  // Every field is ended by a NUL, not separated by one, so empty arguments survive: "/d", NUL,
  // "x", NUL, NUL gives "/d", "x" and an empty string. Bytes after the last NUL would be dropped.
  for (std::string::size_type end; (end = text.find('\0', begin)) != std::string::npos; begin = end + 1) {
    fields.push_back(text.substr(begin, end - begin));
  }
  if (fields.empty()) return std::nullopt;
  // The first field is the working directory; the rest is argv, program name included.
  return Record{fields.front(), Strings(fields.begin() + 1, fields.end())};
}

void installFakeConverter(const fs::path& dir, fs::perms permissions = fs::perms::owner_all) {
  fs::copy_file(VARNO_FAKE_CONVERTER_PATH, dir / "dxf.exe");
  fs::permissions(dir / "dxf.exe", permissions);
}

// The name is free because the launcher must find its directory whatever its own file is called.
fs::path installLauncher(const fs::path& dir, const std::string& name) {
  const fs::path launcher = dir / name;
  fs::copy_file(VARNO_DXFRUN_PATH, launcher);
  fs::permissions(launcher, fs::perms::owner_all);
  return launcher;
}

// Runs `program` with `arguments` from `workingDirectory`, capturing its
// standard output and error.
varno::test::ProgramResult runProgram(const fs::path& program, const Strings& arguments,
                                      const fs::path& workingDirectory) {
  Strings argv{program.string()};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  varno::test::RunOptions options;
  options.workingDirectory = workingDirectory;
  return varno::test::runProgram(argv, options);
}

// What the converter must receive when started from `dir`.
Strings expectedArguments(const std::string& dir, const Strings& arguments) {
  // The directory must end in '/', since the names are simply appended. The converter sees its
  // full path as argv[0] and the configuration path last, without quotes, because it receives an
  // argument list and not a command line.
  Strings expected{dir + "dxf.exe"};
  expected.insert(expected.end(), arguments.begin(), arguments.end());
  expected.push_back(dir + "Config.dtk");
  return expected;
}

// Names parameterised cases after their `name` field.
struct CaseName {
  // GoogleTest accepts only letters, digits and underscores in these names and requires them to be
  // unique within a suite, so the name fields are written as single words.
  template <class Case>
  std::string operator()(const ::testing::TestParamInfo<Case>& testCase) const {
    return testCase.param.name;
  }
};

// ---------------------------------------------------------------------------
// The launcher directory

struct DirectoryCase {
  const char* modulePath;
  const char* directory;
};

// GoogleTest finds this function by its argument type and uses it in failure messages; without it
// the struct would be printed as raw bytes.
void PrintTo(const DirectoryCase& c, std::ostream* os) { *os << '"' << c.modulePath << '"'; }

class LauncherDirectoryTest : public ::testing::TestWithParam<DirectoryCase> {};

// The separator itself is kept, so "/dxfrun" gives "/". A path with no separator gives an empty
// string, which is how an unknown directory reaches runConverter.
TEST_P(LauncherDirectoryTest, IsTheModulePathUpToItsLastSeparator) {
  EXPECT_EQ(launcherDirectory(GetParam().modulePath), GetParam().directory);
}

INSTANTIATE_TEST_SUITE_P(Paths, LauncherDirectoryTest,
                         ::testing::Values(DirectoryCase{"/opt/tools/dxfrun.exe", "/opt/tools/"},  // the original name
                                           DirectoryCase{"/opt/tools/dxfrun", "/opt/tools/"},
                                           DirectoryCase{"/opt/tools/x", "/opt/tools/"},
                                           DirectoryCase{"/opt/tools/a-much-longer-launcher-name", "/opt/tools/"},
                                           DirectoryCase{"/opt/my tools/dxfrun", "/opt/my tools/"},
                                           DirectoryCase{"/opt/v1.2/dxfrun", "/opt/v1.2/"},
                                           DirectoryCase{"/dxfrun", "/"}, DirectoryCase{"dxfrun", ""},
                                           DirectoryCase{"", ""}));

TEST(LauncherDirectory, AgreesWithTheFixedLengthRuleForTheOriginalName) {
  for (const std::string path : {"/opt/tools/dxfrun.exe", "/a/dxfrun.exe", "/dxfrun.exe"}) {
    // "dxfrun.exe" has 10 characters: "/a/dxfrun.exe" has 13, and the first 3 are "/a/".
    EXPECT_EQ(launcherDirectory(path), path.substr(0, path.size() - 10)) << path;
  }
}

// ---------------------------------------------------------------------------
// The command line

struct CommandLineCase {
  const char* name;
  const char* directory;
  Strings arguments;
  const char* argumentText;
  const char* commandLine;
};

void PrintTo(const CommandLineCase& c, std::ostream* os) { *os << c.name; }

class CommandLineTest : public ::testing::TestWithParam<CommandLineCase> {};

TEST_P(CommandLineTest, IsThePiecesInOrder) {
  const CommandLineCase& c = GetParam();
  // The arguments are joined by single blanks exactly as given. Quotes already inside an argument
  // stay and none are added.
  const std::string text = argumentText(c.arguments);
  EXPECT_EQ(text, c.argumentText);
  EXPECT_EQ(commandLine(c.directory, text), c.commandLine);
  // Pieces 3 to 6 are the command line without pieces 1 and 2.
  EXPECT_EQ(std::string(c.directory) + "dxf.exe " + argumentTail(c.directory, text), c.commandLine);
}

// The text between the program and the configuration path is framed by a blank on each side, so
// with no arguments two blanks meet after dxf.exe. The line also ends in a blank, after the
// closing quote.
INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLineTest,
    ::testing::Values(CommandLineCase{"TwoArguments",
                                      "/opt/tools/",
                                      {"a.dxf", "b.out"},
                                      "a.dxf b.out",
                                      "/opt/tools/dxf.exe a.dxf b.out \"/opt/tools/Config.dtk\" "},
                      CommandLineCase{
                          "NoArguments", "/opt/tools/", {}, "", "/opt/tools/dxf.exe  \"/opt/tools/Config.dtk\" "},
                      CommandLineCase{"QuotedArgument",
                                      "/opt/tools/",
                                      {"\"my drawing.dxf\"", "out"},
                                      "\"my drawing.dxf\" out",
                                      "/opt/tools/dxf.exe \"my drawing.dxf\" out \"/opt/tools/Config.dtk\" "},
                      CommandLineCase{"DirectoryWithBlanks",
                                      "/opt/my tools/",
                                      {"a.dxf"},
                                      "a.dxf",
                                      "/opt/my tools/dxf.exe a.dxf \"/opt/my tools/Config.dtk\" "}),
    CaseName{});

// Here each argument stays an element of its own: "a b.dxf" is not split, the empty one is kept,
// quotes are passed on as characters, and the configuration path needs no quotes despite the blank
// in its directory.
TEST(ConverterStart, IsTheConverterWithTheArgumentsAndTheConfigurationPath) {
  const auto start = converterStart("/opt/my tools/", {"a b.dxf", "", "\"q\""});
  EXPECT_EQ(start.programPath, "/opt/my tools/dxf.exe");
  EXPECT_EQ(start.arguments, (Strings{"/opt/my tools/dxf.exe", "a b.dxf", "", "\"q\"", "/opt/my tools/Config.dtk"}));
}

// ---------------------------------------------------------------------------
// The launcher program, copied into a directory of its own together with
// the stand-in converter and started from another directory.

struct ProgramCase {
  const char* name;
  // Becomes part of the temporary folder's name, which is how one case gets a launcher directory
  // with blanks in it.
  const char* directoryPrefix;
  const char* launcherName;
  Strings arguments;
};

void PrintTo(const ProgramCase& c, std::ostream* os) { *os << c.name; }

class LauncherProgramTest : public ::testing::TestWithParam<ProgramCase> {};

TEST_P(LauncherProgramTest, StartsTheConverterInItsDirectoryWithItsArguments) {
  const ProgramCase& c = GetParam();
  TempFolder home(c.directoryPrefix);
  // Starting from a second folder makes the recorded working directory meaningful: it can equal
  // the home folder only if the launcher changed to it.
  TempFolder elsewhere("launcher-start");
  installFakeConverter(home.path());
  const fs::path launcher = installLauncher(home.path(), c.launcherName);

  const varno::test::ProgramResult run = runProgram(launcher, c.arguments, elsewhere.path());
  EXPECT_EQ(run.code, 0) << run;  // the converter's own code 3 is not passed on
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "");

  // The record is looked for as soon as the launcher has ended, so finding it also shows that the
  // launcher waited for the converter.
  const std::optional<Record> record = readRecord(home.path());
  ASSERT_TRUE(record) << "the converter did not run, or the launcher did not wait for it";
  EXPECT_EQ(record->workingDirectory, home.path().string());
  EXPECT_EQ(record->arguments, expectedArguments(withSeparator(home), c.arguments));
  // No shell ran: nothing was created from the shell characters.
  EXPECT_FALSE(fs::exists(home.path() / "injected"));
  // A shell would have run the touch commands or the redirection in its current directory, so both
  // the launcher's folder and the starting folder are checked.
  EXPECT_FALSE(fs::exists(elsewhere.path() / "injected"));
}

// The renamed launchers test the rule of the last separator: cutting a fixed 10 characters would
// go wrong for "x" and for the long name, while "tenchars.x" has exactly 10 and suits both rules.
INSTANTIATE_TEST_SUITE_P(
    Cases, LauncherProgramTest,
    ::testing::Values(ProgramCase{"TwoArguments", "launcher-", "dxfrun", {"a.dxf", "b.out"}},
                      ProgramCase{"NoArguments", "launcher-", "dxfrun", {}},
                      ProgramCase{
                          "BlanksAndQuotes",
                          "launcher-",
                          "dxfrun",
                          {"my drawing.dxf", "\"/data/quoted path.dxf\"", "a\"b", "it's", "", "  lead", "tab\there"}},
                      ProgramCase{"ShellCharacters",
                                  "launcher-",
                                  "dxfrun",
                                  {"; touch injected", "$(touch injected)", "`touch injected`", "| touch injected", "*",
                                   "> injected"}},
                      ProgramCase{"DirectoryWithBlanks", "launcher dir with blanks ", "dxfrun", {"a.dxf", "b c"}},
                      ProgramCase{"RenamedShort", "launcher-", "x", {"a.dxf"}},
                      ProgramCase{"RenamedLong", "launcher-", "a-much-longer-launcher-name.bin", {"a.dxf"}},
                      ProgramCase{"RenamedTenCharacters", "launcher-", "tenchars.x", {"a.dxf"}}),
    CaseName{});

// With install false no converter is copied and the permissions are not used.
struct FailureCase {
  const char* name;
  bool install;
  fs::perms permissions;
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class LauncherFailureTest : public ::testing::TestWithParam<FailureCase> {};

// A converter that cannot be started is not reported: the launcher ends with 0 and stays silent,
// just as after a successful start.
TEST_P(LauncherFailureTest, EndsWithZeroAndPrintsNothing) {
  TempFolder home("launcher");
  TempFolder elsewhere("launcher-start");
  if (GetParam().install) installFakeConverter(home.path(), GetParam().permissions);
  const fs::path launcher = installLauncher(home.path(), "dxfrun");

  const varno::test::ProgramResult run = runProgram(launcher, {"a.dxf", "b.out"}, elsewhere.path());
  EXPECT_EQ(run.code, 0) << run;
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "");
  EXPECT_FALSE(readRecord(home.path()));
}

// The second case has no execute bit for anyone. Linux then refuses to execute the file even for
// root, so the case holds whoever runs the suite.
INSTANTIATE_TEST_SUITE_P(Converter, LauncherFailureTest,
                         ::testing::Values(FailureCase{"Missing", false, fs::perms::none},
                                           FailureCase{"NotExecutable", true,
                                                       fs::perms::owner_read | fs::perms::owner_write}),
                         CaseName{});

// ---------------------------------------------------------------------------
// The directory handling, in this process: the converter runs in the
// launcher directory and the caller's current directory is restored.

class RunConverterTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    original_ = varno::platform::currentDirectory();
    ASSERT_TRUE(original_);
  }
  // The current directory belongs to the whole process, so a test that moved it has to put it back
  // for those that follow. This also runs when an assertion ends the test early.
  void TearDown() override { fs::current_path(*original_); }

 private:
  std::optional<std::string> original_;
};

TEST_P(RunConverterTest, RestoresTheCurrentDirectoryAndLeavesNoChildBehind) {
  const bool converterPresent = GetParam();
  TempFolder home("launcher dir ");
  TempFolder start("launcher-start");
  if (converterPresent) installFakeConverter(home.path());
  fs::current_path(start.path());

  runConverter(withSeparator(home), {"a.dxf", "b out"});

  // The left side is an optional, so a failure to read the directory compares unequal and fails
  // here too.
  EXPECT_EQ(varno::platform::currentDirectory(), start.path().string());
  // The converter was waited for: no child of this process is left.
  errno = 0;
  // With WNOHANG, 0 would mean a child still running and a positive number one that had ended but
  // was not waited for. Only -1 with ECHILD says that no child exists.
  EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);

  const std::optional<Record> record = readRecord(home.path());
  ASSERT_EQ(record.has_value(), converterPresent);
  if (record) {
    EXPECT_EQ(record->workingDirectory, home.path().string());
    EXPECT_EQ(record->arguments, expectedArguments(withSeparator(home), {"a.dxf", "b out"}));
  }
}

INSTANTIATE_TEST_SUITE_P(Converter, RunConverterTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& present) {
                           return std::string(present.param ? "Present" : "Missing");
                         });

TEST(RunConverter, WithoutADirectoryStartsNothing) {
  // A converter in the current directory must not be picked up.
  TempFolder start("launcher");
  // With an empty directory the program path would shrink to "dxf.exe", which names this very file
  // once the current directory is changed to its folder.
  installFakeConverter(start.path());
  const auto original = varno::platform::currentDirectory();
  ASSERT_TRUE(original);
  fs::current_path(start.path());
  runConverter("", {"a.dxf"});
  const bool ran = readRecord(start.path()).has_value();
  // The outcome is kept in a variable so that the directory is restored before the check.
  fs::current_path(*original);
  EXPECT_FALSE(ran);
}

// ---------------------------------------------------------------------------
// The process services

TEST(ProcessServices, OwnModulePathIsThisTestProgram) {
  const auto path = varno::platform::ownModulePath();
  ASSERT_TRUE(path);
  EXPECT_EQ(fs::path(*path), fs::canonical("/proc/self/exe"));
}

TEST(ProcessServices, CurrentDirectoryOfAnyLength) {
  const auto original = varno::platform::currentDirectory();
  ASSERT_TRUE(original);
  TempFolder base("launcher");
  // Deeper than any small fixed buffer (over 600 characters).
  fs::path deep = base.path();
  // Twelve names of 50 characters, each with its separator, add 12 × 51 = 612 characters to the
  // base path, while each single name stays well within the file system's limit.
  for (int i = 0; i < 12; ++i) deep /= std::string(50, static_cast<char>('a' + i));
  fs::create_directories(deep);
  ASSERT_TRUE(varno::platform::setCurrentDirectory(deep.string()));
  const auto current = varno::platform::currentDirectory();
  // Restored before the comparison, so a mismatch does not leave later tests in the deep folder.
  ASSERT_TRUE(varno::platform::setCurrentDirectory(*original));
  EXPECT_EQ(current, deep.string());
}

TEST(ProcessServices, RunAndWaitReportsWhetherTheProgramStarted) {
  TempFolder dir("launcher");
  EXPECT_FALSE(varno::platform::runAndWait((dir.path() / "absent").string(), {"absent"}));
  installFakeConverter(dir.path());
  EXPECT_TRUE(varno::platform::runAndWait((dir.path() / "dxf.exe").string(), {"dxf.exe", "x"}));
  const auto record = readRecord(dir.path());
  ASSERT_TRUE(record);
  EXPECT_EQ(record->arguments, (Strings{"dxf.exe", "x"}));
}

}  // namespace
