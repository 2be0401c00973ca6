// SPDX-License-Identifier: Apache-2.0
#include "tools/batch/convert_signals.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>

namespace varno::batch {
namespace {

// Turns SIGINT and SIGTERM into a stored number and a byte on a pipe while a StopSignals object
// exists. The state is process-wide, so one object at a time may be in use. The descriptor is set
// before the handlers go in and withdrawn after the old ones are back.
std::atomic<int> gSignal{0};
std::atomic<int> gWakeDescriptor{-1};
constexpr int kSignals[2] = {SIGINT, SIGTERM};

// Restricted to lock-free atomics and write, which a signal handler may use.
extern "C" void onStopSignal(int signal) {
  gSignal.store(signal);
  const int descriptor = gWakeDescriptor.load();
  if (descriptor >= 0) {
    const char byte = 's';
    [[maybe_unused]] const ssize_t written = ::write(descriptor, &byte, 1);
  }
}

}  // namespace

struct StopSignals::Saved {
  struct sigaction previous[kCount] {};
  bool installed[kCount] = {false, false};
};

StopSignals::StopSignals(int wakeDescriptor) : saved_(std::make_unique<Saved>()) {
  gSignal.store(0);
  gWakeDescriptor.store(wakeDescriptor);
  for (int i = 0; i < kCount; ++i) {
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(kSignals[i], nullptr, &saved_->previous[i]);
    // A signal that was ignored at the start, as under nohup, stays ignored.
    saved_->installed[i] = saved_->previous[i].sa_handler != SIG_IGN && ::sigaction(kSignals[i], &action, nullptr) == 0;
  }
}

StopSignals::~StopSignals() {
  for (int i = 0; i < kCount; ++i)
    if (saved_->installed[i]) ::sigaction(kSignals[i], &saved_->previous[i], nullptr);
  gWakeDescriptor.store(-1);
}

int StopSignals::received() { return gSignal.load(); }

}  // namespace varno::batch
