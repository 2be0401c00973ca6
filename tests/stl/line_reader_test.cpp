// SPDX-License-Identifier: Apache-2.0
// Line reading of ASCII STL: line ends in pairs, the 255-character split and
// lines that cross the boundary of the input window.
#include "stl/input_window.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

namespace varno::stl {
namespace {

const char* endName(LineEnd end) {
  switch (end) {
    case LineEnd::LineBreak: return "break";
    case LineEnd::Limit: return "limit";
    case LineEnd::EndOfInput: return "eof";
  }
  return "?";
}

// Every line of the input as "text|end", read while characters are left.
std::vector<std::string> readAll(const std::string& input) {
  InputWindow window;
  const auto source = StlSource::memory(reinterpret_cast<const std::uint8_t*>(input.data()), input.size());
  EXPECT_TRUE(window.open(source));
  std::vector<std::string> lines;
  while (!window.atEnd()) {
    const Line line = readLine(window);
    // Every line is handed out with a NUL behind it, for the scanning.
    EXPECT_EQ(line.text[line.length], '\0');
    lines.push_back(std::string(line.text, line.length) + "|" + endName(line.end));
  }
  return lines;
}

struct LineCase {
  const char* name;
  std::string input;
  std::vector<std::string> lines;
};

TEST(LineReaderTest, LineEndsAndPairs) {
  const std::string l255(255, 'a');
  const std::string l256 = l255 + "b";
  const LineCase cases[] = {
      {"LF", "a\nb\n", {"a|break", "b|break"}},
      {"CR LF", "a\r\nb\r\n", {"a|break", "b|break"}},
      {"LF CR", "a\n\rb\n\r", {"a|break", "b|break"}},
      {"LF LF swallows one blank line", "a\n\nb", {"a|break", "b|eof"}},
      {"CR CR", "a\r\rb", {"a|break", "b|eof"}},
      {"three line ends leave one empty line", "a\n\n\nb\n", {"a|break", "|break", "b|break"}},
      {"CR LF CR LF leaves one empty line", "a\r\n\r\nb", {"a|break", "|break", "b|eof"}},
      {"no line end at the end", "a\nlast", {"a|break", "last|eof"}},
      {"CR LF at the very end leaves nothing", "a\r\n", {"a|break"}},
      {"blanks are kept", "  a b \t\n", {"  a b \t|break"}},
      {"NUL bytes stay in the line", std::string("a\0b\n", 4), {std::string("a\0b|break", 9)}},
      {"255 characters, then LF", l255 + "\nx", {l255 + "|limit", "x|eof"}},
      {"255 characters, then CR LF: the LF is a line of its own", l255 + "\r\nx", {l255 + "|limit", "|break", "x|eof"}},
      {"256 characters are split", l256 + "\n", {l255 + "|limit", "b|break"}},
      {"exactly 255 characters", l255, {l255 + "|limit"}},
      {"empty input", "", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(readAll(c.input), c.lines);
  }
}

// A file larger than the window: lines that straddle every refill come out whole.
TEST(LineReaderTest, LinesAcrossWindowRefills) {
  const std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("varno_lines_" + std::to_string(::getpid()));
  std::string content;
  std::vector<std::string> expected;
  for (int i = 0; content.size() < 3 * InputWindow::kBufferSize; ++i) {
    std::string line(static_cast<std::size_t>(i % 240), static_cast<char>('a' + i % 26));
    line += std::to_string(i);
    content += line + (i % 3 == 0 ? "\r\n" : "\n");
    expected.push_back(line);
  }
  {
    std::ofstream out(path, std::ios::binary);
    out << content;
  }
  InputWindow window;
  ASSERT_TRUE(window.open(StlSource::file(path.string())));
  std::size_t index = 0;
  while (!window.atEnd()) {
    const Line line = readLine(window);
    ASSERT_LT(index, expected.size());
    ASSERT_EQ(std::string(line.text, line.length), expected[index]) << "line " << index;
    ++index;
  }
  EXPECT_EQ(index, expected.size());
  EXPECT_FALSE(window.failed());
  std::filesystem::remove(path);
}

TEST(InputWindowTest, FilesThatCannotBeRead) {
  InputWindow window;
  EXPECT_FALSE(window.open(StlSource::file("/nonexistent/folder/file.stl")));
  // A directory opens but cannot be read: it looks empty and fails.
  ASSERT_TRUE(window.open(StlSource::file(std::filesystem::temp_directory_path().string())));
  EXPECT_TRUE(window.atEnd());
  EXPECT_TRUE(window.failed());
}

}  // namespace
}  // namespace varno::stl
