// SPDX-License-Identifier: Apache-2.0
// Kind by content: real headers and the near misses beside them.
#include "tools/batch/input_kind.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/files.h"

namespace varno::batch {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Least significant byte first: the cast keeps the low eight bits of each shifted value, so
// le32(0x464D4520) is 20 45 4D 46, which reads " EMF" in a file. The byte order of the machine
// plays no part.
Bytes le32(std::uint32_t v) {
  return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v >> 16),
          static_cast<std::uint8_t>(v >> 24)};
}

Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

Bytes zeros(std::size_t n) { return Bytes(n, 0); }

Bytes cut(Bytes b, std::size_t size) {
  b.resize(size);
  return b;
}

// An EMR_HEADER of 108 bytes with the given type, size and signature.
Bytes emfHeader(std::uint32_t type, std::uint32_t size, std::uint32_t signature) {
  // The type goes to offset 0, the record size to 4 and the signature to 40; the rest stays zero.
  // The size is only the number written into its field: a call with 80 still returns 108 bytes.
  Bytes b = zeros(108);
  std::memcpy(b.data(), le32(type).data(), 4);
  std::memcpy(b.data() + 4, le32(size).data(), 4);
  std::memcpy(b.data() + 40, le32(signature).data(), 4);
  return b;
}

// A plain metafile header of 18 bytes. Bytes 2 and 6 give the sizes of header and file in 16-bit
// words, 9 for the 18 bytes. Only the low byte of type is stored, enough for the values 1 to 3
// used here; version is stored in full, 0x300 as 00 03.
Bytes wmfHeader(std::uint16_t type, std::uint16_t version) {
  Bytes b = zeros(18);
  b[0] = static_cast<std::uint8_t>(type);
  b[2] = 9;
  b[4] = static_cast<std::uint8_t>(version);
  b[5] = static_cast<std::uint8_t>(version >> 8);
  b[6] = 9;
  return b;
}

// One IGES record: 72 columns of text, the section letter, sequence number.
std::string igesLine(const std::string& body, char letter, int sequence) {
  std::string line = body;
  // Cuts a longer body as well as padding a shorter one, so the section letter lands at index 72.
  line.resize(72, ' ');
  line += letter;
  std::string number = std::to_string(sequence);
  // Right-aligned in seven columns, which completes the 80: 72 + 1 + 7. A sequence of more than
  // seven characters would make the unsigned difference wrap around to a huge length.
  line += std::string(7 - number.size(), ' ') + number;
  return line;
}

// An 80-byte header padded with blanks, the count, then 50 zero bytes for each facet. count and
// facets are separate so that a case can make them disagree: binaryStl(2, 1) declares two facets,
// which need 184 bytes, but is 134 bytes long.
Bytes binaryStl(std::int32_t count, std::size_t facets, const std::string& header = "binary") {
  Bytes b = text(header);
  b.resize(80, ' ');
  const Bytes c = le32(static_cast<std::uint32_t>(count));
  b.insert(b.end(), c.begin(), c.end());
  b.resize(84 + 50 * facets, 0);
  return b;
}

struct Case {
  const char* name;
  Bytes bytes;
  InputKind kind;
};

