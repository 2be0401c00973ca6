// SPDX-License-Identifier: Apache-2.0
// The converter processes of `varno convert`: where the programs are, how
// many run at once, and how each is started (limits, and death with the
// run).
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace varno::batch {

// The converter beside the running program, else the first on the PATH.
std::optional<std::string> findConverter(const std::string& name);

// Limits set in the converter before it starts; 0 is none.
struct ConverterLimits {
  unsigned seconds = 0;    // processor time (RLIMIT_CPU); the run kills it after as much wall time
  unsigned memoryMiB = 0;  // address space (RLIMIT_AS)
};

// Starts `program` with `arguments` in `directory`, its standard streams
// on /dev/null, an empty signal mask, the limits set, and SIGKILL as its
// parent-death signal (a run killed outright takes its converters with it).
// Returns the process id, or -1 with errorNumber set when it could not be
// started (including an exec failure in the child).
pid_t startConverter(const std::string& program, const std::vector<std::string>& arguments,
                     const std::string& directory, const ConverterLimits& limits, int& errorNumber);

// The processors this process may use: its affinity, bounded by the
// processor quota (cpu.max) of its cgroup and every cgroup above it.
unsigned availableProcessors();

// The quota of the cgroup v2 tree at `cgroupRoot` (e.g. /sys/fs/cgroup)
// for the process whose /proc/self/cgroup text is `selfCgroup`: the
// smallest ceil(quota / period) on the path from its cgroup up to the
// root, or nothing when none is limited.
std::optional<unsigned> cgroupProcessorQuota(const std::string& cgroupRoot, const std::string& selfCgroup);

}  // namespace varno::batch
