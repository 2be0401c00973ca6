// SPDX-License-Identifier: Apache-2.0
#include "stl/stl_scan.h"

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace varno::stl {
namespace {

inline bool isDigit(char c) { return isScanDigit(c); }

inline char lower(char c) { return scanLower(c); }

constexpr std::uint64_t kEachByte = 0x0101010101010101;

// How many of the eight bytes (0 to 8), from the lowest, are digits. A byte
// is a digit when its high nibble is 3 and stays 3 after adding 6; the
// carries that bytes above 0xF9 pass upward only reach bytes behind the
// first non-digit.
inline unsigned leadingDigits(std::uint64_t bytes) {
  const std::uint64_t highNibbles = 0xF0 * kEachByte;
  const std::uint64_t threes = 0x30 * kEachByte;
  const std::uint64_t misses = ((bytes & highNibbles) ^ threes) | (((bytes + 6 * kEachByte) & highNibbles) ^ threes);
  return misses == 0 ? 8 : static_cast<unsigned>(__builtin_ctzll(misses)) / 8;
}

// The value of the n (1 to 8) lowest bytes, all digits, the lowest byte
// being the first digit.
inline std::uint64_t digitsValue(std::uint64_t bytes, unsigned n) {
  // Digit values, moved up so that the last digit is the top byte; the
  // zero bytes shifted in below are leading zeros. (Borrows of the
  // subtraction start at the first non-digit, which is shifted out.)
  std::uint64_t v = (bytes - 0x30 * kEachByte) << (8 * (8 - n));
  v = v * 10 + (v >> 8);  // bytes 0, 2, 4 and 6 now hold pairs of digits
  const std::uint64_t pairs = 0x000000FF000000FF;
  // pair 0 * 10^6 + pair 2 * 10^2 and pair 1 * 10^4 + pair 3, in the top half
  return ((v & pairs) * (100 + (1000000ull << 32)) + ((v >> 16) & pairs) * (1 + (10000ull << 32))) >> 32;
}

// Takes the digits at p into mantissa, eight bytes at a time (the NUL that
// ends the line ends the digits, and the look-ahead stays within its
// padding). The mantissa wraps once more than 19 digits came: the caller
// counts digits. Returns the first byte that is no digit.
inline const char* takeDigits(const char* p, std::uint64_t& mantissa) {
  static constexpr std::uint64_t kScales[9] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};
  for (;;) {
    const std::uint64_t bytes = loadEightBytes(p);
    const unsigned n = leadingDigits(bytes);
    if (n == 0) return p;
    mantissa = mantissa * kScales[n] + digitsValue(bytes, n);
    p += n;
    if (n < 8) return p;
  }
}

// m * 10^power rounded to float exactly as strtof rounds it, for m < 2^53
// and |power| <= 22; false for the rare values this cannot decide.
//
// Rounding a double d to float gives the float nearest the true value x
// unless a midpoint between two floats lies between x and d (midpoints
// are doubles). The results lie between 1e-22 and 1e38, normal floats whose
// last bit is the double's 29th from the bottom, so the low 29 bits of d
// tell how far it is from the nearest midpoint, in units of its last place.
// - power >= 0: m and 10^power are exact doubles, so d = m * 10^power is
//   the double nearest x; rounding to nearest keeps x and d on the same
//   side of every double, so only d being a midpoint itself is in doubt.
// - power < 0: 10^power is not a double. m times the double nearest it is
//   within two units of d's last place of x (two roundings, each at most
//   half a unit relative to the value), so it is safe more than 8 units
//   away from a midpoint. Nearer, the division m / 10^-power, which rounds
//   once, decides as for power >= 0. (Division is slow; this is rare.)
inline bool exactFloat(std::uint64_t mantissa, int power, float& out) {
  // Up to 2^24 the mantissa is an exact float, and so are the powers of
  // ten up to 10^10 (5^10 < 2^24): one float multiplication or division
  // of exact operands rounds once, to the float nearest the true value.
  // This takes the usual seven-digit numbers without any test of the result.
  static constexpr float kFloatPowers[11] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f, 1e6f, 1e7f, 1e8f, 1e9f, 1e10f};
  if (mantissa <= (std::uint64_t{1} << 24) && power >= -10 && power <= 10) {
    const float m = static_cast<float>(mantissa);
    out = power < 0 ? m / kFloatPowers[-power] : m * kFloatPowers[power];
    return true;
  }
  static constexpr double kPowers[23] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                         1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  static constexpr double kInversePowers[23] = {1e0,   1e-1,  1e-2,  1e-3,  1e-4,  1e-5,  1e-6,  1e-7,
                                                1e-8,  1e-9,  1e-10, 1e-11, 1e-12, 1e-13, 1e-14, 1e-15,
                                                1e-16, 1e-17, 1e-18, 1e-19, 1e-20, 1e-21, 1e-22};
  constexpr std::uint64_t kDropped = (std::uint64_t{1} << 29) - 1;
  constexpr std::uint64_t kMidpoint = std::uint64_t{1} << 28;
  const double m = static_cast<double>(mantissa);
  double d;
  std::uint64_t bits;
  if (power < 0) {
    d = m * kInversePowers[-power];
    std::memcpy(&bits, &d, sizeof bits);
    const std::uint64_t dropped = bits & kDropped;
    const std::uint64_t distance = dropped > kMidpoint ? dropped - kMidpoint : kMidpoint - dropped;
    if (distance > 8) {
      out = static_cast<float>(d);
      return true;
    }
    d = m / kPowers[-power];
  } else {
    d = m * kPowers[power];
  }
  std::memcpy(&bits, &d, sizeof bits);
  if ((bits & kDropped) == kMidpoint) return false;
  out = static_cast<float>(d);
  return true;
}

