#include "stl/stl_scan.h"

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <locale.h>
#include <system_error>

namespace varno::stl {
namespace {

inline bool isSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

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

}  // namespace

LineScanner::LineScanner(const char* line, std::size_t length) : cursor_(line), end_(line) {
  const void* nul = std::memchr(line, '\0', length);
  end_ = nul != nullptr ? static_cast<const char*>(nul) : line + length;
}

void LineScanner::skipSpace() {
  while (cursor_ != end_ && isSpace(*cursor_)) ++cursor_;
}

bool LineScanner::word(std::string_view& out) {
  skipSpace();
  if (cursor_ == end_) return false;
  const char* start = cursor_;
  while (cursor_ != end_ && !isSpace(*cursor_)) ++cursor_;
  out = std::string_view(start, static_cast<std::size_t>(cursor_ - start));
  return true;
}

bool LineScanner::number(float& out) {
  skipSpace();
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

bool startsWithKeyword(std::string_view word, std::string_view keyword) {
  if (word.size() < keyword.size()) return false;
  for (std::size_t i = 0; i < keyword.size(); ++i) {
    if (lower(word[i]) != keyword[i]) return false;
  }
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
