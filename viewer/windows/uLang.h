#pragma once
// The captions of the viewer's windows. The windows are designed with English captions;
// `init` replaces them with Japanese ones unless the language switch asks for English.

namespace vy {

class CLang {
 public:
  // Japanese captions when the command line asks for them (or names no language).
  static void init();
  // The design captions are the English ones: nothing to do.
  static void toEn();
  static void toJa();
};

}  // namespace vy
