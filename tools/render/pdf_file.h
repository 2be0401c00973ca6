// SPDX-License-Identifier: Apache-2.0
// The pieces of a one-page PDF of paths and fills: the numbers of its
// content, its streams deflated on several threads, and the file around
// them (pdf_canvas.h draws the page).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace varno::render {

// Page coordinates are kept as 24.8 fixed-point numbers of points, the
// precision of the drawing library's paths.
constexpr double kFixedOne = 256.0;

// A fixed-point value as the page prints it: three decimals, rounded half
// to even, with trailing zeros and a bare point trimmed ("12.5", "-3").
void appendFixed(std::string& out, std::int32_t value);

// A real number with six decimals, more for values under 0.1 (six
// significant ones), trailing zeros trimmed; -0 as "0".
void appendDecimal(std::string& out, double value);

// Content text written into `out` in slices and deflated as it comes.
class DeflateSink {
 public:
  explicit DeflateSink(int level);
  ~DeflateSink();
  DeflateSink(const DeflateSink&) = delete;
  DeflateSink& operator=(const DeflateSink&) = delete;

  // Deflates text (and clears it). False when zlib failed.
  bool take(std::string& text);
  // Ends the stream; false when zlib failed.
  bool finish();
  std::vector<unsigned char>& bytes() { return bytes_; }

 private:
  bool run(const char* data, std::size_t size, int flush);
  struct State;
  State* state_;
  std::vector<unsigned char> bytes_;
  bool failed_ = false;
};

// Runs write(0) ... write(count - 1) on up to `threads` threads, each
// deflating piece i of the content into its own stream: write appends to
// the text it is given and hands full slices to sink.take(). The streams in
// order, or an empty list when one failed (out of memory, zlib).
using PieceWriter = std::function<bool(std::size_t piece, std::string& text, DeflateSink& sink)>;
std::vector<std::vector<unsigned char>> deflatePieces(std::size_t count, unsigned threads, int level,
                                                      const PieceWriter& write);

// The page's description: its size in points and what its resources hold.
struct PdfPageInfo {
  double width = 0.0;
  double height = 0.0;
  std::string producer;
  std::string creationDate;  // D:YYYYMMDDHHmmSSZ
};

// Writes a whole PDF of one page whose content is the streams in order
// (deflated). False with a message when a write failed.
bool writePdfFile(std::FILE* out, const PdfPageInfo& page, const std::vector<std::vector<unsigned char>>& streams,
                  std::string& error);

// The time now as a PDF date in UTC.
std::string pdfDateNow();

}  // namespace varno::render
