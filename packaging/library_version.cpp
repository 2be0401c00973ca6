#include "varno/version.h"

namespace varno {

const char* libraryVersion() { return VARNO_VERSION_STRING; }

}  // namespace varno
