// SPDX-License-Identifier: Apache-2.0
// Inputs of a run: names of the outputs and the shards they fall in.
#include "tools/batch/convert_inputs.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <map>
#include <set>

#include "tests/convert/convert_test_support.h"
#include "tools/batch/convert_children.h"
#include "tools/batch/convert_outputs.h"

namespace varno::batch {
namespace {

using testing::ScratchFolder;
using testing::writeFile;

TEST(ConvertInputs, NamesKeepTheWholeInputNameAndTheFolderPath) {
  ScratchFolder scratch;
  writeFile(scratch / "in/part.igs", "a");
  writeFile(scratch / "in/part.iges", "b");
  writeFile(scratch / "in/sub.d/deeper/box.stl", "c");
  writeFile(scratch / "loose/single.emf", "d");
  const std::vector<Input> inputs =
      collectInputs({scratch / "in", scratch / "loose/single.emf"}, {}, scratch / "out", scratch / "summary");
  std::vector<std::string> relative, shown;
  for (const Input& input : inputs) {
    EXPECT_FALSE(input.settled) << input.shown << ": " << input.reason;
    relative.push_back(input.relative);
    shown.push_back(input.shown);
  }
  EXPECT_EQ(relative, (std::vector<std::string>{"part.iges", "part.igs", "sub.d/deeper/box.stl", "single.emf"}));
  EXPECT_EQ(shown.back(), scratch / "loose/single.emf");
  EXPECT_EQ(outputPath("out.d", "sub.d/deeper/box.stl", ".vno"), "out.d/sub.d/deeper/box.stl.vno");
  EXPECT_EQ(outputPath("out/", "part.igs", ".log"), "out/part.igs.log");
}

TEST(ConvertInputs, OutputFolderSummaryAndRepeatsAreLeftOut) {
  ScratchFolder scratch;
  writeFile(scratch / "in/a.stl", "a");
  writeFile(scratch / "in/out/a.stl.vno", "old output");
  writeFile(scratch / "in/summary.jsonl", "{}");
  writeFile(scratch / "other/a.stl", "another a");
  const std::vector<Input> inputs = collectInputs({scratch / "in", scratch / "in/a.stl", scratch / "other/a.stl"}, {},
                                                  scratch / "in/out", scratch / "in/summary.jsonl");
  ASSERT_EQ(inputs.size(), 2u);
  EXPECT_EQ(inputs[0].relative, "a.stl");
  EXPECT_FALSE(inputs[0].settled);
  // The same name from another file cannot have its own output.
  EXPECT_TRUE(inputs[1].settled);
  EXPECT_EQ(inputs[1].status, Status::Failed);
  EXPECT_NE(inputs[1].reason.find("a.stl.vno is that of the earlier input"), std::string::npos) << inputs[1].reason;
}

TEST(ConvertInputs, WhatCannotBeReadIsSettled) {
  ScratchFolder scratch;
  ASSERT_EQ(::mkfifo((scratch / "pipe").c_str(), 0600), 0);
  const std::vector<Input> inputs = collectInputs({scratch / "missing.stl", scratch / "pipe"}, {}, "", "");
  ASSERT_EQ(inputs.size(), 2u);
  EXPECT_EQ(inputs[0].status, Status::Failed);
  EXPECT_NE(inputs[0].reason.find("cannot be read"), std::string::npos);
  EXPECT_EQ(inputs[1].status, Status::Unknown);
  EXPECT_EQ(inputs[1].reason, "not a regular file");
}

TEST(ConvertInputs, ShardsCoverEveryNameOnceAndStayPut) {
  std::vector<std::string> names;
  for (int i = 0; i < 2000; ++i)
    names.push_back("folder" + std::to_string(i % 17) + "/part" + std::to_string(i) + ".igs");
  for (unsigned count : {1u, 2u, 3u, 7u, 64u}) {
    std::map<unsigned, int> sizes;
    for (const std::string& name : names) {
      int owners = 0;
      for (unsigned index = 1; index <= count; ++index) {
        if (inShard(name, index, count)) {
          ++owners;
          ++sizes[index];
        }
      }
      EXPECT_EQ(owners, 1) << name << " in " << count << " shards";
    }
    // Even enough that no machine idles: every shard within five standard
    // deviations of its share, as for names drawn at random.
    const double share = 2000.0 / count;
    for (const auto& [index, size] : sizes) {
      EXPECT_NEAR(size, share, 5 * std::sqrt(share * (1 - 1.0 / count)) + 1) << index << "/" << count;
    }
  }
  // The same on every machine and build: fixed values.
  EXPECT_EQ(stableHash(""), 0xf52a15e9a9b5e89bULL);
  EXPECT_EQ(stableHash("part.igs"), 0x1bcfd25ed5e179ddULL);
  EXPECT_TRUE(inShard("part.igs", 2, 3));
}

TEST(ConvertInputs, SummaryTextIsJsonWhateverTheFileNames) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"plain/part.igs", "\"plain/part.igs\""},
      {"quote\" and \\", "\"quote\\\" and \\\\\""},
      {"tab\tnewline\n", "\"tab\\u0009newline\\u000A\""},
      {"na\xC3\xAFve \xE2\x82\xAC \xF0\x9F\x98\x80", "\"na\xC3\xAFve \xE2\x82\xAC \xF0\x9F\x98\x80\""},  // UTF-8 kept
      // A byte outside a valid sequence: the lone surrogate U+DC00 + byte,
      // not the code point of its value (that would name another file).
      {"latin1 caf\xE9", "\"latin1 caf\\uDCE9\""},
      {"cut \xE2\x82", "\"cut \\uDCE2\\uDC82\""},  // a sequence cut short
      {"overlong \xC0\xAF", "\"overlong \\uDCC0\\uDCAF\""},
      {"surrogate \xED\xA0\x80", "\"surrogate \\uDCED\\uDCA0\\uDC80\""},
      {"\xF5\xFF", "\"\\uDCF5\\uDCFF\""},
  };
  for (const auto& [text, json] : cases) EXPECT_EQ(jsonText(text), json) << text;
}

