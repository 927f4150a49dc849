/*
 * Places a line one height past its predecessor, leaving the other coordinate untouched.
 */
#include "uBaseLine.h"

namespace vy {

void CBaseLine::closeAfter(const CBaseLine& before, double lineHeight, bool vertical) {
  height = lineHeight;
  if (vertical) x = before.x - lineHeight;
  else y = before.y + lineHeight;
}

}  // namespace vy
