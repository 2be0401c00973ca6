// SPDX-License-Identifier: Apache-2.0
#include "varno/version.h"

namespace varno {

const char* libraryVersion() { return VARNO_VERSION_STRING; }

}  // namespace varno
