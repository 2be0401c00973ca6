// SPDX-License-Identifier: Apache-2.0
#include "tools/batch/convert_progress.h"

#include <string>

namespace varno::batch {

// Turns the counts of a run into text on a stream, as a status line redrawn in place and as a
// closing tally. Nothing is kept between calls, and durationText writes into the caller's buffer
// and returns it. It rounds to the nearest second before splitting, so 3599.6 becomes 3600 and
// prints as 1:00:00.
const char* durationText(double seconds, char (&buffer)[32]) {
  const long total = static_cast<long>(seconds + 0.5);
  if (total >= 3600) {
    std::snprintf(buffer, sizeof buffer, "%ld:%02ld:%02ld", total / 3600, total / 60 % 60, total % 60);
  } else {
    std::snprintf(buffer, sizeof buffer, "%ld:%02ld", total / 60, total % 60);
  }
  return buffer;
}

void printProgress(std::FILE* err, const Tally& tally, double elapsed) {
  const double rate = elapsed > 0 ? static_cast<double>(tally.done) / elapsed : 0.0;
  char buffer[32] = "--:--";
  // With nothing done the rate is 0 and the dashes stay, which avoids a division by zero. With 4
  // of 10 done in 2 s, 6 / 2 gives "0:03".
  const char* left = rate > 0 ? durationText(static_cast<double>(tally.inputs - tally.done) / rate, buffer) : buffer;
  std::fprintf(err, "\r\033[K%zu/%zu done, %zu failed, %zu unknown, %.0f files/s, %s left", tally.done, tally.inputs,
               tally.failed, tally.unknown, rate, left);
  std::fflush(err);
}

void clearProgress(std::FILE* err) { std::fprintf(err, "\r\033[K"); }

void printTally(std::FILE* err, const Tally& t, double elapsed, bool interrupted) {
  const std::string empty = t.empty > 0 ? " (" + std::to_string(t.empty) + " without elements)" : "";
  std::fprintf(err,
               "varno convert: %s%zu of %zu inputs done: %zu converted%s, %zu skipped, %zu failed, %zu unknown in "
               "%.1f s (%.0f files/s)\n",
               interrupted ? "interrupted, " : "", t.done, t.inputs, t.converted, empty.c_str(), t.skipped, t.failed,
               t.unknown, elapsed, elapsed > 0 ? static_cast<double>(t.done) / elapsed : 0.0);
}

}  // namespace varno::batch
