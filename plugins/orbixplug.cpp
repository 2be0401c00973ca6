// SPDX-License-Identifier: Apache-2.0
// orbixplug: the factories of its build steps, in this order.
#include "plugins/step_factory.h"

namespace varno::plugins::factories {

VARNO_ORBIXPLUG_CLASSES(VARNO_DEFINE_STEP_FACTORY)

}  // namespace varno::plugins::factories
