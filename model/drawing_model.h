// SPDX-License-Identifier: Apache-2.0
// The drawing document: one list holding every element of the drawing.
#pragma once

#include "model/element_list.h"
#include "model/export.h"

namespace varno {

class VARNO_API DrawingModel {
 public:
  DrawingModel() = default;
  DrawingModel(const DrawingModel&) = delete;
  DrawingModel& operator=(const DrawingModel&) = delete;
  virtual ~DrawingModel();

  ElementList elements;
};

}  // namespace varno
