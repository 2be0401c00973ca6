// SPDX-License-Identifier: Apache-2.0
#include "tools/dump/printer.h"

#include <sched.h>

#include <charconv>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <system_error>
#include <thread>
#include <vector>

namespace varno::dump {
namespace {

// Appends s to out, quotes and backslashes escaped and every byte outside
// printable ASCII written with byteFormat (one unsigned argument); with
// latin1Characters, the printable Latin-1 bytes (0xA0 to 0xFF) are written
// as their characters in UTF-8 instead.
void appendEscaped(std::string& out, std::string_view s, const char* byteFormat, bool latin1Characters = false) {
  // The loop variable is unsigned because plain char may be signed: 0xE9 would then compare as
  // negative and be formatted as FFFFFFE9.
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else if (latin1Characters && c >= 0xA0) {
      // A code point from 0xA0 to 0xFF takes two UTF-8 bytes, the top two bits in the first and
      // the low six in the second: 0xE9 becomes C3 A9.
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      // The longest escape is the JSON one, six characters and the terminator, so eight bytes hold
      // it. A longer byteFormat would be cut short by snprintf.
      char buf[8];
      std::snprintf(buf, sizeof buf, byteFormat, static_cast<unsigned>(c));
      out += buf;
    }
  }
}

// s between double quotes, escaped as above.
std::string escapedString(std::string_view s, const char* byteFormat, bool latin1Characters = false) {
  std::string r = "\"";
  appendEscaped(r, s, byteFormat, latin1Characters);
  return r + "\"";
}

constexpr const char* kJsonByte = "\\u%04X";
// The JSON text is written out in pieces of about this size.
constexpr std::size_t kJsonFlushBytes = std::size_t{1} << 20;
// Lists at least this long are printed in pieces of this many items, a
// piece a thread (number formatting is most of a large dump's time).
constexpr std::size_t kPieceItems = 8192;
// This also bounds memory, because each piece is a JsonPrinter with a buffer of kJsonFlushBytes of
// its own.
constexpr unsigned kMaxPieceThreads = 8;

// The processors this process may run on, at most kMaxPieceThreads.
unsigned pieceThreads() {
  // Zero stands for "not known": it stays when the affinity call fails, and hardware_concurrency()
  // may return it too. The clamp then turns it into one thread.
  unsigned processors = 0;
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) processors = static_cast<unsigned>(CPU_COUNT(&set));
  if (processors == 0) processors = std::thread::hardware_concurrency();
  return std::clamp(processors, 1u, kMaxPieceThreads);
}

}  // namespace

std::string jsonNumber(double value) {
  if (std::isnan(value)) return "\"NaN\"";
  if (std::isinf(value)) return value > 0 ? "\"Infinity\"" : "\"-Infinity\"";
  return formatDouble(value);
}

std::string jsonString(std::string_view s) { return escapedString(s, kJsonByte); }

std::string jsonText(std::string_view s) {
  std::string r = "\"";
  auto escape = [&r](unsigned code) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "\\u%04X", code);
    r += buf;
  };
  for (std::size_t i = 0; i < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c == '"' || c == '\\') {
      r += '\\';
      r += static_cast<char>(c);
    } else if (c >= 0x20 && c < 0x7F) {
      r += static_cast<char>(c);
    } else if (c >= 0xC2 && c <= 0xDF && i + 1 < s.size() && (static_cast<unsigned char>(s[i + 1]) & 0xC0) == 0x80) {
      // A two-byte UTF-8 sequence (all the program's own words need).
      escape(((c & 0x1Fu) << 6) | (static_cast<unsigned char>(s[i + 1]) & 0x3Fu));
      ++i;
    } else {
      escape(c);
    }
  }
  return r + "\"";
}

std::string quoted(std::string_view s) { return escapedString(s, "\\x%02X"); }

// --- Text. ---

TextPrinter::~TextPrinter() { endLine(); }

// A line is held in line_ until this call, so that later values and notes can still be added to
// it. With no line open it does nothing, so callers need not check first.
void TextPrinter::endLine() {
  if (!lineOpen_) return;
  line_ += '\n';
  std::fwrite(line_.data(), 1, line_.size(), out_);
  line_.clear();
  lineOpen_ = false;
}

