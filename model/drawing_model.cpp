// SPDX-License-Identifier: Apache-2.0
#include "model/drawing_model.h"

namespace varno {

DrawingModel::~DrawingModel() = default;

}  // namespace varno
