// SPDX-License-Identifier: Apache-2.0
#include "tools/batch/convert_run.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

#include "base/unique_descriptor.h"
#include "model/reader/drawing_reader.h"
#include "model/reader/mapped_file.h"
#include "platform/process/process.h"
#include "tools/batch/convert_progress.h"
#include "tools/batch/convert_signals.h"
#include "tools/batch/convert_stamp.h"
#include "tools/batch/failure_reason.h"
#include "tools/batch/input_kind.h"

namespace varno::batch {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// Runs a whole conversion: inputs are collected and sharded, then worker threads take them one by
// one while the calling thread supervises. A worker probes an input, digests it, compares the
// stamp, runs a converter process in its own slot folder and moves a checked drawing into place.
// Workers and supervisor share the slots and the tally under one mutex, and atomics for stopping
// and counting. A pipe wakes the supervisor when there is something to look at. The setup steps
// return kKeepGoing or the exit code that ends the run.
constexpr int kKeepGoing = -1;  // a step's answer: no exit code yet

// Gives the host name as one path component, since prepareSlots builds a folder name from it; a
// slash would split that into two folders. One byte less than the buffer is offered, so even a
// truncated name ends in a zero.
std::string hostName() {
  char buffer[256] = {};
  if (::gethostname(buffer, sizeof buffer - 1) != 0 || buffer[0] == 0) return "host";
  std::string name = buffer;
  for (char& c : name)
    if (c == '/') c = '_';
  return name;
}

// An input opened and its kind told from its first bytes.
struct Probe {
  std::optional<base::UniqueDescriptor> file;
  int descriptor() const { return file ? file->get() : -1; }
  std::uint8_t head[kSniffBytes] = {};
  std::size_t headSize = 0;
  std::uint64_t size = 0;
  InputFacts facts() const { return InputFacts{kind, head, headSize, size, descriptor()}; }
  InputKind kind = InputKind::Unknown;
};

// Opens the input (without blocking: a file that became a FIFO since it
// was listed must not hang the run) and tells its kind. False, with the
// outcome said, when it cannot be converted.
bool probeInput(const Input& input, Probe& probe, Outcome& outcome) {
  // An input that collection has already decided on is not opened; its status and reason are
  // passed on.
  if (input.settled) {
    outcome.status = input.status;
    outcome.reason = input.reason;
    outcome.kindKnown = input.status == Status::Unknown;
    return false;
  }
  probe.file.emplace(::open(input.path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  struct stat info {};
  // A failed open skips fstat, so errno still belongs to the call that failed.
  if (probe.descriptor() < 0 || ::fstat(probe.descriptor(), &info) != 0) {
    outcome.reason = "cannot be read: " + errnoText(errno);
    return false;
  }
  outcome.kindKnown = true;
  if (!S_ISREG(info.st_mode)) {
    outcome.status = Status::Unknown;
    outcome.reason = "not a regular file";
    return false;
  }
  // A read may return fewer bytes than asked for, so the loop goes on until the head is full or
  // the file ends. A short file is no error: headSize says how many bytes count.
  while (probe.headSize < sizeof probe.head) {
    const ssize_t got = ::read(probe.descriptor(), probe.head + probe.headSize, sizeof probe.head - probe.headSize);
    if (got == 0) break;
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      // Set back because without the first bytes the kind cannot be told.
      outcome.kindKnown = false;
      outcome.reason = "cannot be read: " + errnoText(errno);
      return false;
    }
    probe.headSize += static_cast<std::size_t>(got);
  }
  probe.size = static_cast<std::uint64_t>(info.st_size);
  const Sniffed sniffed = sniffKind(probe.head, probe.headSize, probe.size);
  probe.kind = outcome.kind = sniffed.kind;
  if (sniffed.kind != InputKind::Unknown) return true;
  outcome.status = Status::Unknown;
  outcome.reason = sniffed.reason;
  return false;
}

// The digest of the file at path now; empty when it cannot be read.
std::string digestOf(const std::string& path) {
  const base::UniqueDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  return file.get() < 0 ? std::string() : fileDigest(file.get());
}

// The elements of a drawing file, or nothing with the reason.
std::optional<std::int64_t> drawingElements(const std::string& path, std::string& error) {
  // Declared before the drawing that is opened on its bytes, so the mapping is destroyed after it.
  reader::MappedFile mapped;
  reader::Drawing opened;
  if (mapped.open(path, error) && reader::Drawing::open(mapped.data(), mapped.size(), opened, error))
    return opened.elementCount();
  return std::nullopt;
}

// The running converter of a worker's slot.
struct Slot {
  pid_t child = -1;
  std::optional<Clock::time_point> deadline;
  bool timedOut = false;
};

// The state of one run. Inputs and converter paths are filled in before the first worker starts
// and are then only read, so they need no lock. The summary file is written under mutex_ too,
// although it is declared above it.
class Run {
 public:
  Run(const ConvertOptions& options, std::FILE* out, std::FILE* err) : options_(options), out_(out), err_(err) {}
  int execute();

 private:
  int checkFolders();
  std::string summaryPath() const;
  int collect(const std::string& summaryPath);
  int dryRun();
  int prepareSlots(unsigned jobs);
  unsigned startWorkers(std::vector<std::thread>& workers, unsigned jobs);
  int supervise();
  void killOverdue();
  int finish(int stoppedBy, bool summaryWritten, const std::string& summaryPath);

  void worker(unsigned slot);
  Outcome convertOne(const Input& input, unsigned slot);
  Outcome runConverter(const Input& input, unsigned slot, const Probe& probe, const std::string& digest);
  bool upToDate(const InputFiles& files, const std::string& program, const std::string& digest, Outcome& outcome);
  std::optional<platform::ChildEnd> runChild(const std::string& converter, const std::vector<std::string>& arguments,
                                             unsigned slot, Outcome& outcome);
  void takeOutput(const Input& input, InputFiles& files, const std::string& program, const std::string& digest,
                  Outcome& outcome);
  void record(const Input& input, const Outcome& outcome, double seconds);
  void requestStop();
  void signalChildren(int signal);
  void wake(char byte) const;

  const ConvertOptions& options_;
  std::FILE* out_;
  std::FILE* err_;
  std::vector<Input> inputs_;
  std::string tempRoot_;
  std::optional<std::string> converters_[7];  // by InputKind
  SummaryFile summary_;
  // The two ends of the wake pipe, -1 while there is none. The descriptors are owned by execute,
  // not by these fields.
  int wakeRead_ = -1, wakeWrite_ = -1;

  // The next index into inputs_ to hand out; it may run past the end.
  std::atomic<std::size_t> next_{0};
  // Workers not yet finished; supervise returns once this is 0.
  std::atomic<unsigned> running_{0};
  std::atomic<bool> stop_{false};
  std::mutex mutex_;  // guards what follows
  std::vector<Slot> slots_;
  Tally tally_;
  std::size_t failures_ = 0;  // inputs that fail the run
  bool broken_ = false;       // an input failed for want of what the run needs
  Clock::time_point start_;
};

// The write does not block. If the pipe is full the byte is lost, but the pipe is then readable
// anyway, so the supervisor still wakes. The byte's value is not looked at.
void Run::wake(char byte) const {
  if (wakeWrite_ >= 0) {
    [[maybe_unused]] const ssize_t written = ::write(wakeWrite_, &byte, 1);
  }
}

// The flag is set before the wake-up, so the supervisor finds it set when it looks.
void Run::requestStop() {
  stop_.store(true);
  wake('w');
}

void Run::signalChildren(int signal) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (const Slot& slot : slots_)
    if (slot.child > 0) ::kill(slot.child, signal);
}

void Run::killOverdue() {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto now = Clock::now();
  for (Slot& slot : slots_) {
    if (slot.child > 0 && slot.deadline && now >= *slot.deadline && !slot.timedOut) {
      // Marked under the lock before the kill, so the waiting worker sees the flag once its child
      // has ended, and a later round does not kill it again.
      slot.timedOut = true;
      ::kill(slot.child, SIGKILL);
    }
  }
}

// Counts a finished input and writes its summary line. The text is built before the lock is taken,
// which keeps the other workers' wait short; holding the lock for the write keeps lines from
// mixing.
void Run::record(const Input& input, const Outcome& outcome, double seconds) {
  const std::string line = summaryLine(input, outcome, seconds);
  std::lock_guard<std::mutex> lock(mutex_);
  summary_.write(line);
  ++tally_.done;
  switch (outcome.status) {
    case Status::Converted:
      ++tally_.converted;
      // Empty drawings are a part of the converted ones, not a class of their own.
      if (outcome.elements && *outcome.elements == 0) ++tally_.empty;
      break;
    case Status::Skipped: ++tally_.skipped; break;
    case Status::Failed: ++tally_.failed; break;
    case Status::Unknown: ++tally_.unknown; break;
  }
  // An unknown file found in a folder is said, not a failure.
  if (outcome.status == Status::Failed || (outcome.status == Status::Unknown && !input.walked)) ++failures_;
  // Makes finish return kConvertCannotWork, even when other inputs failed for ordinary reasons.
  if (outcome.runBroken) broken_ = true;
}

Outcome Run::convertOne(const Input& input, unsigned slot) {
  Outcome outcome;
  Probe probe;
  if (!probeInput(input, probe, outcome)) {
    // No InputFiles exists yet on this path, so what an earlier run left under this name is
    // removed directly.
    removeOutputs(options_.outDir, input.relative);
    return outcome;
  }
  // Taken before the converter starts. It is compared with the old stamp now and with the file
  // again after the conversion, to catch a change in between.
  const std::string digest = fileDigest(probe.descriptor());
  if (digest.empty()) {
    outcome.reason = "cannot be read: " + errnoText(errno);
    removeOutputs(options_.outDir, input.relative);
    return outcome;
  }
  return runConverter(input, slot, probe, digest);
}

// Compares a stamp with the present state, without opening the drawing. Converter name, version
// and input digest must match, and the drawing must still have the stamped size and time, so one
// that was edited or deleted is made again. The outcome is touched only when all of it holds.
bool Run::upToDate(const InputFiles& files, const std::string& program, const std::string& digest, Outcome& outcome) {
  Stamp stamp;
  std::uint64_t size = 0;
  std::int64_t time = 0;
  if (options_.force || !readStamp(files.stamp(), stamp) || stamp.converter != program ||
      stamp.version != kConverterVersion || stamp.digest != digest || !fileState(files.drawing(), size, time) ||
      size != stamp.outputSize || time != stamp.outputTime)
    return false;
  outcome.status = Status::Skipped;
  outcome.output = files.drawing();
  outcome.elements = stamp.elements;
  outcome.reason = "up to date";
  return true;
}

// Starts the converter in the slot and waits for it; nothing when it did
// not run to its end (not started, or stopped with the run).
std::optional<platform::ChildEnd> Run::runChild(const std::string& converter, const std::vector<std::string>& arguments,
                                                unsigned slot, Outcome& outcome) {
  if (stop_.load()) {
    outcome.interrupted = true;
    return std::nullopt;
  }
  const std::string folder = tempRoot_ + "/" + std::to_string(slot);
  int startError = 0;
  const pid_t child = startConverter(converter, arguments, folder, options_.limits, startError);
  if (child < 0) {
    outcome.reason = "could not start " + converter + ": " + errnoText(startError);
    outcome.runBroken = true;  // a process limit or a broken install: not the input's fault
    return std::nullopt;
  }
  {
    // Closes a gap: a stop may arrive after the check above but before the child is in its slot,
    // where signalChildren would miss it. As the stop flag is set before the children are
    // signalled, either the child is found in the slot or the flag is seen here.
    std::lock_guard<std::mutex> lock(mutex_);
    slots_[slot] = Slot{child, std::nullopt, false};
    if (options_.limits.seconds > 0)
      slots_[slot].deadline = Clock::now() + std::chrono::seconds(options_.limits.seconds);
    // A stop asked for by requestStop may have no signal number yet, so SIGTERM is sent then.
    if (stop_.load()) ::kill(child, StopSignals::received() > 0 ? StopSignals::received() : SIGTERM);
  }
  wake('c');  // the main loop now watches the deadline
  // Waits without the lock; otherwise no other worker could record a result and no signal could be
  // sent to this child.
  const platform::ChildEnd end = platform::waitChild(child);
  bool timedOut = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The flag is read and the slot emptied under one lock, so the process number is not used for
    // signals afterwards.
    timedOut = slots_[slot].timedOut;
    slots_[slot] = Slot{};
  }
  // Tested before the stop signals, so a converter that ran out of time is a failure even if the
  // run is being stopped as well.
  if (timedOut) {
    outcome.reason =
        arguments[0] + " was stopped at the time limit of " + std::to_string(options_.limits.seconds) + " s";
    return std::nullopt;
  }
  // SIGINT or SIGTERM counts as a stop even when this process has not noticed one yet, as Ctrl-C
  // reaches the converter too. SIGKILL counts only during a stop; otherwise, as when the system
  // runs out of memory, the end is returned and reported as a failure of the input.
  const bool stopSignal = end.signalled && (end.code == SIGINT || end.code == SIGTERM || end.code == SIGKILL);
  if (stopSignal && (stop_.load() || end.code != SIGKILL)) {
    // Stopped with the run (or by the same Ctrl-C): not done, nothing kept.
    if (!stop_.load()) requestStop();
    outcome.interrupted = true;
    return std::nullopt;
  }
  return end;
}

