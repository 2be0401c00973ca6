// SPDX-License-Identifier: Apache-2.0
// Marks what libvarno.so exports. The library is built with hidden
// visibility, so only the classes and functions declared with VARNO_API
// (the API of these headers) are visible to programs that link it.
#pragma once

#if defined(__GNUC__) || defined(__clang__)
#define VARNO_API __attribute__((visibility("default")))
#else
#define VARNO_API
#endif
