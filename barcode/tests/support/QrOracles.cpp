/*
 * Puts QR symbols through outside encoders and decoders and brings the answers back as module
 * grids or decoded bytes. The paths that start a program share one shape: write a temporary input
 * file, run the child with its output on a second file, read that back and remove both. The
 * decoder paths first draw the grid as a grey picture. formatMask and readCodewords work on the
 * grid alone, undoing placement and mask to recover the codewords.
 */
#include "QrOracles.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <ZXing/ReadBarcode.h>
#include <ZXing/TextUtfEncoding.h>

#include "TestFiles.h"
#include "uQRVersion.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace vy::test {
namespace {

constexpr int kPixelsPerModule = 4;

// Reads the cases as lines "hex level version mask mode" on stdin (Kanji mode takes Shift_JIS
// bytes) and writes each symbol as one line of rows joined by ",", or "-" when segno refuses the
// case.
const char* kSegnoScript = R"PY(
import sys, segno
for line in sys.stdin:
    hexdata, level, version, mask, mode = line.split()
    data = bytes.fromhex(hexdata) if hexdata != '-' else b''
    if mode not in ('byte', 'kanji'):
        data = data.decode('ascii')
    try:
        q = segno.make_qr(data, error=level, version=int(version), mask=int(mask), mode=mode,
                          boost_error=False)
        print(','.join(''.join(str(v) for v in row) for row in q.matrix))
    except Exception:
        print('-')
)PY";

// Creates an empty file and returns its name; the caller removes it. mkstemps fills in the six X
// characters in place and needs the suffix length to find them.
std::string tempPath(const char* suffix) {
  std::string pattern = std::string("/tmp/vyqrXXXXXX") + suffix;
  int fd = mkstemps(pattern.data(), static_cast<int>(std::string(suffix).size()));
  if (fd < 0) throw std::runtime_error("no temporary file");
  close(fd);
  return pattern;
}

// Runs argv with stdin and stdout on files; returns the exit status.
int run(const std::vector<std::string>& args, const std::string& inPath,
        const std::string& outPath) {
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, inPath.empty() ? "/dev/null" : inPath.c_str(),
                                   O_RDONLY, 0);
  // There is no O_CREAT here, so the output file must already exist, as it does when its name
  // comes from tempPath.
  posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_TRUNC, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid;
  int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // Both a failed start and a child ended by a signal give -1, which no normal exit status can
  // equal.
  if (rc != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string hex(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char b : bytes) {
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  // An empty text is sent as "-", because the script splits each line on blanks and needs exactly
  // five fields.
  return out.empty() ? "-" : out;
}

// A grey picture of the modules with a light border of four modules.
std::vector<uint8_t> picture(const Modules& modules, int& size) {
  const int n = static_cast<int>(modules.size());
  // Four light modules on each side make eight: a version 1 symbol of 21 modules becomes (21 + 8)
  // * 4 = 116 pixels wide.
  size = (n + 8) * kPixelsPerModule;
  std::vector<uint8_t> pixels(static_cast<size_t>(size) * static_cast<size_t>(size), 255);
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x)
      if (modules[static_cast<size_t>(y)][static_cast<size_t>(x)])
        for (int dy = 0; dy < kPixelsPerModule; ++dy)
          for (int dx = 0; dx < kPixelsPerModule; ++dx)
            pixels[static_cast<size_t>(((y + 4) * kPixelsPerModule + dy) * size +
                                       (x + 4) * kPixelsPerModule + dx)] = 0;
  return pixels;
}

}  // namespace

std::vector<Modules> segnoSymbols(const std::vector<SegnoCase>& cases) {
  const std::string in = tempPath(".txt");
  const std::string out = tempPath(".txt");
  {
    // The inner block closes the stream, which flushes it, before the child opens the file.
    std::ofstream file(in);
    for (const SegnoCase& c : cases)
      file << hex(c.bytes) << ' ' << c.level << ' ' << c.version << ' ' << c.mask << ' ' << c.mode
           << '\n';
  }
  // The Debian interpreter, which has segno, whatever python3 comes first on the PATH.
  run({"/usr/bin/python3", "-c", kSegnoScript}, in, out);
  std::istringstream lines(readFile(out));
  std::remove(in.c_str());
  std::remove(out.c_str());
  std::vector<Modules> symbols;
  std::string line;
  // One output line answers one case, so position alone links a symbol to its case. A "-" line
  // still adds an empty symbol to keep the later ones in step.
  while (symbols.size() < cases.size() && std::getline(lines, line)) {
    Modules modules;
    if (line != "-") {
      std::istringstream rows(line);
      std::string row;
      while (std::getline(rows, row, ',')) {
        std::vector<bool> r;
        for (char c : row) r.push_back(c == '1');
        modules.push_back(std::move(r));
      }
    }
    symbols.push_back(std::move(modules));
  }
  // If the script stopped early or did not start, the unanswered cases become empty symbols, so
  // the result can be indexed like the cases.
  symbols.resize(cases.size());
  return symbols;
}

