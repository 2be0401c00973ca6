// SPDX-License-Identifier: Apache-2.0
// The number of processors this process may use: the CPUs of its affinity
// mask, cut to the CPU quota of its control group (cgroup v2 cpu.max, or
// v1 cpu.cfs_quota_us over cpu.cfs_period_us) when one is set; at least 1.
#pragma once

#include <sched.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace varno::base {

// A cgroup v2 cpu.max ("max 100000" or "200000 100000") in CPUs; 0 for no limit.
inline double cpuMaxQuota(const std::string& text) {
  std::istringstream in(text);
  std::string quota;
  double period = 0;
  if (!(in >> quota >> period) || quota == "max" || period <= 0) return 0;
  const double q = std::strtod(quota.c_str(), nullptr);
  return q > 0 ? q / period : 0;
}

// The CPU quota of this process's control group in CPUs, read below root;
// 0 when none is set or none can be read.
inline double cgroupCpuQuota(const std::string& root = "/sys/fs/cgroup") {
  std::ifstream groups("/proc/self/cgroup");
  std::string line;
  while (std::getline(groups, line)) {
    const std::size_t first = line.find(':');
    const std::size_t second = first == std::string::npos ? first : line.find(':', first + 1);
    if (second == std::string::npos) continue;
    const std::string controllers = line.substr(first + 1, second - first - 1);
    const std::string path = line.substr(second + 1);
    if (controllers.empty()) {  // the unified hierarchy
      std::ifstream max(root + path + "/cpu.max");
      std::stringstream text;
      text << max.rdbuf();
      if (const double q = cpuMaxQuota(text.str()); q > 0) return q;
    } else if (("," + controllers + ",").find(",cpu,") != std::string::npos) {
      for (const char* dir : {"/cpu", "/cpu,cpuacct"}) {
        std::ifstream quotaFile(root + dir + path + "/cpu.cfs_quota_us");
        std::ifstream periodFile(root + dir + path + "/cpu.cfs_period_us");
        double quota = 0;
        double period = 0;
        if (quotaFile >> quota && periodFile >> period && quota > 0 && period > 0) return quota / period;
      }
    }
  }
  return 0;
}

inline int usableProcessors() {
  int cpus = 0;
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) cpus = CPU_COUNT(&set);
  if (cpus <= 0) cpus = static_cast<int>(std::thread::hardware_concurrency());
  const double quota = cgroupCpuQuota();
  if (quota > 0) cpus = std::min(cpus, std::max(1, static_cast<int>(std::ceil(quota))));
  return std::max(cpus, 1);
}

}  // namespace varno::base
