// SPDX-License-Identifier: Apache-2.0
// DrawingStream: header block, typed transfers, sticky failures, positions.
#include <gtest/gtest.h>

#include <cstring>

#include "model/drawing_stream.h"
#include "model/geometry.h"
#include "model_test_util.h"

namespace varno {
namespace {

using testutil::fileExists;
using testutil::i32At;
using testutil::readFile;
using testutil::tempPath;

// openForWrite puts the header fields in the file, so the test sets them before opening and then
// checks every byte: 4 of magic, six 4-byte words and 100 reserved bytes make 128.
TEST(DrawingStreamTest, NewStreamHasDefaultHeaderAndWritesItAtOpen) {
  const std::string path = tempPath("h");
  DrawingStream s;
  EXPECT_EQ(s.mode(), DrawingStream::kModeNone);
  // headerWords[3] lands at byte 4 + 4 * 3 = 16, which is words[2] in the loop below, and
  // reserved[99] at 28 + 99 = 127, the last byte.
  s.headerWords[3] = 77;  // the creation time slot
  s.reserved[99] = 0xAB;
  ASSERT_EQ(s.openForWrite(path), 0);
  EXPECT_EQ(s.mode(), DrawingStream::kModeWrite);
  EXPECT_EQ(s.tell(), 128);
  ASSERT_EQ(s.close(), 0);

  const auto bytes = readFile(path);
  ASSERT_EQ(bytes.size(), 128u);
  EXPECT_EQ(std::memcmp(bytes.data(), "VRIM", 4), 0);
  EXPECT_EQ(i32At(bytes, 4), -1);
  const int32_t words[5] = {0, 0, 77, 0, 0};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(i32At(bytes, 8 + 4 * i), words[i]) << "word " << i + 2;
  for (size_t i = 28; i < 127; ++i) EXPECT_EQ(bytes[i], 0) << "reserved byte " << i;
  EXPECT_EQ(bytes[127], 0xAB);
}

TEST(DrawingStreamTest, OpenFailuresReturnMinusOne) {
  const std::string missingDir = ::testing::TempDir() + "varno_no_such_dir/x/out.vno";
  DrawingStream w;
  EXPECT_EQ(w.openForWrite(missingDir), -1);
  EXPECT_EQ(w.mode(), DrawingStream::kModeWrite);  // set before the open
  EXPECT_FALSE(fileExists(missingDir));
  EXPECT_LT(w.writeInt(1), 0);  // nothing to write to

  DrawingStream r;
  EXPECT_EQ(r.openForRead(missingDir), -1);
  EXPECT_EQ(r.mode(), DrawingStream::kModeRead);
  int32_t v = 0;
  EXPECT_EQ(r.readInt(v), -10);
}

TEST(DrawingStreamTest, TypedTransfersRoundTripThroughAFile) {
  const std::string path = tempPath("rt");
  DrawingStream w;
  ASSERT_EQ(w.openForWrite(path), 0);
  const int32_t ints[3] = {7, -8, 0x12345678};
  const double doubles[2] = {1.5, -2.25};
  EXPECT_EQ(w.writeInt(-42), 0);
  // A float takes four bytes in writeInt and comes back as 3.5, so it is not converted to the
  // integer 3.
  EXPECT_EQ(w.writeInt(3.5f), 0);
  EXPECT_EQ(w.writeInts(ints, 3), 0);
  EXPECT_EQ(w.writeInts(ints, 0), 0);  // writes nothing
  EXPECT_EQ(w.writeDouble(0.125), 0);
  EXPECT_EQ(w.writeDoubles(doubles, 2), 0);
  EXPECT_EQ(w.writeCoords2(Point2(1, 2)), 0);
  EXPECT_EQ(w.writeCoords3(Point3(3, 4, 5)), 0);
  EXPECT_EQ(w.writeCoords3(Vector3(6, 7, 8)), 0);
  EXPECT_EQ(w.writeCoords4(WeightedPoint(9, 10, 11, 12)), 0);
  EXPECT_EQ(w.writeBytes("abc", 3), 0);
  // One term per write in call order, after the 128-byte header. Coordinates are 4-byte floats, so
  // a Point2 adds 8, a Point3 or Vector3 12 and a WeightedPoint 16. The array calls add no count
  // of their own.
  EXPECT_EQ(w.tell(), 128 + 4 + 4 + 12 + 8 + 16 + 8 + 12 + 12 + 16 + 3);
  ASSERT_EQ(w.close(), 0);

  DrawingStream r;
  ASSERT_EQ(r.openForRead(path), 0);
  EXPECT_EQ(std::memcmp(r.magic, "VRIM", 4), 0);
  EXPECT_EQ(r.headerWords[0], -1);
  EXPECT_EQ(r.tell(), 128);
  int32_t i = 0;
  float f = 0;
  int32_t back[3] = {};
  double d = 0;
  Point2 p2;
  Point3 p3;
  Vector3 v3;
  WeightedPoint p4;
  char text[3] = {};
  EXPECT_EQ(r.readInt(i), 0);
  EXPECT_EQ(i, -42);
  EXPECT_EQ(r.readInt(f), 0);
  EXPECT_EQ(f, 3.5f);
  EXPECT_EQ(r.readInts(back, 3), 0);
  EXPECT_EQ(std::memcmp(back, ints, sizeof ints), 0);
  EXPECT_EQ(r.readDouble(d), 0);
  EXPECT_EQ(d, 0.125);
  EXPECT_EQ(r.readDouble(d), 0);
  EXPECT_EQ(r.readDouble(d), 0);
  EXPECT_EQ(d, -2.25);
  EXPECT_EQ(r.readCoords2(p2), 0);
  EXPECT_EQ(r.readCoords3(p3), 0);
  EXPECT_EQ(r.readCoords3(v3), 0);
  EXPECT_EQ(r.readCoords4(p4), 0);
  EXPECT_EQ(r.readBytes(text, 3), 0);
  EXPECT_EQ(p2.v, 2.0f);
  EXPECT_EQ(p3.z, 5.0f);
  EXPECT_EQ(v3.x, 6.0f);
  EXPECT_EQ(p4.w, 12.0f);
  EXPECT_EQ(std::memcmp(text, "abc", 3), 0);
  EXPECT_EQ(r.bytesRemaining(), 0);
}

TEST(DrawingStreamTest, ReadPastTheEndFailsAndStaysFailed) {
  // openForReadMemory expects no header block, so the first read starts at byte 0. Four
  // little-endian bytes give 1 and two are left, too few for another int.
  const unsigned char bytes[6] = {1, 0, 0, 0, 2, 0};
  DrawingStream r;
  ASSERT_EQ(r.openForReadMemory(bytes, sizeof bytes), 0);
  int32_t v = 0;
  EXPECT_EQ(r.readInt(v), 0);
  EXPECT_EQ(v, 1);
  EXPECT_EQ(r.readInt(v), -10);  // only two bytes left
  EXPECT_EQ(r.readInt(v), -10);
  EXPECT_GE(r.seekTo(0), 0);  // a seek does not clear the failure
  EXPECT_EQ(r.readInt(v), -10);
  Point3 p;
  EXPECT_EQ(r.readCoords3(p), -10);
}

TEST(DrawingStreamTest, OpenForReadRejectsAShortHeader) {
  // Four bytes cannot fill the 128-byte header. The file exists, so the result is the read code
  // -10 and not the -1 of a failed open.
  const std::string path = tempPath("short");
  test::writeText(path, "ONRV");
  DrawingStream r;
  EXPECT_EQ(r.openForRead(path), -10);
  EXPECT_FALSE(r.isOpen());
}

TEST(DrawingStreamTest, SeekToPatchesInPlaceAndSeekToEndKeepsTheLength) {
  const std::string path = tempPath("seek");
  DrawingStream w;
  ASSERT_EQ(w.openForWrite(path), 0);
  // The four ints lie at 128, 132, 136 and 140, so the seek to 132 below overwrites the second and
  // the end stays at 144.
  for (int32_t i = 0; i < 4; ++i) ASSERT_EQ(w.writeInt(i), 0);
  EXPECT_EQ(w.seekTo(132), 0);
  EXPECT_EQ(w.writeInt(99), 0);
  EXPECT_EQ(w.tell(), 136);
  // Without this seek the position would stay at 136, and a further write would replace the third
  // int instead of extending the file.
  EXPECT_EQ(w.seekToEnd(), 0);
  EXPECT_EQ(w.tell(), 144);
  ASSERT_EQ(w.close(), 0);
  const auto bytes = readFile(path);
  ASSERT_EQ(bytes.size(), 144u);
  EXPECT_EQ(i32At(bytes, 128), 0);
  EXPECT_EQ(i32At(bytes, 132), 99);
  EXPECT_EQ(i32At(bytes, 136), 2);
}

TEST(DrawingStreamTest, RequireBytesGuardsCountsAgainstTheRest) {
  const unsigned char bytes[8] = {};
  DrawingStream r;
  ASSERT_EQ(r.openForReadMemory(bytes, sizeof bytes), 0);
  EXPECT_EQ(r.requireBytes(8), 0);
  // The check does not move the position: all 8 bytes are still there to read.
  EXPECT_EQ(r.bytesRemaining(), 8);
  EXPECT_EQ(r.requireBytes(9), -10);
  int32_t v = 0;
  EXPECT_EQ(r.readInt(v), -10);  // the refusal is sticky like any failed read

  // r has already failed, so a -10 from it would not show that the negative count itself is
  // refused.
  DrawingStream r2;
  ASSERT_EQ(r2.openForReadMemory(bytes, sizeof bytes), 0);
  EXPECT_EQ(r2.requireBytes(-1), -10);
}

TEST(DrawingStreamTest, WriteFailureOnAFullDeviceIsReported) {
  if (!fileExists("/dev/full")) GTEST_SKIP() << "/dev/full is not available";
  DrawingStream w;
  ASSERT_EQ(w.openForWrite("/dev/full"), 0);  // the header is still buffered
  int32_t r = 0;
  // Up to 65536 ints, 256 KiB in total, are meant to outgrow the buffer, so that a flush hits the
  // full device. The loop stops at the first error.
  for (int i = 0; i < 1 << 16 && r == 0; ++i) r = w.writeInt(i);
  EXPECT_EQ(r, -20);
  EXPECT_EQ(w.writeInt(1), -20);  // sticky

  DrawingStream w2;
  ASSERT_EQ(w2.openForWrite("/dev/full"), 0);
  // Header and int make 132 bytes that stay in the buffer, so the error shows no earlier than
  // close, whose result therefore has to be checked.
  EXPECT_EQ(w2.writeInt(1), 0);
  EXPECT_EQ(w2.close(), -20);  // the buffered bytes cannot be flushed
}

}  // namespace
}  // namespace varno
