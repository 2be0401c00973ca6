// SPDX-License-Identifier: Apache-2.0
// emfimport <enhanced metafile> <drawing>
#include <cstdlib>

#include "converter/converter_frame.h"
#include "metafile/metafile_loading.h"

// Hands the converter frame a loader that translates the enhanced metafile at the input path into
// the writer and leaves the extents untouched; the frame's result becomes the process exit code.
int main(int argc, char** argv) {
  using namespace varno;
  const converter::ConverterOptions options{converter::kSourceEmf, converter::kDefaultExtents};
  std::exit(converter::runConverter(argc, argv, options,
                                    [](const char* input, converter::FlatWriter& writer, converter::Extents&) {
                                      return metafile::loadEnhancedMetafile(input, writer);
                                    }));
}