// value, negated when negative, without a branch (signs vary from number
// to number as the values do).
inline float withSign(float value, bool negative) {
  std::uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  bits ^= static_cast<std::uint32_t>(negative) << 31;
  std::memcpy(&value, &bits, sizeof bits);
  return value;
}

inline bool isSpaceOrNul(char c) { return c == '\0' || isScanSpace(c); }

#if defined(__SSE2__)
// The bits of the sixteen bytes at p that match the shape's pattern, once
// digits, 'E' and '-' are taken as '0', 'e' and '+'.
inline unsigned matchingBytes(const char* p, const NumberShape& shape) {
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i digits =
      _mm_and_si128(_mm_cmpgt_epi8(bytes, _mm_set1_epi8('0' - 1)), _mm_cmplt_epi8(bytes, _mm_set1_epi8('9' + 1)));
  __m128i classes = _mm_or_si128(bytes, _mm_and_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('E')), _mm_set1_epi8(0x20)));
  classes = _mm_xor_si128(classes, _mm_and_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('-')), _mm_set1_epi8('-' ^ '+')));
  classes = _mm_or_si128(_mm_andnot_si128(digits, classes), _mm_and_si128(digits, _mm_set1_epi8('0')));
  const __m128i pattern = _mm_load_si128(reinterpret_cast<const __m128i*>(shape.pattern));
  return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(classes, pattern)));
}
constexpr bool kShapes = true;
#else
inline unsigned matchingBytes(const char*, const NumberShape&) { return 0; }
constexpr bool kShapes = false;
#endif

// True when the number at p (behind its sign) has the shape's layout and
// ends there: the scan of takeNumber would take exactly its bytes.
inline bool hasShape(const char* p, const NumberShape& shape) {
  return (matchingBytes(p, shape) & shape.mask) == shape.mask && isSpaceOrNul(p[shape.length]);
}

// The mantissa and the power of ten of its last digit, for a number that
// has the shape (at most fifteen digits: the mantissa is below 2^53).
inline std::uint64_t shapedMantissa(const char* p, const NumberShape& shape, int& power) {
  static constexpr std::uint64_t kScales[9] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};
  std::uint64_t mantissa;
  if (shape.integerBytes != 0) {
    // Digits, the point and digits in eight bytes: the point is taken out
    // and all the digits are converted at once.
    const std::uint64_t bytes = loadEightBytes(p);
    const std::uint64_t digits = (bytes & shape.integerBytes) | ((bytes >> 8) & ~shape.integerBytes);
    mantissa = digitsValue(digits, static_cast<unsigned>(shape.integerDigits + shape.fractionDigits));
  } else if (mantissa = digitsValue(loadEightBytes(p), shape.integerDigits); shape.fractionDigits != 0) {
    const char* const fraction = p + shape.integerDigits + 1;
    mantissa = mantissa * kScales[shape.fractionDigits] + digitsValue(loadEightBytes(fraction), shape.fractionDigits);
  }
  int exponent = 0;
  if (shape.exponentDigits != 0) {
    const char* const digits = p + shape.exponentAt;
    exponent = shape.exponentDigits == 2 ? 10 * (digits[0] - '0') + (digits[1] - '0') : digits[0] - '0';
    // The signs of exponents follow the values, not the layout: the
    // negation is arithmetic, as a branch would mostly be mispredicted.
    const int negation = -static_cast<int>(shape.exponentSign && digits[-1] == '-');  // 0 or -1
    exponent = (exponent ^ negation) - negation;
  }
  power = exponent - shape.fractionDigits;
  return mantissa;
}