// Takes a probed input through stamp check, converter and output. A return without files.commit()
// is a failure, after which no output of that name is to remain; the up-to-date, interrupted and
// converted paths commit.
Outcome Run::runConverter(const Input& input, unsigned slot, const Probe& probe, const std::string& digest) {
  Outcome outcome;
  outcome.kind = probe.kind;
  outcome.kindKnown = true;
  const std::string program = converterProgram(probe.kind);
  InputFiles files(options_.outDir, input.relative, tempRoot_ + "/" + std::to_string(slot));
  // Comes before the converter is looked up, so an input that is up to date needs no installed
  // converter.
  if (upToDate(files, program, digest, outcome)) {
    files.commit();
    return outcome;
  }
  const std::optional<std::string>& converter = converters_[static_cast<int>(probe.kind)];
  if (!converter) {
    outcome.reason = program + " was not found beside varno or on the PATH";
    outcome.runBroken = true;
    return outcome;
  }
  std::error_code error;
  fs::create_directories(fs::path(files.drawing()).parent_path(), error);
  // A slot serves one input after another, so it is cleared before the next converter writes
  // there.
  files.clearSlot();
  // The converter runs in the slot folder: the input by its absolute path.
  const fs::path absolute = fs::absolute(input.path, error);
  if (error) {
    outcome.reason = "cannot be read: " + error.message();
    return outcome;
  }
  // The first argument is the program's name, which runChild also uses in its time-limit message.
  // The output name is relative and so lands in the slot folder.
  const std::optional<platform::ChildEnd> end =
      runChild(*converter, {program, absolute.lexically_normal().string(), "drawing"}, slot, outcome);
  if (outcome.interrupted) files.commit();  // not done: what an earlier run left stays as it was
  if (!end) return outcome;
  if (end->signalled || end->code != 0) {
    // For a child ended by a signal the code is the signal's number, which must not be given as an
    // exit code.
    if (!end->signalled) outcome.exit = end->code;
    outcome.reason = failureReason(probe.facts(), *end);
    if (options_.limits.memoryMiB > 0)
      outcome.reason += " (under the memory limit of " + std::to_string(options_.limits.memoryMiB) + " MiB)";
    // Replaces the whole reason, the memory note included, since the processor-time limit is the
    // known cause.
    if (end->signalled && end->code == SIGXCPU)
      outcome.reason =
          program + " was stopped at the processor-time limit of " + std::to_string(options_.limits.seconds) + " s";
    return outcome;
  }
  outcome.exit = 0;
  takeOutput(input, files, program, digest, outcome);
  return outcome;
}