TEST(ConvertInputs, IncludeAndExcludeGlobsPickTheWalkedFiles) {
  struct Case {
    std::vector<std::string> include, exclude;
    std::vector<std::string> taken;
  };
  const std::vector<std::string> files = {"README",    "a.stl",       "docs/notes.txt",
                                          "old/b.stl", "parts/c.igs", "parts/old/d.igs"};
  const std::vector<Case> cases = {
      {{}, {}, files},
      {{"*.stl"}, {}, {"a.stl", "old/b.stl"}},
      {{"*.stl", "*.igs"}, {"old"}, {"a.stl", "parts/c.igs"}},
      {{}, {"*.txt", "README"}, {"a.stl", "old/b.stl", "parts/c.igs", "parts/old/d.igs"}},
      {{"parts/*"}, {}, {"parts/c.igs", "parts/old/d.igs"}},
      {{}, {"/parts/old/*"}, {"README", "a.stl", "docs/notes.txt", "old/b.stl", "parts/c.igs"}},
      {{"*.IGS"}, {}, {}},  // case counts
  };
  ScratchFolder scratch;
  for (const std::string& name : files) writeFile(scratch / "in/" + name, "x");
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.include) + " " + ::testing::PrintToString(c.exclude));
    std::vector<std::string> taken;
    for (const Input& input : collectInputs({scratch / "in"}, {}, "", "", InputSelection{c.include, c.exclude})) {
      EXPECT_TRUE(input.walked);
      taken.push_back(input.relative);
    }
    EXPECT_EQ(taken, c.taken);
  }
}

TEST(ConvertInputs, ListedFilesAreNamedByTheirPathBelowTheirFolder) {
  ScratchFolder scratch;
  writeFile(scratch / "list", "a/b.stl\r\n\n./c.stl\n../up.stl\n" + scratch / "abs/d.stl\nno end");
  writeFile(scratch / "list0", std::string("with\nline feed.stl\0second.stl", 29));
  std::vector<std::string> names, nulNames;
  std::string error;
  ASSERT_TRUE(readNameList(scratch / "list", false, names, error)) << error;
  EXPECT_EQ(names, (std::vector<std::string>{"a/b.stl", "./c.stl", "../up.stl", scratch / "abs/d.stl", "no end"}));
  ASSERT_TRUE(readNameList(scratch / "list0", true, nulNames, error)) << error;
  EXPECT_EQ(nulNames, (std::vector<std::string>{"with\nline feed.stl", "second.stl"}));
  EXPECT_FALSE(readNameList(scratch / "missing", false, names, error));
  EXPECT_NE(error.find("cannot read the list"), std::string::npos);

  std::vector<std::string> relative;
  for (const Input& input : collectInputs({}, names, "", "")) {
    EXPECT_FALSE(input.walked);
    relative.push_back(input.relative);
  }
  EXPECT_EQ(relative, (std::vector<std::string>{"a/b.stl", "c.stl", "up.stl", "d.stl", "no end"}));
}

TEST(ConvertInputs, ProcessorsFollowTheCgroupQuota) {
  ScratchFolder scratch;
  const std::string root = scratch / "cg";
  writeFile(root + "/pod/cpu.max", "200000 100000\n");      // 2 processors
  writeFile(root + "/pod/worker/cpu.max", "max 100000\n");  // no own limit
  writeFile(root + "/lean/cpu.max", "150000 100000\n");     // 1.5: 2
  writeFile(root + "/open/cpu.max", "max 100000\n");
  EXPECT_EQ(cgroupProcessorQuota(root, "0::/pod/worker\n"), std::optional<unsigned>(2));
  EXPECT_EQ(cgroupProcessorQuota(root, "0::/lean\n"), std::optional<unsigned>(2));
  EXPECT_EQ(cgroupProcessorQuota(root, "0::/open\n"), std::nullopt);
  EXPECT_EQ(cgroupProcessorQuota(root, "12:cpu:/old\n"), std::nullopt);  // v1 only: no quota read
  EXPECT_GE(availableProcessors(), 1u);
}

}  // namespace
}  // namespace varno::batch