TEST(InputKind, HeadersAndNearMisses) {
  // Valid 80-column records of the sections S, G and D, joined below in and out of that order.
  // s1.substr(1) drops a column and so moves the section letter one place to the left.
  const std::string s1 = igesLine("start", 'S', 1), g1 = igesLine("1H,,1H;", 'G', 1);
  const std::string d1 = igesLine("     110       1", 'D', 1);
  // Accepted inputs stand beside inputs that differ in a detail. In the IGES rows index 73 is the
  // first column of the sequence field, and replacing index 78 puts an x in front of the digit 1.
  // For STL, "solid" and 250 more characters make 255 and stay unknown without a line end, while
  // 305 characters are accepted.
  const std::vector<Case> cases = {
      {"empty", {}, InputKind::Unknown},
      {"EMF header", emfHeader(1, 108, 0x464D4520), InputKind::Emf},
      {"EMF signature wrong", emfHeader(1, 108, 0x464D4521), InputKind::Unknown},
      {"EMF first record not a header", emfHeader(2, 108, 0x464D4520), InputKind::Unknown},
      {"EMF header size below 88", emfHeader(1, 80, 0x464D4520), InputKind::Unknown},
      {"EMF cut before its signature", cut(emfHeader(1, 108, 0x464D4520), 60), InputKind::Unknown},
      {"glyph file", concat({text("ONRV"), le32(100), zeros(120)}), InputKind::Glyph},
      {"drawing file", concat({text("ONRV"), le32(1), zeros(120)}), InputKind::Unknown},
      {"drawing magic, other word", concat({text("ONRV"), le32(7), zeros(120)}), InputKind::Unknown},
      {"placeable WMF", concat({le32(0x9AC6CDD7), zeros(18), wmfHeader(1, 0x300)}), InputKind::Wmf},
      {"placeable key alone", le32(0x9AC6CDD7), InputKind::Wmf},
      {"plain WMF, memory, 0x0300", wmfHeader(1, 0x300), InputKind::Wmf},
      {"plain WMF, disk, 0x0100", wmfHeader(2, 0x100), InputKind::Wmf},
      {"WMF type 3", wmfHeader(3, 0x300), InputKind::Unknown},
      {"WMF version 0x0200", wmfHeader(1, 0x200), InputKind::Unknown},
      {"IGES, LF", text(s1 + "\n" + g1 + "\n" + d1 + "\n"), InputKind::Iges},
      {"IGES, CR LF", text(s1 + "\r\n" + g1 + "\r\n"), InputKind::Iges},
      {"IGES, no line ends", text(s1 + g1 + d1), InputKind::Iges},
      {"IGES, zero-padded sequence", text(igesLine("x", 'S', 1).replace(73, 7, "0000001") + "\n"), InputKind::Iges},
      {"IGES, start section says solid", text(igesLine("solid model", 'S', 1) + "\n" + g1 + "\n"), InputKind::Iges},
      {"IGES, no start section", text(g1 + "\n" + d1 + "\n"), InputKind::Iges},
      {"STEP", text("ISO-10303-21;\nHEADER;\n"), InputKind::Step},
      {"STEP, byte-order mark and blank lines", text("\xEF\xBB\xBF\r\n \t\nISO-10303-21;\n"), InputKind::Step},
      {"STEP keyword after a word", text("x ISO-10303-21;\n"), InputKind::Unknown},
      {"STEP keyword without its semicolon", text("ISO-10303-21\n"), InputKind::Unknown},
      {"IGES line of 79 columns", text(s1.substr(1) + "\n" + g1 + "\n"), InputKind::Unknown},
      {"IGES letter X", text(igesLine("x", 'X', 1) + "\n"), InputKind::Unknown},
      {"IGES sections out of order", text(s1 + "\n" + d1 + "\n" + g1 + "\n"), InputKind::Unknown},
      {"IGES starting with D", text(d1 + "\n"), InputKind::Unknown},
      {"IGES sequence not a number", text(igesLine("x", 'S', 1).replace(78, 1, "x") + "\n"), InputKind::Unknown},
      {"ASCII STL", text("solid cube\nendsolid cube\n"), InputKind::Stl},
      {"ASCII STL, upper case, CR LF", text("SOLID PART\r\nENDSOLID\r\n"), InputKind::Stl},
      {"ASCII STL, first line only", text("solid\n"), InputKind::Stl},
      {"ASCII STL, indented solid", text(" solid cube\nendsolid cube\n"), InputKind::Unknown},
      {"solid without line end", text("solid"), InputKind::Unknown},
      {"solid line cut at 255 characters", text("solid" + std::string(300, 'x')), InputKind::Stl},
      {"solid line of 255 characters, then the end", text("solid" + std::string(250, 'x')), InputKind::Unknown},
      {"sol, NUL, id", text(std::string("sol\0id\n", 7)), InputKind::Unknown},
      {"binary STL, 2 facets", binaryStl(2, 2), InputKind::Stl},
      {"binary STL, header begins with solid", binaryStl(1, 1, "solid exported"), InputKind::Stl},
      {"binary STL, no facets", binaryStl(0, 0), InputKind::Stl},
      {"binary STL, negative count", binaryStl(-5, 0), InputKind::Stl},
      {"binary STL, one byte more", concat({binaryStl(2, 2), zeros(1)}), InputKind::Unknown},
      {"binary STL, one facet short", binaryStl(2, 1), InputKind::Unknown},
      {"text", text("hello, world\n"), InputKind::Unknown},
  };
  for (const Case& c : cases) {
    // The sniffer gets at most kSniffBytes of content but the size of the whole input, since a
    // binary STL is told by its declared facets agreeing with the full length.
    const std::size_t head = std::min(c.bytes.size(), kSniffBytes);
    const Sniffed sniffed = sniffKind(c.bytes.data(), head, c.bytes.size());
    EXPECT_EQ(kindName(sniffed.kind), std::string(kindName(c.kind))) << c.name;
    // A reason is given exactly when the kind is unknown.
    EXPECT_EQ(sniffed.reason.empty(), c.kind != InputKind::Unknown) << c.name << ": " << sniffed.reason;
  }
}

