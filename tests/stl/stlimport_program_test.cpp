// SPDX-License-Identifier: Apache-2.0
// The stlimport program itself: exit codes, files that cannot be read or
// written, and the real files of the corpus.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "converter/flat_writer.h"
#include "model/reader/drawing_reader.h"
#include "stl/stl_reader.h"
#include "tests/support/drawing_bytes.h"
#include "tests/support/files.h"
#include "tests/support/program.h"
#include "tests/support/temp_folder.h"

namespace varno::stl {
namespace {

namespace fs = std::filesystem;
using test::doubleAt;
using test::int32At;
using test::readFile;

// Runs stlimport with the arguments; its exit code (128 + the signal
// number when a signal ended it).
int runStlimport(const std::vector<std::string>& args) {
  // The program's path goes first, as argv[0], so callers pass just the arguments that follow it.
  std::vector<std::string> argv{STLIMPORT_PATH};
  argv.insert(argv.end(), args.begin(), args.end());
  return test::runProgram(argv).code;
}

// Gives each test its own temporary folder holding a small text STL, a solid without a single
// facet. That is still a readable input: ExitCodes expects it to convert with code 0.
class StlimportProgramTest : public ::testing::Test {
 protected:
  void SetUp() override { test::writeText(cube_, "solid cube\nendsolid cube\n"); }

