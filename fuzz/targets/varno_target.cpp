// The `varno` inspector on any bytes: check, info, dump and dump --json,
// run as the program runs them (on a file; here an anonymous memory file).
// Property: exit codes 0 or 1 only; check and dump say 0 exactly when the
// drawing reader finds the file sound; the JSON dump is well-formed JSON
// whatever the file holds.
#include <sys/mman.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "fuzz/targets/fuzz_targets.h"
#include "model/reader/drawing_reader.h"
#include "tools/varno/varno_cli.h"

namespace varno::fuzz {
namespace {

// A strict JSON syntax check (RFC 8259): one value, nothing behind it.
class JsonChecker {
 public:
  explicit JsonChecker(const std::string& text) : s_(text) {}

  std::string check() {
    skipSpace();
    if (!value(0)) return error_.empty() ? "malformed JSON at " + std::to_string(i_) : error_;
    skipSpace();
    if (i_ != s_.size()) return "bytes behind the JSON value at " + std::to_string(i_);
    return {};
  }

 private:
  bool value(int depth) {
    if (depth > 64) return fail("nesting too deep");
    if (i_ >= s_.size()) return fail("JSON ends early");
    const char c = s_[i_];
    if (c == '{') return object(depth);
    if (c == '[') return array(depth);
    if (c == '"') return string();
    if (c == '-' || (c >= '0' && c <= '9')) return number();
    return literal("true") || literal("false") || literal("null") || fail("unexpected character");
  }
  bool object(int depth) {
    ++i_;
    skipSpace();
    if (peek('}')) return ++i_, true;
    for (;;) {
      skipSpace();
      if (!peek('"') || !string()) return fail("object key is not a string");
      skipSpace();
      if (!peek(':')) return fail("missing ':'");
      ++i_;
      skipSpace();
      if (!value(depth + 1)) return false;
      skipSpace();
      if (peek(',')) {
        ++i_;
        continue;
      }
      if (peek('}')) return ++i_, true;
      return fail("missing ',' or '}'");
    }
  }
  bool array(int depth) {
    ++i_;
    skipSpace();
    if (peek(']')) return ++i_, true;
    for (;;) {
      skipSpace();
      if (!value(depth + 1)) return false;
      skipSpace();
      if (peek(',')) {
        ++i_;
        continue;
      }
      if (peek(']')) return ++i_, true;
      return fail("missing ',' or ']'");
    }
  }
  bool string() {
    ++i_;
    while (i_ < s_.size()) {
      const unsigned char c = static_cast<unsigned char>(s_[i_++]);
      if (c == '"') return true;
      if (c < 0x20) return fail("raw control character in a string");
      if (c >= 0x80) return fail("non-ASCII byte in a string");
      if (c != '\\') continue;
      if (i_ >= s_.size()) break;
      const char e = s_[i_++];
      if (e == 'u') {
        for (int k = 0; k < 4; ++k, ++i_) {
          if (i_ >= s_.size() || !std::isxdigit(static_cast<unsigned char>(s_[i_]))) {
            return fail("bad \\u escape");
          }
        }
      } else if (std::string("\"\\/bfnrt").find(e) == std::string::npos) {
        return fail("bad escape");
      }
    }
    return fail("unterminated string");
  }
  bool number() {
    const std::size_t start = i_;
    if (peek('-')) ++i_;
    if (peek('0')) {
      ++i_;
    } else if (!digits()) {
      return fail("bad number");
    }
    if (peek('.')) {
      ++i_;
      if (!digits()) return fail("bad fraction");
    }
    if (peek('e') || peek('E')) {
      ++i_;
      if (peek('+') || peek('-')) ++i_;
      if (!digits()) return fail("bad exponent");
    }
    return i_ > start;
  }
  bool digits() {
    const std::size_t start = i_;
    while (i_ < s_.size() && s_[i_] >= '0' && s_[i_] <= '9') ++i_;
    return i_ > start;
  }
  bool literal(const char* word) {
    const std::string w(word);
    if (s_.compare(i_, w.size(), w) != 0) return false;
    i_ += w.size();
    return true;
  }
  bool peek(char c) const { return i_ < s_.size() && s_[i_] == c; }
  void skipSpace() {
    while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\n' || s_[i_] == '\r' || s_[i_] == '\t')) ++i_;
  }
  bool fail(const char* what) {
    if (error_.empty()) error_ = std::string(what) + " at byte " + std::to_string(i_);
    return false;
  }

  const std::string& s_;
  std::size_t i_ = 0;
  std::string error_;
};

// Output of one subcommand, gathered in memory.
struct Captured {
  int exitCode = -1;
  std::string out;
};

Captured runCommand(tools::CommandFunction command, const tools::CommandArgs& args) {
  Captured c;
  char* buffer = nullptr;
  std::size_t length = 0;
  std::FILE* out = open_memstream(&buffer, &length);
  std::FILE* err = std::fopen("/dev/null", "w");
  if (out != nullptr && err != nullptr) {
    c.exitCode = command(args, out, err);
    std::fflush(out);
    c.out.assign(buffer, length);
  }
  if (out != nullptr) std::fclose(out);
  if (err != nullptr) std::fclose(err);
  std::free(buffer);
  return c;
}

// The input as a file the commands can open by path.
class InputFile {
 public:
  InputFile(const std::uint8_t* data, std::size_t size)
      : descriptor_(memfd_create("varno-fuzz-input", MFD_CLOEXEC)) {
    if (descriptor_ < 0) return;
    std::size_t done = 0;
    while (done < size) {
      const ssize_t put = ::write(descriptor_, data + done, size - done);
      if (put <= 0) return;
      done += static_cast<std::size_t>(put);
    }
    path_ = "/proc/self/fd/" + std::to_string(descriptor_);
  }
  ~InputFile() {
    if (descriptor_ >= 0) ::close(descriptor_);
  }
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;
  const std::string& path() const { return path_; }

 private:
  int descriptor_;
  std::string path_;
};

}  // namespace

Finding runVarnoTarget(const std::uint8_t* data, std::size_t size) {
  InputFile file(data, size);
  if (file.path().empty()) return {};  // no memory files here
  std::string error;
  const bool sound = reader::checkDrawing(data, size, nullptr, error);
  const int expected = sound ? tools::kVarnoOk : tools::kVarnoFault;

  const Captured check = runCommand(tools::commandCheck, {file.path()});
  if (check.exitCode != expected) return "varno check exits " + std::to_string(check.exitCode);
  const Captured info = runCommand(tools::commandInfo, {file.path()});
  if (info.exitCode != tools::kVarnoOk && info.exitCode != tools::kVarnoFault) {
    return "varno info exits " + std::to_string(info.exitCode);
  }
  if (sound && info.exitCode != tools::kVarnoOk) return "varno info refuses a sound drawing";
  const Captured dump = runCommand(tools::commandDump, {file.path()});
  if (dump.exitCode != expected) return "varno dump exits " + std::to_string(dump.exitCode);
  const Captured json = runCommand(tools::commandDump, {"--json", file.path()});
  if (json.exitCode != expected) return "varno dump --json exits " + std::to_string(json.exitCode);
  const std::string syntax = JsonChecker(json.out).check();
  if (!syntax.empty()) return "varno dump --json writes invalid JSON: " + syntax;
  return {};
}

}  // namespace varno::fuzz
