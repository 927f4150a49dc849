#pragma once
// The paper size of the open document in tenths of a millimetre: a named size from a fixed
// table (A and JIS B series, Japanese postcards and envelopes) or a user size, with its
// orientation.

#include <string>

#include "uTypeConv.h"

namespace vy {

enum EnumPaperOrientation { poPortrait, poLandscape };

struct RPaperSize {
  int width = 0;
  int height = 0;
  bool operator==(const RPaperSize&) const = default;
};

class CPaperType {
 public:
  CPaperType();

  // A name from the table (any case) takes the table's size; "user" reads width and height;
  // an empty name is "A4"; any other name warns and becomes a user size. The orientation is
  // kept as it was.
  void setPaperType(const std::string& value, const std::string& width, const std::string& height);
  // Landscape swaps width and height of the current size; portrait swaps nothing.
  void setPaperOrientation(EnumPaperOrientation po);
  EnumPaperOrientation getPaperOrientation() const { return paperOrientation; }
  RPaperSize getDefaultPaperSize() const { return paperSize; }
  // Every page has the document's paper size: the arguments do not change the result.
  RPaperSize getPaperSize(const std::string& value, const std::string& width,
                          const std::string& height) const {
    return paperSize;
  }
  const std::string& getPaperName() const { return paperName; }
  // Width / height; 0 while the size is empty.
  float getPaperRatio() const { return paperRatio; }

  // The table, one "name=width,height" item a row.
  const StringList& table() const { return slPaperType; }

 private:
  void updateRatio();

  StringList slPaperType;
  RPaperSize paperSize;
  std::string paperName;
  EnumPaperOrientation paperOrientation = poPortrait;
  float paperRatio = 0;
};

}  // namespace vy