  // Declaration order matters here: folder_ is initialised from temp_, and cube_ from folder_, so
  // moving one above its source would read an unconstructed member.
  const test::TempFolder temp_{"varno-stlimport"};
  const fs::path folder_ = temp_.path();
  const fs::path cube_ = folder_ / "cube.stl";
};

TEST_F(StlimportProgramTest, ExitCodes) {
  const fs::path out = folder_ / "out.vno";
  // Zero, one and three arguments are all refused with 1, and the check after them shows that the
  // refusal comes before the output file is created.
  EXPECT_EQ(runStlimport({}), 1);
  EXPECT_EQ(runStlimport({cube_.string()}), 1);
  EXPECT_EQ(runStlimport({cube_.string(), out.string(), "extra"}), 1);
  EXPECT_FALSE(fs::exists(out));

  // An output that cannot be opened gives 2, whether its parent folder is missing or the path is
  // itself a folder.
  EXPECT_EQ(runStlimport({cube_.string(), (folder_ / "no" / "out.vno").string()}), 2);
  EXPECT_EQ(runStlimport({cube_.string(), folder_.string()}), 2);  // a directory as output

  EXPECT_EQ(runStlimport({cube_.string(), out.string()}), 0);
  // 520 bytes is the size of a drawing whose facet set is empty; the large input below adds 96
  // bytes per facet to it.
  EXPECT_EQ(readFile(out).size(), 520u);
}

TEST_F(StlimportProgramTest, InputsThatCannotBeReadLeaveTheEmptyDrawing) {
  const fs::path out = folder_ / "out.vno";
  for (const fs::path& input : {folder_ / "missing.stl", folder_}) {  // a directory as input
    SCOPED_TRACE(input.string());
    EXPECT_EQ(runStlimport({input.string(), out.string()}), 3);
    const auto bytes = readFile(out);
    // An unreadable input leaves 404 bytes, against 520 for a readable solid with no facets, so
    // size alone tells the two apart. The assertion also stops the test before the fixed offsets
    // below are read from a shorter file.
    ASSERT_EQ(bytes.size(), 404u);
    EXPECT_EQ(int32At(bytes, 148 + 48), 0);
    EXPECT_EQ(int32At(bytes, 148 + 60), 1);
    EXPECT_EQ(int32At(bytes, 24), 14);
  }
}

TEST_F(StlimportProgramTest, FullDiskIsAFailure) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "/dev/full is not available";
  // On Linux /dev/full opens normally and then fails writes with ENOSPC, so the error arises after
  // opening and the code is 3, not 2.
  EXPECT_EQ(runStlimport({cube_.string(), "/dev/full"}), 3);
}

TEST_F(StlimportProgramTest, LargeInputKeepsCountAndPayloadTogether) {
  // Larger than the input window and the writer's buffer together.
  const fs::path input = folder_ / "many.stl";
  // The binary input comes to 84 + 50 * 60000 = 3000084 bytes, and the drawing to 520 + 96 * 60000
  // = 5760520.
  const std::int32_t count = 60000;
  {
    std::ofstream outFile(input, std::ios::binary);
    // Zero bytes keep the header from beginning with "solid", the word that opens a text STL.
    std::string header(80, '\0');
    outFile.write(header.data(), 80);
    std::uint8_t field[4];
    format::storeI32(field, count);
    outFile.write(reinterpret_cast<const char*>(field), 4);
    for (std::int32_t i = 0; i < count; ++i) {
      // k runs over the normal (0 to 2) and then the three vertices, so x falls at k = 3, 6 and 9
      // and the last z at k = 11.
      for (int k = 0; k < 12; ++k) {
        // The values are multiples of 0.5 up to 999 * 0.5 + 11 = 510.5, which float and double
        // hold exactly; the equality checks below rely on that.
        const float v = static_cast<float>(i % 1000) * 0.5f + static_cast<float>(k);
        std::uint32_t bits;
        std::memcpy(&bits, &v, 4);
        format::storeU32(field, bits);
        outFile.write(reinterpret_cast<const char*>(field), 4);
      }
      // The two attribute bytes complete the 50-byte facet. The length is explicit because the
      // text consists of NULs.
      outFile.write("\0\0", 2);
    }
  }
  const fs::path out = folder_ / "many.vno";
  ASSERT_EQ(runStlimport({input.string(), out.string()}), 0);
  const auto bytes = readFile(out);
  ASSERT_EQ(bytes.size(), 520u + 96u * count);
  reader::Drawing drawing;
  std::string error;
  ASSERT_TRUE(reader::Drawing::open(bytes.data(), bytes.size(), drawing, error)) << error;
  reader::RecordCursor cursor(drawing);
  reader::Record record;
  ASSERT_TRUE(cursor.next(record)) << cursor.error();
  const auto& facets = std::get<reader::FacetSetPayload>(record.payload).facets;
  ASSERT_EQ(facets.size(), static_cast<std::size_t>(count));
  const reader::Facet last = facets[count - 1];
  // Facet 59999: values (59999 % 1000) * 0.5 + k = 499.5 + k; xmin is 3 (i = 0, k = 3).
  EXPECT_EQ(last.normal.x, 499.5);
  EXPECT_EQ(last.vertex[0].x, 499.5 + 3 - 3);
  // z is shifted by its highest value, unlike x: 510.5, reached when i % 1000 is 999, so this
  // vertex lands on 0. The normal is a direction and keeps its 499.5.
  EXPECT_EQ(last.vertex[2].z, 499.5 + 11 - (499.5 + 11));
}

// --- The corpus of real files. ---

struct CorpusCase {
  const char* file;
  int exitCode;
  // This count and the extents below are compared only for rows whose exit code is 0.
  std::int32_t facets;
  double x, y, z;
};

const CorpusCase kCorpus[] = {
    {"assimp-Spider_ascii.stl", 0, 1368, 25, 25, 25},          {"assimp-sphereWithHole.stl", 0, 285, 25, 25, 25},
    {"assimp-triangle_with_two_solids.stl", 0, 1, 25, 25, 25}, {"assimp-3DSMaxExport.STL", 0, 2000, 75, 50, 75},
    {"trimesh-1002_tray_bottom.STL", 0, 4520, 375, 25, 375},   {"trimesh-multibody.stl", 0, 12, 25, 25, 25},
    {"trimesh-counter.unitsmm.STL", 0, 83750, 325, 325, 50},   {"trimesh-torus.STL", 0, 8700, 25, 25, 25},
    {"trimesh-20mm-xyz-cube.stl", 0, 260, 25, 25, 25},         {"trimesh-stl_empty_bin.stl", 0, 0, 25, 25, 25},
    {"numpy-stl-Moon_Chinese.stl", 0, 116, 25, 25, 25},        {"numpy-stl-ascii-Cube.stl", 3, 0, 0, 0, 0},
    {"openscad-far-out-ring.stl", 0, 3072, 50, 50, 25},        {"openscad-bad-stl-wing.stl", 0, 842, 75, 25, 200},
    {"openscad-import_bin_solid.stl", 0, 46, 25, 25, 25},      {"openscad-invalidvertex.stl", 3, 0, 0, 0, 0},
    {"openscad-projection.stl", 0, 4160, 25, 25, 25},
};

TEST(StlCorpusTest, RealFilesReadAsExpected) {
  const fs::path corpus = fs::path(VARNO_CORPUS_DIR) / "stl";
  // Without the corpus folder the test is skipped, but a single file missing from an existing
  // folder counts as a failure.
  if (!fs::is_directory(corpus)) {
    GTEST_SKIP() << "STL corpus not found at " << corpus << "; these files are not part of the repository";
  }
  for (const auto& c : kCorpus) {
    SCOPED_TRACE(c.file);
    const fs::path path = corpus / c.file;
    if (!fs::exists(path)) {
      ADD_FAILURE() << "missing from the corpus";
      continue;
    }
    converter::MemorySink sink;
    const std::string input = path.string();
    // The conversion runs inside the test process and writes to memory, so no output file is
    // needed to inspect the bytes.
    const int exitCode = converter::runConversion(sink, stlConverterOptions(),
                                                  [&](converter::FlatWriter& writer, converter::Extents& extents) {
                                                    return convertStl(StlSource::file(input), writer, extents);
                                                  });
    // A wrong code ends the whole test, leaving the remaining corpus files unchecked, whereas a
    // missing file just moves on to the next.
    ASSERT_EQ(exitCode, c.exitCode);
    const auto& bytes = sink.bytes();
    if (c.exitCode != 0) {
      EXPECT_EQ(bytes.size(), 404u);
      continue;
    }
    reader::Drawing drawing;
    std::string error;
    ASSERT_TRUE(reader::Drawing::open(bytes.data(), bytes.size(), drawing, error)) << error;
    // The expected x, y and z sit at the odd positions of extents; the even ones are not checked.
    EXPECT_EQ(drawing.layers().extents[1], c.x);
    EXPECT_EQ(drawing.layers().extents[3], c.y);
    EXPECT_EQ(drawing.layers().extents[5], c.z);
    reader::RecordCursor cursor(drawing);
    reader::Record record;
    ASSERT_TRUE(cursor.next(record)) << cursor.error();
    const auto* set = std::get_if<reader::FacetSetPayload>(&record.payload);
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->facets.size(), static_cast<std::size_t>(c.facets));
    // Translated: the lowest x and y and the highest z are 0.
    if (c.facets > 0) {
      double xmin = 1e300, ymin = 1e300, zmax = -1e300;
      for (const reader::Facet& f : set->facets) {
        for (const auto& v : f.vertex) {
          xmin = std::min(xmin, v.x);
          ymin = std::min(ymin, v.y);
          zmax = std::max(zmax, v.z);
        }
      }
      EXPECT_EQ(xmin, 0.0);
      EXPECT_EQ(ymin, 0.0);
      EXPECT_EQ(zmax, 0.0);
    }
    // next() returns false both at the end and on an error, so failed() is needed to show that the
    // facet set really was the last record.
    EXPECT_FALSE(cursor.next(record));
    EXPECT_FALSE(cursor.failed()) << cursor.error();
  }
}

}  // namespace
}  // namespace varno::stl
