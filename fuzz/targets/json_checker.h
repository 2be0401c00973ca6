// SPDX-License-Identifier: Apache-2.0
// A strict JSON syntax check (RFC 8259) for what `varno --json` writes:
// one value, nothing behind it, and only ASCII in strings (varno escapes
// everything else). Used by the varno fuzz target and the varno tests.
//
//   const std::string fault = varno::fuzz::JsonChecker(text).check();  // "" when well-formed
#pragma once

#include <cctype>
#include <string>

namespace varno::fuzz {

// A strict JSON syntax check (RFC 8259): one value, nothing behind it.
class JsonChecker {
 public:
  // Keeps a reference to the text, so the string must outlive the checker.
  explicit JsonChecker(const std::string& text) : s_(text) {}

  // Good for one call per object: the position and the first error are not reset.
  std::string check() {
    skipSpace();
    if (!value(0)) return error_.empty() ? "malformed JSON at " + std::to_string(i_) : error_;
    skipSpace();
    if (i_ != s_.size()) return "bytes behind the JSON value at " + std::to_string(i_);
    return {};
  }

 private:
  // Reads one value starting at the current byte; callers skip the white space before it. The
  // depth limit bounds the recursion: the outermost value has depth 0, so 65 nested arrays pass
  // and a value inside the 65th fails.
  bool value(int depth) {
    if (depth > 64) return fail("nesting too deep");
    if (i_ >= s_.size()) return fail("JSON ends early");
    const char c = s_[i_];
    if (c == '{') return object(depth);
    if (c == '[') return array(depth);
    if (c == '"') return string();
    if (c == '-' || (c >= '0' && c <= '9')) return number();
    // A literal that does not match records no error and leaves the position alone, so the next
    // word can be tried.
    return literal("true") || literal("false") || literal("null") || fail("unexpected character");
  }
  bool object(int depth) {
    ++i_;
    skipSpace();
    if (peek('}')) return ++i_, true;
    for (;;) {
      skipSpace();
      // After a comma the loop comes back here and demands a key, which refuses {"a":1,}.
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
      // Unsigned, because with a signed char bytes from 0x80 up would be negative and be reported
      // as control characters.
      const unsigned char c = static_cast<unsigned char>(s_[i_++]);
      if (c == '"') return true;
      if (c < 0x20) return fail("raw control character in a string");
      if (c >= 0x80) return fail("non-ASCII byte in a string");
      if (c != '\\') continue;
      // A backslash as the last byte ends up as an unterminated string.
      if (i_ >= s_.size()) break;
      const char e = s_[i_++];
      if (e == 'u') {
        // Checks four hex digits only; surrogates need not come in pairs.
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
    // A leading zero stands alone: 01 stops behind the 0, and the caller then refuses the 1 as a
    // stray byte.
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
    // compare stops at the end of the text, so a cut-off "tru" is simply unequal.
    if (s_.compare(i_, w.size(), w) != 0) return false;
    i_ += w.size();
    return true;
  }
  bool peek(char c) const { return i_ < s_.size() && s_[i_] == c; }
  void skipSpace() {
    while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\n' || s_[i_] == '\r' || s_[i_] == '\t')) ++i_;
  }
  bool fail(const char* what) {
    // The first error wins, so the innermost cause survives when object() reports a bad key after
    // string() has failed.
    if (error_.empty()) error_ = std::string(what) + " at byte " + std::to_string(i_);
    return false;
  }

  const std::string& s_;
  std::size_t i_ = 0;
  std::string error_;
};

}  // namespace varno::fuzz
