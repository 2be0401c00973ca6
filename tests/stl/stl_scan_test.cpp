// SPDX-License-Identifier: Apache-2.0
// The line scanner against the C library's own sscanf and strtof.
#include "stl/stl_scan.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <string>

#include <gtest/gtest.h>

namespace varno::stl {
namespace {

constexpr const char* kFormats[] = {"%s", "%s %s", "%s %f %f %f", "%s %s %f %f %f"};

std::uint32_t bits(float value) {
  std::uint32_t result;
  std::memcpy(&result, &value, sizeof result);
  return result;
}

// Compares scanLine with sscanf on one line and one format: the field count
// and every word and number (numbers by bit pattern, so -0 and NaN count).
// With a shape, the numbers are read as in a file, with the layout of the
// numbers before (see NumberShape).
::testing::AssertionResult agreesWithSscanf(const std::string& line, const char* format, NumberShape* shape = nullptr) {
  char words[2][512] = {};
  float numbers[3] = {-7.0f, -7.0f, -7.0f};
  int expected = 0;
  const std::string_view f(format);
  if (f == "%s") {
    expected = std::sscanf(line.c_str(), format, words[0]);
  } else if (f == "%s %s") {
    expected = std::sscanf(line.c_str(), format, words[0], words[1]);
  } else if (f == "%s %f %f %f") {
    expected = std::sscanf(line.c_str(), format, words[0], &numbers[0], &numbers[1], &numbers[2]);
  } else {
    expected = std::sscanf(line.c_str(), format, words[0], words[1], &numbers[0], &numbers[1], &numbers[2]);
  }
  if (expected < 0) expected = 0;  // EOF before the first conversion

  const ScanResult actual = scanLine(line.data(), line.size(), f, shape);
  auto fail = [&]() { return ::testing::AssertionFailure() << "line \"" << line << "\" with \"" << format << "\": "; };
  if (actual.fields != expected) {
    return fail() << "sscanf stores " << expected << " fields, the scanner " << actual.fields;
  }
  const int wordFields = (f == "%s %s" || f == "%s %s %f %f %f") ? 2 : 1;
  int number = 0;
  for (int field = 0; field < actual.fields; ++field) {
    if (field < wordFields) {
      if (actual.words[field] != words[field]) {
        return fail() << "word " << field << " is \"" << actual.words[field] << "\", sscanf has \"" << words[field]
                      << "\"";
      }
    } else {
      if (bits(actual.numbers[number]) != bits(numbers[number])) {
        return fail() << "number " << number << " is " << actual.numbers[number] << " (0x" << std::hex
                      << bits(actual.numbers[number]) << "), sscanf has " << numbers[number] << " (0x"
                      << bits(numbers[number]) << ")";
      }
      ++number;
    }
  }
  return ::testing::AssertionSuccess();
}

// Lines where a scanner of one's own most easily parts from sscanf.
const char* const kTrickyLines[] = {
    "",
    " ",
    "vertex",
    "vertex 1 2 3",
    "  vertex\t1\v2\f3",
    "VERTEX 1 2 3",
    "vertex 1 2",
    "vertex 1 2 3 4",
    "vertex 1 2 3x",
    "vertex 1 2x 3",
    "vertex 1,5 2 3",
    "vertex +1 -2 +-3",
    "vertex - 1 2",
    "vertex + 1 2 3",
    "vertex -0 +0 0",
    "vertex 1e 2 3",
    "vertex 1e+ 2 3",
    "vertex 1e- 2 3",
    "vertex 1E5 2e-3 3e+07",
    "vertex 0.000000e+000 -1.34230289E-014 1e400",
    "vertex 1e-46 1e-45 3.4028236e38",
    "vertex 3.4028235e38 -3.4028236e38 1.17549435e-38",
    "vertex 1e5.5 2 3",
    "vertex 1.5.6 2",
    "vertex .5 5. -.5e-3",
    "vertex . 1 2",
    "vertex .e5 1 2",
    "vertex -. 1 2",
    "vertex 0x 1 2",
    "vertex 0x1p3 0X1P-2 -0x.8p1",
    "vertex 0x. 1 2",
    "vertex 0x.p1 2 3",
    "vertex 0xp3 1 2",
    "vertex 0x1g 2 3",
    "vertex 0xe+1 2",
    "vertex 0x1p+ 2 3",
    "vertex 0x1p3.5 2",
    "vertex 00x5 1 2",
    "vertex 0e 1 2",
    "vertex 0e5 1 2",
    "vertex -0x 1 2",
    "vertex -0x. 1 2",
    "vertex 0x1.fffffep127 0x1p128 0x1p-149",
    "vertex inf -inf +inf",
    "vertex infinity INFINITY InFiNiTy",
    "vertex infin 1 2",
    "vertex infx 1 2",
    "vertex infinityx 1 2",
    "vertex in 1 2",
    "vertex i 1 2",
    "vertex nan -nan NaN",
    "vertex nan(1) 2 3",
    "vertex na 1 2",
    "vertex nanx 1 2",
    "vertex 1 2 3\r",
    "vertex 0.1 0.2 0.3",
    "vertex 123456789012345678901234567890 1 2",
    "vertex 0.000000000000000000000000000000000000000000000000001 1 2",
    "vertex 1.00000005960464477539062500000000001 1.000000059604644775390625 2",
    "vertex 16777217 16777216.5 -16777218.9",
    "vertex 7.038531e-26 1.1754942e-38 2",
    "facet normal 0 0 1",
    "facet normal 0 0",
    "facetnormal 0 0 1",
    "facet normals 1 2 3",
    "facet normal -1.000000e+000 0.000000e+000 0.000000e+000",
    "outer loop",
    "outer",
    "outerloop",
    "endloop",
    "end loop",
    "endfacet",
    "end solid",
    "endsolid x",
    "end",
    "facet\tnormal\t1\t2\t3",
    "facet normal \xC3\xA9 1 2",
    "\xff\xfe 1 2 3",
    "vertex 1 2 3 \x01",
    "vertex\xa0"
    "1 2 3",
};

TEST(StlScanTest, TrickyLinesScanAsWithSscanf) {
  for (const char* line : kTrickyLines) {
    for (const char* format : kFormats) EXPECT_TRUE(agreesWithSscanf(line, format));
  }
}

TEST(StlScanTest, LineEndsAtItsFirstNul) {
  const char line[] = "vertex 1 2\0 3";
  const ScanResult result = scanLine(line, sizeof line - 1, "%s %f %f %f");
  EXPECT_EQ(result.fields, 3);
  const char word[] = "\0vertex";
  EXPECT_EQ(scanLine(word, sizeof word - 1, "%s").fields, 0);
}

// Random lines over an alphabet that makes numbers, near-numbers and words,
// each checked against sscanf with every pattern.
TEST(StlScanTest, RandomLinesScanAsWithSscanf) {
  static const char* const kPieces[] = {
      "0",
      "1",
      "7",
      "9",
      ".",
      "e",
      "E",
      "p",
      "P",
      "x",
      "X",
      "+",
      "-",
      " ",
      " ",
      "\t",
      "a",
      "f",
      "i",
      "n",
      "inf",
      "nan",
      "infinity",
      "0x",
      "1e",
      "e-",
      "e+",
      "vertex ",
      "facet ",
      "normal ",
      "3.4028236e38",
      "1e-45",
      "123456789",
      "0.1",
      "\v",
      "(",
      ")",
      // Numbers as exporters lay them out, so that shapes are learnt and
      // met again, with and without what follows them.
      "2.500000e-01",
      "-7.5E+1",
      "12.25",
      "0.000000e+00",
  };
  std::mt19937 random(20261231);
  std::uniform_int_distribution<std::size_t> piece(0, std::size(kPieces) - 1);
  std::uniform_int_distribution<int> length(0, 14);
  int failures = 0;
  NumberShape shape;  // carried from line to line, as in a file
  for (int i = 0; i < 100000 && failures < 10; ++i) {
    std::string line;
    const int pieces = length(random);
    for (int k = 0; k < pieces; ++k) line += kPieces[piece(random)];
    for (const char* format : kFormats) {
      for (NumberShape* carried : {static_cast<NumberShape*>(nullptr), &shape}) {
        const auto agreement = agreesWithSscanf(line, format, carried);
        if (!agreement) {
          ++failures;
          ADD_FAILURE() << agreement.message() << (carried != nullptr ? " (with a shape)" : "");
        }
      }
    }
  }
}

// The scanner reads the whole text as one number, with strtof's bits: on
// its own, then twice with the shape of the numbers read before (the second
// time its own layout, whenever a shape can hold it).
::testing::AssertionResult scansAsStrtof(const char* text, NumberShape& shape) {
  const PaddedLine line(text, std::strlen(text));
  const float expected = std::strtof(text, nullptr);
  for (int reading = 0; reading < 3; ++reading) {
    LineScanner scanner = line.scanner();
    float value = 0;
    if (!(reading == 0 ? scanner.number(value) : scanner.numbers(&value, 1, shape))) {
      return ::testing::AssertionFailure() << text << ": not scanned (reading " << reading << ")";
    }
    if (scanner.position() != line.text() + std::strlen(text)) {
      return ::testing::AssertionFailure()
             << text << ": stops at " << scanner.position() - line.text() << " (reading " << reading << ")";
    }
    if (bits(value) != bits(expected)) {
      return ::testing::AssertionFailure() << text << ": 0x" << std::hex << bits(value) << " where strtof gives 0x"
                                           << bits(expected) << " (reading " << reading << ")";
    }
  }
  return ::testing::AssertionSuccess();
}

// Every number the scanner reads equals strtof of the same characters:
// subnormals, the float limits, ties, hexadecimal forms; numbers at and
// beside the midpoints between neighbouring floats, where a conversion
// through double could round twice, in the digit counts and powers of ten
// that the one-operation conversion takes and just beyond; mantissas of 20
// digits and more, past what 64 bits hold (2^64 = 18446744073709551616).
TEST(StlScanTest, NumbersEqualStrtof) {
  const char* const numbers[] = {
      "0.1",
      "-0",
      "1e-46",
      "1e-45",
      "3.4028235e38",
      "3.4028236e38",
      "1.17549435e-38",
      "1.4e-45",
      "0.3",
      "2.5e-39",
      "16777217",
      "1.00000017881393432617187499",
      "1.000000178813934326171875",
      "1.0000001788139343261718750001",
      "-9.99999e-41",
      "7.0385307e-26",
      "123.456e-2",
      "4.9e-324",
      "1e38",
      "0x1.000001p0",
      "-0x1p-150",
      // Near float midpoints.
      "16777217",
      "16777219",
      "1.6777217e7",
      "167772170e-1",
      "8388608.5",
      "8388609.5",
      "4194304.25",
      "4194304.75",
      "-8388608.5",
      "33554434",
      "33554438",
      "8388608.5000001",
      "8388608.4999999",
      "1099511693312",
      "1.099511693312e12",
      "9007199254740991",
      "9007199254740993",
      "3.4028235e22",
      "1e22",
      "1e23",
      "1e-22",
      "1e-23",
      "123456789012345e-22",
      "123456789012345e22",
      "999999999999999e22",
      // Mantissas that do not fit 64 bits.
      "9999999999999999999",
      "18446744073709551615",
      "18446744073709551616",
      "18446744073709551617",
      "-18446744073709551616",
      "18446744073709551616e-10",
      "1844674407370955161.6",
      "0.18446744073709551616",
      "36893488147419103232",
      "99999999999999999999",
      "100000000000000000000",
      "340282356779733661637539395458142568448",
      "18446744073709551616e18",
      "0.000000000000000000018446744073709551616",
      "16777217000000000000000e-15",
  };
  NumberShape shape;
  for (const char* text : numbers) EXPECT_TRUE(scansAsStrtof(text, shape));
}

// Generated numbers against strtof: as exporters write them ("%e", "%f",
// "%g" and short decimals, the forms the fast conversion handles); at the
// midpoints between neighbouring floats; mantissas up to 2^53 and beyond
// with powers of ten up to 10^±25.
TEST(StlScanTest, GeneratedNumbersEqualStrtof) {
  struct Generator {
    const char* what;
    int count;
    std::function<std::string(int)> make;  // the i-th text
  };
  std::mt19937_64 decimals(7);
  std::mt19937 midpoints(4);
  std::mt19937_64 longDecimals(11);
  const Generator generators[] = {
      {"exporters' decimals", 300000,
       [&](int i) {
         std::uniform_int_distribution<int> digits(1, 9);
         std::uniform_int_distribution<int> power(-14, 14);
         std::uniform_int_distribution<std::uint64_t> mantissa(0, 99999999);
         char text[64];
         const std::uint64_t m = mantissa(decimals) % 1'000'0000ull * (i % 7 == 0 ? 10 : 1);
         const int style = i % 4;
         if (style == 0) {
           std::snprintf(text, sizeof text, "%c%d.%06llde%+03d", i % 2 ? '-' : '+', digits(decimals),
                         static_cast<unsigned long long>(m % 1000000), power(decimals));
         } else if (style == 1) {
           std::snprintf(text, sizeof text, "%llu.%0*llu", static_cast<unsigned long long>(m / 1000), 1 + i % 8,
                         static_cast<unsigned long long>(m % 100000000));
         } else if (style == 2) {
           std::snprintf(text, sizeof text, "%llue%d", static_cast<unsigned long long>(m), power(decimals));
         } else {
           std::snprintf(text, sizeof text, "0.%0*llu", 1 + i % 10, static_cast<unsigned long long>(m));
         }
         return std::string(text);
       }},
      {"float midpoints", 200000,
       [&](int i) {
         std::uniform_int_distribution<std::uint32_t> floatBits(0x1E000000, 0x7E000000);  // 1e-20 to 4e37
         std::uniform_int_distribution<int> precision(6, 17);
         const std::uint32_t b = floatBits(midpoints);
         float low;
         float high;
         std::memcpy(&low, &b, sizeof low);
         const std::uint32_t next = b + 1;
         std::memcpy(&high, &next, sizeof high);
         const double midpoint = (static_cast<double>(low) + static_cast<double>(high)) / 2;  // exact
         char text[64];
         const int digits = precision(midpoints);
         if (i % 3 == 0) {
           std::snprintf(text, sizeof text, "%.*e", digits - 1, midpoint);
         } else if (i % 3 == 1) {
           std::snprintf(text, sizeof text, "%.*g", digits, midpoint);
         } else {
           // Exact midpoints below 2^53 written as integers or with a few decimals.
           std::snprintf(text, sizeof text, "%.*f", i % 5, std::fmod(midpoint, 9007199254740992.0));
         }
         return std::string(text);
       }},
      {"long decimals", 300000,
       [&](int i) {
         std::uniform_int_distribution<int> power(-25, 25);
         std::uniform_int_distribution<int> width(1, 60);
         char text[64];
         const std::uint64_t m = longDecimals() >> (64 - width(longDecimals));
         if (i % 2 == 0) {
           std::snprintf(text, sizeof text, "%llue%d", static_cast<unsigned long long>(m), power(longDecimals));
         } else {
           const std::string digits = std::to_string(m);
           const std::size_t point = static_cast<std::size_t>(i / 2) % (digits.size() + 1);
           std::snprintf(text, sizeof text, "%s.%se%+d", digits.substr(0, point).c_str(), digits.substr(point).c_str(),
                         power(longDecimals));
         }
         return std::string(text);
       }},
  };
  NumberShape shape;
  for (const Generator& g : generators) {
    SCOPED_TRACE(g.what);
    int failures = 0;
    for (int i = 0; i < g.count && failures < 10; ++i) {
      const auto agreement = scansAsStrtof(g.make(i).c_str(), shape);
      if (!agreement) {
        ++failures;
        ADD_FAILURE() << agreement.message();
      }
    }
  }
}

// keyword() decides as word() and startsWithKeyword() do, for every byte at
// every place of every keyword, and for the keyword cut short by the line's end.
TEST(StlScanTest, PackedKeywordAgreesWithWordTest) {
  const char* const keywords[] = {"solid", "endsolid", "facet",   "normal",   "outer",
                                  "loop",  "vertex",   "endloop", "endfacet", "end"};
  for (const char* text : keywords) {
    const std::string keywordText(text);
    const Keyword keyword(keywordText);
    for (std::size_t place = 0; place <= keywordText.size(); ++place) {
      for (int byte = 0; byte < 256; ++byte) {
        for (const char* tail : {"", " 1 2 3", "s x"}) {
          std::string line = "  " + keywordText;
          if (place < keywordText.size()) {
            line[2 + place] = static_cast<char>(byte);
          } else {
            line += static_cast<char>(byte);
          }
          line += tail;
          const PaddedLine padded(line.data(), line.size());
          LineScanner fast = padded.scanner();
          LineScanner reference = padded.scanner();
          std::string_view word;
          const bool expected = reference.word(word) && startsWithKeyword(word, keywordText);
          ASSERT_EQ(fast.keyword(keyword), expected) << text << " with byte " << byte << " at " << place;
          if (expected) {
            EXPECT_EQ(fast.position(), reference.position()) << text;
          }
        }
      }
      // The line ends inside the keyword.
      const PaddedLine cut(keywordText.data(), place);
      LineScanner scanner = cut.scanner();
      EXPECT_EQ(scanner.keyword(keyword), place == keywordText.size()) << text << " cut at " << place;
    }
  }
}

TEST(StlScanTest, KeywordsCompareOverTheirLengthIgnoringCase) {
  struct Case {
    const char* word;
    const char* keyword;
    bool expected;
  };
  const Case cases[] = {
      {"facet", "facet", true},       {"FACET", "facet", true},    {"facets", "facet", true},
      {"FaCeTnormal", "facet", true}, {"face", "facet", false},    {"", "facet", false},
      {"endsolid", "end", true},      {"enD", "end", true},        {"en", "end", false},
      {"vertex", "vertex", true},     {"vertix", "vertex", false}, {"\xC5ndloop", "endloop", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(startsWithKeyword(c.word, c.keyword), c.expected) << c.word << " / " << c.keyword;
    EXPECT_EQ(c.expected, strncasecmp(c.word, c.keyword, std::strlen(c.keyword)) == 0)
        << "the table disagrees with strncasecmp for " << c.word;
  }
}

}  // namespace
}  // namespace varno::stl
