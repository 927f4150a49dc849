#pragma once
// The QR Code front class that the barcode drawing uses: it holds a text, an encoding option
// and a quiet zone, and answers module by module whether the symbol with its quiet zone is dark.
// Every change encodes at once, at error-correction level L, through TEncoder; drawing the
// symbol is left to the caller.

#include <string>
#include <string_view>
#include <vector>

#include "uQREncoder.h"

namespace vy {

// Indexed [column][row]; true is a dark module.
using T2DBooleanArray = std::vector<std::vector<bool>>;

class TQRCodeGenerator {
 public:
  TQRCodeGenerator() = default;

  const std::string& Data() const { return FData; }
  void SetData(std::string_view value);
  TQRCodeEncoding Encoding() const { return FEncoding; }
  void SetEncoding(TQRCodeEncoding value);
  int QuietZone() const { return FQuietZone; }
  // 0 to 100; any other value is ignored.
  void SetQuietZone(int value);

  // Modules per side with the quiet zone.
  int Rows() const { return FRows; }
  int Columns() const { return FColumns; }
  // Row 0, column 0 is the top-left corner of the quiet zone.
  bool IsBlack(int row, int column) const;
  // The symbol without quiet zone, [column][row]; empty when the text fits no version.
  const T2DBooleanArray& Elements() const { return FElements; }

  // One encode at level L of the UTF-8 text.
  static T2DBooleanArray GenerateModuleMatrix(std::string_view text, TQRCodeEncoding option);

 private:
  void Rebuild();

  std::string FData;
  int FRows = 0;
  int FColumns = 0;
  TQRCodeEncoding FEncoding = qrAuto;
  int FQuietZone = 4;
  T2DBooleanArray FElements;
};

}  // namespace vy
