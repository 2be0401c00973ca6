// What the dumper prints through: a tree of groups, lists and values, each
// with a key (its JSON member name) and a label (its words in the text
// form). Two printers implement it, TextPrinter and JsonPrinter, so every
// field of the format is walked once, in one place (dumper.h), and the two
// forms cannot disagree.
//
// JSON: a group is an object, a list an array, a value a member; keys are
// null for the items of a list. Text: a group is a line opening with its
// label, its values follow on that line ("label value", comma-separated),
// nested groups and lists go on lines below, one step further in; a list
// of plain values stays on its line, and so does a list of vectors inside
// a list (a row of poles), while those of a group take a line each. A value with a null label is a name
// for the value before it and is printed in brackets after it: "colour 1
// (red)". A group's value with an empty label is for JSON only (the text
// form says it in the group's label: "record 3 at offset 1020"); the items
// of a list have empty labels.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "model/reader/drawing_reader.h"

namespace varno::dump {

class Printer {
 public:
  virtual ~Printer() = default;

  virtual void beginGroup(const char* key, std::string_view label) = 0;
  virtual void endGroup() = 0;
  // count is the number of items to come (the text form shows it).
  virtual void beginList(const char* key, std::string_view label, std::size_t count) = 0;
  virtual void endList() = 0;

  virtual void integer(const char* key, const char* label, std::int64_t value) = 0;
  virtual void number(const char* key, const char* label, double value) = 0;
  // Bytes from a file (a text, a layer name): Latin-1 in JSON, quoted with
  // \xNN escapes in text.
  virtual void string(const char* key, const char* label, std::string_view value) = 0;
  // The text and font of a text record, Latin-1: in JSON as string(); in
  // text quoted with the characters themselves (UTF-8 on the way out) and
  // \xNN escapes only for control bytes.
  virtual void latin1Text(const char* key, const char* label, std::string_view value) {
    string(key, label, value);
  }
  // The program's own UTF-8 words (a kind's name, a message): unquoted in
  // text, escaped to ASCII in JSON.
  virtual void name(const char* key, const char* label, std::string_view value) = 0;
  virtual void null(const char* key, const char* label) = 0;

  // A few values as one (a point, a pole): a JSON object of the names, the
  // text values after the label, space-separated.
  virtual void vector(const char* key, const char* label, const char* const* names, const double* values,
                      std::size_t count) = 0;
  // An axis-aligned box given as xmin, xmax, ymin, ymax, zmin, zmax: JSON
  // {"x": {"min", "max"}, "y": ..., "z": ...}, text "x 0 to 100, y ...".
  virtual void box(const char* key, const char* label, const double (&bounds)[6]) = 0;

  // Where the text form continues the group's values on a new line.
  virtual void lineBreak() {}
};

// The text form, written to a stream as it goes.
class TextPrinter final : public Printer {
 public:
  explicit TextPrinter(std::FILE* out) : out_(out) {}
  ~TextPrinter() override;  // ends the last line

  void beginGroup(const char* key, std::string_view label) override;
  void endGroup() override;
  void beginList(const char* key, std::string_view label, std::size_t count) override;
  void endList() override;
  void integer(const char* key, const char* label, std::int64_t value) override;
  void number(const char* key, const char* label, double value) override;
  void string(const char* key, const char* label, std::string_view value) override;
  void latin1Text(const char* key, const char* label, std::string_view value) override;
  void name(const char* key, const char* label, std::string_view value) override;
  void null(const char* key, const char* label) override;
  void vector(const char* key, const char* label, const char* const* names, const double* values,
              std::size_t count) override;
  void box(const char* key, const char* label, const double (&bounds)[6]) override;
  void lineBreak() override { endLine(); }

 private:
  struct Frame {
    bool list = false;
    bool hasValues = false;  // something follows the label on the current line
    bool labelled = false;   // the line opened with a label
    bool nested = false;     // a list inside a list: its values stay on one line
  };
  void startLine(std::string_view label);
  void put(const char* label, const std::string& text);
  void endLine();

  std::FILE* out_;
  std::vector<Frame> frames_;
  std::string line_;
  bool lineOpen_ = false;
};

// The JSON form: one object, written to a stream as it goes (or kept in a
// string when out is null; see text()). Doubles that JSON cannot hold come
// out as the strings "NaN", "Infinity" and "-Infinity"; string bytes above
// 0x7F are taken as Latin-1, so the output is valid JSON whatever a file
// holds.
class JsonPrinter final : public Printer {
 public:
  // A document puts the items of its top-level lists one a line and ends
  // with a newline; otherwise the output is one line.
  explicit JsonPrinter(std::FILE* out, bool document = true) : out_(out), document_(document) {}

  void beginGroup(const char* key, std::string_view label) override;
  void endGroup() override;
  void beginList(const char* key, std::string_view label, std::size_t count) override;
  void endList() override;
  void integer(const char* key, const char* label, std::int64_t value) override;
  void number(const char* key, const char* label, double value) override;
  void string(const char* key, const char* label, std::string_view value) override;
  void name(const char* key, const char* label, std::string_view value) override;
  void null(const char* key, const char* label) override;
  void vector(const char* key, const char* label, const char* const* names, const double* values,
              std::size_t count) override;
  void box(const char* key, const char* label, const double (&bounds)[6]) override;

  // What was printed, when out is null.
  const std::string& text() const { return buffer_; }

 private:
  void member(const char* key);
  void emit(std::string_view s);

  std::FILE* out_;
  bool document_;
  std::string buffer_;
  std::vector<bool> first_;  // per open group or list: no member yet
};

// A double as the shortest decimal text that reads back to the same value
// ("0.35", "1e+300", "nan", "inf", "-inf").
using reader::formatDouble;
// The same for JSON: NaN and the infinities as strings.
std::string jsonNumber(double value);
// s as a JSON string, bytes above 0x7F taken as Latin-1 code points.
std::string jsonString(std::string_view s);
// The program's own UTF-8 words as a JSON string of ASCII: two-byte
// sequences as their \u escape, other bytes outside ASCII as Latin-1.
std::string jsonText(std::string_view s);
// s between double quotes for text, bytes outside printable ASCII as \xNN.
std::string quoted(std::string_view s);

}  // namespace varno::dump
