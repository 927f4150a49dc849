/*
 * Turns what CUPS and a printer's PPD report into papers, bins, resolutions and default settings
 * with Windows-style numbers, and turns such settings back into CUPS options for a PDF job. load()
 * runs the readers in a fixed order, because the papers need the PPD facts and the defaults need
 * the finished capabilities, and keeps the result in cache_ under mutex_ until refresh().
 * jobOptions() looks numbers up in that same cached data, since those given out by counting depend
 * on the order in which papers and sources were read. submitDocument() then creates the job,
 * streams the file, and finishes or cancels it.
 */
#include "CupsSpooler.h"

#include <cups/cups.h>
#include <cups/ppd.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <strings.h>

namespace vy {

namespace {

struct PaperName {
  const char* pwg;
  int number;
  const char* name;
};

// PWG media names with the Windows paper number and the name shown when the printer has none.
constexpr PaperName kPapers[] = {
    {"na_letter_8.5x11in", 1, "Letter"},
    {"na_ledger_11x17in", 3, "Tabloid"},
    {"na_legal_8.5x14in", 5, "Legal"},
    {"na_invoice_5.5x8.5in", 6, "Statement"},
    {"na_executive_7.25x10.5in", 7, "Executive"},
    {"iso_a3_297x420mm", 8, "A3"},
    {"iso_a4_210x297mm", 9, "A4"},
    {"iso_a5_148x210mm", 11, "A5"},
    {"jis_b4_257x364mm", 12, "JIS B4"},
    {"jis_b5_182x257mm", 13, "JIS B5"},
    {"na_foolscap_8.5x13in", 14, "Folio"},
    {"na_10x14_10x14in", 16, "10x14"},
    {"na_number-9_3.875x8.875in", 19, "Envelope #9"},
    {"na_number-10_4.125x9.5in", 20, "Envelope #10"},
    {"na_number-11_4.5x10.375in", 21, "Envelope #11"},
    {"na_number-12_4.75x11in", 22, "Envelope #12"},
    {"na_number-14_5x11.5in", 23, "Envelope #14"},
    {"iso_dl_110x220mm", 27, "Envelope DL"},
    {"iso_c5_162x229mm", 28, "Envelope C5"},
    {"iso_c3_324x458mm", 29, "Envelope C3"},
    {"iso_c4_229x324mm", 30, "Envelope C4"},
    {"iso_c6_114x162mm", 31, "Envelope C6"},
    {"iso_c6c5_114x229mm", 32, "Envelope C65"},
    {"iso_b4_250x353mm", 33, "ISO B4"},
    {"iso_b5_176x250mm", 34, "ISO B5"},
    {"iso_b6_125x176mm", 35, "ISO B6"},
    {"om_italian_110x230mm", 36, "Envelope Italy"},
    {"na_monarch_3.875x7.5in", 37, "Envelope Monarch"},
    {"na_personal_3.625x6.5in", 38, "Envelope Personal"},
    {"jpn_hagaki_100x148mm", 43, "Japanese Postcard"},
    {"iso_a2_420x594mm", 66, "A2"},
    {"jpn_oufuku_148x200mm", 69, "Double Japanese Postcard"},
    {"iso_a6_105x148mm", 70, "A6"},
    {"jpn_kaku2_240x332mm", 71, "Japanese Envelope Kaku #2"},
    {"jpn_kaku3_216x277mm", 72, "Japanese Envelope Kaku #3"},
    {"jpn_chou3_120x235mm", 73, "Japanese Envelope Chou #3"},
    {"jpn_chou4_90x205mm", 74, "Japanese Envelope Chou #4"},
    {"jis_b6_128x182mm", 88, "JIS B6"},
    {"jpn_you4_105x235mm", 91, "Japanese Envelope You #4"},
};

// Ties an IPP media-source keyword to a bin number and to the name used when the PPD's slot texts
// cannot be matched to the sources.
struct BinName {
  const char* source;
  int number;
  const char* name;
};

// Sources not listed here are numbered by position in readBins, and their keyword serves as their
// name unless the PPD supplies one.
constexpr BinName kBins[] = {
    {"top", dm::BIN_UPPER, "Upper Tray"},
    {"bottom", dm::BIN_LOWER, "Lower Tray"},
    {"middle", dm::BIN_MIDDLE, "Middle Tray"},
    {"manual", dm::BIN_MANUAL, "Manual Feed"},
    {"envelope", dm::BIN_ENVELOPE, "Envelope"},
    {"auto", dm::BIN_AUTO, "Automatically Select"},
    {"large-capacity", dm::BIN_LARGECAPACITY, "Large Capacity"},
};

// Hundredths of a millimetre (CUPS) to tenths, rounded.
int tenths(int hundredths) { return (hundredths + 5) / 10; }

// Tenths of a millimetre as millimetres with "." whatever the locale: 1005 -> "100.5".
std::string decimalTenths(int tenthsMM) {
  std::string text = std::to_string(tenthsMM / 10);
  if (tenthsMM % 10) text += "." + std::to_string(tenthsMM % 10);
  return text;
}

// Owns the CUPS destination and its info record for one scope. Attributes returned by supported()
// belong to `info`, so they must not outlive this object.
struct Dest {
  cups_dest_t* dest = nullptr;
  cups_dinfo_t* info = nullptr;
  explicit Dest(const std::string& name) {
    dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, name.c_str(), nullptr);
    // The info record can be missing although the queue exists, so ok() tests both pointers.
    // Callers check ok() before using the other members, which read `dest` without a test.
    if (dest) info = cupsCopyDestInfo(CUPS_HTTP_DEFAULT, dest);
  }
  ~Dest() {
    if (info) cupsFreeDestInfo(info);
    if (dest) cupsFreeDests(1, dest);
  }
  // A copy would free both CUPS handles a second time in its destructor.
  Dest(const Dest&) = delete;
  Dest& operator=(const Dest&) = delete;
  bool ok() const { return dest && info; }
  ipp_attribute_t* supported(const char* option) const {
    return cupsFindDestSupported(CUPS_HTTP_DEFAULT, dest, info, option);
  }
  // The user's own default (lpoptions) first, then the printer's.
  std::string defaultText(const char* option) const {
    // Reads the options attached to the destination itself, so a user's saved choice wins over the
    // printer's answer.
    if (const char* own = cupsGetOption(option, dest->num_options, dest->options)) return own;
    ipp_attribute_t* attr = cupsFindDestDefault(CUPS_HTTP_DEFAULT, dest, info, option);
    if (!attr || ippGetCount(attr) < 1) return {};
    char buffer[256];
    // Formats whatever type the attribute has as text, which is why callers compare strings such
    // as "600dpi" or "landscape". Text longer than the buffer is cut off.
    ippAttributeString(attr, buffer, sizeof buffer);
    return buffer;
  }
};

// A null attribute, meaning the printer does not report the option, gives an empty list, so
// callers can loop over the result without a test. Values that are not strings are skipped.
std::vector<std::string> keywords(ipp_attribute_t* attr) {
  std::vector<std::string> out;
  if (!attr) return out;
  for (int i = 0; i < ippGetCount(attr); ++i)
    if (const char* s = ippGetString(attr, i, nullptr)) out.emplace_back(s);
  return out;
}

// One PageSize choice of a PPD, with the media name CUPS gives it: none when CUPS merged it
// into a neighbour of the same size, so that no media name reaches it.
struct PpdPaper {
  std::string choice, text, media;
  int width = 0, length = 0;  // hundredths of a millimetre
  Margins margins;            // hundredths of a millimetre
};

// What the printer's PPD says of its papers and input slots, when it has a PPD.
struct PpdFacts {
  bool customSizes = false;
  std::vector<PpdPaper> papers;    // every PageSize choice but the custom size, in the PPD's order
  std::vector<std::string> slots;  // InputSlot texts, in the PPD's order
  // Stays -1 when there is no InputSlot option or its default names none of the choices;
  // printerDefaults then asks CUPS for the source.
  int defaultSlot = -1;            // position of DefaultInputSlot in `slots`
};

// "custom_min_..." and "custom_max_...": the limits of the custom sizes, not papers.
bool isCustomLimit(const std::string& media) {
  return media.rfind("custom_min_", 0) == 0 || media.rfind("custom_max_", 0) == 0;
}

// The translated text may be empty in a PPD; the choice keyword then stands in, so a paper or slot
// still gets a label.
std::string choiceText(const ppd_choice_t& choice) {
  return choice.text[0] ? choice.text : choice.choice;
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
// The PageSize choice that CUPS gives a job asking for `media`; null when it gives none. The
// scheduler and the filters map a media name with the same rules as cupsMarkOptions, so the
// choice found here is the PageSize the driver gets.
ppd_choice_t* pageSizeFor(ppd_file_t* ppd, ppd_option_t* pageSize, const std::string& media) {
  // Works by marking choices in `ppd`, so the PPD's marks are changed on return. The result points
  // into pageSize->choices and is valid until the PPD is closed.
  cups_option_t* options = nullptr;
  int count = cupsAddOption("media", media.c_str(), 0, &options);
  // Marked from two different starting choices: a name that maps to nothing leaves the start
  // marked, so only a choice found from both starts is the name's own.
  ppd_choice_t* found[2] = {nullptr, nullptr};
  // A PageSize with a single choice allows one start, and one with none allows no start, which
  // leaves both entries null.
  int starts = std::min(pageSize->num_choices, 2);
  for (int i = 0; i < starts; ++i) {
    ppdMarkOption(ppd, "PageSize", pageSize->choices[i].choice);
    cupsMarkOptions(ppd, count, options);
    found[i] = ppdFindMarkedChoice(ppd, "PageSize");
  }
  cupsFreeOptions(count, options);
  if (starts == 2) {
    // A name for choice 0 gives 0 from both starts; one for choice 1 gives 1 from both; one that
    // maps to nothing gives 0 and then 1. So a first result other than choice 0 is already the
    // name's own, while choice 0 needs the second run to confirm it.
    if (found[0] != &pageSize->choices[0]) return found[0];
    return found[1] == &pageSize->choices[0] ? found[0] : nullptr;
  }
  return starts == 1 ? found[0] : nullptr;
}

// Returns empty facts when the PPD cannot be fetched or opened. The empty paper list is what makes
// readPapers fall back to the media names.
PpdFacts readPpd(const std::string& printer, const std::vector<std::string>& media) {
  PpdFacts facts;
  char path[1024] = "";
  // Zero says that no earlier copy is held, so a successful fetch answers with OK rather than "not
  // modified".
  time_t modtime = 0;
  // On success the caller owns the local file named in `path`, which is why it is unlinked once
  // the PPD has been read, even if it could not be opened.
  if (cupsGetPPD3(CUPS_HTTP_DEFAULT, printer.c_str(), &modtime, path, sizeof path) !=
      HTTP_STATUS_OK)
    return facts;
  if (ppd_file_t* ppd = ppdOpenFile(path)) {
    if (ppd_option_t* option = ppdFindOption(ppd, "PageSize")) {
      // Keyed by the address of the choice, which stays fixed while the PPD is open, so the loop
      // below can look up its own element.
      std::map<const ppd_choice_t*, std::string> named;
      for (const std::string& name : media) {
        if (isCustomLimit(name)) continue;
        // emplace keeps the first entry: when two media names lead to the same choice, the one
        // CUPS lists first is used.
        if (ppd_choice_t* choice = pageSizeFor(ppd, option, name)) named.emplace(choice, name);
      }
      // PPD sizes are in points, 72 to the inch, and an inch is 2540 hundredths of a millimetre:
      // 612 points give 21590, and 595 points give 20990.
      auto hundredths = [](float points) {
        return static_cast<int>(std::lround(points * 2540.0 / 72.0));
      };
      for (int i = 0; i < option->num_choices; ++i) {
        const ppd_choice_t& choice = option->choices[i];
        ppd_size_t* size = ppdPageSize(ppd, choice.choice);
        if (!size || size->width <= 0 || size->length <= 0) continue;
        // The custom entry is an open-ended size rather than a paper; it is reported through
        // customSizes instead.
        if (strcasecmp(choice.choice, "Custom") == 0) continue;
        PpdPaper paper;
        paper.choice = choice.choice;
        paper.text = choiceText(choice);
        if (auto name = named.find(&choice); name != named.end()) paper.media = name->second;
        paper.width = hundredths(size->width);
        paper.length = hundredths(size->length);
        // A PPD stores the printable area as coordinates from the lower left corner, so the top
        // and right margins are differences. With a length of 792 and a top of 774 the top margin
        // is 18 points, or 635 hundredths.
        paper.margins = {hundredths(size->left), hundredths(size->length - size->top),
                         hundredths(size->width - size->right), hundredths(size->bottom)};
        facts.papers.push_back(std::move(paper));
      }
    }
    facts.customSizes = ppd->variable_sizes != 0;
    if (ppd_option_t* option = ppdFindOption(ppd, "InputSlot")) {
      for (int i = 0; i < option->num_choices; ++i) {
        ppd_choice_t& choice = option->choices[i];
        facts.slots.push_back(choiceText(choice));
        // Each choice adds exactly one entry to `slots`, so the choice index is also the index of
        // its text.
        if (std::strcmp(choice.choice, option->defchoice) == 0) facts.defaultSlot = i;
      }
    }
    // Closing frees the choices that `named` points at; `facts` holds its own strings and numbers,
    // so it can be returned afterwards.
    ppdClose(ppd);
  }
  ::unlink(path);
  return facts;
}
#pragma GCC diagnostic pop

std::string pwgMiddleName(const std::string& pwg) {
  // "class_name_size": the name part, or the size when the name is empty.
  size_t first = pwg.find('_');
  size_t last = pwg.rfind('_');
  // A name with fewer than two underscores has no middle part and is returned whole. For
  // "na_letter_8.5x11in" the underscores are at 2 and 9, which gives "letter".
  if (first == std::string::npos || first == last) return pwg;
  return pwg.substr(first + 1, last - first - 1);
}

void readCustomLimits(const std::vector<std::string>& mediaNames, PrinterCapabilities& caps) {
  for (const std::string& media : mediaNames) {
    if (isCustomLimit(media)) {
      // The limits are encoded in the size part of the name: "custom_max_297x420mm" is parsed as
      // 29700 by 42000 hundredths and stored as 2970 by 4200 tenths. A name that does not parse
      // leaves the limits as they were.
      if (pwg_media_t* size = pwgMediaForPWG(media.c_str())) {
        bool isMin = media.rfind("custom_min_", 0) == 0;
        (isMin ? caps.customMinWidth : caps.customMaxWidth) = tenths(size->width);
        (isMin ? caps.customMinLength : caps.customMaxLength) = tenths(size->length);
      }
    }
  }
}

// Papers, the custom size limits, and the PageSize choice of each paper that CUPS has no media
// name for (into `pageSizes`).
void readPapers(const Dest& d, const std::vector<std::string>& mediaNames, const PpdFacts& ppd,
                PrinterCapabilities& caps, std::map<int, std::string>& pageSizes) {
  // One counter serves both ways of numbering below, so two papers cannot get the same generated
  // number. It starts above the highest number in kPapers, which is 91.
  int nextNumber = 257;
  readCustomLimits(mediaNames, caps);
  // A paper that CUPS knows by a media name: its PWG nominal size, number and margins.
  auto fromMedia = [&](const std::string& media, PaperInfo& paper) {
    pwg_media_t* nominal = pwgMediaForPWG(media.c_str());
    // Checked before `paper` is touched, so a caller that gets false can still fill it in another
    // way.
    if (!nominal || nominal->width <= 0 || nominal->length <= 0) return false;
    paper.media = media;
    paper.width = tenths(nominal->width);
    paper.length = tenths(nominal->length);
    paper.number = paperNumberForMedia(media);
    // Takes a generated number only when the table has none, so known papers leave no gaps in the
    // sequence.
    if (paper.number == 0) paper.number = nextNumber++;
    cups_size_t size;
    // The nominal size says nothing about unprintable edges, so the margins are asked of the
    // printer. If it gives no answer, the paper keeps its initial margins.
    if (cupsGetDestMediaByName(CUPS_HTTP_DEFAULT, d.dest, d.info, media.c_str(), 0, &size)) {
      paper.margins = {tenths(size.left), tenths(size.top), tenths(size.right),
                       tenths(size.bottom)};
    }
    return true;
  };

  // Papers, in the driver's order: with a PPD each PageSize choice is one paper named by that
  // choice's own text, so two choices of one size stay two papers.
  for (const PpdPaper& choice : ppd.papers) {
    PaperInfo paper;
    if (choice.media.empty() || !fromMedia(choice.media, paper)) {
      // Sizes converted from whole points are slightly off: 595 by 842 points becomes 20990 by
      // 29704 hundredths. The lookup tolerates that and returns the nominal 21000 by 29700, so the
      // paper is listed as 2100 by 2970 tenths.
      pwg_media_t* nominal = pwgMediaForSize(choice.width, choice.length);
      paper.width = tenths(nominal ? nominal->width : choice.width);
      paper.length = tenths(nominal ? nominal->length : choice.length);
      paper.number = nextNumber++;
      const Margins& m = choice.margins;
      paper.margins = {tenths(m.left), tenths(m.top), tenths(m.right), tenths(m.bottom)};
      // Without a media name this entry is the only link from the paper number back to the
      // driver's choice; jobOptions sends it as PageSize.
      pageSizes[paper.number] = choice.choice;
    }
    paper.name = choice.text;
    caps.papers.push_back(std::move(paper));
  }
  // Without PPD papers the media names become the papers, in the order the printer lists them.
  // Here every paper has a media name, so `pageSizes` stays empty.
  if (ppd.papers.empty()) {
    for (const std::string& media : mediaNames) {
      PaperInfo paper;
      if (isCustomLimit(media)) continue;
      if (!fromMedia(media, paper)) continue;
      for (const PaperName& p : kPapers)
        if (media == p.pwg) paper.name = p.name;
      // Names missing from the table show their middle part, so a paper is not left unnamed just
      // because kPapers lacks it.
      if (paper.name.empty()) paper.name = pwgMiddleName(media);
      caps.papers.push_back(std::move(paper));
    }
  }
  // Both maxima are required, since a size can only be limited when width and length each have an
  // upper bound.
  caps.customSizes = caps.customMaxWidth > 0 && caps.customMaxLength > 0;
  // CUPS's limit names carry no margins, so those of the first listed paper stand in for a custom
  // size.
  if (caps.customSizes && !caps.papers.empty()) caps.customMargins = caps.papers.front().margins;
}

// The PPD's slot texts name the bins only when there is one for each media source.
bool ppdSlotsMatch(const PpdFacts& ppd, size_t sources) { return ppd.slots.size() == sources; }

// Adds exactly one bin per media source, in the same order. printerDefaults relies on this when it
// uses a PPD slot position as an index into the bins.
void readBins(const Dest& d, const PpdFacts& ppd, PrinterCapabilities& caps) {
  std::vector<std::string> sources = keywords(d.supported(CUPS_MEDIA_SOURCE));
  const bool slotNames = ppdSlotsMatch(ppd, sources.size());
  for (size_t i = 0; i < sources.size(); ++i) {
    BinInfo bin;
    bin.source = sources[i];
    // The position counts all sources, including those that get a table number below. An unlisted
    // source in third place is 258 whatever comes before it.
    bin.number = 256 + static_cast<int>(i);
    std::string tableName;
    for (const BinName& b : kBins) {
      if (sources[i] == b.source) {
        bin.number = b.number;
        tableName = b.name;
      }
    }
    // Names are matched to slots by position alone, so they are used only when the counts agree;
    // next comes the table name, then the bare keyword.
    bin.name = slotNames ? ppd.slots[i] : !tableName.empty() ? tableName : sources[i];
    caps.bins.push_back(std::move(bin));
  }
}

void readResolutions(const Dest& d, PrinterCapabilities& caps) {
  ipp_attribute_t* attr = d.supported("printer-resolution");
  if (!attr) return;
  for (int i = 0; i < ippGetCount(attr); ++i) {
    int y = 0;
    ipp_res_t units;
    int x = ippGetResolution(attr, i, &y, &units);
    if (units == IPP_RES_PER_CM) {
      // Converts dots per centimetre to dots per inch, rounded: 118 becomes 299.72 and then 300.
      x = static_cast<int>(std::lround(x * 2.54));
      y = static_cast<int>(std::lround(y * 2.54));
    }
    // The upper bound is the largest int16_t, because printerDefaults narrows these values to that
    // type. Order is kept, as the first resolution is the fallback elsewhere.
    if (x > 0 && y > 0 && x <= 32767 && y <= 32767) caps.resolutions.push_back({x, y});
  }
}

void readCopiesColourAndDuplex(const Dest& d, PrinterCapabilities& caps) {
  if (ipp_attribute_t* attr = d.supported(CUPS_COPIES)) {
    int upper = 0;
    // Copies may be reported as a range such as 1-99, whose upper end is wanted, or as a single
    // integer.
    if (ippGetValueTag(attr) == IPP_TAG_RANGE) ippGetRange(attr, 0, &upper);
    else upper = ippGetInteger(attr, 0);
    // The cap also keeps the value within int16_t, to which dmCopies is narrowed.
    caps.maxCopies = std::clamp(upper, 0, 9999);
  }
  for (const std::string& mode : keywords(d.supported(CUPS_PRINT_COLOR_MODE)))
    if (mode == CUPS_PRINT_COLOR_MODE_COLOR || mode == "auto") caps.color = true;
  // Any mode besides one-sided counts as duplex, so a printer with just one of the two binding
  // edges qualifies too.
  for (const std::string& sides : keywords(d.supported(CUPS_SIDES)))
    if (sides != CUPS_SIDES_ONE_SIDED) caps.duplex = true;
}

// The printer's defaults as settings.
DevMode printerDefaults(const Dest& d, const PpdFacts& ppd, const PrinterCapabilities& caps) {
  // Field bits are added group by group below, and only for what the printer offers.
  // validateDevMode later takes its field mask from here, so a bit left out is also missing from
  // validated settings.
  DevMode dv;
  dv.dmFields = dm::ORIENTATION | dm::COPIES | dm::COLLATE;
  std::string orientation = d.defaultText(CUPS_ORIENTATION);
  // A saved user option may hold the IPP number 4, while the printer's default arrives as the
  // word, so both spellings are accepted. Any other value counts as portrait.
  dv.dmOrientation = (orientation == "4" || orientation == "landscape") ? dm::ORIENT_LANDSCAPE
                                                                        : dm::ORIENT_PORTRAIT;
  if (!caps.papers.empty()) {
    dv.dmFields |= dm::PAPERSIZE;
    std::string media = d.defaultText(CUPS_MEDIA);
    // Starts from the first paper, which remains chosen when the default media name matches none
    // in the list.
    const PaperInfo* chosen = &caps.papers.front();
    for (const PaperInfo& paper : caps.papers)
      if (paper.media == media) chosen = &paper;
    dv.dmPaperSize = static_cast<int16_t>(chosen->number);
    dv.dmPaperWidth = static_cast<int16_t>(chosen->width);
    dv.dmPaperLength = static_cast<int16_t>(chosen->length);
  }
  if (!caps.bins.empty()) {
    // The driver's DefaultInputSlot; without one the printer's default source, else "auto".
    dv.dmFields |= dm::DEFAULTSOURCE;
    const BinInfo* chosen = nullptr;
    // Equal counts make the slot position a valid bin index, because there is one bin per source.
    if (ppdSlotsMatch(ppd, caps.bins.size()) && ppd.defaultSlot >= 0) {
      chosen = &caps.bins[static_cast<size_t>(ppd.defaultSlot)];
    } else {
      std::string source = d.defaultText(CUPS_MEDIA_SOURCE);
      if (source.empty()) source = "auto";
      for (const BinInfo& bin : caps.bins)
        if (bin.source == source) chosen = &bin;
    }
    dv.dmDefaultSource = static_cast<int16_t>((chosen ? *chosen : caps.bins.front()).number);
  }
  if (!caps.resolutions.empty()) {
    dv.dmFields |= dm::PRINTQUALITY | dm::YRESOLUTION;
    Resolution chosen = caps.resolutions.front();
    std::string text = d.defaultText("printer-resolution");
    for (const Resolution& r : caps.resolutions) {
      // The text must be built exactly as CUPS prints it, "600dpi" for equal axes and
      // "600x1200dpi" otherwise, or the default is not recognised and the first resolution stays.
      std::string name = r.x == r.y ? std::to_string(r.x) + "dpi"
                                    : std::to_string(r.x) + "x" + std::to_string(r.y) + "dpi";
      if (name == text) chosen = r;
    }
    dv.dmPrintQuality = static_cast<int16_t>(chosen.x);
    dv.dmYResolution = static_cast<int16_t>(chosen.y);
  }
  if (caps.color) {
    dv.dmFields |= dm::COLOR;
    std::string mode = d.defaultText(CUPS_PRINT_COLOR_MODE);
    // A colour printer starts in colour unless its default is plainly monochrome, so "auto" or no
    // answer also means colour.
    dv.dmColor = mode == CUPS_PRINT_COLOR_MODE_MONOCHROME ? dm::COLOR_MONOCHROME : dm::COLOR_COLOR;
  }
  if (caps.duplex) {
    dv.dmFields |= dm::DUPLEX;
    std::string sides = d.defaultText(CUPS_SIDES);
    // Two-sided portrait binds on the long edge, which is the vertical setting; landscape binds on
    // the short edge, which is the horizontal one.
    dv.dmDuplex = sides == CUPS_SIDES_TWO_SIDED_PORTRAIT    ? dm::DUP_VERTICAL
                  : sides == CUPS_SIDES_TWO_SIDED_LANDSCAPE ? dm::DUP_HORIZONTAL
                                                            : dm::DUP_SIMPLEX;
  }
  int copies = std::atoi(d.defaultText(CUPS_COPIES).c_str());
  // A missing default converts to 0 and is raised to 1. The inner max keeps the upper bound at 1
  // or more, because std::clamp requires bounds in order.
  dv.dmCopies = static_cast<int16_t>(std::clamp(copies, 1, std::max(1, caps.maxCopies)));
  dv.dmCollate =
      d.defaultText("multiple-document-handling") == "separate-documents-collated-copies";
  return dv;
}

}  // namespace

// Compares the whole name, case included. The 0 for an unknown name tells fromMedia to hand out a
// generated number.
int paperNumberForMedia(const std::string& pwgName) {
  for (const PaperName& p : kPapers)
    if (pwgName == p.pwg) return p.number;
  return 0;
}

// Returns a pointer into `cache_`, or null for a printer that cannot be queried. Adding other
// printers does not move map entries, but refresh() destroys them. The lock is held during the
// CUPS queries, so a second caller waits and then finds the entry instead of asking again.
const CupsSpooler::PrinterData* CupsSpooler::load(const std::string& printer) {
  std::lock_guard lock(mutex_);
  auto found = cache_.find(printer);
  if (found != cache_.end()) return found->second ? &*found->second : nullptr;

  Dest d(printer);
  if (!d.ok()) {
    // The failure is remembered as well, so an unreachable printer is not queried on every call;
    // it is tried again after refresh().
    cache_[printer] = std::nullopt;
    return nullptr;
  }
  PrinterData data;
  // The media names come first because readPpd maps each of them to a PageSize choice.
  std::vector<std::string> mediaNames = keywords(d.supported(CUPS_MEDIA));
  PpdFacts ppd = readPpd(printer, mediaNames);
  data.ppdCustomSizes = ppd.customSizes;
  readPapers(d, mediaNames, ppd, data.caps, data.pageSizes);
  readBins(d, ppd, data.caps);
  readResolutions(d, data.caps);
  readCopiesColourAndDuplex(d, data.caps);
  // Comes last, since the defaults are picked from the finished lists of papers, bins and
  // resolutions.
  data.defaults = printerDefaults(d, ppd, data.caps);

  cache_[printer] = std::move(data);
  return &*cache_[printer];
}

void CupsSpooler::refresh() {
  std::lock_guard lock(mutex_);
  cache_.clear();
}

// Being static, this cannot reach any `cache_`: printers already loaded keep their data until
// refresh() is called.
void CupsSpooler::setServer(const std::string& server) {
  cupsSetServer(server.empty() ? nullptr : server.c_str());
}

// Asks CUPS on every call rather than using `cache_`. A queue without a model or device URI is
// still listed, with that field left empty.
std::vector<PrinterEntry> CupsSpooler::enumPrinters() {
  std::vector<PrinterEntry> out;
  cups_dest_t* dests = nullptr;
  int count = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
  for (int i = 0; i < count; ++i) {
    const cups_dest_t& d = dests[i];
    if (d.instance) continue;  // instances are settings of a queue, not printers
    PrinterEntry entry;
    entry.name = d.name;
    if (const char* v = cupsGetOption("printer-make-and-model", d.num_options, d.options))
      entry.driver = v;
    if (const char* v = cupsGetOption("device-uri", d.num_options, d.options)) entry.port = v;
    out.push_back(std::move(entry));
  }
  cupsFreeDests(count, dests);
  // Kept in the order CUPS gives them, which is lpstat's (names compared without case).
  return out;
}

// Returns an empty string when no plain queue is marked, which defaultPrinterName() takes as the
// sign to fall back to the first printer.
std::string CupsSpooler::markedDefaultPrinter() {
  cups_dest_t* dests = nullptr;
  int count = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
  std::string name;
  for (int i = 0; i < count; ++i)
    if (dests[i].is_default && !dests[i].instance) name = dests[i].name;
  cupsFreeDests(count, dests);
  return name;
}

bool CupsSpooler::setDefaultPrinter(const std::string& printer) {
  cups_dest_t* dests = nullptr;
  int count = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
  // An empty name is accepted as "no default": it matches no queue, so the loop clears every mark.
  // An unknown name leaves this false, and nothing is written.
  bool found = printer.empty();
  for (int i = 0; i < count; ++i) {
    // Assigning to all entries, instances included, removes the previous mark, so two defaults
    // cannot be saved.
    dests[i].is_default = !dests[i].instance && printer == dests[i].name;
    found |= dests[i].is_default != 0;
  }
  // The file is written whole, with the options the user keeps for each printer.
  bool ok = found && cupsSetDests2(CUPS_HTTP_DEFAULT, count, dests) == 0;
  cupsFreeDests(count, dests);
  return ok;
}

std::string CupsSpooler::defaultPrinterName() {
  std::string name = markedDefaultPrinter();
  if (name.empty()) {
    auto printers = enumPrinters();
    if (!printers.empty()) name = printers.front().name;
  }
  return name;
}

// Hands out a copy, so the caller's settings do not depend on the cached entry; an unknown printer
// gives nullopt.
std::optional<DevMode> CupsSpooler::defaultDevMode(const std::string& printer) {
  const PrinterData* data = load(printer);
  if (!data) return std::nullopt;
  return data->defaults;
}

std::optional<PrinterCapabilities> CupsSpooler::capabilities(const std::string& printer) {
  const PrinterData* data = load(printer);
  if (!data) return std::nullopt;
  return data->caps;
}

// Several queues may share one device, so a port is added the first time it appears and the
// printers' order is kept.
std::vector<std::string> CupsSpooler::enumPorts() {
  std::vector<std::string> ports;
  for (const PrinterEntry& p : enumPrinters())
    if (!p.port.empty() && std::find(ports.begin(), ports.end(), p.port) == ports.end())
      ports.push_back(p.port);
  return ports;
}

// Builds the options from the cached data, so paper and bin numbers mean the same here as in
// capabilities(). An unknown printer gives an empty list; a setting the printer does not list is
// left out rather than sent.
std::vector<std::pair<std::string, std::string>> CupsSpooler::jobOptions(const std::string& printer,
                                                                         const DevMode& d) {
  std::vector<std::pair<std::string, std::string>> options;
  const PrinterData* data = load(printer);
  if (!data) return options;
  const PrinterCapabilities& caps = data->caps;
  // A listed paper goes as its own media name, which CUPS turns into exactly its PageSize; a
  // size given in a media-col would be matched to the first PageSize near it. A user size goes
  // as the PPD's custom size, or as a size where there is no PPD.
  std::string mediaSize;
  if (d.dmPaperSize == dm::PAPER_USER && d.dmPaperWidth > 0 && d.dmPaperLength > 0) {
    if (data->ppdCustomSizes) {
      // Sizes are held in tenths of a millimetre and written in millimetres: 1005 by 2000 becomes
      // "Custom.100.5x200mm".
      options.emplace_back("PageSize", "Custom." + decimalTenths(d.dmPaperWidth) + "x" +
                                           decimalTenths(d.dmPaperLength) + "mm");
    } else {
      // IPP media dimensions are hundredths of a millimetre, hence the factor of ten: 2100 becomes
      // 21000.
      mediaSize = "media-size={x-dimension=" + std::to_string(d.dmPaperWidth * 10) +
                  " y-dimension=" + std::to_string(d.dmPaperLength * 10) + "}";
    }
  } else if (auto choice = data->pageSizes.find(d.dmPaperSize); choice != data->pageSizes.end()) {
    // A choice CUPS has no media name for goes by its own PageSize.
    options.emplace_back("PageSize", choice->second);
  } else {
    // Papers without a media name were caught by the branch above, so `paper.media` is filled
    // here. A number that is not listed adds no option, which leaves the paper to the printer.
    for (const PaperInfo& paper : caps.papers)
      if (paper.number == d.dmPaperSize) options.emplace_back(CUPS_MEDIA, paper.media);
  }
  // A tray only when one was chosen: otherwise the driver feeds from its own default. The
  // scheduler reads a media source only inside a media-col.
  std::string source;
  // A bin equal to the default is not sent, so choosing that tray by hand has the same result as
  // choosing none.
  if (d.dmDefaultSource != data->defaults.dmDefaultSource) {
    for (const BinInfo& bin : caps.bins)
      if (bin.number == d.dmDefaultSource) source = bin.source;
  }
  std::string mediaCol = mediaSize;
  // Both parts share one collection, because a second media-col would replace the first. A user
  // size from the manual tray gives "{media-size={...} media-source=manual}".
  if (!source.empty()) mediaCol += (mediaCol.empty() ? "" : " ") + ("media-source=" + source);
  if (!mediaCol.empty()) options.emplace_back("media-col", "{" + mediaCol + "}");
  if (d.dmPrintQuality > 0) {
    // A missing vertical resolution means the same value on both axes, the rule validateDevMode
    // uses too. The pair is sent only when the printer lists it.
    int y = d.dmYResolution > 0 ? d.dmYResolution : d.dmPrintQuality;
    Resolution r{d.dmPrintQuality, y};
    if (std::find(caps.resolutions.begin(), caps.resolutions.end(), r) != caps.resolutions.end()) {
      options.emplace_back("printer-resolution",
                           r.x == r.y ? std::to_string(r.x) + "dpi"
                                      : std::to_string(r.x) + "x" + std::to_string(r.y) + "dpi");
    }
  }
  if (caps.duplex) {
    options.emplace_back(CUPS_SIDES, d.dmDuplex == dm::DUP_VERTICAL ? CUPS_SIDES_TWO_SIDED_PORTRAIT
                                     : d.dmDuplex == dm::DUP_HORIZONTAL
                                         ? CUPS_SIDES_TWO_SIDED_LANDSCAPE
                                         : CUPS_SIDES_ONE_SIDED);
  }
  if (caps.color) {
    options.emplace_back(CUPS_PRINT_COLOR_MODE, d.dmColor == dm::COLOR_COLOR
                                                    ? CUPS_PRINT_COLOR_MODE_COLOR
                                                    : CUPS_PRINT_COLOR_MODE_MONOCHROME);
  }
  options.emplace_back(CUPS_COPIES, std::to_string(std::max<int>(1, d.dmCopies)));
  // Collation has no meaning for a single copy, so the option is left out then.
  if (d.dmCopies > 1) {
    options.emplace_back("multiple-document-handling",
                         d.dmCollate == 1 ? "separate-documents-collated-copies"
                                          : "separate-documents-uncollated-copies");
  }
  return options;
}

// Returns the CUPS job id, or 0 on failure. The PDF is opened before the job is created, so an
// unreadable file leaves no empty job in the queue.
int CupsSpooler::submitDocument(const std::string& printer, const DevMode& devMode,
                                const std::string& title, const std::string& pdfPath) {
  auto optionList = jobOptions(printer, devMode);
  FILE* file = std::fopen(pdfPath.c_str(), "rb");
  if (!file) return 0;
  Dest d(printer);
  int jobId = 0;
  cups_option_t* options = nullptr;
  int numOptions = 0;
  // cupsAddOption may move the array and returns the new count, so both must be carried from one
  // call to the next.
  for (const auto& [name, value] : optionList)
    numOptions = cupsAddOption(name.c_str(), value.c_str(), numOptions, &options);
  bool ok = d.ok() && cupsCreateDestJob(CUPS_HTTP_DEFAULT, d.dest, d.info, &jobId, title.c_str(),
                                        numOptions, options) == IPP_STATUS_OK;
  if (ok) {
    // The final 1 marks this as the job's last document, so CUPS does not wait for another one.
    bool started = cupsStartDestDocument(CUPS_HTTP_DEFAULT, d.dest, d.info, jobId, title.c_str(),
                                         CUPS_FORMAT_PDF, 0, nullptr, 1) == HTTP_STATUS_CONTINUE;
    ok = started;
    char buffer[65536];
    size_t n;
    // Testing `ok` first stops the reading after a failed write. fread returns 0 at the end of the
    // file and on an error alike, which is why ferror is checked after the loop.
    while (ok && (n = std::fread(buffer, 1, sizeof buffer, file)) > 0)
      ok = cupsWriteRequestData(CUPS_HTTP_DEFAULT, buffer, n) == HTTP_STATUS_CONTINUE;
    if (std::ferror(file)) ok = false;
    // A started request is always finished, so that the connection can be used again.
    if (started && cupsFinishDestDocument(CUPS_HTTP_DEFAULT, d.dest, d.info) != IPP_STATUS_OK)
      ok = false;
    // The job already exists at this point, so it is cancelled to keep a partly sent document from
    // being printed or left waiting.
    if (!ok) cupsCancelDestJob(CUPS_HTTP_DEFAULT, d.dest, jobId);
  }
  cupsFreeOptions(numOptions, options);
  std::fclose(file);
  return ok ? jobId : 0;
}

std::shared_ptr<Spooler> systemSpooler() {
  // A function-local static is created once, even with several threads, so all callers share one
  // spooler and its cache.
  static std::shared_ptr<Spooler> spooler = std::make_shared<CupsSpooler>();
  return spooler;
}

}  // namespace vy
