// SPDX-License-Identifier: Apache-2.0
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
// Lines are scanned in place: each is followed by a NUL and by a few more
// readable bytes, so the scanner stops at the NUL without counting and may
// look at sixteen bytes at once. A number laid out as the one before it
// (the same digits, point and exponent in the same places, see NumberShape)
// is recognised from its sixteen bytes at once. Plain decimal numbers with a mantissa below
// 2^53 and a power of ten up to 22 are converted exactly with one double
// operation (see exactFloat in stl_scan.cpp); other decimals go through
// std::from_chars (exact, as strtof rounds); the rare hexadecimal,
// infinite, NaN and out-of-range forms go through strtof_l with the C
// locale.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace varno::stl {

inline bool isScanDigit(char c) { return c >= '0' && c <= '9'; }

// c in lower case, for the letters of the C locale.
inline char scanLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

// White space as isspace() sees it in the C locale.
inline bool isScanSpace(char c) {
  // ' ' (32), or '\t' '\n' '\v' '\f' '\r', which are 9 to 13
  const unsigned char u = static_cast<unsigned char>(c);
  return u <= 32 && ((std::uint64_t{0x100003E00} >> u) & 1) != 0;
}

// White space other than a line end (CR, LF): ' ', '\t', '\v', '\f'.
inline bool isScanBlank(char c) {
  // ' ' (32), '\t' (9), '\v' (11) and '\f' (12)
  const unsigned char u = static_cast<unsigned char>(c);
  return u <= 32 && ((std::uint64_t{0x100001A00} >> u) & 1) != 0;
}

// Readable bytes that a scanned line must have behind its NUL.
inline constexpr std::size_t kScanLookahead = 15;

// The eight bytes at p as one number, p[0] in the lowest byte.
inline std::uint64_t loadEightBytes(const char* p) {
  std::uint64_t bytes;
  std::memcpy(&bytes, p, sizeof bytes);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  bytes = __builtin_bswap64(bytes);
#endif
  return bytes;
}

// A lower-case keyword of one to eight letters, packed so that eight bytes
// of a line are compared with it at once, ignoring case.
class Keyword {
 public:
  constexpr explicit Keyword(std::string_view letters) : text_(letters) {
    for (std::size_t i = 0; i < letters.size() && i < 8; ++i) {
      packed_ |= static_cast<std::uint64_t>(static_cast<unsigned char>(letters[i])) << (8 * i);
      mask_ |= std::uint64_t{0xFF} << (8 * i);
    }
  }
  std::string_view text() const { return text_; }
  // True when the bytes at p (a NUL-terminated text with kScanLookahead
  // readable bytes behind its NUL) begin with the keyword in any case.
  // Setting bit 5 of a byte gives a lower-case letter only for that letter
  // and its upper-case form; a NUL matches no letter, so a match never
  // runs past the end of the text.
  bool begins(const char* p) const { return ((loadEightBytes(p) | 0x2020202020202020u) & mask_) == packed_; }

 private:
  std::string_view text_;
  std::uint64_t packed_ = 0;
  std::uint64_t mask_ = 0;
};

// The layout of a plain decimal number, without its sign: integer digits,
// a point and fraction digits, an exponent 'e' or 'E' with a sign and one
// or two digits ("1.234560e+01"), fifteen characters at most, followed by
// white space or the end of the line. The numbers of one file mostly share
// a layout; a number that has the layout of the one before it is checked
// against it in one comparison of sixteen bytes, its digits are taken from
// places known in advance, and its end is known without looking at each
// byte. The scanner learns the layout from the numbers it reads.
struct NumberShape {
  // '0' for a digit, '.', 'e' for either case, '+' for either sign. While
  // no layout is learnt, an 'E' that no byte matches (an 'E' is taken as 'e').
  alignas(16) char pattern[16] = {'E'};
  std::uint32_t mask = 1;  // one bit for each byte of the number
  std::uint8_t length = 0;
  std::uint8_t integerDigits = 0;   // 1 to 8
  std::uint8_t fractionDigits = 0;  // 0 to 8, behind the point
  std::uint8_t exponentAt = 0;      // the first exponent digit
  std::uint8_t exponentDigits = 0;  // 0 (no exponent), 1 or 2
  bool exponentSign = false;        // a sign before the exponent digits
  // When the integer digits, the point and the fraction digits fit eight
  // bytes: the bytes of the integer digits, set (as loadEightBytes orders them).
  std::uint64_t integerBytes = 0;
};

class LineScanner {
 public:
  // line[visibleLength] must be a NUL, the first in the line, with at least
  // kScanLookahead readable bytes behind it, as readLine and PaddedLine
  // give them.
  LineScanner(const char* line, std::size_t visibleLength) : cursor_(line), end_(line + visibleLength) {}