// A converter ended with exit 0: its drawing is checked, moved to its name
// and stamped (unless the input changed meanwhile).
void Run::takeOutput(const Input& input, InputFiles& files, const std::string& program, const std::string& digest,
                     Outcome& outcome) {
  std::string error;
  // Checked while still in the slot folder, so a drawing that does not open never gets its final
  // name.
  const std::optional<std::int64_t> elements = drawingElements(files.slotDrawing(), error);
  if (!elements) {
    outcome.reason = program + " ended with exit code 0 but its output does not open as a drawing: " + error;
    return;
  }
  if (*elements == 0 && options_.failEmpty) {
    outcome.reason = "the drawing holds no elements (--fail-empty)";
    return;
  }
  if (!files.adopt(error)) {
    outcome.reason = "the output could not be moved to " + files.drawing() + ": " + error;
    return;
  }
  Stamp stamp;
  // Size and time are read from the final name after the move, because upToDate compares that same
  // file on the next run.
  if (!fileState(files.drawing(), stamp.outputSize, stamp.outputTime)) {
    outcome.reason = "the output " + files.drawing() + " is gone";
    return;
  }
  // Comes before the check for a changed input: such an input keeps its drawing and merely goes
  // without a stamp.
  files.commit();
  outcome.status = Status::Converted;
  outcome.output = files.drawing();
  outcome.elements = elements;
  if (*elements == 0) outcome.warning = "no elements";
  // What the converter read must be what the stamp says.
  if (digestOf(input.path) != digest) {
    // Takes the place of a "no elements" warning, if there was one.
    outcome.warning = "the input changed while it was converted; no stamp, so the next run converts it again";
    return;
  }
  stamp.converter = program;
  stamp.version = kConverterVersion;
  stamp.digest = digest;
  stamp.elements = *elements;
  files.writeStamp(stampText(stamp));
}

