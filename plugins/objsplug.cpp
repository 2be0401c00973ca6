// SPDX-License-Identifier: Apache-2.0
// objsplug: the factories of its build steps, in this order.
#include "plugins/step_factory.h"

namespace varno::plugins::factories {

VARNO_OBJSPLUG_CLASSES(VARNO_DEFINE_STEP_FACTORY)

}  // namespace varno::plugins::factories
