// SPDX-License-Identifier: Apache-2.0
// stepplug: the factories of its build steps, in this order.
#include "plugins/step_factory.h"

namespace varno::plugins::factories {

VARNO_STEPPLUG_CLASSES(VARNO_DEFINE_STEP_FACTORY)

}  // namespace varno::plugins::factories
