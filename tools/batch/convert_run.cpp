#include "tools/batch/convert_run.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <optional>
#include <thread>

#include "model/reader/drawing_reader.h"
#include "model/reader/mapped_file.h"
#include "platform/process/process.h"
#include "tools/batch/convert_inputs.h"
#include "tools/batch/convert_stamp.h"
#include "tools/batch/failure_reason.h"
#include "tools/batch/input_kind.h"
#include "base/unique_descriptor.h"

namespace varno::batch {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

unsigned availableProcessors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) == 0) {
    const int count = CPU_COUNT(&set);
    if (count > 0) return static_cast<unsigned>(count);
  }
  const unsigned hardware = std::thread::hardware_concurrency();
  return hardware > 0 ? hardware : 1;
}

std::string jsonText(const std::string& text) {
  std::string r = "\"";
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  auto escapeCode = [&r](unsigned code) {
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "\\u%04X", code);
    r += buffer;
  };
  for (std::size_t i = 0; i < n;) {
    const unsigned char c = s[i];
    if (c == '"' || c == '\\') {
      r += '\\';
      r += static_cast<char>(c);
      ++i;
    } else if (c < 0x20 || c == 0x7F) {
      escapeCode(c);
      ++i;
    } else if (c < 0x80) {
      r += static_cast<char>(c);
      ++i;
    } else {
      // A valid UTF-8 sequence passes unchanged.
      std::size_t length = c >= 0xF0 && c <= 0xF4 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 && c <= 0xDF ? 2 : 0;
      if (c >= 0xF5) length = 0;
      bool valid = length > 0 && i + length <= n;
      for (std::size_t k = 1; valid && k < length; ++k) valid = (s[i + k] & 0xC0) == 0x80;
      if (valid && length == 3) {
        const unsigned second = s[i + 1];
        valid = !(c == 0xE0 && second < 0xA0) && !(c == 0xED && second >= 0xA0);
      }
      if (valid && length == 4) {
        const unsigned second = s[i + 1];
        valid = !(c == 0xF0 && second < 0x90) && !(c == 0xF4 && second >= 0x90);
      }
      if (valid) {
        r.append(text, i, length);
        i += length;
      } else {
        escapeCode(c);
        ++i;
      }
    }
  }
  return r + "\"";
}

namespace {

// --- Signals: the handler only notes the signal and wakes the main loop. ---

std::atomic<int> gSignal{0};
std::atomic<int> gWakeDescriptor{-1};

extern "C" void onStopSignal(int signal) {
  gSignal.store(signal);
  const int descriptor = gWakeDescriptor.load();
  if (descriptor >= 0) {
    const char byte = 's';
    [[maybe_unused]] const ssize_t written = ::write(descriptor, &byte, 1);
  }
}

// Installs the handler for SIGINT and SIGTERM for its lifetime, unless the
// signal was ignored when we started (a background job keeps ignoring it).
class StopSignals {
 public:
  explicit StopSignals(int wakeDescriptor) {
    gSignal.store(0);
    gWakeDescriptor.store(wakeDescriptor);
    for (int i = 0; i < 2; ++i) {
      struct sigaction action {};
      action.sa_handler = onStopSignal;
      sigemptyset(&action.sa_mask);
      action.sa_flags = SA_RESTART;
      ::sigaction(kSignals[i], nullptr, &previous_[i]);
      installed_[i] = previous_[i].sa_handler != SIG_IGN && ::sigaction(kSignals[i], &action, nullptr) == 0;
    }
  }
  ~StopSignals() {
    for (int i = 0; i < 2; ++i)
      if (installed_[i]) ::sigaction(kSignals[i], &previous_[i], nullptr);
    gWakeDescriptor.store(-1);
  }
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

