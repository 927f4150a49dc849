#pragma once
// The picture formats a document may hold, told from a file's first bytes, and the walks over a
// file's blocks that keep its decoding to what is drawn: a GIF's first picture, a JPEG's scans
// counted as they come. Pure code over bytes handed over in pieces: nothing here decodes.

#include <cstddef>
#include <cstdint>
#include <span>

namespace vy::gfx {

enum class PictureFormat { Unknown, Png, Jpeg, Gif, Bmp, Tiff, Ico };

// The most bytes `pictureFormat` looks at.
inline constexpr size_t kFormatHeadSize = 8;

// The format of a file that begins with `head` (its first kFormatHeadSize bytes, or all of a
// shorter file); Unknown for anything else, SVG, XPM, TGA, PNM and the like among it. An ICO
// holds 1 to 255 pictures (more is not a file that icon writers make).
PictureFormat pictureFormat(std::span<const uint8_t> head);

// A GIF's bytes up to the end of its first picture's data. The frames after it, which are never
// drawn, are never read: the decoder gets the first picture and the trailer.
class GifFirstPicture {
 public:
  // How many bytes at the start of `piece` (the file's next bytes) belong to the file up to the
  // end of its first picture; all of them while that end has not come.
  size_t take(std::span<const uint8_t> piece);
  // The first picture's data (or the trailer, in a file without one) has ended: nothing more is
  // taken.
  bool done() const { return state_ == State::Done; }
  // The file taken so far needs a trailer to end it (it ended with a picture, not a trailer).
  bool needsTrailer() const { return done() && !trailerSeen_; }

 private:
  enum class State { Screen, Block, Label, SubBlocks, Descriptor, CodeSize, Done };
  State state_ = State::Screen;
  size_t skip_ = 0;       // bytes to pass without looking at them
  size_t at_ = 0;         // position inside the logical screen or the image descriptor
  size_t table_ = 0;      // bytes of the colour table that follows them
  bool inImage_ = false;  // the sub-blocks being read are the first picture's data
  bool trailerSeen_ = false;
};

// A JPEG's markers walked as its bytes arrive, to find where each scan begins: a progressive
// JPEG's decoder draws the whole picture again for every scan.
class JpegScans {
 public:
  // How many bytes at the start of `piece` (the file's next bytes) come before the next scan's
  // header; `piece.size()` when none begins in it. The scan found is counted; handed the rest of
  // the piece, the walk goes on past it.
  size_t untilNextScan(std::span<const uint8_t> piece);
  // The scans begun so far.
  int64_t scans() const { return scans_; }

 private:
  enum class State { Start, Marker, Code, Length, Segment, Entropy, EntropyMarker, End };
  State state_ = State::Start;
  bool scanPending_ = false;  // a scan's marker was reported and is taken at the next call
  size_t at_ = 0;             // bytes of the length read
  size_t length_ = 0;         // of the segment being skipped
  bool scanHeader_ = false;   // the segment being skipped is a scan header: data follows it
  int64_t scans_ = 0;
};

}  // namespace vy::gfx