// Takes inputs until none are left or the run stops. fetch_add hands each index to one worker, so
// no lock is needed; with 3 inputs and 2 workers, indices 3 and 4 may be drawn too and just end
// the loops.
void Run::worker(unsigned slot) {
  while (!stop_.load()) {
    const std::size_t index = next_.fetch_add(1);
    if (index >= inputs_.size()) break;
    const auto started = Clock::now();
    const Outcome outcome = convertOne(inputs_[index], slot);
    // An interrupted input is not recorded, so it has no summary line and the tally shows fewer
    // done than inputs.
    if (outcome.interrupted) break;
    record(inputs_[index], outcome, std::chrono::duration<double>(Clock::now() - started).count());
  }
  // fetch_sub returns the value before the subtraction, so 1 means this was the last worker.
  // Without the wake-up, a supervisor polling with no timeout would sleep on.
  if (running_.fetch_sub(1) == 1) wake('d');
}

int Run::checkFolders() {
  std::error_code error;
  for (const std::string& argument : options_.inputs) {
    // equivalent compares the folders themselves, not their spelling, so a symbolic link or a
    // relative path to the output folder is found too.
    if (fs::is_directory(argument, error) && fs::equivalent(argument, options_.outDir, error)) {
      std::fprintf(err_, "varno convert: the output folder %s is also an input folder\n", options_.outDir.c_str());
      return kConvertWrongCommandLine;
    }
  }
  // A dry run returns before the output folder is created.
  if (options_.dryRun) return kKeepGoing;
  fs::create_directories(options_.outDir, error);
  if (!fs::is_directory(options_.outDir, error) || ::access(options_.outDir.c_str(), W_OK | X_OK) != 0) {
    std::fprintf(err_, "varno convert: cannot use the output folder %s\n", options_.outDir.c_str());
    return kConvertCannotWork;
  }
  return kKeepGoing;
}