// The outermost group adds no indent: with one frame open a line starts at column 0, with three it
// starts at column 4. Groups and lists call this before they push their own frame, so their
// heading is indented as part of the parent.
void TextPrinter::startLine(std::string_view label) {
  endLine();
  line_.assign(2 * (frames_.empty() ? 0 : frames_.size() - 1), ' ');
  line_ += label;
  lineOpen_ = true;
}

// Needs an open group or list, as it reads the last frame.
void TextPrinter::put(const char* label, const std::string& text) {
  Frame& frame = frames_.back();
  if (*label == '\0' && !frame.list) return;  // for JSON only
  if (frames_.size() == 1) {                  // the top level: one value a line
    startLine(label);
    line_ += ": " + text;
    return;
  }
  // The line is closed here after a nested group or list, or after lineBreak(). The value then
  // starts a line without a label, so both flags are cleared or it would begin with a stray
  // separator.
  if (!lineOpen_) {
    startLine("");
    frame.labelled = false;
    frame.hasValues = false;
  }
  if (frame.hasValues)
    line_ += ", ";
  else if (frame.labelled)
    line_ += ": ";
  frame.hasValues = true;
  line_ += label;
  line_ += ' ';
  line_ += text;
}

// The outermost group only pushes its frame and its label is not printed. A stack of one frame
// therefore means the top level, which put() relies on.
void TextPrinter::beginGroup(const char*, std::string_view label) {
  if (!frames_.empty()) startLine(label);
  frames_.push_back(Frame{false, false, !label.empty(), false});
}

void TextPrinter::endGroup() {
  endLine();
  frames_.pop_back();
}

// A labelled list opens as "knots 3:", while an empty label drops the count as well. Whether the
// list is nested must be read before its own frame is pushed, since frames_.back() is still the
// parent then.
void TextPrinter::beginList(const char*, std::string_view label, std::size_t count) {
  std::string head(label);
  if (!head.empty()) head += ' ' + std::to_string(count) + ':';
  const bool nested = frames_.size() > 1 && frames_.back().list;
  startLine(head);
  frames_.push_back(Frame{true, false, !head.empty(), nested});
}

void TextPrinter::endList() {
  endLine();
  frames_.pop_back();
}

void TextPrinter::integer(const char*, const char* label, std::int64_t value) {
  // Items follow each other on the list's line. A space is added only if the line does not end in
  // one, so "knots 3:" grows to "knots 3: 1 2 3" and a line holding just its indent gets no extra
  // space.
  if (frames_.back().list) {
    if (line_.back() != ' ') line_ += ' ';
    line_ += std::to_string(value);
    return;
  }
  put(label, std::to_string(value));
}

void TextPrinter::number(const char*, const char* label, double value) {
  if (frames_.back().list) {
    if (line_.back() != ' ') line_ += ' ';
    line_ += formatDouble(value);
    return;
  }
  put(label, formatDouble(value));
}

void TextPrinter::string(const char*, const char* label, std::string_view value) { put(label, quoted(value)); }

void TextPrinter::latin1Text(const char*, const char* label, std::string_view value) {
  put(label, escapedString(value, "\\x%02X", true));
}

void TextPrinter::name(const char*, const char* label, std::string_view value) { put(label, std::string(value)); }

// The text goes straight onto line_, so a note has to follow its value before anything ends that
// line.
void TextPrinter::note(const char*, std::string_view value) {
  line_ += " (";
  line_ += value;
  line_ += ')';
}

void TextPrinter::null(const char*, const char* label) { put(label, "none"); }

void TextPrinter::vector(const char*, const char* label, const char* const*, const double* values, std::size_t count) {
  std::string text;
  for (std::size_t i = 0; i < count; ++i) text += (i ? " " : "") + formatDouble(values[i]);
  Frame& frame = frames_.back();
  // In a nested list the vectors share the line opened by beginList(): the first follows the
  // heading after a space, later ones after a comma, as in "row 2: 0 0 1, 1 0 1".
  if (frame.list && frame.nested) {
    line_ += frame.hasValues ? ", " : frame.labelled ? " " : "";
    line_ += text;
    frame.hasValues = true;
    return;
  }
  if (frame.list) {
    startLine("");
    line_ += text;
    return;
  }
  put(label, text);
}

