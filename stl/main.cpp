// SPDX-License-Identifier: Apache-2.0
// stlimport IN OUT: one STL file (ASCII or binary) to a drawing holding one
// facet set. Prints nothing; exit codes 0 to 3 as for every small converter.
#include <cstdlib>

#include "converter/converter_frame.h"
#include "stl/stl_reader.h"

int main(int argc, char** argv) {
  using namespace varno;
  std::exit(converter::runConverter(argc, argv, stl::stlConverterOptions(),
                                    [](const char* input, converter::FlatWriter& writer, converter::Extents& extents) {
                                      return stl::convertStl(stl::StlSource::file(input), writer, extents);
                                    }));
}
