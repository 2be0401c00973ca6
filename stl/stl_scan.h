// Scanning of ASCII STL lines.
//
// The lines of an ASCII STL file are tested with the patterns "%s", "%s %s",
// "%s %f %f %f" and "%s %s %f %f %f" as the C library's sscanf reads them in
// the C locale, and each number gets the value strtof gives for the
// characters sscanf takes for it. This scanner reproduces that exactly, so a
// file is accepted or refused, and read, as with sscanf, but without its
// per-call cost and without any locale:
//
// - a line ends at its first NUL byte;
// - white space is ' ', '\t', '\n', '\v', '\f', '\r'; a blank in the pattern
//   skips any amount of it, and so does each conversion before it starts;
// - a word (%s) is a run of bytes other than white space;
// - a number (%f) takes the characters that could continue a number: an
//   optional sign, then "nan", "inf" or "infinity" (any case), or digits
//   with at most one '.', an exponent 'e' (with an optional sign and digits)
//   after at least one digit, or after "0x" hexadecimal digits and a 'p'
//   exponent. The characters taken are converted as strtof converts them
//   (which may use only a prefix: "1e" gives 1), and the scan fails when
//   nothing but a sign, or only "0x", was taken, or when no prefix of them
//   is a number ("."), or "inf"/"infinity" is misspelt ("infin").
//
// Decimal numbers are converted with std::from_chars (exact, as strtof
// rounds); the rare hexadecimal, infinite, NaN and out-of-range forms go
// through strtof_l with the C locale.
#pragma once

#include <cstddef>
#include <string_view>

namespace varno::stl {

// White space as isspace() sees it in the C locale.
inline bool isScanSpace(char c) {
  // ' ', or '\t' '\n' '\v' '\f' '\r', which are 9 to 13
  return c == ' ' || static_cast<unsigned char>(c - '\t') < 5;
}



class LineScanner {
 public:
  // The line up to its first NUL (or its length).
  LineScanner(const char* line, std::size_t length);
  // A line known to hold no NUL in its first length bytes.
  static LineScanner withoutNul(const char* line, std::size_t length) {
    return LineScanner(line, line + length);
  }

  // Skips white space.
  void skipSpace() {
    while (cursor_ != end_ && isScanSpace(*cursor_)) ++cursor_;
  }
  // %s: skips white space, then takes a word. False at the end of the line.
  bool word(std::string_view& out) {
    skipSpace();
    if (cursor_ == end_) return false;
    const char* start = cursor_;
    while (cursor_ != end_ && !isScanSpace(*cursor_)) ++cursor_;
    out = std::string_view(start, static_cast<std::size_t>(cursor_ - start));
    return true;
  }
  // %f: skips white space, then takes a number. False when none can be read.
  bool number(float& out);

  const char* position() const { return cursor_; }

 private:
  LineScanner(const char* begin, const char* end) : cursor_(begin), end_(end) {}
  bool numberGeneral(float& out);

  const char* cursor_;
  const char* end_;
};

// True when the word begins with the lower-case keyword, ignoring case
// (the comparison runs over the keyword's length; longer words pass).
inline bool startsWithKeyword(std::string_view word, std::string_view keyword) {
  if (word.size() < keyword.size()) return false;
  for (std::size_t i = 0; i < keyword.size(); ++i) {
    const char c = word[i];
    if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c) != keyword[i]) return false;
  }
  return true;
}

// Scans a line as sscanf(line, format, ...) does for a format made of %s,
// %f and blanks, returning the number of fields stored (never EOF: an empty
// result is 0). Up to 8 words and 8 numbers; used by tests and as the
// reference form of the patterns above.
struct ScanResult {
  int fields = 0;
  std::string_view words[8];
  float numbers[8] = {};
};
ScanResult scanLine(const char* line, std::size_t length, std::string_view format);

}  // namespace varno::stl