 private:
  static constexpr int kSignals[2] = {SIGINT, SIGTERM};
  struct sigaction previous_[2] {};
  bool installed_[2] = {false, false};
};

bool isExecutable(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// The converter beside the running program, else the first on the PATH.
std::optional<std::string> findConverter(const std::string& name) {
  if (const auto self = platform::ownModulePath()) {
    const std::string beside = fs::path(*self).parent_path().string() + "/" + name;
    if (isExecutable(beside)) return beside;
  }
  const char* path = std::getenv("PATH");
  if (path == nullptr) return std::nullopt;
  const std::string folders = path;
  std::size_t start = 0;
  while (start <= folders.size()) {
    std::size_t end = folders.find(':', start);
    if (end == std::string::npos) end = folders.size();
    const std::string folder = end > start ? folders.substr(start, end - start) : ".";
    const std::string candidate = folder + "/" + name;
    std::error_code error;
    if (isExecutable(candidate)) return fs::absolute(candidate, error).string();
    start = end + 1;
  }
  return std::nullopt;
}

std::string hostName() {
  char buffer[256] = {};
  if (::gethostname(buffer, sizeof buffer - 1) != 0 || buffer[0] == 0) return "host";
  std::string name = buffer;
  for (char& c : name)
    if (c == '/') c = '_';
  return name;
}

std::string errnoText(int number) { return std::error_code(number, std::generic_category()).message(); }

struct Outcome {
  InputKind kind = InputKind::Unknown;
  bool kindKnown = false;  // false: no kind could be told (unreadable)
  Status status = Status::Failed;
  std::optional<int> exit;
  std::string output;
  std::optional<std::int64_t> elements;
  std::string reason;
  bool interrupted = false;  // stopped before it was done: no summary line
};

class Run {
 public:
  Run(const ConvertOptions& options, std::FILE* err) : options_(options), err_(err) {}
  int execute();

 private:
  void worker(unsigned slot);
  Outcome convertOne(const Input& input, unsigned slot);
  Outcome runConverter(const Input& input, unsigned slot, const InputFacts& facts, const std::string& digest);
  void removeOutputs(const std::string& relative);
  void record(const Input& input, const Outcome& outcome, double seconds);
  void requestStop();
  void signalChildren(int signal);
  void printProgress(bool final);

  const ConvertOptions& options_;
  std::FILE* err_;
  std::vector<Input> inputs_;
  std::string tempRoot_;
  std::optional<std::string> converters_[7];
  std::FILE* summary_ = nullptr;
  bool summaryFailed_ = false;
  int wakeWrite_ = -1;

  std::atomic<std::size_t> next_{0};
  std::atomic<unsigned> running_{0};
  std::atomic<bool> stop_{false};
  std::mutex mutex_;  // guards what follows
  std::vector<pid_t> children_;
  std::size_t done_ = 0, converted_ = 0, skipped_ = 0, failed_ = 0, unknown_ = 0;
  Clock::time_point start_;
};

void Run::requestStop() {
  stop_.store(true);
  const char byte = 'w';
  [[maybe_unused]] const ssize_t written = ::write(wakeWrite_, &byte, 1);
}

void Run::signalChildren(int signal) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (pid_t child : children_)
    if (child > 0) ::kill(child, signal);
}

void Run::removeOutputs(const std::string& relative) {
  for (const char* suffix : {".stamp", ".vno", ".log"})
    ::unlink(outputPath(options_.outDir, relative, suffix).c_str());
}

void Run::record(const Input& input, const Outcome& outcome, double seconds) {
  std::string line = "{\"input\":" + jsonText(input.shown);
  line += ",\"kind\":";
  line += outcome.kindKnown ? jsonText(kindName(outcome.kind)) : "null";
  line += ",\"status\":\"";
  line += statusName(outcome.status);
  line += "\",\"exit\":";
  line += outcome.exit ? std::to_string(*outcome.exit) : "null";
  line += ",\"output\":";
  line += outcome.output.empty() ? "null" : jsonText(outcome.output);
  line += ",\"elements\":";
  line += outcome.elements ? std::to_string(*outcome.elements) : "null";
  char number[32];
  std::snprintf(number, sizeof number, "%.3f", seconds);
  line += ",\"seconds\":";
  line += number;
  line += ",\"reason\":";
  line += outcome.reason.empty() ? "null" : jsonText(outcome.reason);
  line += "}\n";

  std::lock_guard<std::mutex> lock(mutex_);
  if (std::fwrite(line.data(), 1, line.size(), summary_) != line.size() || std::fflush(summary_) != 0)
    summaryFailed_ = true;
  ++done_;
  switch (outcome.status) {
    case Status::Converted: ++converted_; break;
    case Status::Skipped: ++skipped_; break;
    case Status::Failed: ++failed_; break;
    case Status::Unknown: ++unknown_; break;
  }
}

Outcome Run::convertOne(const Input& input, unsigned slot) {
  Outcome outcome;
  if (input.settled) {
    outcome.status = input.status;
    outcome.reason = input.reason;
    if (input.status == Status::Unknown) outcome.kindKnown = true;
    if (input.status == Status::Unknown) removeOutputs(input.relative);
    return outcome;
  }
  // Without blocking: a file that became a FIFO since it was listed must
  // not hang the run.
  platform::UniqueDescriptor file(::open(input.path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  struct stat info {};
  if (file.get() < 0 || ::fstat(file.get(), &info) != 0) {
    outcome.reason = "cannot be read: " + errnoText(errno);
    removeOutputs(input.relative);
    return outcome;
  }
  if (!S_ISREG(info.st_mode)) {
    outcome.kindKnown = true;
    outcome.status = Status::Unknown;
    outcome.reason = "not a regular file";
    removeOutputs(input.relative);
    return outcome;
  }
  std::uint8_t head[kSniffBytes];
  std::size_t headSize = 0;
  while (headSize < sizeof head) {
    const ssize_t got = ::read(file.get(), head + headSize, sizeof head - headSize);
    if (got == 0) break;
    if (got < 0) {
      if (errno == EINTR) continue;
      outcome.reason = "cannot be read: " + errnoText(errno);
      removeOutputs(input.relative);
      return outcome;
    }
    headSize += static_cast<std::size_t>(got);
  }
  const std::uint64_t fileSize = static_cast<std::uint64_t>(info.st_size);
  const Sniffed sniffed = sniffKind(head, headSize, fileSize);
  outcome.kind = sniffed.kind;
  outcome.kindKnown = true;
  if (sniffed.kind == InputKind::Unknown) {
    outcome.status = Status::Unknown;
    outcome.reason = sniffed.reason;
    removeOutputs(input.relative);
    return outcome;
  }
  const std::string digest = fileDigest(file.get());
  if (digest.empty()) {
    outcome.reason = "cannot be read: " + errnoText(errno);
    removeOutputs(input.relative);
    return outcome;
  }
  const InputFacts facts{sniffed.kind, head, headSize, fileSize, file.get()};
  return runConverter(input, slot, facts, digest);
}

Outcome Run::runConverter(const Input& input, unsigned slot, const InputFacts& facts, const std::string& digest) {
  Outcome outcome;
  outcome.kind = facts.kind;
  outcome.kindKnown = true;
  const std::string program = converterProgram(facts.kind);
  const std::string finalDrawing = outputPath(options_.outDir, input.relative, ".vno");
  const std::string finalLog = outputPath(options_.outDir, input.relative, ".log");
  const std::string stampPath = outputPath(options_.outDir, input.relative, ".stamp");

  if (!options_.force) {
    Stamp stamp;
    std::uint64_t size = 0;
    std::int64_t time = 0;
    if (readStamp(stampPath, stamp) && stamp.converter == program && stamp.version == kConverterVersion &&
        stamp.digest == digest && fileState(finalDrawing, size, time) && size == stamp.outputSize &&
        time == stamp.outputTime) {
      outcome.status = Status::Skipped;
      outcome.output = finalDrawing;
      outcome.elements = stamp.elements;
      outcome.reason = "up to date";
      return outcome;
    }
  }

  const std::optional<std::string>& converter = converters_[static_cast<int>(facts.kind)];
  if (!converter) {
    outcome.reason = program + " was not found beside varno or on the PATH";
    removeOutputs(input.relative);
    return outcome;
  }
  std::error_code error;
  fs::create_directories(fs::path(finalDrawing).parent_path(), error);

  const std::string slotFolder = tempRoot_ + "/" + std::to_string(slot);
  const std::string drawing = slotFolder + "/drawing";
  const std::string log = slotFolder + "/drawing.log";
  ::unlink(drawing.c_str());
  ::unlink(log.c_str());

  // The converter runs in the slot folder: the input by its absolute path.
  const fs::path absolute = fs::absolute(input.path, error);
  if (error) {
    outcome.reason = "cannot be read: " + error.message();
    return outcome;
  }
  const std::vector<std::string> arguments{program, absolute.lexically_normal().string(), "drawing"};
  platform::ChildSetup setup;
  setup.directory = slotFolder;
  setup.quiet = true;
  if (stop_.load()) {
    outcome.interrupted = true;
    return outcome;
  }
  int startError = 0;
  const pid_t child = platform::startChild(*converter, arguments, setup, startError);
  if (child < 0) {
    outcome.reason = "could not start " + *converter + ": " + errnoText(startError);
    removeOutputs(input.relative);
    return outcome;
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    children_[slot] = child;
    if (stop_.load()) ::kill(child, gSignal.load() > 0 ? gSignal.load() : SIGTERM);
  }
  const platform::ChildEnd end = platform::waitChild(child);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    children_[slot] = -1;
  }

  const bool stopSignal = end.signalled && (end.code == SIGINT || end.code == SIGTERM || end.code == SIGKILL);
  if (stopSignal && (stop_.load() || end.code != SIGKILL)) {
    // Stopped with the run (or by the same Ctrl-C): not done, nothing kept.
    ::unlink(drawing.c_str());
    ::unlink(log.c_str());
    if (!stop_.load()) requestStop();
    outcome.interrupted = true;
    return outcome;
  }

  if (!end.signalled && end.code == 0) {
    std::string openError;
    reader::MappedFile mapped;
    reader::Drawing opened;
    std::optional<std::int64_t> elements;
    if (mapped.open(drawing, openError) &&
        reader::Drawing::open(mapped.data(), mapped.size(), opened, openError)) {
      elements = opened.elementCount();
    }
    if (elements) {
      ::unlink(stampPath.c_str());
      bool moved = true;
      int moveError = 0;
      if (::access(log.c_str(), F_OK) == 0) {
        moved = ::rename(log.c_str(), finalLog.c_str()) == 0;
        if (!moved) moveError = errno;
      } else {
        ::unlink(finalLog.c_str());
      }
      if (moved && ::rename(drawing.c_str(), finalDrawing.c_str()) != 0) {
        moved = false;
        moveError = errno;
      }
      Stamp stamp;
      if (moved && fileState(finalDrawing, stamp.outputSize, stamp.outputTime)) {
        stamp.converter = program;
        stamp.version = kConverterVersion;
        stamp.digest = digest;
        stamp.elements = *elements;
        const std::string temporary = slotFolder + "/stamp";
        if (std::FILE* out = std::fopen(temporary.c_str(), "wb")) {
          const std::string text = stampText(stamp);
          const bool written = std::fwrite(text.data(), 1, text.size(), out) == text.size();
          if (std::fclose(out) == 0 && written) ::rename(temporary.c_str(), stampPath.c_str());
        }
        outcome.status = Status::Converted;
        outcome.exit = 0;
        outcome.output = finalDrawing;
        outcome.elements = elements;
        return outcome;
      }
      outcome.exit = 0;
      outcome.reason = "the output could not be moved to " + finalDrawing + ": " + errnoText(moveError);
    } else {
      outcome.exit = 0;
      outcome.reason = program + " ended with exit code 0 but its output does not open as a drawing: " + openError;
    }
  } else {
    if (!end.signalled) outcome.exit = end.code;
    outcome.reason = failureReason(facts, end);
  }
  ::unlink(drawing.c_str());
  ::unlink(log.c_str());
  removeOutputs(input.relative);
  return outcome;
}

void Run::worker(unsigned slot) {
  while (!stop_.load()) {
    const std::size_t index = next_.fetch_add(1);
    if (index >= inputs_.size()) break;
    const auto started = Clock::now();
    const Outcome outcome = convertOne(inputs_[index], slot);
    if (outcome.interrupted) break;
    record(inputs_[index], outcome, std::chrono::duration<double>(Clock::now() - started).count());
  }
  if (running_.fetch_sub(1) == 1) {
    const char byte = 'd';
    [[maybe_unused]] const ssize_t written = ::write(wakeWrite_, &byte, 1);
  }
}

std::string duration(double seconds) {
  const long total = static_cast<long>(seconds + 0.5);
  char buffer[32];
  if (total >= 3600) {
    std::snprintf(buffer, sizeof buffer, "%ld:%02ld:%02ld", total / 3600, total / 60 % 60, total % 60);
  } else {
    std::snprintf(buffer, sizeof buffer, "%ld:%02ld", total / 60, total % 60);
  }
  return buffer;
}

void Run::printProgress(bool final) {
  std::size_t done, failures, unknown;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    done = done_;
    failures = failed_;
    unknown = unknown_;
  }
  if (final) {
    std::fprintf(err_, "\r\033[K");
    return;
  }
  const double elapsed = std::chrono::duration<double>(Clock::now() - start_).count();
  const double rate = elapsed > 0 ? static_cast<double>(done) / elapsed : 0.0;
  std::string left = "--:--";
  if (rate > 0) left = duration(static_cast<double>(inputs_.size() - done) / rate);
  std::fprintf(err_, "\r\033[K%zu/%zu done, %zu failed, %zu unknown, %.0f files/s, %s left", done, inputs_.size(),
               failures, unknown, rate, left.c_str());
  std::fflush(err_);
}

int Run::execute() {
  start_ = Clock::now();
  std::error_code error;
  fs::create_directories(options_.outDir, error);
  if (!fs::is_directory(options_.outDir, error)) {
    std::fprintf(err_, "varno convert: cannot create the output folder %s\n", options_.outDir.c_str());
    return kConvertSomeFailed;
  }
  for (const std::string& argument : options_.inputs) {
    if (fs::is_directory(argument, error) && fs::equivalent(argument, options_.outDir, error)) {
      std::fprintf(err_, "varno convert: the output folder %s is also an input folder\n", options_.outDir.c_str());
      return kConvertWrongCommandLine;
    }
  }
  // Shards that share one output folder each keep their own summary.
  std::string summaryPath = options_.summaryPath;
  if (summaryPath.empty() && options_.shardCount > 1) {
    summaryPath = outputPath(options_.outDir,
                             "convert-summary-" + std::to_string(options_.shardIndex) + "-of-" +
                                 std::to_string(options_.shardCount),
                             ".jsonl");
  } else if (summaryPath.empty()) {
    summaryPath = outputPath(options_.outDir, "convert-summary", ".jsonl");
  }
  summary_ = std::fopen(summaryPath.c_str(), "w");
  if (summary_ == nullptr) {
    std::fprintf(err_, "varno convert: cannot write the summary %s: %s\n", summaryPath.c_str(),
                 errnoText(errno).c_str());
    return kConvertSomeFailed;
  }
  struct SummaryClose {
    std::FILE*& file;
    ~SummaryClose() {
      if (file != nullptr) std::fclose(file);
    }
  } summaryClose{summary_};

  for (Input& input : collectInputs(options_.inputs, options_.outDir, summaryPath)) {
    if (inShard(input.relative, options_.shardIndex, options_.shardCount)) inputs_.push_back(std::move(input));
  }
  for (InputKind kind : {InputKind::Emf, InputKind::Wmf, InputKind::Iges, InputKind::Stl, InputKind::Glyph,
                        InputKind::Step})
    converters_[static_cast<int>(kind)] = findConverter(converterProgram(kind));

  tempRoot_ = outputPath(options_.outDir, ".varno-convert-" + hostName() + "-" + std::to_string(::getpid()), "");
  const unsigned jobs = static_cast<unsigned>(
      std::max<std::size_t>(1, std::min<std::size_t>(options_.jobs > 0 ? options_.jobs : availableProcessors(),
                                                     inputs_.size())));
  if (::mkdir(tempRoot_.c_str(), 0700) != 0) {
    std::fprintf(err_, "varno convert: cannot create %s: %s\n", tempRoot_.c_str(), errnoText(errno).c_str());
    return kConvertSomeFailed;
  }
  for (unsigned slot = 0; slot < jobs; ++slot) ::mkdir((tempRoot_ + "/" + std::to_string(slot)).c_str(), 0700);

  int wake[2];
  if (::pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) {
    std::fprintf(err_, "varno convert: %s\n", errnoText(errno).c_str());
    fs::remove_all(tempRoot_, error);
    return kConvertSomeFailed;
  }
  platform::UniqueDescriptor wakeRead(wake[0]), wakeWrite(wake[1]);
  wakeWrite_ = wake[1];
  int stoppedBy = 0;
  {
    StopSignals signals(wakeWrite_);
    children_.assign(jobs, -1);
    running_.store(jobs);
    std::vector<std::thread> workers;
    workers.reserve(jobs);
    for (unsigned slot = 0; slot < jobs; ++slot) workers.emplace_back([this, slot] { worker(slot); });

    std::optional<Clock::time_point> stoppedAt;
    bool forced = false;
    while (running_.load() > 0) {
      pollfd waiting{wakeRead.get(), POLLIN, 0};
      const int timeout = options_.progress ? 200 : stoppedAt ? 500 : -1;
      ::poll(&waiting, 1, timeout);
      char drain[64];
      while (::read(wakeRead.get(), drain, sizeof drain) > 0) {
      }
      const int signal = gSignal.load();
      if ((signal != 0 || stop_.load()) && !stoppedAt) {
        stop_.store(true);
        stoppedBy = signal != 0 ? signal : SIGINT;
        signalChildren(stoppedBy);
        stoppedAt = Clock::now();
      }
      if (stoppedAt && !forced && Clock::now() - *stoppedAt > std::chrono::seconds(3)) {
        signalChildren(SIGKILL);
        forced = true;
      }
      if (options_.progress && running_.load() > 0) printProgress(false);
    }
    for (std::thread& worker : workers) worker.join();
  }
  wakeWrite_ = -1;
  fs::remove_all(tempRoot_, error);
  if (options_.progress) printProgress(true);

  const double elapsed = std::chrono::duration<double>(Clock::now() - start_).count();
  std::fprintf(err_, "varno convert: %s%zu of %zu inputs done: %zu converted, %zu skipped, %zu failed, %zu unknown in %.1f s (%.0f files/s)\n",
               stoppedBy ? "interrupted, " : "", done_, inputs_.size(), converted_, skipped_, failed_, unknown_, elapsed,
               elapsed > 0 ? static_cast<double>(done_) / elapsed : 0.0);
  // A summary that did not reach its file is a failure of the run.
  const bool summaryClosed = std::fclose(summary_) == 0;
  summary_ = nullptr;
  if (summaryFailed_ || !summaryClosed) {
    std::fprintf(err_, "varno convert: the summary %s could not be written completely\n", summaryPath.c_str());
    if (!stoppedBy) return kConvertSomeFailed;
  }
  if (stoppedBy) return 128 + stoppedBy;
  return failed_ + unknown_ > 0 ? kConvertSomeFailed : kConvertAllDone;
}

}  // namespace

int runConvert(const ConvertOptions& options, std::FILE* err) {
  Run run(options, err);
  return run.execute();
}

}  // namespace varno::batch
