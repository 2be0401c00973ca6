// SPDX-License-Identifier: Apache-2.0
#include "tools/render/pdf_file.h"

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <ctime>
#include <exception>
#include <thread>

namespace varno::render {
namespace {

// Moves only the end pointer, and only when the text has a point: "12.500000" becomes "12.5" and
// "3.000000" becomes "3". Without the test for a point, "100" would lose its zeros.
void trimZeros(char* begin, char*& end) {
  char* point = std::find(begin, end, '.');
  if (point == end) return;
  while (end > point + 1 && end[-1] == '0') --end;
  if (end == point + 1) end = point;
}

}  // namespace

void appendFixed(std::string& out, std::int32_t value) {
  // value / 256 in thousandths is value * 125 / 32, rounded half to even.
  const bool negative = value < 0;
  // Widened to 64 bits before the sign is dropped: the most negative 32-bit value has no positive
  // twin, and the product with 125 would not fit either.
  const std::int64_t magnitude = negative ? -static_cast<std::int64_t>(value) : value;
  std::int64_t thousandths = magnitude * 125 / 32;
  const std::int64_t rest = magnitude * 125 % 32;
  // A rest of 16 is exactly half of 32, and the tie goes to the even neighbour: 16 gives 62 rest
  // 16 and stays 0.062, while 48 gives 187 rest 16 and becomes 0.188.
  if (rest > 16 || (rest == 16 && thousandths % 2 == 1)) ++thousandths;
  char buffer[24];
  char* end = buffer;
  if (negative && thousandths != 0) *end++ = '-';
  end = std::to_chars(end, buffer + sizeof buffer, thousandths / 1000).ptr;
  if (int frac = static_cast<int>(thousandths % 1000); frac != 0) {
    *end++ = '.';
    // Starts at the hundreds so that zeros after the point are kept, and stops once nothing is
    // left: 62 gives "062", 500 gives just "5".
    for (int unit = 100; frac != 0; unit /= 10) {
      *end++ = static_cast<char>('0' + frac / unit);
      frac %= unit;
    }
  }
  out.append(buffer, end);
}

void appendDecimal(std::string& out, double value) {
  // The test also holds for -0.0, which loses its sign here; infinities and NaN, which PDF cannot
  // write, come out as 0.
  if (value == 0.0 || !std::isfinite(value)) value = 0.0;
  // Fixed notation of the largest double takes 309 digits before the point, so this leaves room
  // for the sign, the point and the decimals.
  char buffer[400];
  char* const limit = buffer + sizeof buffer;
  char* end = std::to_chars(buffer, limit, value, std::chars_format::fixed, 6).ptr;
  if (std::fabs(value) < 0.1) {
    // Six significant decimals after the zeros that follow the point.
    end = std::to_chars(buffer, limit, value, std::chars_format::fixed, 18).ptr;
    const char* p = std::find(buffer, end, '.') + 1;
    int zeros = 0;
    while (p < end && *p++ == '0') ++zeros;
    // 0.0123456789 has one zero after the point, so it gets 7 decimals: 0.0123457. From 12 zeros
    // on, the 18 decimals already printed stay.
    if (zeros + 6 < 18) end = std::to_chars(buffer, limit, value, std::chars_format::fixed, zeros + 6).ptr;
  }
  trimZeros(buffer, end);
  out.append(buffer, end);
}

struct DeflateSink::State {
  // Zeroed, so zlib finds null allocator hooks and uses its own allocation.
  z_stream z{};
};

DeflateSink::DeflateSink(int level) : state_(new State) {
  if (deflateInit(&state_->z, level) != Z_OK) failed_ = true;
}

DeflateSink::~DeflateSink() {
  // failed_ also tells whether there is still a zlib stream to end: it is set when deflateInit
  // failed, or when run() has already ended the stream.
  if (!failed_) deflateEnd(&state_->z);
  delete state_;
}

// Feeds one slice to zlib, growing bytes_ before each call and cutting it back to what was really
// written. Output zlib still holds stays there until a later call or finish().
bool DeflateSink::run(const char* data, std::size_t size, int flush) {
  if (failed_) return false;
  z_stream& z = state_->z;
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
  z.avail_in = static_cast<uInt>(size);
  for (;;) {
    const std::size_t had = bytes_.size();
    const std::size_t room = std::max<std::size_t>(deflateBound(&z, z.avail_in), 1 << 16);
    bytes_.resize(had + room);
    z.next_out = bytes_.data() + had;
    z.avail_out = static_cast<uInt>(room);
    const int rc = deflate(&z, flush);
    bytes_.resize(had + room - z.avail_out);
    // Other codes are no failure: an empty slice can bring Z_BUF_ERROR, as there is nothing to do,
    // and the test below then returns true.
    if (rc == Z_STREAM_ERROR) {
      deflateEnd(&z);
      failed_ = true;
      return false;
    }
    // A plain slice is done once its input is used up; the end of the stream needs Z_STREAM_END,
    // which may take several rounds of output space.
    if (flush == Z_FINISH ? rc == Z_STREAM_END : z.avail_in == 0) return true;
  }
}

bool DeflateSink::take(std::string& text) {
  const bool ok = run(text.data(), text.size(), Z_NO_FLUSH);
  text.clear();
  return ok;
}

// Must be the last call on the sink: an ended stream takes no more input.
bool DeflateSink::finish() { return run(nullptr, 0, Z_FINISH); }

std::vector<std::vector<unsigned char>> deflatePieces(std::size_t count, unsigned threads, int level,
                                                      const PieceWriter& write) {
  // Sized once, before any thread starts. Each index is handed out once, so each slot has a single
  // writer and needs no lock.
  std::vector<std::vector<unsigned char>> streams(count);
  std::atomic<std::size_t> next{0};
  std::atomic<bool> failed{false};
  const auto work = [&] {
    // After a failure no thread takes another piece, though pieces already begun run to their end.
    for (std::size_t i; !failed && (i = next++) < count;) {
      try {
        DeflateSink sink(level);
        std::string text;
        // What write left in text goes in before the stream is ended; the other order would lose
        // the tail of the piece.
        if (!write(i, text, sink) || !sink.take(text) || !sink.finish()) failed = true;
        streams[i] = std::move(sink.bytes());
      } catch (const std::exception&) {
        // An exception that left a thread's function would end the program, so it becomes a flag.
        failed = true;
      }
    }
  };
  std::vector<std::thread> helpers;
  // The calling thread works too, so it is taken off: 4 threads and 10 pieces make 3 helpers, 2
  // pieces make 1, and no pieces make none.
  const std::size_t extra = std::min<std::size_t>(std::max(threads, 1u), count) - (count > 0 ? 1 : 0);
  try {
    for (std::size_t t = 0; t < extra; ++t) helpers.emplace_back(work);
  } catch (const std::exception&) {
    // Fewer threads: this one does the rest.
  }
  work();
  // The helpers use this function's locals by reference, so all must have ended before it reads
  // the results or returns.
  for (std::thread& t : helpers) t.join();
  if (failed) streams.clear();
  return streams;
}

namespace {

// Writes bytes and counts them, for the offsets of the cross-reference table.
struct CountingOut {
  std::FILE* out;
  std::size_t at = 0;
  bool failed = false;
  void put(const void* data, std::size_t size) {
    if (!failed && size > 0 && std::fwrite(data, 1, size, out) != size) failed = true;
    // Counts on after a failure too; the offsets are then wrong, but writePdfFile reports the
    // failure.
    at += size;
  }
  void put(const std::string& s) { put(s.data(), s.size()); }
};

std::string number(double v) {
  std::string s;
  appendDecimal(s, v);
  return s;
}

}  // namespace

bool writePdfFile(std::FILE* out, const PdfPageInfo& page, const std::vector<std::vector<unsigned char>>& streams,
                  std::string& error) {
  CountingOut file{out};
  std::vector<std::size_t> offsets;
  // Objects are numbered by the order of these calls: catalog 1, pages 2, page 3, resources 4,
  // information 5, streams from 6. The references in the bodies are written out by hand, so a new
  // object in between would shift them.
  const auto object = [&](const std::string& body) {
    offsets.push_back(file.at);
    file.put(std::to_string(offsets.size()) + " 0 obj\n" + body + "\nendobj\n");
  };
  // The four bytes above 127 in the comment tell transfer tools that the file is binary.
  file.put(std::string("%PDF-1.5\n%\xb5\xed\xae\xfb\n"));
  object("<< /Type /Catalog\n   /Pages 2 0 R\n>>");
  object("<< /Type /Pages\n   /Kids [ 3 0 R ]\n   /Count 1\n>>");
  std::string contents;
  // Two streams give " 6 0 R 7 0 R". Readers treat them as one content, so a piece may end only
  // between tokens, not inside a number or operator.
  for (std::size_t i = 0; i < streams.size(); ++i) contents += " " + std::to_string(6 + i) + " 0 R";
  object("<< /Type /Page\n   /Parent 2 0 R\n   /MediaBox [ 0 0 " + number(page.width) + " " + number(page.height) +
         " ]\n   /Contents [" + contents +
         " ]\n   /Group <<\n      /Type /Group\n      /S /Transparency\n      /I true\n      /CS /DeviceRGB\n   "
         ">>\n   /Resources 4 0 R\n>>");
  object("<<\n   /ExtGState <<\n      /a0 << /CA 1 /ca 1 >>\n   >>\n>>");
  object("<< /Producer (" + page.producer + ")\n   /CreationDate (" + page.creationDate + ")\n>>");
  for (const std::vector<unsigned char>& s : streams) {
    offsets.push_back(file.at);
    // The length covers the deflated bytes alone, not the newline before endstream.
    file.put(std::to_string(offsets.size()) + " 0 obj\n<< /Length " + std::to_string(s.size()) +
             "\n   /Filter /FlateDecode\n>>\nstream\n");
    file.put(s.data(), s.size());
    file.put(std::string("\nendstream\nendobj\n"));
  }
  const std::size_t xref = file.at;
  // Entry 0 is the head of the free list, hence one entry more than there are objects.
  std::string table = "xref\n0 " + std::to_string(offsets.size() + 1) + "\n0000000000 65535 f \n";
  char entry[24];
  for (const std::size_t at : offsets) {
    // Each entry must be exactly 20 bytes, the space before the newline included, because readers
    // reach entry n by multiplying.
    std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", at);
    table += entry;
  }
  table += "trailer\n<< /Size " + std::to_string(offsets.size() + 1) + "\n   /Root 1 0 R\n   /Info 5 0 R\n>>\n";
  table += "startxref\n" + std::to_string(xref) + "\n%%EOF\n";
  file.put(table);
  // Buffered bytes may fail only when they are flushed, so success is decided after this. The file
  // stays open for the caller.
  if (std::fflush(out) != 0) file.failed = true;
  if (file.failed) error = "write failed";
  return !file.failed;
}

std::string pdfDateNow() {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  char text[32];
  std::strftime(text, sizeof text, "D:%Y%m%d%H%M%SZ", &utc);
  return text;
}

}  // namespace varno::render
