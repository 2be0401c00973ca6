// SPDX-License-Identifier: Apache-2.0
// Inputs too large for the default run: they need gigabytes of disk, so
// they run only with VARNO_LARGE_TESTS=1 (.ci/run sets it where the disk
// allows) and say why when they skip.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "converter/converter_frame.h"
#include "converter/output_sink.h"
#include "model/format/drawing_format.h"
#include "stl/stl_reader.h"
#include "tests/support/files.h"
#include "tests/support/program.h"
#include "tests/support/temp_folder.h"

namespace varno::stl {
namespace {

// An ASCII STL of one facet more than one facet-set record can hold (about
// 1.9 GB): both the reading in parts (stlimport's default for a file this
// large) and the reading on one thread refuse it, and the conversion fails
// with the drawing of no records.
TEST(StlLargeInput, AsciiFacetsBeyondOneRecordFailTheConversion) {
  if (std::getenv("VARNO_LARGE_TESTS") == nullptr) {
    GTEST_SKIP() << "writes about 1.9 GB; set VARNO_LARGE_TESTS=1 to run it";
  }
  const test::TempFolder folder("varno-stl-large");
  const std::string facet =
      "facet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1 0 0\nvertex 0 1 0\nendloop\nendfacet\n";
  const std::uint64_t facets = std::uint64_t{kMaxFacetCount} + 1;
  const std::uint64_t inputSize = facets * facet.size();
  // The input, and as much again for the facets that the reading in parts
  // keeps in its temporary files.
  const std::uintmax_t available = std::filesystem::space(folder.path()).available;
  if (available < 2 * inputSize) {
    GTEST_SKIP() << "needs " << (2 * inputSize >> 20) << " MiB of disk under " << folder.path() << ", "
                 << (available >> 20) << " MiB free";
  }

  const std::string input = folder.file("big.stl").string();
  {
    std::FILE* out = std::fopen(input.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    std::string block;
    for (int i = 0; i < 10000; ++i) block += facet;
    bool written = std::fputs("solid big\n", out) >= 0;
    for (std::uint64_t done = 0; written && done < facets; done += 10000) {
      const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(10000, facets - done));
      written = std::fwrite(block.data(), facet.size(), n, out) == n;
    }
    written = written && std::fputs("endsolid big\n", out) >= 0;
    ASSERT_EQ(std::fclose(out), 0);
    ASSERT_TRUE(written) << "cannot write " << input;
  }

  // The program, in parts on the processors it finds.
  const std::string output = folder.file("big.vno").string();
  const test::ProgramResult run = test::runProgram({STLIMPORT_PATH, input, output});
  EXPECT_EQ(run.code, 3) << run;
  EXPECT_EQ(test::readFile(output).size(), std::size_t{format::kFlatElementSectionOffset});

  // On one thread, in process.
  converter::MemorySink sink;
  StlReadOptions oneThread;
  oneThread.threads = 1;
  const StlSource source = StlSource::file(input);
  const int code = converter::runConversion(sink, stlConverterOptions(),
                                            [&](converter::FlatWriter& writer, converter::Extents& extents) {
                                              return convertStl(source, writer, extents, oneThread);
                                            });
  EXPECT_EQ(code, 3);
  EXPECT_EQ(sink.bytes().size(), std::size_t{format::kFlatElementSectionOffset});
}

}  // namespace
}  // namespace varno::stl