// Shards that share one output folder each keep their own summary.
std::string Run::summaryPath() const {
  if (!options_.summaryPath.empty()) return options_.summaryPath;
  // Shard 2 of 4 gets the base name "convert-summary-2-of-4".
  if (options_.shardCount > 1)
    return outputPath(
        options_.outDir,
        "convert-summary-" + std::to_string(options_.shardIndex) + "-of-" + std::to_string(options_.shardCount),
        ".jsonl");
  return outputPath(options_.outDir, "convert-summary", ".jsonl");
}

// The inputs of this shard; a summary that would overwrite one of the named
// inputs is a wrong command line.
int Run::collect(const std::string& summaryPath) {
  struct stat summary {};
  const bool summaryExists = ::stat(summaryPath.c_str(), &summary) == 0;
  // A file the suite converts is somebody's input, wherever it lies (an
  // earlier summary is of no known kind and is written over).
  Input asInput;
  asInput.path = summaryPath;
  Probe probe;
  Outcome ignored;
  // Must happen before execute opens the summary for writing, or the drawing would be lost.
  if (summaryExists && S_ISREG(summary.st_mode) && probeInput(asInput, probe, ignored)) {
    std::fprintf(err_, "varno convert: the summary %s is an input (%s), not a summary\n", summaryPath.c_str(),
                 kindName(probe.kind));
    return kConvertWrongCommandLine;
  }
  for (Input& input :
       collectInputs(options_.inputs, options_.listed, options_.outDir, summaryPath, options_.selection)) {
    // Device and inode also match a hard link or another spelling of the path. The test precedes
    // the shard filter, so a shard refuses the summary even if the input belongs to another one.
    if (summaryExists && !input.settled && input.device == summary.st_dev && input.inode == summary.st_ino) {
      std::fprintf(err_, "varno convert: the summary %s is the input %s\n", summaryPath.c_str(), input.shown.c_str());
      return kConvertWrongCommandLine;
    }
    if (inShard(input.relative, options_.shardIndex, options_.shardCount)) inputs_.push_back(std::move(input));
  }
  tally_.inputs = inputs_.size();
  return kKeepGoing;
}

