/*
 * Keeps a module grid in step with a text, an encoding option and a quiet zone. Each setter drops
 * an unchanged value and otherwise runs Rebuild, which encodes anew and derives the side length
 * from the grid; IsBlack then only looks modules up.
 */
#include "uQRCodeGenerator.h"

#include <vector>

namespace vy {

void TQRCodeGenerator::SetData(std::string_view value) {
  if (value == FData) return;
  FData = value;
  Rebuild();
}

void TQRCodeGenerator::SetEncoding(TQRCodeEncoding value) {
  if (value == FEncoding) return;
  FEncoding = value;
  Rebuild();
}

void TQRCodeGenerator::SetQuietZone(int value) {
  if (value == FQuietZone || value < 0 || value > 100) return;
  FQuietZone = value;
  Rebuild();
}

void TQRCodeGenerator::Rebuild() {
  FElements = GenerateModuleMatrix(FData, FEncoding);
  // A version 1 symbol has 21 modules, so a quiet zone of 4 gives 29. A refused text leaves only
  // the 2 * FQuietZone margin, all of it light.
  FRows = static_cast<int>(FElements.size()) + 2 * FQuietZone;
  FColumns = FRows;
}

bool TQRCodeGenerator::IsBlack(int row, int column) const {
  const int r = row - FQuietZone;
  const int c = column - FQuietZone;
  if (r < 0 || c < 0 || r >= FRows - 2 * FQuietZone || c >= FColumns - 2 * FQuietZone) return false;
  // The grid is indexed column first, the reverse of the parameter order.
  return FElements[static_cast<size_t>(c)][static_cast<size_t>(r)];
}

T2DBooleanArray TQRCodeGenerator::GenerateModuleMatrix(std::string_view text,
                                                       TQRCodeEncoding option) {
  TEncoder encoder;
  TQRCode qrCode;
  encoder.EncodeText(text, option, TErrorCorrectionLevel::L(), qrCode);
  const TByteMatrix* matrix = qrCode.GetMatrix();
  if (!matrix) return {};
  const size_t size = static_cast<size_t>(matrix->GetWidth());
  T2DBooleanArray elements(size, std::vector<bool>(size, false));
  for (size_t x = 0; x < size; ++x)
    for (size_t y = 0; y < size; ++y)
      elements[x][y] = matrix->Raw(static_cast<int>(x), static_cast<int>(y)) == 1;
  return elements;
}

}  // namespace vy
