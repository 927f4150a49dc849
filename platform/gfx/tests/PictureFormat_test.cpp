#include "PictureFormat.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace vy::gfx {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes join(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// The walks give the same answer whatever pieces the file comes in.
std::vector<std::vector<size_t>> splits(size_t size) {
  std::vector<std::vector<size_t>> all = {{size}, std::vector<size_t>(size, 1)};
  for (size_t at = 1; at < size; ++at) all.push_back({at, size - at});
  return all;
}

// Where a GIF is cut: after its first picture's data, past extensions, colour tables, a stray
// byte between blocks, and sub-blocks that hold the bytes of a trailer or a descriptor.
TEST(GifFirstPictureTest, CutsAfterTheFirstPicture) {
  const Bytes screen = {'G',  'I', 'F', '8', '9', 'a', 1,    0,    1,   0,
                        0x80, 0,   0,   0,   0,   0,   0xFF, 0xFF, 0xFF};
  const Bytes comment = {0x21, 0xFE, 3, ';', ',', '!', 0};
  // A local table of 2 colours; data sub-blocks of 2 and 1 bytes.
  const Bytes image = {0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0x80, 1, 2, 3, 4, 2, 0x3B, 0x2C, 1, 0x44, 0};
  const Bytes later = {0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 2, 0x44, 0x01, 0, 0x3B};
  struct Case {
    const char* name;
    Bytes file;
    size_t taken;
    bool trailer;
  } cases[] = {
      {"frames", join({screen, comment, image, later}),
       screen.size() + comment.size() + image.size(), true},
      {"stray byte", join({screen, {0x00}, image, later}), screen.size() + 1 + image.size(), true},
      {"no picture", join({screen, comment, {0x3B}, later}), screen.size() + comment.size() + 1,
       false},
  };
  for (const Case& c : cases) {
    for (const auto& pieces : splits(c.file.size())) {
      SCOPED_TRACE(std::string(c.name) + ", first piece " + std::to_string(pieces[0]));
      GifFirstPicture cut;
      size_t taken = 0, at = 0;
      for (size_t n : pieces) {
        if (!cut.done()) taken += cut.take(std::span(c.file).subspan(at, n));
        at += n;
      }
      EXPECT_EQ(taken, c.taken);
      EXPECT_TRUE(cut.done());
      EXPECT_EQ(cut.needsTrailer(), c.trailer);
    }
  }
  // Cut off before the picture's end: all of it is taken, and the walk waits for more.
  const Bytes cutOff = join({screen, image});
  GifFirstPicture cut;
  EXPECT_EQ(cut.take(std::span(cutOff).first(cutOff.size() - 1)), cutOff.size() - 1);
  EXPECT_FALSE(cut.done());
}

// A JPEG's scans, counted where each begins: not inside a segment's bytes nor inside the coded
// data (stuffed bytes, restarts, fill bytes), and not after the end of the picture.
TEST(JpegScansTest, FindsEachScanWhereItBegins) {
  const Bytes start = {0xFF, 0xD8, 0xFF, 0xE1, 0, 6, 0xFF, 0xDA, 0xFF, 0xDA};  // an APP1 segment
  const Bytes scan = {0xFF, 0xDA, 0, 3, 0, 0x12, 0xFF, 0x00, 0xFF, 0xD3, 0x34, 0xFF, 0xFF};
  const Bytes file = join({start, scan, scan, {0xFF, 0xD9}, scan});
  const std::vector<size_t> expected = {start.size(), start.size() + scan.size()};
  for (const auto& pieces : splits(file.size())) {
    SCOPED_TRACE("first piece " + std::to_string(pieces[0]));
    JpegScans walk;
    std::vector<size_t> found;
    size_t at = 0;
    for (size_t n : pieces) {
      std::span<const uint8_t> piece = std::span(file).subspan(at, n);
      while (!piece.empty()) {
        const size_t before = walk.untilNextScan(piece);
        if (before == piece.size()) break;
        found.push_back(size_t(piece.data() - file.data()) + before);
        piece = piece.subspan(before);
      }
      at += n;
    }
    // The walk stops at the marker's second byte: its 0xFF was passed before.
    for (size_t& f : found) --f;
    EXPECT_EQ(found, expected);
    EXPECT_EQ(walk.scans(), 2);
  }
}

TEST(PictureFormatTest, TellsTheFormatFromTheFirstBytes) {
  struct Case {
    Bytes head;
    PictureFormat format;
  } cases[] = {
      {{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}, PictureFormat::Png},
      {{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A}, PictureFormat::Unknown},
      {{0xFF, 0xD8, 0xFF, 0xE0}, PictureFormat::Jpeg},
      {{'G', 'I', 'F', '8', '7', 'a'}, PictureFormat::Gif},
      {{'B', 'M', 0x3E, 0}, PictureFormat::Bmp},
      {{'I', 'I', 0x2A, 0, 8, 0, 0, 0}, PictureFormat::Tiff},
      {{'M', 'M', 0, 0x2A, 0, 0, 0, 8}, PictureFormat::Tiff},
      {{'I', 'I', 0x2B, 0, 8, 0, 0, 0}, PictureFormat::Unknown},  // BigTIFF
      {{0, 0, 1, 0, 1, 0}, PictureFormat::Ico},
      {{0, 0, 1, 0, 0xFF, 0}, PictureFormat::Ico},
      {{0, 0, 1, 0, 0, 1}, PictureFormat::Unknown},  // 256 entries
      {{0, 0, 1, 0, 0, 0}, PictureFormat::Unknown},
      {{0, 0, 2, 0, 1, 0}, PictureFormat::Unknown},  // a cursor
      {{'<', 's', 'v', 'g'}, PictureFormat::Unknown},
      {{'P', '6', '\n'}, PictureFormat::Unknown},
      {{}, PictureFormat::Unknown},
  };
  for (const Case& c : cases) EXPECT_EQ(pictureFormat(c.head), c.format) << c.head.size();
}

}  // namespace
}  // namespace vy::gfx
