// Every linear symbology and the QR encoder on the same data; the first byte picks the options.

#include <cstddef>
#include <cstdint>
#include <string>

#include "uBar2of5.h"
#include "uBarCode128.h"
#include "uBarCode39.h"
#include "uBarCustomer.h"
#include "uBarEan.h"
#include "uQREncoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vy;
  if (size == 0 || size > 4096) return 0;
  const uint8_t options = data[0];
  RBarInput in;
  in.code.assign(reinterpret_cast<const char*>(data) + 1, size - 1);
  in.startChar = static_cast<char>('A' + options % 4);
  in.stopChar = static_cast<char>('A' + (options >> 2) % 4);
  in.cd = (options & 0x10) != 0;
  for (auto encode :
       {EncodeJAN, EncodeUPC, EncodeCODE39, EncodeNW7, EncodeCODE93, EncodeITF, EncodeCTF,
        EncodeIATA, EncodeMATRIX, EncodeNEC, EncodeCODE128, EncodeCUSTOMER})
    encode(in);
  TEncoder encoder;
  TQRCode code;
  encoder.EncodeText(in.code, static_cast<TQRCodeEncoding>((options >> 5) % 7),
                     TErrorCorrectionLevel(1), code);
  return 0;
}