QrencodeSymbol qrencodeSymbol(const std::string& bytes, int version) {
  const std::string in = tempPath(".bin");
  const std::string out = tempPath(".txt");
  {
    std::ofstream file(in, std::ios::binary);
    file << bytes;
  }
  QrencodeSymbol symbol;
  // The margin is set to 0 so that the rows printed are exactly the rows of the symbol; the
  // version below is worked out from their number.
  int rc = run({"qrencode", "-l", "L", "-8", "-v", std::to_string(version), "-m", "0", "-t",
                "ASCII", "-r", in},
               "", out);
  std::istringstream lines(readFile(out));
  std::remove(in.c_str());
  std::remove(out.c_str());
  if (rc != 0) return symbol;
  // Two characters per module: "##" dark, two spaces light.
  std::string line;
  while (std::getline(lines, line)) {
    if (line.empty()) continue;
    std::vector<bool> row;
    // The first character of each pair decides the module; an odd character at the end of a line
    // is left out.
    for (size_t i = 0; i + 1 < line.size(); i += 2) row.push_back(line[i] == '#');
    symbol.modules.push_back(std::move(row));
  }
  // The inverse of 17 + 4 * version: 21 rows give 1, 177 rows give 40. This is the version really
  // used, which can be higher than the one asked for.
  symbol.version = (static_cast<int>(symbol.modules.size()) - 17) / 4;
  symbol.mask = formatMask(symbol.modules);
  return symbol;
}

// Reads the copy of the format information around the top left finder, so the grid needs at least
// nine rows and columns. Entry i of the table is the column and row of bit i; row and column 6 are
// passed over because they hold the timing patterns.
int formatMask(const Modules& modules) {
  static const int positions[15][2] = {{8, 0}, {8, 1}, {8, 2}, {8, 3}, {8, 4},
                                       {8, 5}, {8, 7}, {8, 8}, {7, 8}, {5, 8},
                                       {4, 8}, {3, 8}, {2, 8}, {1, 8}, {0, 8}};
  int bits = 0;
  for (int i = 0; i < 15; ++i)
    if (modules[static_cast<size_t>(positions[i][1])][static_cast<size_t>(positions[i][0])])
      bits |= 1 << i;
  // The standard stores the format information XORed with this constant; applying it again
  // restores the plain bits.
  bits ^= 0x5412;
  // The top two bits are the level, 01 for L, and the next three the mask: leading bits 01 011
  // give mask 3. The ten error-correction bits below are not checked.
  return (bits >> 13) == 1 ? (bits >> 10) & 7 : -1;
}

std::vector<uint8_t> readCodewords(const Modules& modules, int mask) {
  const int n = static_cast<int>(modules.size());
  const int version = (n - 17) / 4;
  std::optional<TVersion> v = TVersion::GetVersionForNumber(version);
  // Without a version record there are no alignment centres, and just the other function patterns
  // are left out.
  const TIntegerArray centres = v ? v->GetAlignmentPatternCenters() : TIntegerArray();
  auto isFunction = [&](int x, int y) {
    if ((x <= 8 && y <= 8) || (x >= n - 8 && y <= 8) || (x <= 8 && y >= n - 8))
      return true;                      // finders, format
    if (x == 6 || y == 6) return true;  // timing
    // From version 7 on, two blocks of 6 by 3 modules beside the finders hold the version
    // information.
    if (version >= 7 &&
        ((x < 6 && y >= n - 11 && y < n - 8) || (y < 6 && x >= n - 11 && x < n - 8)))
      return true;
    for (int cy : centres)
      for (int cx : centres) {
        // The centres are combined in all pairs, but the three pairs that fall on finders have no
        // alignment pattern.
        bool onFinder =
            (cx == 6 && cy == 6) || (cx == 6 && cy == n - 7) || (cx == n - 7 && cy == 6);
        // An alignment pattern is 5 by 5 modules, hence two to each side of its centre.
        if (!onFinder && std::abs(x - cx) <= 2 && std::abs(y - cy) <= 2) return true;
      }
    return false;
  };
  // True where the mask flips a module. The formulas are the standard's, with i as row and j as
  // column, so x and y change places here.
  auto inverted = [&](int x, int y) {
    const int i = y, j = x;  // row, column
    switch (mask) {
      case 0: return (i + j) % 2 == 0;
      case 1: return i % 2 == 0;
      case 2: return j % 3 == 0;
      case 3: return (i + j) % 3 == 0;
      case 4: return (i / 2 + j / 3) % 2 == 0;
      case 5: return (i * j) % 2 + (i * j) % 3 == 0;
      case 6: return ((i * j) % 2 + (i * j) % 3) % 2 == 0;
      default: return ((i + j) % 2 + (i * j) % 3) % 2 == 0;
    }
  };
  std::vector<uint8_t> codewords;
  // Both live outside the loops, because a codeword can begin in one column pair and end in the
  // next.
  int value = 0, count = 0;
  for (int right = n - 1; right >= 1; right -= 2) {
    // Column 6 is the vertical timing pattern and belongs to no pair, so the pairs left of it
    // shift by one: with 21 columns the right-hand columns run 20, 18 ... 8, 5, 3, 1.
    if (right == 6) right = 5;
    // Directions alternate, starting upward at the right edge. The test still holds after the
    // shift at column 6: 20 + 1 = 21 has bit 1 clear and goes up, 18 + 1 = 19 has it set and goes
    // down, and likewise 8 goes up and 5 down.
    const bool upward = ((right + 1) & 2) == 0;
    for (int step = 0; step < n; ++step) {
      const int y = upward ? n - 1 - step : step;
      for (int x = right; x >= right - 1; --x) {
        if (isFunction(x, y)) continue;
        // Comparing with the mask undoes it: a module is 1 when its colour differs from the flip.
        bool bit = modules[static_cast<size_t>(y)][static_cast<size_t>(x)] != inverted(x, y);
        // Bits arrive highest first, the right module of a pair before the left.
        value = value * 2 + (bit ? 1 : 0);
        if (++count == 8) {
          codewords.push_back(static_cast<uint8_t>(value));
          value = count = 0;
        }
      }
    }
  }
  return codewords;  // remainder bits dropped
}

