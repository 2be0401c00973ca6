#include "tools/dump/printer.h"

#include <charconv>
#include <cmath>

namespace varno::dump {
namespace {

// s between double quotes, quotes and backslashes escaped, and every byte
// outside printable ASCII written with byteFormat (one unsigned argument);
// with latin1Characters, the printable Latin-1 bytes (0xA0 to 0xFF) are
// written as their characters in UTF-8 instead.
std::string escapedString(std::string_view s, const char* byteFormat, bool latin1Characters = false) {
  std::string r = "\"";
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      r += '\\';
      r += static_cast<char>(c);
    } else if (c >= 0x20 && c < 0x7F) {
      r += static_cast<char>(c);
    } else if (latin1Characters && c >= 0xA0) {
      r += static_cast<char>(0xC0 | (c >> 6));
      r += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      char buf[8];
      std::snprintf(buf, sizeof buf, byteFormat, static_cast<unsigned>(c));
      r += buf;
    }
  }
  return r + "\"";
}

}  // namespace

std::string jsonNumber(double value) {
  if (std::isnan(value)) return "\"NaN\"";
  if (std::isinf(value)) return value > 0 ? "\"Infinity\"" : "\"-Infinity\"";
  return formatDouble(value);
}

std::string jsonString(std::string_view s) { return escapedString(s, "\\u%04X"); }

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

void TextPrinter::endLine() {
  if (!lineOpen_) return;
  line_ += '\n';
  std::fwrite(line_.data(), 1, line_.size(), out_);
  line_.clear();
  lineOpen_ = false;
}

void TextPrinter::startLine(std::string_view label) {
  endLine();
  line_.assign(2 * (frames_.empty() ? 0 : frames_.size() - 1), ' ');
  line_ += label;
  lineOpen_ = true;
}

void TextPrinter::put(const char* label, const std::string& text) {
  if (label == nullptr) {  // a name for the value before
    line_ += " (" + text + ")";
    return;
  }
  Frame& frame = frames_.back();
  if (*label == '\0' && !frame.list) return;  // for JSON only
  if (frames_.size() == 1) {  // the top level: one value a line
    startLine(label);
    line_ += ": " + text;
    return;
  }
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

void TextPrinter::beginGroup(const char*, std::string_view label) {
  if (!frames_.empty()) startLine(label);
  frames_.push_back(Frame{false, false, !label.empty(), false});
}

void TextPrinter::endGroup() {
  endLine();
  frames_.pop_back();
}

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
  if (frames_.back().list && label != nullptr) {
    if (line_.back() != ' ') line_ += ' ';
    line_ += std::to_string(value);
    return;
  }
  put(label, std::to_string(value));
}

void TextPrinter::number(const char*, const char* label, double value) {
  if (frames_.back().list && label != nullptr) {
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

void TextPrinter::null(const char*, const char* label) { put(label, "none"); }

void TextPrinter::vector(const char*, const char* label, const char* const*, const double* values, std::size_t count) {
  std::string text;
  for (std::size_t i = 0; i < count; ++i) text += (i ? " " : "") + formatDouble(values[i]);
  Frame& frame = frames_.back();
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

void JsonPrinter::emit(std::string_view s) {
  if (out_)
    std::fwrite(s.data(), 1, s.size(), out_);
  else
    buffer_ += s;
}

void JsonPrinter::member(const char* key) {
  if (first_.empty()) return;
  if (!first_.back()) emit(",");
  first_.back() = false;
  if (key) {
    emit(jsonString(key));
    emit(":");
  }
}

void JsonPrinter::beginGroup(const char* key, std::string_view) {
  // The items of a top-level list (records, say) one a line.
  const bool lineEach = document_ && key == nullptr && first_.size() == 2;
  member(key);
  if (lineEach) emit("\n");
  emit("{");
  first_.push_back(true);
}

void JsonPrinter::endGroup() {
  first_.pop_back();
  emit(first_.empty() && document_ ? "}\n" : "}");
}

void JsonPrinter::beginList(const char* key, std::string_view, std::size_t) {
  member(key);
  emit("[");
  first_.push_back(true);
}

void JsonPrinter::endList() {
  first_.pop_back();
  emit("]");
}

void JsonPrinter::integer(const char* key, const char*, std::int64_t value) {
  member(key);
  emit(std::to_string(value));
}

void JsonPrinter::number(const char* key, const char*, double value) {
  member(key);
  emit(jsonNumber(value));
}

void JsonPrinter::string(const char* key, const char*, std::string_view value) {
  member(key);
  emit(jsonString(value));
}

void JsonPrinter::name(const char* key, const char*, std::string_view value) {
  member(key);
  emit(jsonText(value));
}

void JsonPrinter::null(const char* key, const char*) {
  member(key);
  emit("null");
}

void JsonPrinter::vector(const char* key, const char*, const char* const* names, const double* values,
                         std::size_t count) {
  member(key);
  std::string text = "{";
  for (std::size_t i = 0; i < count; ++i)
    text += (i ? ",\"" : "\"") + std::string(names[i]) + "\":" + jsonNumber(values[i]);
  emit(text + "}");
}

void JsonPrinter::box(const char* key, const char*, const double (&b)[6]) {
  member(key);
  emit("{\"x\":{\"min\":" + jsonNumber(b[0]) + ",\"max\":" + jsonNumber(b[1]) + "},\"y\":{\"min\":" +
       jsonNumber(b[2]) + ",\"max\":" + jsonNumber(b[3]) + "},\"z\":{\"min\":" + jsonNumber(b[4]) +
       ",\"max\":" + jsonNumber(b[5]) + "}}");
}

}  // namespace varno::dump
