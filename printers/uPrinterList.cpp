/*
 * Turns the printer names or one printer's papers into a JSON array and writes it to the result
 * file. listerMain picks one of the two lists; printerListJson or paperListJson builds the text in
 * UTF-8, with names escaped by listerJsonString, and saveFile alone converts it to code page 932
 * and touches the disk. Because the JSON text is complete before saveFile opens the file, an error
 * while reading printers or papers leaves an existing file as it was.
 */
#include "uPrinterList.h"

#include <cerrno>
#include <fcntl.h>
#include <stdexcept>
#include <system_error>
#include <unistd.h>

#include "Codepage.h"
#include "uFileTools.h"
#include "uLog.h"

namespace vy {
namespace {

constexpr size_t paperNameLength = 64;  // characters the driver gives for one name

void appendUnitEscape(std::string& out, unsigned unit) {
  static constexpr char hex[] = "0123456789abcdef";
  out += "\\u";
  for (int shift = 12; shift >= 0; shift -= 4) out += hex[(unit >> shift) & 0xF];
}

void appendCodePointEscape(std::string& out, uint32_t cp) {
  if (cp < 0x10000) return appendUnitEscape(out, cp);
  cp -= 0x10000;
  appendUnitEscape(out, 0xD800 + (cp >> 10));
  appendUnitEscape(out, 0xDC00 + (cp & 0x3FF));
}

}  // namespace

std::string listerJsonString(std::string_view input) {
  const std::string text = sanitizeUtf8(input);
  std::string out = "\"";
  for (size_t i = 0; i < text.size();) {
    const Utf8Char decoded = decodeUtf8(text, i);
    std::string_view character(text.data() + i, decoded.length);
    // Moving on before the switch lets its branches use continue, which resumes the for loop at
    // the next character.
    i += decoded.length;
    if (decoded.length == 1) {
      char c = character[0];
      switch (c) {
        case '"': out += "\\\""; continue;
        case '\\': out += "\\\\"; continue;
        case '/': out += "\\/"; continue;
        case '\b': out += "\\b"; continue;
        case '\t': out += "\\t"; continue;
        case '\n': out += "\\n"; continue;
        case '\f': out += "\\f"; continue;
        case '\r': out += "\\r"; continue;
        default:
          if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            appendUnitEscape(out, static_cast<unsigned char>(c));
          else out += c;
          continue;
      }
    }
    // A result of "?" means the code page has no such character. A real question mark is a single
    // byte and has already been handled by the switch, so it is not mistaken for one.
    if (utf8ToCp932(character) == "?") appendCodePointEscape(out, decoded.code);
    else out.append(character);
  }
  out += '"';
  return out;
}

std::string printerListJson(const std::vector<std::string>& names) {
  std::string out = "[";
  for (size_t i = 0; i < names.size(); ++i) {
    if (i) out += ',';
    // The index counts visible printers, the same count that listPaper takes as its printerIndex.
    out += "{\"name\":" + listerJsonString(names[i]) + ",\"index\":" + std::to_string(i) +
           ",\"ver\":2}";
  }
  return out + "]";
}

std::string paperListJson(const TPaperList& papers) {
  std::string out = "[";
  for (uint32_t i = 0; i < papers.Count; ++i) {
    if (i) out += ',';
    out += "{\"name\":" + listerJsonString(papers.Names[i]) +
           ",\"index\":" + std::to_string(papers.Indexes[i]) +
           ",\"width\":" + std::to_string(papers.Sizes[i].cx) +
           ",\"height\":" + std::to_string(papers.Sizes[i].cy) + ",\"version\":2}";
  }
  return out + "]";
}

TPaperList GetPapers(Spooler& spooler, const std::string& printerName) {
  log.start("GetPapers", printerName);
  auto caps = spooler.capabilities(printerName);
  if (!caps) throw EQvPrinterNoInfo("GetPapers: the printer's papers cannot be read");
  TPaperList list;
  list.Count = static_cast<uint32_t>(caps->papers.size());
  for (const PaperInfo& paper : caps->papers) {
    list.Names.push_back(std::string(firstUtf8Chars(paper.name, paperNameLength)));
    list.Sizes.push_back({paper.width, paper.length});
    // Narrowing to a signed 16-bit value makes numbers above 32767 negative in the JSON: 40000 is
    // listed as -25536.
    list.Indexes.push_back(static_cast<int16_t>(static_cast<uint16_t>(paper.number)));
  }
  log.fin("GetPapers", "");
  return list;
}

void saveFile(const std::string& data, const std::string& outputFileName) {
  log.start("out", data);
  std::string path = getFileName(outputFileName);
  if (path.empty())
    throw std::runtime_error("out: the result file name is refused: " + outputFileName);
  if (path.find(".txt") == std::string::npos) return;
  log.debug("out", path);
  std::string bytes = utf8ToCp932(data) + "\r\n";
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) throw std::system_error(errno, std::generic_category(), path);
  // write may take only part of the bytes, so the loop goes on from done until the rest is out; an
  // interrupted call is repeated.
  for (size_t done = 0; done < bytes.size();) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // errno is saved first because close may overwrite it.
      int error = errno;
      ::close(fd);
      throw std::system_error(error, std::generic_category(), path);
    }
    done += static_cast<size_t>(n);
  }
  // Some file systems report a write error only at close, so its result counts as well.
  if (::close(fd) != 0) throw std::system_error(errno, std::generic_category(), path);
  log.fin("out", "");
}

void listPrinter(TQvPrinter& printer, const std::string& outputFileName) {
  log.start("listPrinter", "");
  saveFile(printerListJson(printer.PrinterNames()), outputFileName);
  log.fin("listPrinter", "");
}

void listPaper(TQvPrinter& printer, Spooler& spooler, int printerIndex,
               const std::string& outputFileName) {
  log.start("listPaper", "");
  const auto& names = printer.PrinterNames();
  // An index at or past the end returns without writing a file, while a negative one raises: with
  // three printers, 3 is quiet and -1 throws.
  if (printerIndex >= static_cast<int>(names.size())) return;
  if (printerIndex < 0) throw EQvPrinterIllegalIndex("listPaper: printer index out of range");
  saveFile(paperListJson(GetPapers(spooler, names[static_cast<size_t>(printerIndex)])),
           outputFileName);
  log.fin("listPaper", "");
}

void listerMain(const TAppParams& params, TQvPrinter& printer, Spooler& spooler) {
  if (params.isPrinterNames) listPrinter(printer, params.outputFileName);
  else if (params.isPaperNames)
    listPaper(printer, spooler, params.printerIndex, params.outputFileName);
}

}  // namespace vy