// Learns the layout of the number [digits, end) that the general scan took
// (integerDigits digits, then a point when point is set, fractionDigits
// digits, then the exponent part up to end), when it is one a shape can hold.
void learnShape(NumberShape& shape, const char* digits, const char* end, std::size_t integerDigits, bool point,
                int fractionDigits) {
  shape = NumberShape{};  // none, unless this number's layout can be held
  const std::size_t length = static_cast<std::size_t>(end - digits);
  if (integerDigits < 1 || integerDigits > 8 || fractionDigits > 8 || length > 15 || !isSpaceOrNul(*end)) return;
  std::size_t at = integerDigits + (point ? 1 : 0) + static_cast<std::size_t>(fractionDigits);
  NumberShape learnt;
  if (at < length) {  // an exponent: 'e', an optional sign, one or two digits
    std::size_t first = at + 1;
    learnt.exponentSign = digits[first] == '+' || digits[first] == '-';
    if (learnt.exponentSign) ++first;
    if (length <= first || length - first > 2) return;
    learnt.exponentAt = static_cast<std::uint8_t>(first);
    learnt.exponentDigits = static_cast<std::uint8_t>(length - first);
  }
  for (std::size_t i = 0; i < 16; ++i) {
    const char c = i < length ? digits[i] : '\0';
    learnt.pattern[i] = isDigit(c) ? '0' : c == '-' ? '+' : lower(c);
  }
  learnt.length = static_cast<std::uint8_t>(length);
  learnt.integerDigits = static_cast<std::uint8_t>(integerDigits);
  learnt.fractionDigits = static_cast<std::uint8_t>(fractionDigits);
  if (point && fractionDigits != 0 && integerDigits + 1 + static_cast<std::size_t>(fractionDigits) <= 8) {
    learnt.integerBytes = (std::uint64_t{1} << (8 * integerDigits)) - 1;
  }
  learnt.mask = (1u << length) - 1;
  shape = learnt;
}

}  // namespace

PaddedLine::PaddedLine(const char* line, std::size_t length) : bytes_(line, length), visibleLength_(0) {
  visibleLength_ = std::strlen(bytes_.c_str());
  bytes_.append(kScanLookahead, '\0');
}