// Kind and output per input, one line each: INPUT TAB KIND TAB OUTPUT, or
// INPUT TAB unknown|failed TAB - TAB REASON.
int Run::dryRun() {
  for (const Input& input : inputs_) {
    Outcome outcome;
    Probe probe;
    if (probeInput(input, probe, outcome)) {
      std::fprintf(out_, "%s\t%s\t%s\n", input.shown.c_str(), kindName(probe.kind),
                   outputPath(options_.outDir, input.relative, ".vno").c_str());
      continue;
    }
    std::fprintf(out_, "%s\t%s\t-\t%s\n", input.shown.c_str(), statusName(outcome.status), outcome.reason.c_str());
    // The same rule as in record: an unknown file counts against the run only if it was named, not
    // found in a folder.
    if (outcome.status == Status::Failed || !input.walked) ++failures_;
  }
  return failures_ > 0 ? kConvertSomeFailed : kConvertAllDone;
}

int Run::prepareSlots(unsigned jobs) {
  // Host and process number keep runs that share an output folder apart. Being inside that folder,
  // finished drawings can be renamed rather than copied if no other file system is mounted there.
  tempRoot_ = outputPath(options_.outDir, ".varno-convert-" + hostName() + "-" + std::to_string(::getpid()), "");
  if (::mkdir(tempRoot_.c_str(), 0700) != 0) {
    std::fprintf(err_, "varno convert: cannot create %s: %s\n", tempRoot_.c_str(), errnoText(errno).c_str());
    return kConvertCannotWork;
  }
  for (unsigned slot = 0; slot < jobs; ++slot) ::mkdir((tempRoot_ + "/" + std::to_string(slot)).c_str(), 0700);
  // Sized once, before any worker starts, as the workers index into it.
  slots_.assign(jobs, Slot{});
  return kKeepGoing;
}

// As many workers as could be started (a thread limit may allow fewer).
unsigned Run::startWorkers(std::vector<std::thread>& workers, unsigned jobs) {
  // Set to the full number first, since a quick worker may finish before the next one is made and
  // would take the unsigned count below 0. If 5 of 8 start, 3 are subtracted later, and an old
  // value of 3 means those 5 have already ended.
  running_.store(jobs);
  workers.reserve(jobs);
  unsigned started = 0;
  try {
    // The slot number is captured by value, because the loop goes on changing its own copy.
    for (; started < jobs; ++started) workers.emplace_back([this, started] { worker(started); });
  } catch (const std::system_error& error) {
    // The workers that were not made count as done at once.
    if (running_.fetch_sub(jobs - started) == jobs - started) wake('d');
    std::fprintf(err_, "varno convert: %u of %u workers could be started (%s)\n", started, jobs, error.what());
  }
  return started;
}

// Waits for the workers, passing a stop signal on to the converters
// (SIGKILL 3 seconds later) and killing converters past their wall time.
// Returns the stop signal, or 0.
int Run::supervise() {
  std::optional<Clock::time_point> stoppedAt;
  bool forced = false;
  int stoppedBy = 0;
  // Without a time limit there is nothing to check periodically, so poll sleeps until a byte
  // arrives.
  const int limitPoll = options_.limits.seconds > 0 ? 100 : -1;
  while (running_.load() > 0) {
    pollfd waiting{wakeRead_, POLLIN, 0};
    // The progress line needs the shortest steady beat among the unlimited cases; after a stop,
    // 500 ms is enough to notice that the 3 seconds are over.
    const int timeout = options_.progress ? 200 : stoppedAt ? 500 : limitPoll;
    ::poll(&waiting, 1, timeout);
    char drain[64];
    // Empties the pipe so that the next poll can sleep. The read end does not block, so the loop
    // ends once nothing is left.
    while (::read(wakeRead_, drain, sizeof drain) > 0) {
    }
    const int signal = StopSignals::received();
    // Done once: later signals do not restart the 3 seconds and are not passed on.
    if ((signal != 0 || stop_.load()) && !stoppedAt) {
      stop_.store(true);
      // A stop that a worker noticed first may have no signal recorded here and is then reported
      // as SIGINT, giving exit code 130.
      stoppedBy = signal != 0 ? signal : SIGINT;
      signalChildren(stoppedBy);
      stoppedAt = Clock::now();
    }
    if (stoppedAt && !forced && Clock::now() - *stoppedAt > std::chrono::seconds(3)) {
      signalChildren(SIGKILL);
      forced = true;
    }
    if (options_.limits.seconds > 0) killOverdue();
    if (options_.progress && running_.load() > 0) {
      std::lock_guard<std::mutex> lock(mutex_);
      printProgress(err_, tally_, std::chrono::duration<double>(Clock::now() - start_).count());
    }
  }
  return stoppedBy;
}