  // Skips white space (the NUL at the end is none).
  void skipSpace() {
    while (isScanSpace(*cursor_)) ++cursor_;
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
  // Skips white space, blanks eight at a time (for indentation).
  void skipIndentation() {
    while (*cursor_ == ' ' && cursor_[1] == ' ') {
      // Bytes that are no blank are not zero once blanks are cleared; the
      // lowest of them is the first (cursor_ has not passed the NUL).
      const std::uint64_t others = loadEightBytes(cursor_) ^ 0x2020202020202020u;
      cursor_ += others == 0 ? 8 : static_cast<unsigned>(__builtin_ctzll(others)) / 8;
    }
    skipSpace();
  }
  // %s with a word that begins with the keyword: the same as word() and
  // startsWithKeyword() together, the position being defined only on success.
  bool keyword(const Keyword& keyword) {
    skipIndentation();
    if (!keyword.begins(cursor_)) return false;
    // Keyword letters are neither blank nor NUL, so the word is at least as long.
    cursor_ += keyword.text().size();
    while (cursor_ != end_ && !isScanSpace(*cursor_)) ++cursor_;
    return true;
  }
  // %f: skips white space, then takes a number. False when none can be read.
  bool number(float& out);
  // %f count times, stopping at the first that fails; shape keeps the
  // layout of the numbers from call to call (the values are the same).
  bool numbers(float* out, int count);
  bool numbers(float* out, int count, NumberShape& shape);
  // numbers(out, count, shape) on text whose line end is still a CR or LF,
  // not a NUL (a line read in place, see PlainLine in facet_reading.h):
  // only blanks are skipped before each number, so no number is taken from
  // behind the line end. A number stops at a CR or LF as at a NUL, so the
  // numbers read, and where the scan stops, are those of the line ended by
  // a NUL there; false when they are not all on the line.
  bool numbersInLine(float* out, int count, NumberShape& shape);

  const char* position() const { return cursor_; }

 private:
  friend class FacetLayout;
  template <bool withinLine>
  bool takeNumber(float& out, NumberShape* shape);
  bool numberGeneral(float& out);
  bool convertDecimal(const char* digits, const char* stop, bool negative, float& out);

  const char* cursor_;
  const char* end_;
};

// The text of an ASCII facet as an exporter lays it out: the same bytes
// (indentation, keywords, blanks, line ends) around the twelve numbers of
// every facet. Learnt from the text of one facet, it reads a facet that has
// the same bytes around its numbers in one go: the twelve numbers are
// scanned where the text between them ends, and the text is compared in
// blocks of sixteen bytes, instead of each line being looked at on its own.
//
// The facets it reads are those, with the same values and the same length,
// that the reading line by line (readLine and the line tests, or the lines
// read in place) reads: the text it compares is that of a facet that this
// reading took (no NUL, each of its seven lines below 255 characters, every
// line end as readLine pairs it), the numbers are scanned as that reading
// scans them, and every line is held below 255 characters as readLine
// holds it. Anything else is no match and is left to that reading.
class FacetLayout {
 public:
  // The most bytes a facet it reads can span (seven lines of at most 254
  // characters, their line ends and the byte looked at behind the last).
  static constexpr std::size_t kMaxFacetBytes = 7 * 256 + 1;
  // The bytes from a facet's beginning that read() may look at.
  static constexpr std::size_t kReadableBytes = kMaxFacetBytes + 256 + 32;

  bool known() const { return known_; }

  // Learns the layout of the facet text [begin, end), a whole facet that was
  // read line by line, with the bytes behind end readable up to a NUL.
  // Leaves no layout when the text has one this cannot hold.
  void learn(const char* begin, const char* end);

  // Reads the facet at text (kReadableBytes readable bytes) into
  // facet (normal, vertices 1 to 3) when it has the layout: its length,
  // else 0. shape is used and learnt as by the reading of the lines.
  // A facet whose normal has the bytes of the normal read before takes its
  // values without scanning them again.
  std::size_t read(const char* text, float* facet, NumberShape& shape);

 private:
  static constexpr int kSegments = 13;          // around and between the numbers
  static constexpr std::size_t kMaxText = 256;  // all the segments' bytes
  struct Segment {
    std::uint16_t at = 0;      // in text_
    std::uint16_t length = 0;  // in bytes
    // Where the first line end in the segment is, and where the line behind
    // its last line end starts (after the paired line end, if any), both
    // from its beginning; firstBreak is -1 in a segment without line end.
    std::int16_t firstBreak = -1;
    std::int16_t lineStart = 0;
  };
  bool known_ = false;
  bool lastEndPaired_ = false;  // the last line end already takes two bytes
  Segment segments_[kSegments];
  char text_[kMaxText + 16] = {};
  // The last normal read: its bytes, the byte behind them, and its values;
  // normalLength_ is 0 when none is kept.
  std::uint8_t normalLength_ = 0;
  char normalText_[64 + 16] = {};
  float normal_[3] = {};
};

// A copy of a line, with the NUL and look-ahead room that LineScanner needs
// (tests, and scanLine below).
class PaddedLine {
 public:
  PaddedLine(const char* line, std::size_t length);
  LineScanner scanner() const { return LineScanner(bytes_.data(), visibleLength_); }
  const char* text() const { return bytes_.data(); }

 private:
  std::string bytes_;
  std::size_t visibleLength_;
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
// reference form of the patterns above. A shape, when given, is used and
// learnt as the reading of a file does.
struct ScanResult {
  int fields = 0;
  std::string words[8];
  float numbers[8] = {};
};
ScanResult scanLine(const char* line, std::size_t length, std::string_view format, NumberShape* shape = nullptr);

}  // namespace varno::stl
