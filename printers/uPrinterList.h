#pragma once
// The lister's lists: the visible printers, or one printer's papers, as one compact JSON line
// in code page 932 ending in CR LF, written to the result file.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "Spooler.h"
#include "uAppParams.h"
#include "uWinPrinters.h"

namespace vy {

struct TPaperList {
  uint32_t Count = 0;
  std::vector<std::string> Names;
  std::vector<QvSize> Sizes;     // tenths of a millimetre
  std::vector<int16_t> Indexes;  // paper numbers, kept in 16 bits as the driver gives them
};

// A JSON string, quotes included: quote, backslash, slash, backspace, tab, line feed, form feed
// and carriage return get their short escapes; other control characters, and characters that
// code page 932 cannot hold, become \u escapes, so that no name is altered by the conversion.
std::string listerJsonString(std::string_view utf8);

// [{"name":...,"index":i,"ver":2},...]
std::string printerListJson(const std::vector<std::string>& names);
// [{"name":...,"index":n,"width":w,"height":h,"version":2},...]
std::string paperListJson(const TPaperList& papers);

// The printer's papers as its defaults give them. Raises when the printer cannot be read.
TPaperList GetPapers(Spooler& spooler, const std::string& printerName);

// Writes the text in code page 932 and CR LF to the result file. Nothing is written for a name
// without ".txt"; a refused name or a file error raises.
void saveFile(const std::string& data, const std::string& outputFileName);

void listPrinter(TQvPrinter& printer, const std::string& outputFileName);
void listPaper(TQvPrinter& printer, Spooler& spooler, int printerIndex,
               const std::string& outputFileName);

// One run as the command line asks. Raises on every failure (then there is no result file).
void listerMain(const TAppParams& params, TQvPrinter& printer, Spooler& spooler);

}  // namespace vy
