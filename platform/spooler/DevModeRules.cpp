// Rules shared by every backend: which paper the settings ask for, the page's measurements and
// the validation of settings against what a printer offers.
#include <algorithm>
#include <cstdint>

#include "Spooler.h"

namespace vy {

namespace {

// A4 in tenths of a millimetre, used by deviceCapsFor when the settings name no usable paper.
constexpr int kA4Width = 2100;
constexpr int kA4Length = 2970;
constexpr int kFallbackDpi = 300;

// Tenths of a millimetre to pixels, rounded to the nearest pixel, in 64 bits.
int toPixels(int tenthsMM, int dpi) {
  // An inch is 254 tenths, and adding half the doubled divisor rounds: 2100 at 300 dpi is 1260254
  // / 508, which gives 2480.
  int64_t value = (static_cast<int64_t>(tenthsMM) * dpi * 2 + 254) / (254 * 2);
  return static_cast<int>(std::clamp<int64_t>(value, 0, INT32_MAX));
}

// The result points into `caps`, so it is valid only as long as `caps` is; an unlisted number
// gives null.
const PaperInfo* findPaper(const PrinterCapabilities& caps, int number) {
  for (const PaperInfo& paper : caps.papers)
    if (paper.number == number) return &paper;
  return nullptr;
}

}  // namespace

// A user size takes its measurements from the settings and has an empty media name. A nonpositive
// measurement or an unlisted number gives nullopt, and the caller picks the fallback.
std::optional<PaperChoice> paperFor(const PrinterCapabilities& caps, const DevMode& devMode) {
  if (devMode.dmPaperSize == dm::PAPER_USER) {
    if (devMode.dmPaperWidth <= 0 || devMode.dmPaperLength <= 0) return std::nullopt;
    return PaperChoice{devMode.dmPaperWidth, devMode.dmPaperLength, caps.customMargins, {}};
  }
  if (const PaperInfo* paper = findPaper(caps, devMode.dmPaperSize))
    return PaperChoice{paper->width, paper->length, paper->margins, paper->media};
  return std::nullopt;
}

// Accepts settings that were not validated: each missing resolution or paper has a fallback, so
// the measurements can always be computed.
DeviceCaps deviceCapsFor(const PrinterCapabilities& caps, const DevMode& devMode) {
  DeviceCaps dc;
  dc.dpiX = devMode.dmPrintQuality > 0 ? devMode.dmPrintQuality : 0;
  dc.dpiY = devMode.dmYResolution > 0 ? devMode.dmYResolution : dc.dpiX;
  // Both axes are taken from the printer's first resolution together, so they form a pair it
  // really offers.
  if (dc.dpiX <= 0 && !caps.resolutions.empty()) {
    dc.dpiX = caps.resolutions.front().x;
    dc.dpiY = caps.resolutions.front().y;
  }
  if (dc.dpiX <= 0) dc.dpiX = kFallbackDpi;
  if (dc.dpiY <= 0) dc.dpiY = dc.dpiX;

  PaperChoice paper = paperFor(caps, devMode).value_or(PaperChoice{kA4Width, kA4Length, {}, {}});
  int width = paper.width, length = paper.length;
  Margins m = paper.margins;
  if (devMode.dmOrientation == dm::ORIENT_LANDSCAPE) {
    // The page turns a quarter to the left: the paper's left edge becomes the page's bottom.
    std::swap(width, length);
    // The fields run left, top, right, bottom, so margins {10, 20, 30, 40} become {20, 30, 40,
    // 10}.
    m = Margins{m.top, m.right, m.bottom, m.left};
  }
  dc.widthPoints = width * 72.0 / 254.0;
  dc.heightPoints = length * 72.0 / 254.0;
  dc.physicalWidth = toPixels(width, dc.dpiX);
  dc.physicalHeight = toPixels(length, dc.dpiY);
  dc.offsetX = toPixels(m.left, dc.dpiX);
  dc.offsetY = toPixels(m.top, dc.dpiY);
  // Subtracts the rounded offset and right margin from the rounded full width, so the pixel parts
  // add up exactly. Margins wider than the paper give 0 rather than a negative size.
  dc.horzRes = std::max(0, dc.physicalWidth - dc.offsetX - toPixels(m.right, dc.dpiX));
  dc.vertRes = std::max(0, dc.physicalHeight - dc.offsetY - toPixels(m.bottom, dc.dpiY));
  dc.horzSizeMM = std::max(0, width - m.left - m.right) / 10;
  dc.vertSizeMM = std::max(0, length - m.top - m.bottom) / 10;
  bool color = devMode.dmColor == dm::COLOR_COLOR && caps.color;
  dc.bitsPixel = color ? 24 : 1;
  dc.planes = 1;
  return dc;
}

// Changes `d` in place into settings the printer can take. The paper is settled before its
// measurements, because a replaced paper number also decides width and length. `defaults` must
// belong to the same printer as `caps`.
void validateDevMode(const PrinterCapabilities& caps, const DevMode& defaults, DevMode& d) {
  // The caller's field bits are dropped except for the two paper measurements, and those are
  // cleared again below unless a user size remains.
  d.dmFields = defaults.dmFields | (d.dmFields & (dm::PAPERLENGTH | dm::PAPERWIDTH));
  if (d.dmOrientation != dm::ORIENT_PORTRAIT && d.dmOrientation != dm::ORIENT_LANDSCAPE)
    d.dmOrientation = dm::ORIENT_PORTRAIT;

  if (d.dmPaperSize == dm::PAPER_USER && caps.customSizes) {
    d.dmPaperWidth = static_cast<int16_t>(
        std::clamp<int>(d.dmPaperWidth, caps.customMinWidth, caps.customMaxWidth));
    d.dmPaperLength = static_cast<int16_t>(
        std::clamp<int>(d.dmPaperLength, caps.customMinLength, caps.customMaxLength));
    d.dmFields |= dm::PAPERLENGTH | dm::PAPERWIDTH;
  } else if (!findPaper(caps, d.dmPaperSize)) {
    // A user size on a printer without custom sizes takes a listed paper of that size.
    const PaperInfo* same = nullptr;
    if (d.dmPaperSize == dm::PAPER_USER) {
      for (const PaperInfo& paper : caps.papers) {
        // Allows 1 mm of difference on each side: 2095 by 2975 still finds A4 at 2100 by 2970. The
        // first match in the printer's order wins.
        if (std::abs(paper.width - d.dmPaperWidth) <= 10 &&
            std::abs(paper.length - d.dmPaperLength) <= 10) {
          same = &paper;
          break;
        }
      }
    }
    d.dmPaperSize = same ? static_cast<int16_t>(same->number) : defaults.dmPaperSize;
  }
  if (d.dmPaperSize != dm::PAPER_USER) {
    d.dmFields &= ~(dm::PAPERLENGTH | dm::PAPERWIDTH);
    if (const PaperInfo* paper = findPaper(caps, d.dmPaperSize)) {
      // A listed paper's own size overwrites whatever the caller gave, so number and measurements
      // agree.
      d.dmPaperWidth = static_cast<int16_t>(paper->width);
      d.dmPaperLength = static_cast<int16_t>(paper->length);
    }
  }

  d.dmScale = d.dmScale > 0 ? d.dmScale : defaults.dmScale;
  int maxCopies = caps.maxCopies > 0 ? caps.maxCopies : 1;
  // A printer that reports no limit is treated as allowing one copy. The cap of 32767 keeps the
  // cast to int16_t from overflowing.
  d.dmCopies = static_cast<int16_t>(std::clamp<int>(d.dmCopies, 1, std::min(maxCopies, 32767)));

  bool binKnown = std::any_of(caps.bins.begin(), caps.bins.end(),
                              [&](const BinInfo& bin) { return bin.number == d.dmDefaultSource; });
  if (!binKnown) d.dmDefaultSource = defaults.dmDefaultSource;

  Resolution asked{d.dmPrintQuality, d.dmYResolution > 0 ? d.dmYResolution : d.dmPrintQuality};
  bool resolutionKnown =
      std::find(caps.resolutions.begin(), caps.resolutions.end(), asked) != caps.resolutions.end();
  if (!resolutionKnown) {
    // Both axes are replaced together, since one asked value beside one default could be a pair
    // the printer does not list.
    d.dmPrintQuality = defaults.dmPrintQuality;
    d.dmYResolution = defaults.dmYResolution;
  } else {
    // Writes back the filled-in value: 600 with no vertical resolution becomes 600 by 600.
    d.dmYResolution = static_cast<int16_t>(asked.y);
  }

  if (d.dmColor != dm::COLOR_COLOR || !caps.color) d.dmColor = dm::COLOR_MONOCHROME;
  if (!caps.duplex || (d.dmDuplex != dm::DUP_VERTICAL && d.dmDuplex != dm::DUP_HORIZONTAL))
    d.dmDuplex = dm::DUP_SIMPLEX;
  d.dmCollate = d.dmCollate == 1 ? 1 : 0;
}

// Works for any backend through its own capabilities() and defaultDevMode(). If either is missing,
// it returns false and leaves `devMode` unchanged.
bool Spooler::documentProperties(const std::string& printer, DevMode& devMode) {
  auto caps = capabilities(printer);
  auto defaults = defaultDevMode(printer);
  if (!caps || !defaults) return false;
  validateDevMode(*caps, *defaults, devMode);
  return true;
}

}  // namespace vy
