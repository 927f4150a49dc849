/*
 * Recognises a picture file by its signature and walks GIF and JPEG bytes that arrive in pieces of
 * any size. Both walkers are state machines that keep their position in members, so a block, a
 * length or a marker may be split between two calls. Each call answers with a count of bytes from
 * the start of the piece, and the caller must hand over the file in order, without gaps.
 */
#include "PictureFormat.h"

#include <algorithm>
#include <cstring>

namespace vy::gfx {

namespace {

bool startsWith(std::span<const uint8_t> head, std::initializer_list<uint8_t> magic) {
  return head.size() >= magic.size() && std::equal(magic.begin(), magic.end(), head.begin());
}

// The bytes of the colour table that a GIF's packed field announces.
size_t colourTableSize(uint8_t packed) { return packed & 0x80 ? 3u << ((packed & 7) + 1) : 0; }

}  // namespace

PictureFormat pictureFormat(std::span<const uint8_t> head) {
  // The signatures tested here differ in their first byte, so the order of the tests does not
  // matter. A head too short for a signature fails that test and may end as Unknown.
  if (startsWith(head, {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A})) return PictureFormat::Png;
  if (startsWith(head, {0xFF, 0xD8})) return PictureFormat::Jpeg;
  if (startsWith(head, {'G', 'I', 'F', '8'})) return PictureFormat::Gif;
  if (startsWith(head, {'B', 'M'})) return PictureFormat::Bmp;
  if (startsWith(head, {'I', 'I', 0x2A, 0}) || startsWith(head, {'M', 'M', 0, 0x2A}))
    return PictureFormat::Tiff;
  // Reserved 0, type 1 (an icon, not a cursor), a count of 1 to 255.
  if (startsWith(head, {0, 0, 1, 0}) && head.size() >= 6 && head[4] != 0 && head[5] == 0)
    return PictureFormat::Ico;
  return PictureFormat::Unknown;
}

size_t GifFirstPicture::take(std::span<const uint8_t> piece) {
  size_t i = 0;
  while (i < piece.size() && state_ != State::Done) {
    // Skipping comes before any state is looked at, so a colour table or sub-block longer than the
    // piece carries on in the next call.
    if (skip_ > 0) {
      const size_t n = std::min(skip_, piece.size() - i);
      skip_ -= n;
      i += n;
      continue;
    }
    const uint8_t b = piece[i++];
    switch (state_) {
      case State::Screen:  // signature, version and logical screen: 13 bytes
        // The packed field is the byte at offset 10. A value of 0xF7 has the table bit set and
        // size bits 7, which gives 3 << 8 = 768 bytes to skip.
        if (at_ == 10) table_ = colourTableSize(b);
        if (++at_ == 13) {
          skip_ = table_;
          state_ = State::Block;
        }
        break;
      case State::Block:
        if (b == '!') {
          state_ = State::Label;
        } else if (b == ',') {
          at_ = 0;
          state_ = State::Descriptor;
        } else if (b == ';') {
          trailerSeen_ = true;
          state_ = State::Done;
        }
        // Any other byte is passed over, as decoders do.
        break;
      case State::Label:
        inImage_ = false;
        state_ = State::SubBlocks;
        break;
      case State::SubBlocks:
        // Each sub-block begins with its length, and a length of 0 ends the run. After an
        // extension the walk looks for the next block; after picture data it is done.
        if (b != 0) skip_ = b;
        else state_ = inImage_ ? State::Done : State::Block;
        break;
      case State::Descriptor:  // position, size and packed field: 9 bytes
        if (at_ == 8) table_ = colourTableSize(b);
        if (++at_ == 9) {
          skip_ = table_;
          state_ = State::CodeSize;
        }
        break;
      case State::CodeSize:
        inImage_ = true;
        state_ = State::SubBlocks;
        break;
      case State::Done: break;
    }
  }
  return state_ == State::Done ? i : piece.size();
}

size_t JpegScans::untilNextScan(std::span<const uint8_t> piece) {
  size_t i = 0;
  // The code byte of a marker: a scan is reported before its header is taken.
  auto onCode = [&](uint8_t code) {
    if (code == 0xFF) {
      state_ = State::Code;  // fill byte
    } else if (code == 0xDA && !scanPending_) {
      // The 0xDA byte is not consumed: with FF DA at offsets 100 and 101 the call returns 101. The
      // next piece must begin with that 0xDA, and scanPending_ then lets it through to the length
      // without counting it twice.
      ++scans_;
      scanPending_ = true;
      state_ = State::Code;
      return false;
    } else if (code == 0xD9) {
      state_ = State::End;
    } else if (code == 0x00 || code == 0x01 || code == 0xD8 || (code >= 0xD0 && code <= 0xD7)) {
      state_ = State::Marker;  // no length follows
    } else {
      scanHeader_ = code == 0xDA;
      scanPending_ = false;
      at_ = 0;
      length_ = 0;
      state_ = State::Length;
    }
    return true;
  };
  while (i < piece.size() && state_ != State::End) {
    switch (state_) {
      case State::Start:
      case State::Marker:  // bytes outside a segment before the next 0xFF are passed over
        if (piece[i++] == 0xFF) state_ = State::Code;
        break;
      case State::Code:
        if (!onCode(piece[i])) return i;
        ++i;
        break;
      case State::Length:
        length_ = (length_ << 8) | piece[i++];
        if (++at_ == 2) {
          if (length_ < 2) {
            state_ = State::End;  // the decoder stops there too
          } else {
            // The length is big-endian and includes its own two bytes: 00 11 is 17, leaving 15 to
            // skip.
            length_ -= 2;
            state_ = State::Segment;
          }
        }
        break;
      case State::Segment: {
        const size_t n = std::min(length_, piece.size() - i);
        length_ -= n;
        i += n;
        // Only a scan header is followed by compressed data, where 0xFF needs the separate
        // treatment below.
        if (length_ == 0) state_ = scanHeader_ ? State::Entropy : State::Marker;
        break;
      }
      case State::Entropy: {
        const void* ff = std::memchr(piece.data() + i, 0xFF, piece.size() - i);
        if (!ff) return piece.size();
        i = size_t(static_cast<const uint8_t*>(ff) - piece.data()) + 1;
        state_ = State::EntropyMarker;
        break;
      }
      case State::EntropyMarker: {
        const uint8_t b = piece[i];
        if (b == 0x00 || (b >= 0xD0 && b <= 0xD7)) {  // a stuffed byte, a restart
          state_ = State::Entropy;
          ++i;
        } else if (b == 0xFF) {
          ++i;
        } else {
          // A real marker ends the data. Its code byte is left in place for onCode, which may have
          // to report another scan.
          state_ = State::Code;
        }
        break;
      }
      case State::End: break;
    }
  }
  return piece.size();
}

}  // namespace vy::gfx
