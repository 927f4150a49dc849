/*
 * Records drawing calls as plain values and turns such a record into pixels that a decoder can
 * read. A surface appends its fills and texts to a list of operations; the surface of a metafile
 * recording appends to the list of the picture that made it. The pattern helper and the program
 * runner serve comparisons with outside tools.
 */
#include "BarFakes.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

extern char** environ;

namespace vy::test {
namespace {

// Holds a reference to the picture, not a copy, so the picture must outlive the surface that
// recordMetafile hands out.
class ForwardingSurface : public IBarSurface {
 public:
  ForwardingSurface(FakePicture& picture) : picture_(picture) {}
  void fillRect(const RBarRect& rect, TColor color) override {
    picture_.metafileOps.push_back({RBarDrawOp::opFill, rect, color, 0, 0, {}});
  }
  void drawText(int x, int y, const std::string& text, const RBarFont&) override {
    picture_.metafileOps.push_back({RBarDrawOp::opText, {}, 0, x, y, text});
  }
  RBarTextSize measureText(const std::string&, const RBarFont&) override { return {}; }

 private:
  FakePicture& picture_;
};

}  // namespace

void RecordingSurface::fillRect(const RBarRect& rect, TColor color) {
  ops.push_back({RBarDrawOp::opFill, rect, color, 0, 0, {}});
}

void RecordingSurface::drawText(int x, int y, const std::string& text, const RBarFont&) {
  ops.push_back({RBarDrawOp::opText, {}, 0, x, y, text});
}

RBarTextSize RecordingSurface::measureText(const std::string& text, const RBarFont&) {
  return {charWidth * static_cast<int>(utf8ToUtf16(text).size()), textHeight};
}

// A change of kind resets the size, so bitmapEmpty() holds until setBitmapSize; a picture that is
// already a bitmap keeps its size.
void FakePicture::useBitmap() {
  if (kind != TBarGraphic::bitmap) {
    kind = TBarGraphic::bitmap;
    bitmapWidth = bitmapHeight = 0;
  }
}

void FakePicture::setBitmapSize(int width, int height) {
  bitmapWidth = width;
  bitmapHeight = height;
}

// Frame and stated size start equal. setMetafileSize later changes the stated pair alone, so a
// test can tell the two apart.
std::unique_ptr<IBarSurface> FakePicture::recordMetafile(int width, int height) {
  kind = TBarGraphic::metafile;
  frameWidth = statedWidth = width;
  frameHeight = statedHeight = height;
  // Each recording replaces the one before, while the counter keeps running.
  metafileOps.clear();
  ++recordings;
  return std::make_unique<ForwardingSurface>(*this);
}

void FakePicture::setMetafileSize(int width, int height) {
  statedWidth = width;
  statedHeight = height;
}

RGrayImage rasterise(const std::vector<RBarDrawOp>& ops, int width, int height, int margin) {
  RGrayImage img;
  img.width = width + 2 * margin;
  img.height = height + 2 * margin;
  img.pixels.assign(static_cast<size_t>(img.width) * img.height, 255);
  for (const RBarDrawOp& op : ops) {
    if (op.kind != RBarDrawOp::opFill) continue;
    const TColor c = op.color;
    // The low byte weighs 30, the middle 59 and the high 11 percent: 0x0000FF gives 255 * 30 / 100
    // = 76, and 0xFFFFFF gives 255.
    const int lum = ((c & 0xFF) * 30 + ((c >> 8) & 0xFF) * 59 + ((c >> 16) & 0xFF) * 11) / 100;
    // Rectangles are clipped to the drawing before the margin is added, so nothing can spill into
    // the white border. Right and bottom are exclusive.
    for (int y = std::max(0, op.rect.top); y < std::min(height, op.rect.bottom); ++y)
      for (int x = std::max(0, op.rect.left); x < std::min(width, op.rect.right); ++x)
        img.pixels[static_cast<size_t>(y + margin) * img.width + x + margin] =
            static_cast<std::uint8_t>(lum);
  }
  return img;
}

std::string elementWidths(const std::string& pattern) {
  std::string out;
  for (char d : pattern) {
    char m = elementIsBar(d) ? '1' : '0';
    out += d >= '2' ? std::string(2, m) : std::string(1, m);
  }
  return out;
}

std::string runProgram(const std::vector<std::string>& argv) {
  int fds[2];
  if (pipe(fds) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent has to give up its write end before reading, or read() would never report the end
  // of the output.
  close(fds[1]);
  std::string out;
  if (rc == 0) {
    char buf[4096];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
    int status = 0;
    // Waiting comes after the pipe is drained; a child with more output than the pipe holds would
    // otherwise block for ever.
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) out.clear();
  }
  close(fds[0]);
  return out;
}

}  // namespace vy::test
