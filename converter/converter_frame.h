// SPDX-License-Identifier: Apache-2.0
// The program frame of the small converters: argument check, output
// creation, header, sections before and after the conversion, exit codes.
// A converter's main is a few lines:
//
//   int main(int argc, char** argv) {
//     using namespace varno;
//     std::exit(converter::runConverter(
//         argc, argv, stl::stlConverterOptions(),
//         [](const char* input, converter::FlatWriter& writer, converter::Extents& extents) {
//           return stl::convertStl(stl::StlSource::file(input), writer, extents);
//         }));
//   }
//
// Exit codes (nothing is printed on any path):
//   0 success
//   1 not exactly two arguments (no file is created)
//   2 the output cannot be created
//   3 the conversion returned a negative value, a record would have passed
//     the format's 2^31 - 1 byte offset range (FlatWriter::sizeLimitPassed),
//     or writing the output failed (a failed write, truncate or close: a
//     full disk, /dev/full). Behind a
//     failed conversion the output holds just the header and the sections
//     with element count 0 (404 bytes, 420 with section 3).
#pragma once

#include <cstdint>
#include <functional>

#include "converter/flat_writer.h"
#include "converter/output_sink.h"

namespace varno::converter {

enum ExitCode : int {
  kExitSuccess = 0,
  kExitUsage = 1,
  kExitOutputNotCreated = 2,
  kExitConversionFailed = 3,
};

struct ConverterOptions {
  std::int32_t sourceKind = 0;        // kSourceEmf, kSourceWmf, kSourceStl, kSourceGlyphSheet
  Extents extents = kDefaultExtents;  // written before the conversion; the final
                                      // write uses what the conversion leaves there
  SectionLayout layout = SectionLayout::Standard;
};

// The conversion appends records through the writer and returns 0 (or a
// count) on success, a negative value on failure. It may change the extents
// for the final section write (stlimport does).
using Conversion = std::function<std::int32_t(FlatWriter& writer, Extents& extents)>;
using PathConversion = std::function<std::int32_t(const char* inputPath, FlatWriter& writer, Extents& extents)>;

// Steps 3 to 7 on a sink that is already open: header, sections with count
// 0, conversion, sections with the final count, close. Returns kExitSuccess
// or kExitConversionFailed. For tests and fuzz targets (a MemorySink or a
// NullSink). If fixedTime is given, it replaces the clock.
[[nodiscard]] int runConversion(OutputSink& sink, const ConverterOptions& options, const Conversion& conversion,
                                const WriteTime* fixedTime = nullptr);

// The whole program: argv[1] is the input path, argv[2] the output path.
// Returns the exit code; main passes it to std::exit.
[[nodiscard]] int runConverter(int argc, char** argv, const ConverterOptions& options,
                               const PathConversion& conversion);

}  // namespace varno::converter
