// SPDX-License-Identifier: Apache-2.0
// The script of the 3-D page (view3d_page.h), without <script>.
#pragma once

namespace varno::render {

extern const char* const kView3dScript;

}  // namespace varno::render