// Inlined into number() and numbers(), so that the numbers of a line are
// read in one call. withinLine: the white space skipped before the number
// is blanks only, no CR or LF (see numbersInLine).
template <bool withinLine>
__attribute__((always_inline)) inline bool LineScanner::takeNumber(float& out, NumberShape* shape) {
  // The position is kept in a local and advanced by branches that follow
  // the file's regular layout (signs, too, are mostly alike from number to
  // number), so the processor runs ahead instead of waiting for each byte.
  const char* p = cursor_;
  while (withinLine ? isScanBlank(*p) : isScanSpace(*p)) ++p;
  const char* const start = p;

  // Fast path: a plain decimal number, the characters of a scan that takes
  // digits, one '.', then an 'e' (after a digit) with an optional sign and
  // digits, in this order. Anything else takes the general path.
  const bool negative = *p == '-';
  p += static_cast<int>(negative) | static_cast<int>(*p == '+');
  const char* const digitsStart = p;
  float value;
  if (kShapes && shape != nullptr && hasShape(p, *shape)) {
    // The same characters as below, read at the places the shape gives.
    int power;
    const std::uint64_t mantissa = shapedMantissa(p, *shape, power);
    p += shape->length;
    cursor_ = p;
    if (static_cast<unsigned>(power + 22) <= 44 && exactFloat(mantissa, power, value)) {
      out = withSign(value, negative);
      return true;
    }
    return convertDecimal(digitsStart, p, negative, out);
  }
  // The integer part is mostly short, so it is taken byte by byte.
  std::uint64_t mantissa = 0;
  for (; isDigit(*p); ++p) mantissa = mantissa * 10 + static_cast<std::uint64_t>(*p - '0');
  std::size_t digitCount = static_cast<std::size_t>(p - digitsStart);
  int fractionDigits = 0;
  const bool point = *p == '.';
  if (point) {
    const char* const fractionStart = ++p;
    p = takeDigits(p, mantissa);
    fractionDigits = static_cast<int>(p - fractionStart);  // lines are at most 255 bytes
    digitCount += static_cast<std::size_t>(fractionDigits);
  }
  if (digitCount == 0 || (lower(*p) == 'x' && p == digitsStart + 1 && *digitsStart == '0')) {
    cursor_ = start;
    return numberGeneral(out);  // inf, nan, hexadecimal, ".", a word...
  }
  int power = -fractionDigits;  // of the mantissa's last digit
  if (lower(*p) == 'e') {
    // The 'e' and its sign are taken even when no digit follows; then the
    // exponent is not part of the number ("1e", "1e+").
    ++p;
    const bool exponentNegative = *p == '-';
    p += static_cast<int>(exponentNegative) | static_cast<int>(*p == '+');
    int exponent = 0;
    if (isDigit(p[0]) && isDigit(p[1]) && !isDigit(p[2])) {
      exponent = 10 * (p[0] - '0') + (p[1] - '0');  // the usual two digits
      p += 2;
    } else {
      for (; isDigit(*p); ++p) exponent = exponent < 100000 ? exponent * 10 + (*p - '0') : exponent;
    }
    power += exponentNegative ? -exponent : exponent;
  }
  cursor_ = p;
  if (kShapes && shape != nullptr) {  // a number of another layout
    learnShape(*shape, digitsStart, p, digitCount - static_cast<std::size_t>(fractionDigits), point, fractionDigits);
  }
  // Up to 19 digits the mantissa is exact in 64 bits.
  if (digitCount <= 19 && mantissa < (std::uint64_t{1} << 53) && static_cast<unsigned>(power + 22) <= 44 &&
      exactFloat(mantissa, power, value)) {
    out = withSign(value, negative);
    return true;
  }
  return convertDecimal(digitsStart, p, negative, out);
}

bool LineScanner::number(float& out) { return takeNumber<false>(out, nullptr); }

bool LineScanner::numbers(float* out, int count) {
  for (int i = 0; i < count; ++i) {
    if (!takeNumber<false>(out[i], nullptr)) return false;
  }
  return true;
}

bool LineScanner::numbers(float* out, int count, NumberShape& shape) {
  for (int i = 0; i < count; ++i) {
    if (!takeNumber<false>(out[i], &shape)) return false;
  }
  return true;
}

bool LineScanner::numbersInLine(float* out, int count, NumberShape& shape) {
  for (int i = 0; i < count; ++i) {
    if (!takeNumber<true>(out[i], &shape)) return false;
  }
  return true;
}

namespace {

inline bool isLineBreak(char c) { return c == '\n' || c == '\r'; }

// True when the n bytes at p are those at expected (both readable 16 bytes
// beyond, in blocks of sixteen).
inline bool sameBytes(const char* p, const char* expected, std::size_t n) {
#if defined(__SSE2__)
  for (std::size_t i = 0; i < n; i += 16) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(expected + i));
    const unsigned equal = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(a, b)));
    const std::size_t left = n - i;
    const unsigned wanted = left >= 16 ? 0xFFFFu : (1u << left) - 1;
    if ((equal & wanted) != wanted) return false;
  }
  return true;
#else
  return std::memcmp(p, expected, n) == 0;
#endif
}

}  // namespace