TEST(InputKind, UnknownReasonsSayWhatTheFileLooksLike) {
  // Content and a part of the expected reason. The fifth is 80 + 4 + 103 = 187 bytes with a count
  // of 2, and 84 + 2 * 50 = 184 leaves the 3 bytes named. The last has 00 02 at offset 4, which is
  // version 0x0200.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", "empty"},
      {std::string("ONRV\x01\0\0\0", 8) + std::string(120, '\0'), "VARNO drawing"},
      {" solid cube\nendsolid\n", "blanks before \"solid\""},
      {"solid", "no line end"},
      {std::string(80, ' ') + std::string("\x02\0\0\0", 4) + std::string(100 + 3, '\0'),
       "3 bytes more than a binary STL of its 2 facets (184 bytes)"},
      {std::string("\x01\0\x09\0\0\x02\0\0\0\0", 10), "version 0x0200 is neither 0x0100 nor 0x0300"},
  };
  for (const auto& [content, words] : cases) {
    const Sniffed sniffed =
        sniffKind(reinterpret_cast<const std::uint8_t*>(content.data()), content.size(), content.size());
    EXPECT_NE(sniffed.reason.find(words), std::string::npos) << sniffed.reason;
  }
}

// Every real file of the corpus is told the kind of its folder, except the
// one that its converter refuses at the first line (and the notes).
TEST(InputKind, CorpusFilesByFolder) {
  const std::filesystem::path corpus = VARNO_CORPUS_DIR;
  // Without the corpus the test is reported as skipped, not as passed.
  if (!std::filesystem::is_directory(corpus)) GTEST_SKIP() << "no corpus at " << corpus;
  const std::vector<std::pair<std::string, InputKind>> folders = {{"emf", InputKind::Emf},
                                                                  {"wmf", InputKind::Wmf},
                                                                  {"iges", InputKind::Iges},
                                                                  {"stl", InputKind::Stl},
                                                                  {"step", InputKind::Step}};
  int files = 0;
  for (const auto& [folder, kind] : folders) {
    for (const auto& entry : std::filesystem::directory_iterator(corpus / folder)) {
      const std::string name = entry.path().filename().string();
      const Bytes bytes = varno::test::readFile(entry.path());
      // These three names are expected to be unknown in whichever folder they occur; any other
      // name takes the kind of its folder.
      const InputKind expected =
          name == "README.md" || name == "igescheck-report.txt" || name == "numpy-stl-ascii-Cube.stl"
              ? InputKind::Unknown
              : kind;
      const Sniffed sniffed = sniffKind(bytes.data(), std::min(bytes.size(), kSniffBytes), bytes.size());
      EXPECT_EQ(kindName(sniffed.kind), std::string(kindName(expected))) << folder << "/" << name;
      ++files;
    }
  }
  // Empty folders would run no comparison at all and still pass, so a minimum number of files is
  // required.
  EXPECT_GT(files, 50);
}

}  // namespace
}  // namespace varno::batch
