#include "model/drawing_model.h"

namespace varno {

DrawingModel::~DrawingModel() = default;

}  // namespace varno