int Run::finish(int stoppedBy, bool summaryWritten, const std::string& summaryPath) {
  if (options_.progress) clearProgress(err_);
  printTally(err_, tally_, std::chrono::duration<double>(Clock::now() - start_).count(), stoppedBy != 0);
  // A summary that did not reach its file is a failure of the run.
  if (!summaryWritten)
    std::fprintf(err_, "varno convert: the summary %s could not be written completely\n", summaryPath.c_str());
  // The order ranks the results: a stop wins over a run that could not work, and that over failed
  // inputs. SIGTERM, 15, gives 143.
  if (stoppedBy) return 128 + stoppedBy;
  if (!summaryWritten || broken_) return kConvertCannotWork;
  return failures_ > 0 ? kConvertSomeFailed : kConvertAllDone;
}

int Run::execute() {
  start_ = Clock::now();
  if (const int rc = checkFolders(); rc != kKeepGoing) return rc;
  const std::string summary = summaryPath();
  if (const int rc = collect(summary); rc != kKeepGoing) return rc;
  if (options_.dryRun) return dryRun();
  std::string error;
  // Opened after the dry run has returned and collect has ruled out an input of that name.
  if (summary_.open(summary, error) != SummaryFile::Opened::Ok) {
    std::fprintf(err_, "varno convert: %s\n", error.c_str());
    return kConvertCannotWork;
  }
  // Looked up once for the whole run. A missing converter is no error here; it becomes one when an
  // input needs it.
  for (InputKind kind :
       {InputKind::Emf, InputKind::Wmf, InputKind::Iges, InputKind::Stl, InputKind::Glyph, InputKind::Step})
    converters_[static_cast<int>(kind)] = findConverter(converterProgram(kind));

  // No more workers than inputs, but at least one: 8 jobs for 3 inputs make 3, and no inputs make
  // 1, which ends at once.
  const unsigned jobs = static_cast<unsigned>(std::max<std::size_t>(
      1, std::min<std::size_t>(options_.jobs > 0 ? options_.jobs : availableProcessors(), inputs_.size())));
  if (const int rc = prepareSlots(jobs); rc != kKeepGoing) return rc;
  int wake[2];
  // Non-blocking, so that neither the signal handler nor the draining loop can hang; close-on-exec
  // keeps both ends out of the converters.
  if (::pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) {
    std::fprintf(err_, "varno convert: %s\n", errnoText(errno).c_str());
    std::error_code ignored;
    fs::remove_all(tempRoot_, ignored);
    return kConvertCannotWork;
  }
  const base::UniqueDescriptor wakeRead(wake[0]), wakeWrite(wake[1]);
  wakeRead_ = wake[0];
  wakeWrite_ = wake[1];
  int stoppedBy = 0;
  unsigned started = 0;
  {
    // The block ends the signal handling before the pipe is closed; the workers are joined inside
    // it, so their converters can still be stopped.
    StopSignals signals(wakeWrite_);
    std::vector<std::thread> workers;
    started = startWorkers(workers, jobs);
    if (started > 0) stoppedBy = supervise();
    for (std::thread& worker : workers) worker.join();
  }
  wakeRead_ = wakeWrite_ = -1;
  std::error_code ignored;
  // Waits for the joins above, since the converters work inside this folder.
  fs::remove_all(tempRoot_, ignored);
  const bool summaryWritten = summary_.close();
  if (started == 0) {
    std::fprintf(err_, "varno convert: no worker could be started; nothing was converted\n");
    return kConvertCannotWork;
  }
  return finish(stoppedBy, summaryWritten, summary);
}

}  // namespace

int runConvert(const ConvertOptions& options, std::FILE* out, std::FILE* err) {
  Run run(options, out, err);
  return run.execute();
}

}  // namespace varno::batch
