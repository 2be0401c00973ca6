#include "stl/stl_scan.h"

#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <locale.h>
#include <system_error>

namespace varno::stl {
namespace {

inline bool isSpace(char c) { return isScanSpace(c); }

inline bool isDigit(char c) { return c >= '0' && c <= '9'; }

inline char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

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
  static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return locale;
}

// strtof on the characters [begin, end) in the C locale; false when no
// prefix of them is a number.
bool convertWithStrtof(const char* begin, const char* end, float& out) {
  char text[512];
  const std::size_t length = static_cast<std::size_t>(end - begin);
  if (length >= sizeof text) return false;  // lines are at most 255 bytes
  std::memcpy(text, begin, length);
  text[length] = '\0';
  char* stop = nullptr;
  const locale_t locale = cLocale();
  const float value = locale != static_cast<locale_t>(nullptr) ? strtof_l(text, &stop, locale)
                                                                : std::strtof(text, &stop);
  if (stop == text) return false;
  out = value;
  return true;
}

// Takes the digits at p into mantissa (which may wrap once more than 19
// digits came: the caller counts digits). Returns the first byte that is
// no digit. A plain loop: its branches follow the file's regular layout
// well, so the processor runs ahead of the data.
inline const char* takeDigits(const char* p, const char* end, std::uint64_t& mantissa) {
  while (p != end && isDigit(*p)) mantissa = mantissa * 10 + static_cast<std::uint64_t>(*p++ - '0');
  return p;
}

// m * 10^power rounded to float exactly as strtof rounds it, for
// m <= 2^24 and |power| <= 10, where m and 10^|power| are exact floats.
// The product is formed in double with the double nearest 10^power, so it
// is off by at most about two units of the double's last place; rounding
// it to float is then exact unless it lies that close to a midpoint
// between two floats. Those rare cases take one float multiplication or
// division, which rounds exactly once. (Branch-free in the common case:
// signs and exponents vary from number to number in real files.)
inline float exactlyRounded(std::uint64_t mantissa, int power) {
  static constexpr double kPowers[21] = {1e-10, 1e-9, 1e-8, 1e-7, 1e-6, 1e-5, 1e-4,
                                         1e-3,  1e-2, 1e-1, 1e0,  1e1,  1e2,  1e3,
                                         1e4,   1e5,  1e6,  1e7,  1e8,  1e9,  1e10};
  static constexpr float kFloatPowers[11] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f,
                                             1e6f, 1e7f, 1e8f, 1e9f, 1e10f};
  const double product = static_cast<double>(mantissa) * kPowers[power + 10];
  std::uint64_t bits;
  std::memcpy(&bits, &product, sizeof bits);
  // The 29 bits a float drops; a midpoint between two floats is 1 << 28.
  const std::uint64_t dropped = bits & ((std::uint64_t{1} << 29) - 1);
  const std::uint64_t midpoint = std::uint64_t{1} << 28;
  const std::uint64_t distance = dropped > midpoint ? dropped - midpoint : midpoint - dropped;
  if (distance > 8) return static_cast<float>(product);
  const float m = static_cast<float>(mantissa);
  return power < 0 ? m / kFloatPowers[-power] : m * kFloatPowers[power];
}

}  // namespace

LineScanner::LineScanner(const char* line, std::size_t length) : cursor_(line), end_(line) {
  const void* nul = std::memchr(line, '\0', length);
  end_ = nul != nullptr ? static_cast<const char*>(nul) : line + length;
}

bool LineScanner::number(float& out) {
  skipSpace();
  const char* const start = cursor_;
  const char* p = cursor_;
  if (p == end_) return false;

  // Fast path: a plain decimal number (digits, at most one '.', an 'e'
  // exponent), converted exactly without from_chars when its digits and
  // power of ten are small enough. Anything else takes the general path.
  const bool negative = *p == '-';
  p += (negative || *p == '+') ? 1 : 0;
  if (p == end_) return false;
  if (!(isDigit(*p) || *p == '.') || (*p == '0' && p + 1 != end_ && lower(p[1]) == 'x')) {
    return numberGeneral(out);
  }
  const char* const digitsStart = p;
  // The same characters as a scan that takes digits, one '.', then an 'e'
  // (after a digit) with an optional sign and digits, in this order.
  std::uint64_t mantissa = 0;
  p = takeDigits(p, end_, mantissa);
  std::size_t digitCount = static_cast<std::size_t>(p - digitsStart);
  int scale = 0;  // power of ten of the mantissa's last digit
  if (p != end_ && *p == '.') {
    const char* const fractionStart = ++p;
    p = takeDigits(p, end_, mantissa);
    const std::size_t fractionDigits = static_cast<std::size_t>(p - fractionStart);
    digitCount += fractionDigits;
    scale = -static_cast<int>(fractionDigits < 1000 ? fractionDigits : 1000);
  }
  if (digitCount == 0) return false;  // "." or "-.": strtof takes nothing
  int exponentDigits = 0;
  int exponent = 0;
  bool exponentNegative = false;
  if (p != end_ && lower(*p) == 'e') {
    ++p;
    if (p != end_) {
      exponentNegative = *p == '-';
      p += (exponentNegative || *p == '+') ? 1 : 0;
    }
    while (p != end_ && isDigit(*p)) {
      if (exponent < 100000) exponent = exponent * 10 + (*p - '0');
      ++exponentDigits;
      ++p;
    }
  }
  cursor_ = p;
  // Up to 19 digits the mantissa is exact in 64 bits. An exponent without
  // digits ("1e", "1e+") is not part of the number.
  const int exponentValue = exponentNegative ? -exponent : exponent;
  const int power = scale + (exponentDigits == 0 ? 0 : exponentValue);
  if (digitCount <= 19 && mantissa <= (1u << 24) && power >= -10 && power <= 10) {
    const float value = exactlyRounded(mantissa, power);
    out = negative ? -value : value;
    return true;
  }
  float value = 0.0f;
  const std::from_chars_result result = std::from_chars(digitsStart, p, value, std::chars_format::general);
  if (result.ec == std::errc::result_out_of_range) return convertWithStrtof(start, p, out);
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
  cursor_ = p;
  return true;
}

ScanResult scanLine(const char* line, std::size_t length, std::string_view format) {
  ScanResult result;
  LineScanner scanner(line, length);
  int words = 0;
  int numbers = 0;
  for (std::size_t i = 0; i < format.size(); ++i) {
    const char c = format[i];
    if (isSpace(c)) {
      scanner.skipSpace();
      continue;
    }
    if (c != '%' || i + 1 == format.size()) break;  // only %s, %f and blanks are used
    const char conversion = format[++i];
    if (conversion == 's' && words < 8) {
      if (!scanner.word(result.words[words])) break;
      ++words;
    } else if (conversion == 'f' && numbers < 8) {
      if (!scanner.number(result.numbers[numbers])) break;
      ++numbers;
    } else {
      break;
    }
    ++result.fields;
  }
  return result;
}

}  // namespace varno::stl
