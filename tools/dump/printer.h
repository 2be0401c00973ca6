// SPDX-License-Identifier: Apache-2.0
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
// a list (a row of poles), while those of a group take a line each. A note
// names the value before it: a member of its own in JSON, in brackets after
// that value in text ("colour 1 (red)"). A group's value with an empty label
// is for JSON only (the text form says it in the group's label: "record 3
// at offset 1020"); the items of a list have empty labels.
//
// Groups and lists are opened by a GroupScope or a ListScope and closed when
// it goes out of scope, so every opening has its closing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "model/reader/drawing_reader.h"

namespace varno::dump {

class Printer {
 public:
  virtual ~Printer() = default;

  virtual void integer(const char* key, const char* label, std::int64_t value) = 0;
  virtual void number(const char* key, const char* label, double value) = 0;
  // Bytes from a file (a text, a layer name): Latin-1 in JSON, quoted with
  // \xNN escapes in text.
  virtual void string(const char* key, const char* label, std::string_view value) = 0;
  // The text and font of a text record, Latin-1: in JSON as string(); in
  // text quoted with the characters themselves (UTF-8 on the way out) and
  // \xNN escapes only for control bytes.
  virtual void latin1Text(const char* key, const char* label, std::string_view value) { string(key, label, value); }
  // The program's own UTF-8 words (a kind's name, a message): unquoted in
  // text, escaped to ASCII in JSON.
  virtual void name(const char* key, const char* label, std::string_view value) = 0;
  // The program's words naming the value before (a colour's name).
  virtual void note(const char* key, std::string_view value) = 0;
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

  // The items 0 .. count - 1 of the open list, item i printed by print(q, i)
  // where q is this printer or one like it: the JSON form prints long lists
  // in pieces on several threads, with the same bytes. print must not use
  // anything but q and what it only reads.
  using ItemPrinter = std::function<void(Printer&, std::size_t)>;
  virtual void items(std::size_t count, const ItemPrinter& print) {
    for (std::size_t i = 0; i < count; ++i) print(*this, i);
  }

 protected:
  friend class GroupScope;
  friend class ListScope;
  virtual void beginGroup(const char* key, std::string_view label) = 0;
  virtual void endGroup() = 0;
  // count is the number of items to come (the text form shows it).
  virtual void beginList(const char* key, std::string_view label, std::size_t count) = 0;
  virtual void endList() = 0;
};

// A group (a JSON object) from here to the end of the scope.
class GroupScope {
 public:
  GroupScope(Printer& p, const char* key, std::string_view label) : p_(p) { p_.beginGroup(key, label); }
  ~GroupScope() { p_.endGroup(); }
  GroupScope(const GroupScope&) = delete;
  GroupScope& operator=(const GroupScope&) = delete;

 private:
  Printer& p_;
};

// A list (a JSON array) of count items from here to the end of the scope.
class ListScope {
 public:
  ListScope(Printer& p, const char* key, std::string_view label, std::size_t count) : p_(p) {
    p_.beginList(key, label, count);
  }
  ~ListScope() { p_.endList(); }
  ListScope(const ListScope&) = delete;
  ListScope& operator=(const ListScope&) = delete;

 private:
  Printer& p_;
};

// The text form, written to a stream as it goes.
class TextPrinter final : public Printer {
 public:
  explicit TextPrinter(std::FILE* out) : out_(out) {}
  ~TextPrinter() override;  // ends the last line

  void integer(const char* key, const char* label, std::int64_t value) override;
  void number(const char* key, const char* label, double value) override;
  void string(const char* key, const char* label, std::string_view value) override;
  void latin1Text(const char* key, const char* label, std::string_view value) override;
  void name(const char* key, const char* label, std::string_view value) override;
  void note(const char* key, std::string_view value) override;
  void null(const char* key, const char* label) override;
  void vector(const char* key, const char* label, const char* const* names, const double* values,
              std::size_t count) override;
  void box(const char* key, const char* label, const double (&bounds)[6]) override;
  void lineBreak() override { endLine(); }

 private:
  void beginGroup(const char* key, std::string_view label) override;
  void endGroup() override;
  void beginList(const char* key, std::string_view label, std::size_t count) override;
  void endList() override;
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

// The JSON form: one object, gathered in a large buffer and written to a
// stream when the buffer fills and when the object ends (or kept in a string
// when out is null; see text()). Numbers are the shortest text that reads
// back to the same double; doubles that JSON cannot hold come out as the
// strings "NaN", "Infinity" and "-Infinity"; string bytes above 0x7F are
// taken as Latin-1, so the output is valid JSON whatever a file holds.
class JsonPrinter final : public Printer {
 public:
  // A document puts the items of its top-level lists one a line and ends
  // with a newline; otherwise the output is one line.
  explicit JsonPrinter(std::FILE* out, bool document = true);
  ~JsonPrinter() override;  // writes what is left
  JsonPrinter(const JsonPrinter&) = delete;
  JsonPrinter& operator=(const JsonPrinter&) = delete;

  void integer(const char* key, const char* label, std::int64_t value) override;
  void number(const char* key, const char* label, double value) override;
  void string(const char* key, const char* label, std::string_view value) override;
  void name(const char* key, const char* label, std::string_view value) override;
  void note(const char* key, std::string_view value) override;
  void null(const char* key, const char* label) override;
  void vector(const char* key, const char* label, const char* const* names, const double* values,
              std::size_t count) override;
  void box(const char* key, const char* label, const double (&bounds)[6]) override;
  void items(std::size_t count, const ItemPrinter& print) override;

  // What was printed, when out is null.
  const std::string& text() {
    flush();
    return text_;
  }

 private:
  // Room that member() makes for what a value writes unchecked: a key, a
  // number, a vector of four numbers or a box.
  static constexpr std::size_t kValueRoom = 512;

  void beginGroup(const char* key, std::string_view label) override;
  void endGroup() override;
  void beginList(const char* key, std::string_view label, std::size_t count) override;
  void endList() override;

  void member(const char* key);
  // Checked: any length.
  void emitText(std::string_view s);
  // Unchecked: within the room member() made.
  void emit(char c) { *pos_++ = c; }
  void emit(const char* s, std::size_t n) {
    std::memcpy(pos_, s, n);
    pos_ += n;
  }
  template <std::size_t N>
  void emit(const char (&s)[N]) {
    emit(s, N - 1);
  }
  void emitNumber(double value);
  void flush();

  std::FILE* out_;
  bool document_;
  std::unique_ptr<char[]> buffer_;
  char* pos_;
  char* end_;
  std::string text_;         // what was printed, when out_ is null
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