void FacetLayout::learn(const char* begin, const char* end) {
  known_ = false;
  // The words: facet normal n n n, outer loop, then vertex n n n three
  // times, endloop, endfacet. Nothing else may stand on the lines.
  constexpr int kWords = 21;
  constexpr int kNumberWords[12] = {2, 3, 4, 8, 9, 10, 12, 13, 14, 16, 17, 18};
  const char* wordStart[kWords];
  const char* wordEnd[kWords];
  int words = 0;
  for (const char* p = begin; p < end;) {
    if (*p == '\0') return;
    if (isScanSpace(*p)) {
      ++p;
      continue;
    }
    if (words == kWords) return;
    wordStart[words] = p;
    while (p < end && *p != '\0' && !isScanSpace(*p)) ++p;
    wordEnd[words++] = p;
  }
  if (words != kWords) return;
  // Seven lines below the limit, their line ends paired as readLine pairs
  // them, the last ending the text.
  int lines = 0;
  bool paired = false;
  const char* lineStart = begin;
  for (const char* p = begin; p < end; ++p) {
    if (!isLineBreak(*p)) continue;
    if (static_cast<std::size_t>(p - lineStart) >= 255) return;
    paired = p + 1 < end && isLineBreak(p[1]);
    if (paired) ++p;
    ++lines;
    lineStart = p + 1;
  }
  if (lines != 7 || lineStart != end) return;
  // Each number word is one number, all of it taken by the scan.
  for (const int word : kNumberWords) {
    LineScanner scanner(wordStart[word], static_cast<std::size_t>(end - wordStart[word]));
    float value;
    if (!scanner.takeNumber<true>(value, nullptr) || scanner.position() != wordEnd[word]) return;
  }
  // The segments around the numbers.
  std::size_t used = 0;
  for (int k = 0; k < kSegments; ++k) {
    const char* const from = k == 0 ? begin : wordEnd[kNumberWords[k - 1]];
    const char* const to = k == kSegments - 1 ? end : wordStart[kNumberWords[k]];
    const std::size_t length = static_cast<std::size_t>(to - from);
    if (length > kMaxText - used) return;
    Segment& segment = segments_[k];
    segment = Segment{};
    segment.at = static_cast<std::uint16_t>(used);
    segment.length = static_cast<std::uint16_t>(length);
    for (std::size_t i = 0; i < length; ++i) {
      if (!isLineBreak(from[i])) continue;
      if (segment.firstBreak < 0) segment.firstBreak = static_cast<std::int16_t>(i);
      if (i + 1 < length && isLineBreak(from[i + 1])) ++i;
      segment.lineStart = static_cast<std::int16_t>(i + 1);
    }
    std::memcpy(text_ + used, from, length);
    used += length;
  }
  lastEndPaired_ = paired;
  normalLength_ = 0;
  known_ = true;
}

std::size_t FacetLayout::read(const char* text, float* facet, NumberShape& shape) {
  // Scans stop at the end given here, or before, at the NUL that follows
  // the window's bytes; reads stay within kReadableBytes of text (each line
  // is held below 255 characters and the segments to 256 bytes).
  LineScanner scanner(text, kReadableBytes - 16);
  const char* p = text;
  const char* lineStart = text;
  const char* normalStart = text;
  for (int k = 0; k < kSegments; ++k) {
    const Segment& segment = segments_[k];
    // Most segments are the one blank between two numbers.
    if (segment.length == 1 ? *p != text_[segment.at] : !sameBytes(p, text_ + segment.at, segment.length)) return 0;
    if (segment.firstBreak >= 0) {
      // The line that ends in this segment; the lines within it are the
      // layout's own.
      if (static_cast<std::size_t>(p + segment.firstBreak - lineStart) >= 255) return 0;
      lineStart = p + segment.lineStart;
    }
    p += segment.length;
    if (k == kSegments - 1) break;
    if (k == 0 && normalLength_ != 0 && sameBytes(p, normalText_, normalLength_ + 1u)) {
      // The bytes of the normal before, and the byte behind them: its values.
      std::memcpy(facet, normal_, sizeof normal_);
      p += normalLength_;
      if (static_cast<std::size_t>(p - lineStart) >= 255) return 0;  // as before, with the same layout
      k = 2;                                                         // on with the segment behind the normal
      continue;
    }
    const char* const start = p;
    scanner.cursor_ = p;
    if (!scanner.takeNumber<true>(facet[k], &shape)) return 0;
    p = scanner.cursor_;
    // A line as long as readLine allows, or longer, is for the reading by lines.
    if (static_cast<std::size_t>(p - lineStart) >= 255) return 0;
    if (k == 0) normalStart = start;
    if (k == 2) {
      // Flat parts of a solid give runs of facets with one normal.
      const std::size_t length = static_cast<std::size_t>(p - normalStart);
      normalLength_ = length < sizeof normalText_ - 16 ? static_cast<std::uint8_t>(length) : 0;
      if (normalLength_ != 0) {
        std::memcpy(normalText_, normalStart, length + 1);
        std::memcpy(normal_, facet, sizeof normal_);
      }
    }
  }
  // The byte behind the last line end goes with it when it is a CR or LF
  // (when the layout's last line end is not already such a pair).
  if (!lastEndPaired_ && isLineBreak(*p)) ++p;
  return static_cast<std::size_t>(p - text);
}

}  // namespace varno::stl