void TextPrinter::box(const char*, const char* label, const double (&b)[6]) {
  static const char* const axes[3] = {"x", "y", "z"};
  std::string text;
  for (int axis = 0; axis < 3; ++axis)
    text += std::string(axis ? ", " : "") + axes[axis] + " " + formatDouble(b[2 * axis]) + " to " +
            formatDouble(b[2 * axis + 1]);
  put(label, text);
}

// --- JSON. ---

JsonPrinter::JsonPrinter(std::FILE* out, bool document)
    : out_(out),
      document_(document),
      buffer_(new char[kJsonFlushBytes]),
      pos_(buffer_.get()),
      end_(buffer_.get() + kJsonFlushBytes) {}

JsonPrinter::~JsonPrinter() { flush(); }

// With no stream the bytes move to text_, which is why text() flushes before it returns the
// string. Resetting pos_ makes the whole buffer free again.
void JsonPrinter::flush() {
  const std::size_t n = static_cast<std::size_t>(pos_ - buffer_.get());
  if (n == 0) return;
  if (out_ != nullptr)
    std::fwrite(buffer_.get(), 1, n, out_);
  else
    text_.append(buffer_.get(), n);
  pos_ = buffer_.get();
}

// Flushing a full buffer first leaves room for at least one byte, so each round makes progress and
// a string longer than the buffer goes out in parts.
void JsonPrinter::emitText(std::string_view s) {
  while (!s.empty()) {
    if (pos_ == end_) flush();
    const std::size_t n = std::min(s.size(), static_cast<std::size_t>(end_ - pos_));
    emit(s.data(), n);
    s.remove_prefix(n);
  }
}

// The special values are tested first because to_chars would write them as bare words, which JSON
// does not have. A finite double takes at most 24 characters, and the caller must have made that
// room.
void JsonPrinter::emitNumber(double value) {
  if (std::isnan(value)) {
    emit("\"NaN\"");
  } else if (std::isinf(value)) {
    if (value > 0)
      emit("\"Infinity\"");
    else
      emit("\"-Infinity\"");
  } else {
    pos_ = std::to_chars(pos_, end_, value).ptr;  // the shortest text that reads back
  }
}

// Runs before each value and makes room first, because the emits that follow do not check. With
// nothing open, the value is the root and gets neither comma nor key; a null key, for a list item,
// gets the comma only.
void JsonPrinter::member(const char* key) {
  if (static_cast<std::size_t>(end_ - pos_) < kValueRoom) flush();
  if (first_.empty()) return;
  if (!first_.back()) emit(',');
  first_.back() = false;
  if (key == nullptr) return;
  // Keys are the program's own short words, which need no escapes.
  const std::size_t n = std::strlen(key);
  const bool plain = n < kValueRoom / 4 &&
                     std::all_of(key, key + n, [](char c) { return c >= 0x20 && c < 0x7F && c != '"' && c != '\\'; });
  if (!plain) {
    emitText(jsonString(key));
    emitText(":");
    return;
  }
  emit('"');
  emit(key, n);
  emit("\":");
}

void JsonPrinter::beginGroup(const char* key, std::string_view) {
  // The items of a top-level list (records, say) one a line.
  const bool lineEach = document_ && key == nullptr && first_.size() == 2;
  member(key);
  if (lineEach) emit('\n');
  emit('{');
  first_.push_back(true);
}

void JsonPrinter::endGroup() {
  // Popping first lets an empty stack mean that the root has just closed. The brace goes through
  // emitText() because no member() call has made room for it. The parent needs no update: its flag
  // was cleared when this group opened.
  first_.pop_back();
  emitText(first_.empty() && document_ ? "}\n" : "}");
  if (first_.empty()) flush();  // the document is whole
}

void JsonPrinter::beginList(const char* key, std::string_view, std::size_t) {
  member(key);
  emit('[');
  first_.push_back(true);
}

void JsonPrinter::endList() {
  first_.pop_back();
  emitText("]");
}

void JsonPrinter::integer(const char* key, const char*, std::int64_t value) {
  member(key);
  pos_ = std::to_chars(pos_, end_, value).ptr;
}

void JsonPrinter::number(const char* key, const char*, double value) {
  member(key);
  emitNumber(value);
}

void JsonPrinter::string(const char* key, const char*, std::string_view value) {
  member(key);
  emitText(jsonString(value));
}

void JsonPrinter::name(const char* key, const char*, std::string_view value) {
  member(key);
  emitText(jsonText(value));
}

