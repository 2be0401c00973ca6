// SPDX-License-Identifier: Apache-2.0
// The scanner's slow paths: decimals that need a correctly rounded
// conversion, hexadecimal numbers, infinities and NaNs, and scanLine, the
// sscanf-like reference form of the line patterns.
#include <locale.h>

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>

#include "stl/stl_scan.h"

namespace varno::stl {
namespace {

// Turns decimal, hexadecimal, inf and nan text into floats without reading past the end of the
// line. numberGeneral walks the characters to find where the number ends, then picks a converter:
// from_chars for plain decimals, strtof in the C locale for the other forms and for decimals
// outside float's range. It moves the cursor only after a conversion has succeeded, so a failed
// call leaves the scanner where it was. scanLine drives a scanner from a format and stops at the
// first field that does not match.
inline bool isDigit(char c) { return isScanDigit(c); }

inline char lower(char c) { return scanLower(c); }

inline bool isHexDigit(char c) {
  const char l = lower(c);
  return isDigit(c) || (l >= 'a' && l <= 'f');
}

// True when the bytes at p (before end) spell the lower-case word, in any case.
bool spells(const char* p, const char* end, const char* word) {
  for (; *word != '\0'; ++p, ++word) {
    if (p == end || lower(*p) != *word) return false;
  }
  return true;
}

locale_t cLocale() {
  // Made once and kept for the life of the process. Under a locale with a decimal comma, plain
  // strtof would read "1.5" as 1.
  static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return locale;
}

// strtof on the characters [begin, end) in the C locale; false when no
// prefix of them is a number.
bool convertWithStrtof(const char* begin, const char* end, float& out) {
  // strtof needs a terminating NUL, which a range inside a line lacks, so the text is copied. 511
  // characters still fit; 512 are refused.
  char text[512];
  const std::size_t length = static_cast<std::size_t>(end - begin);
  if (length >= sizeof text) return false;  // lines are at most 255 bytes
  std::memcpy(text, begin, length);
  text[length] = '\0';
  char* stop = nullptr;
  const locale_t locale = cLocale();
  const float value =
      locale != static_cast<locale_t>(nullptr) ? strtof_l(text, &stop, locale) : std::strtof(text, &stop);
  if (stop == text) return false;
  out = value;
  return true;
}

}  // namespace

// The caller has stepped over any sign, and for a negative number the minus must stand right
// before digits, because the retry starts at digits - 1. from_chars gives no value when the result
// is out of range; strtof gives infinity, zero or a tiny number instead.
bool LineScanner::convertDecimal(const char* digits, const char* stop, bool negative, float& out) {
  float value = 0.0f;
  const std::from_chars_result result = std::from_chars(digits, stop, value, std::chars_format::general);
  if (result.ec == std::errc::result_out_of_range) {
    return convertWithStrtof(negative ? digits - 1 : digits, stop, out);
  }
  out = negative ? -value : value;
  return true;
}

bool LineScanner::numberGeneral(float& out) {
  const char* const start = cursor_;
  const char* p = cursor_;
  if (p == end_) return false;

  bool negative = false;
  std::size_t signLength = 0;
  if (*p == '+' || *p == '-') {
    negative = *p == '-';
    signLength = 1;
    ++p;
    if (p == end_) return false;
  }

  const char first = lower(*p);
  if (first == 'n') {
    if (!spells(p, end_, "nan")) return false;
    p += 3;
    if (!convertWithStrtof(start, p, out)) return false;
    cursor_ = p;
    return true;
  }
  if (first == 'i') {
    if (!spells(p, end_, "inf")) return false;
    p += 3;
    if (p != end_ && lower(*p) == 'i') {
      // Once an 'i' follows "inf", only "infinity" will do.
      if (!spells(p, end_, "inity")) return false;
      p += 5;
    }
    if (!convertWithStrtof(start, p, out)) return false;
    cursor_ = p;
    return true;
  }

  bool hexadecimal = false;
  bool gotDigit = false;
  bool gotDot = false;
  bool gotExponent = false;
  char exponentChar = 'e';
  if (*p == '0') {
    ++p;
    if (p != end_ && lower(*p) == 'x') {
      hexadecimal = true;
      exponentChar = 'p';
      ++p;
    } else {
      gotDigit = true;
    }
  }
  // The letters a to f are digits only before a hexadecimal exponent. So "0x1e+3" ends before the
  // plus, its e being a digit, while "1e+3" is taken whole.
  for (; p != end_; ++p) {
    const char c = *p;
    if (isDigit(c)) {
      gotDigit = true;
    } else if (!gotExponent && hexadecimal && isHexDigit(c)) {
      gotDigit = true;
    } else if (gotExponent && lower(p[-1]) == exponentChar && (c == '-' || c == '+')) {
      // the sign of the exponent
    } else if (gotDigit && !gotExponent && lower(c) == exponentChar) {
      gotExponent = true;
      // An exponent rules out a later point: "1e5.2" ends before the point.
      gotDot = true;
    } else if (!gotDot && c == '.') {
      gotDot = true;
    } else {
      break;
    }
  }
  const std::size_t taken = static_cast<std::size_t>(p - start);
  if (taken == signLength) return false;
  if (hexadecimal) {
    if (taken == signLength + 2) return false;  // just "0x"
    if (!convertWithStrtof(start, p, out)) return false;
    cursor_ = p;
    return true;
  }

  const char* const digits = start + signLength;
  float value = 0.0f;
  const std::from_chars_result result = std::from_chars(digits, p, value, std::chars_format::general);
  if (result.ptr == digits) return false;  // "." and the like
  if (result.ec == std::errc::result_out_of_range) {
    if (!convertWithStrtof(start, p, out)) return false;
  } else {
    out = negative ? -value : value;
  }
  // Moves past everything the loop took, even if from_chars used less: "1e+" gives 1 and the
  // cursor ends after the plus.
  cursor_ = p;
  return true;
}

ScanResult scanLine(const char* line, std::size_t length, std::string_view format, NumberShape* shape) {
  ScanResult result;
  const PaddedLine padded(line, length);
  LineScanner scanner = padded.scanner();
  int words = 0;
  int numbers = 0;
  for (std::size_t i = 0; i < format.size(); ++i) {
    const char c = format[i];
    if (isScanSpace(c)) {
      scanner.skipSpace();
      continue;
    }
    if (c != '%' || i + 1 == format.size()) break;  // only %s, %f and blanks are used
    const char conversion = format[++i];
    if (conversion == 's' && words < 8) {
      std::string_view word;
      if (!scanner.word(word)) break;
      // Copied, because the padded line ends with this function.
      result.words[words++] = std::string(word);
    } else if (conversion == 'f' && numbers < 8) {
      // The slot counts only once it is filled: on failure neither numbers nor fields goes up.
      float& number = result.numbers[numbers];
      if (!(shape != nullptr ? scanner.numbers(&number, 1, *shape) : scanner.number(number))) break;
      ++numbers;
    } else {
      break;
    }
    ++result.fields;
  }
  return result;
}

}  // namespace varno::stl