// The matrix is asked by x and y, while the grid is indexed by row first. Just the value 1 counts
// as dark.
Modules modulesOf(const TByteMatrix& matrix) {
  Modules modules(static_cast<size_t>(matrix.GetHeight()),
                  std::vector<bool>(static_cast<size_t>(matrix.GetWidth())));
  for (int y = 0; y < matrix.GetHeight(); ++y)
    for (int x = 0; x < matrix.GetWidth(); ++x)
      modules[static_cast<size_t>(y)][static_cast<size_t>(x)] = matrix.Get(x, y) == 1;
  return modules;
}

Modules modulesOf(const TQRCodeGenerator& generator) {
  Modules modules(static_cast<size_t>(generator.Rows()),
                  std::vector<bool>(static_cast<size_t>(generator.Columns())));
  for (int r = 0; r < generator.Rows(); ++r)
    for (int c = 0; c < generator.Columns(); ++c)
      modules[static_cast<size_t>(r)][static_cast<size_t>(c)] = generator.IsBlack(r, c);
  return modules;
}

namespace {

// The reader's result for the modules drawn as a picture; invalid when it found no code.
ZXing::Result readWithZxing(const Modules& modules) {
  int size = 0;
  std::vector<uint8_t> pixels = picture(modules, size);
  ZXing::ImageView image(pixels.data(), size, size, ZXing::ImageFormat::Lum);
  ZXing::DecodeHints hints;
  hints.setFormats(ZXing::BarcodeFormat::QRCode);
  return ZXing::ReadBarcode(image, hints);
}

}  // namespace

// Takes the bytes of the result rather than its text, so the decoder's guess at a character set
// plays no part.
Decoded decodeWithZxing(const Modules& modules) {
  const ZXing::Result result = readWithZxing(modules);
  Decoded decoded;
  if (!result.isValid()) return decoded;
  decoded.found = true;
  decoded.bytes.assign(result.bytes().begin(), result.bytes().end());
  return decoded;
}

Decoded decodeTextWithZxing(const Modules& modules) {
  const ZXing::Result result = readWithZxing(modules);
  Decoded decoded;
  if (!result.isValid()) return decoded;
  decoded.found = true;
  decoded.bytes = ZXing::TextUtfEncoding::ToUtf8(result.text());
  return decoded;
}

Decoded decodeWithZbar(const Modules& modules, bool asText) {
  int size = 0;
  std::vector<uint8_t> pixels = picture(modules, size);
  const std::string image = tempPath(".pgm");
  const std::string out = tempPath(".txt");
  {
    std::ofstream file(image, std::ios::binary);
    // The header of a binary PGM: width, height and the highest grey value. One byte per pixel
    // follows, which is just how picture() lays them out.
    file << "P5\n" << size << ' ' << size << "\n255\n";
    file.write(reinterpret_cast<const char*>(pixels.data()),
               static_cast<std::streamsize>(pixels.size()));
  }
  // Binary mode asks for the data as encoded, without it the tool converts to text.
  int rc = run(asText ? std::vector<std::string>{"zbarimg", "-q", "--raw", image}
                      : std::vector<std::string>{"zbarimg", "-q", "--raw", "-Sbinary", image},
               "", out);
  Decoded decoded;
  decoded.found = rc == 0;
  decoded.bytes = readFile(out);
  // zbarimg ends each symbol's data with a line break.
  if (!decoded.bytes.empty() && decoded.bytes.back() == '\n') decoded.bytes.pop_back();
  std::remove(image.c_str());
  std::remove(out.c_str());
  return decoded;
}

}  // namespace vy::test
