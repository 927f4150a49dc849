#pragma once
// One line of a text area: the characters that the area's layouter placed on it refer to it,
// and drawing takes their baseline from it. A horizontal line is closed one line height below
// the line before it; a vertical line (a column, filled right to left) one column width left
// of the column before it.
//
// Usage (the text area layouter):
//   CBaseLine top{left, areaTop};                    // the line before the first
//   CBaseLine first;
//   first.closeAfter(top, 60, false);                // first.y == areaTop + 60

#include <cstddef>

namespace vy {

class CBaseLine {
 public:
  // Horizontal: the area's left edge for the line before the first, 0 otherwise. Vertical:
  // the column's left side; the area's right edge for the column before the first.
  double x = 0;
  // Horizontal: the line's baseline in page units, given when the line is closed.
  double y = 0;
  // The line's height (a column's width), given when the line is closed.
  double height = 0;
  // Index of the last position assigned to the line so far.
  size_t lastIndex = 0;

  // Closes the line `height` past `before`: its baseline that far below `before`'s, or, for
  // a column, its left side that far left of `before`'s.
  void closeAfter(const CBaseLine& before, double height, bool vertical);
  // The x of a column's glyphs: its middle.
  double columnMiddle() const { return x + height / 2; }
};

}  // namespace vy
