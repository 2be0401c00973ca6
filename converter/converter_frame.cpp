// SPDX-License-Identifier: Apache-2.0
#include "converter/converter_frame.h"

#include <sys/stat.h>
#include <unistd.h>

namespace varno::converter {
namespace {

// A sink that notes whether any write, truncate or close of it failed.
class WatchedSink final : public OutputSink {
 public:
  explicit WatchedSink(OutputSink& sink) : sink_(sink) {}
  bool writeAt(std::uint64_t offset, const void* data, std::size_t size) override {
    return noted(sink_.writeAt(offset, data, size));
  }
  bool truncate(std::uint64_t size) override { return noted(sink_.truncate(size)); }
  bool close() override { return noted(sink_.close()); }
  bool failed() const { return failed_; }

 private:
  bool noted(bool ok) {
    failed_ = failed_ || !ok;
    return ok;
  }
  OutputSink& sink_;
  bool failed_ = false;
};

}  // namespace

int runConversion(OutputSink& sink, const ConverterOptions& options, const Conversion& conversion,
                  const WriteTime* fixedTime) {
  FlatWriter writer(sink);
  if (fixedTime != nullptr) writer.setFixedTime(*fixedTime);

  writer.writeHeader(options.sourceKind);
  writer.writeSections(0, options.extents, options.layout);
  const std::int32_t sectionsEnd = writer.filePosition();

  Extents extents = options.extents;
  const std::int32_t result = conversion(writer, extents);
  // A drawing that would pass the format's 2 GiB offset range has lost a
  // record even when the conversion went on without it: that is a failure.
  if (result < 0 || writer.sizeLimitPassed()) {
    // What was written before the conversion stays; anything the conversion
    // appended before failing is cut off so no uncounted record is left.
    writer.rollBack(sectionsEnd, 0);
    writer.truncateAtPosition();
    static_cast<void>(writer.finish());  // the run has failed whatever the close says
    return kExitConversionFailed;
  }

  writer.writeSections(writer.elementCount(), extents, options.layout);
  // The original program did not look at write results; a full disk must
  // not pass for a good drawing, so any failed write, truncate or close
  // of this run ends with exit code 3.
  if (!writer.finish()) return kExitConversionFailed;
  return kExitSuccess;
}

int runConverter(int argc, char** argv, const ConverterOptions& options, const PathConversion& conversion) {
  if (argc != 3) return kExitUsage;
  const char* inputPath = argv[1];
  auto output = FileSink::create(argv[2]);
  if (!output) return kExitOutputNotCreated;
  struct stat created {};
  const bool regular = ::stat(argv[2], &created) == 0 && S_ISREG(created.st_mode);
  WatchedSink watched(*output);
  const int result = runConversion(
      watched, options, [&](FlatWriter& writer, Extents& extents) { return conversion(inputPath, writer, extents); });
  // A write that failed part way (a full disk) left a cut file: it goes, so
  // that nothing damaged stays under the output's name. Only the regular
  // file this run created is removed (never a device such as /dev/full).
  struct stat now {};
  if (watched.failed() && regular && ::stat(argv[2], &now) == 0 && now.st_dev == created.st_dev &&
      now.st_ino == created.st_ino)
    ::unlink(argv[2]);
  return result;
}

}  // namespace varno::converter
