// SPDX-License-Identifier: Apache-2.0
// SIGINT and SIGTERM during `varno convert`: the handler only notes the
// signal and wakes the run's main loop through a pipe.
#pragma once

#include <memory>

namespace varno::batch {

// Installs the handler for SIGINT and SIGTERM for its lifetime, unless the
// signal was ignored when we started (a background job keeps ignoring it).
class StopSignals {
 public:
  explicit StopSignals(int wakeDescriptor);
  ~StopSignals();
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  // The signal that came, or 0.
  static int received();

 private:
  static constexpr int kCount = 2;
  struct Saved;
  std::unique_ptr<Saved> saved_;
};

}  // namespace varno::batch