void JsonPrinter::note(const char* key, std::string_view value) { name(key, "", value); }

void JsonPrinter::null(const char* key, const char*) {
  member(key);
  emit("null");
}

void JsonPrinter::vector(const char* key, const char*, const char* const* names, const double* values,
                         std::size_t count) {
  member(key);
  emit('{');
  for (std::size_t i = 0; i < count; ++i) {
    // member() makes room for a short vector only, so the check is repeated for each entry and
    // count may be of any size. names must hold at least count entries.
    if (static_cast<std::size_t>(end_ - pos_) < kValueRoom / 4) flush();  // a name and a number fit
    if (i) emit(',');
    emit('"');
    emit(names[i], std::strlen(names[i]));  // one letter each
    emit("\":");
    emitNumber(values[i]);
  }
  emit('}');
}

void JsonPrinter::box(const char* key, const char*, const double (&b)[6]) {
  // Six numbers of up to 24 characters and 61 characters of fixed text make 205, which fits beside
  // a short key in the room member() made.
  member(key);
  emit("{\"x\":{\"min\":");
  emitNumber(b[0]);
  emit(",\"max\":");
  emitNumber(b[1]);
  emit("},\"y\":{\"min\":");
  emitNumber(b[2]);
  emit(",\"max\":");
  emitNumber(b[3]);
  emit("},\"z\":{\"min\":");
  emitNumber(b[4]);
  emit(",\"max\":");
  emitNumber(b[5]);
  emit("}}");
}

void JsonPrinter::items(std::size_t count, const ItemPrinter& print) {
  const unsigned threads = pieceThreads();
  // The top level's items go one a line (beginGroup): those stay here.
  if (count < 2 * kPieceItems || threads < 2 || first_.size() <= 2) {
    Printer::items(count, print);
    return;
  }
  // Rounds of one piece a thread, written in order: memory stays at a few
  // pieces whatever the list's length.
  std::vector<std::unique_ptr<JsonPrinter>> pieces(threads);
  // With 4 threads and 100000 items a round covers 32768 items, so rounds start at 0, 32768, 65536
  // and 98304. The last has 1696 items left and uses one piece.
  for (std::size_t start = 0; start < count; start += kPieceItems * threads) {
    std::vector<std::thread> workers;
    std::vector<std::exception_ptr> failures(threads);
    // Each call touches only its own piece and its own slot in failures, so no lock is needed. An
    // exception leaving a thread function would end the program, hence the catch.
    const auto printPiece = [&](unsigned k) {
      const std::size_t from = start + k * kPieceItems;
      const std::size_t to = std::min(count, from + kPieceItems);
      JsonPrinter& piece = *pieces[k];
      try {
        for (std::size_t i = from; i < to; ++i) print(piece, i);
      } catch (...) {
        failures[k] = std::current_exception();  // thrown again here, after the join
      }
    };
    unsigned used = 0;
    for (; used < threads && start + used * kPieceItems < count; ++used) {
      pieces[used] = std::make_unique<JsonPrinter>(nullptr, false);
      // Inside a list like this one: the first item of all opens it.
      pieces[used]->first_.assign(first_.size(), false);
      // Only the very first piece may start without a comma, and only if the list has no item yet.
      // The others begin with one, so the texts joined end to end read as a single list.
      pieces[used]->first_.back() = used == 0 && start == 0 && first_.back();
    }
    for (unsigned k = 1; k < used; ++k) {
      try {
        workers.emplace_back(printPiece, k);
      } catch (const std::system_error&) {
        printPiece(k);  // no thread to be had: here
      }
    }
    printPiece(0);
    // Joining comes before rethrowing because destroying a joinable thread ends the program, and
    // the workers still use the locals here. If several pieces failed, the lowest one's exception
    // is thrown, and nothing of this round is emitted.
    for (std::thread& worker : workers) worker.join();
    for (const std::exception_ptr& failure : failures)
      if (failure) std::rethrow_exception(failure);
    for (unsigned k = 0; k < used; ++k) {
      emitText(pieces[k]->text());
      pieces[k].reset();
    }
  }
  // The pieces tracked commas in their own flags, so this list must be told that it has items, or
  // a later item would lack its comma.
  if (count > 0) first_.back() = false;
}

}  // namespace varno::dump
