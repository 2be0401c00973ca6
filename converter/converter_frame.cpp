#include "converter/converter_frame.h"

namespace varno::converter {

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

int runConverter(int argc, char** argv, const ConverterOptions& options,
                 const PathConversion& conversion) {
  if (argc != 3) return kExitUsage;
  const char* inputPath = argv[1];
  auto output = FileSink::create(argv[2]);
  if (!output) return kExitOutputNotCreated;
  return runConversion(*output, options, [&](FlatWriter& writer, Extents& extents) {
    return conversion(inputPath, writer, extents);
  });
}

}  // namespace varno::converter
