/*
 * Decides how each character of a run is drawn and in what order a line's characters stand.
 * `shapeText` makes two passes: the first gives each character a font or marks it missing, which
 * completes a run of plain characters; the second cuts the text into items of one font, script and
 * level, and `shapeItem` replaces the entries of those that need HarfBuzz. Levels serve there to
 * split items and set their direction, so the entries stay in logical order. Reordering is left to
 * the caller, who passes `visualOrder` a line's part of the levels `bidiLevels` found for the
 * paragraph.
 */
#include "Shaping.h"

#include <fribidi.h>
#include <hb.h>

#include <algorithm>
#include <cmath>

#include "Font.h"
#include "FontFace.h"

namespace vy::text {

namespace {

// Characters drawn one glyph each at the font's advance: no shaping changes them.
bool isPlain(char32_t c) {
  if (c < 0x300) return true;
  if (c < 0x370) return false;  // combining marks
  if (c < 0x590) return c < 0x483 || c > 0x489;
  if (c < 0x1E00) return false;  // Hebrew, Arabic, the scripts of India and South-East Asia...
  if (c < 0x2000) return true;   // Latin and Greek extended
  if (c < 0x3000)
    return !((c >= 0x200B && c <= 0x200F) || (c >= 0x2028 && c <= 0x202E) ||
             (c >= 0x2060 && c <= 0x206F) || (c >= 0x20D0 && c <= 0x20FF));
  // The ideographic tone marks and the combining kana voicing marks sit on a base, so a run
  // holding one has to be shaped.
  if (c < 0xA000) return !(c >= 0x302A && c <= 0x302F) && c != 0x3099 && c != 0x309A;
  if (c >= 0xAC00 && c <= 0xD7A3) return true;
  if (c >= 0xE000 && c <= 0xFAFF) return true;
  if (c >= 0xFF00 && c <= 0xFFEF) return true;
  if (c >= 0x20000 && c <= 0x3FFFF) return true;
  // What no range above claims is shaped: U+1F600, U+FE0F and U+E0100 all end here.
  return false;
}

bool isVariationSelector(char32_t c) {
  return (c >= 0xFE00 && c <= 0xFE0F) || (c >= 0xE0100 && c <= 0xE01EF) ||
         (c >= 0x180B && c <= 0x180D);
}

hb_unicode_funcs_t* unicode() { return hb_unicode_funcs_get_default(); }

// Goes with the character before it: a mark, a selector, a joiner.
bool joinsPrevious(char32_t c) {
  if (isPlain(c)) return false;
  // The two joiners are format characters, not marks, so the category test below would miss them.
  if (isVariationSelector(c) || c == 0x200C || c == 0x200D) return true;
  const hb_unicode_general_category_t g = hb_unicode_general_category(unicode(), c);
  return g == HB_UNICODE_GENERAL_CATEGORY_NON_SPACING_MARK ||
         g == HB_UNICODE_GENERAL_CATEGORY_SPACING_MARK ||
         g == HB_UNICODE_GENERAL_CATEGORY_ENCLOSING_MARK;
}

// Drawn as nothing, never named as missing: formatting controls (direction marks, joiners,
// selectors).
bool isIgnorable(char32_t c) {
  return isVariationSelector(c) ||
         hb_unicode_general_category(unicode(), c) == HB_UNICODE_GENERAL_CATEGORY_FORMAT;
}

// Decides in `shapeItem` whether kerning and ligatures are off. A plain script gets that far when
// its item holds a mark, a selector or another character that is not plain.
bool isPlainScript(hb_script_t s) {
  switch (s) {
    case HB_SCRIPT_LATIN:
    case HB_SCRIPT_GREEK:
    case HB_SCRIPT_CYRILLIC:
    case HB_SCRIPT_HAN:
    case HB_SCRIPT_HIRAGANA:
    case HB_SCRIPT_KATAKANA:
    case HB_SCRIPT_HANGUL:
    case HB_SCRIPT_BOPOMOFO:
    case HB_SCRIPT_COMMON: return true;
    default: return false;
  }
}

// Each character's script, characters of every script (spaces, digits, marks) taking the one
// around them.
std::vector<hb_script_t> scripts(std::u32string_view text) {
  std::vector<hb_script_t> out(text.size(), HB_SCRIPT_COMMON);
  hb_script_t last = HB_SCRIPT_COMMON;
  for (size_t i = 0; i < text.size(); ++i) {
    const hb_script_t s = hb_unicode_script(unicode(), text[i]);
    // Marks have the inherited script, so they too keep the script before them and do not split an
    // item from its base.
    if (s != HB_SCRIPT_COMMON && s != HB_SCRIPT_INHERITED && s != HB_SCRIPT_UNKNOWN) last = s;
    out[i] = last;
  }
  // Leading characters of every script take the first real one.
  size_t first = 0;
  while (first < text.size() && out[first] == HB_SCRIPT_COMMON) ++first;
  // In "1 אב" the digit and the space become Hebrew. Text with no real script leaves `first` at
  // the end, where `out[first]` must not be read.
  for (size_t i = 0; i < first && first < text.size(); ++i) out[i] = out[first];
  return out;
}

}  // namespace

bool hasRightToLeft(std::u32string_view text) {
  for (char32_t c : text) {
    if (c < 0x590) continue;
    const FriBidiCharType t = fribidi_get_bidi_type(c);
    if (FRIBIDI_IS_RTL(t) || FRIBIDI_IS_EXPLICIT(t) || FRIBIDI_IS_ISOLATE(t)) return true;
  }
  return false;
}

std::vector<uint8_t> bidiLevels(std::u32string_view text, Direction direction) {
  // These levels are also the answer when FriBidi fails; `Auto` then counts as left to right.
  std::vector<uint8_t> out(text.size(), direction == Direction::RightToLeft ? 1 : 0);
  if (text.empty() || text.size() > size_t(INT32_MAX)) return out;
  const auto n = static_cast<FriBidiStrIndex>(text.size());
  std::vector<FriBidiChar> chars(text.begin(), text.end());
  std::vector<FriBidiCharType> types(text.size());
  std::vector<FriBidiBracketType> brackets(text.size());
  std::vector<FriBidiLevel> levels(text.size());
  fribidi_get_bidi_types(chars.data(), n, types.data());
  fribidi_get_bracket_types(chars.data(), n, types.data(), brackets.data());
  FriBidiParType base = direction == Direction::RightToLeft   ? FRIBIDI_PAR_RTL
                        : direction == Direction::LeftToRight ? FRIBIDI_PAR_LTR
                                                              : FRIBIDI_PAR_ON;
  // The result is the highest level plus one, so zero can only mean failure.
  if (fribidi_get_par_embedding_levels_ex(types.data(), brackets.data(), n, &base, levels.data()) ==
      0)
    return out;
  for (size_t i = 0; i < text.size(); ++i) out[i] = static_cast<uint8_t>(levels[i]);
  return out;
}

bool isRightToLeftParagraph(std::u32string_view text, Direction direction) {
  if (direction != Direction::Auto) return direction == Direction::RightToLeft;
  for (char32_t c : text) {
    const FriBidiCharType t = fribidi_get_bidi_type(c);
    // Digits and spaces are not letters and are passed over: "12 אב" is decided by its alef.
    if (FRIBIDI_IS_LETTER(t)) return FRIBIDI_IS_RTL(t);
  }
  return false;
}

// Levels {1, 1, 1, 2, 2} give {0, 1, 2, 4, 3} after level 2 and {3, 4, 2, 1, 0} after level 1.
std::vector<size_t> visualOrder(std::span<const uint8_t> levels) {
  std::vector<size_t> order(levels.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  if (levels.empty()) return order;
  const uint8_t highest = *std::max_element(levels.begin(), levels.end());
  // Stays 255 without an odd level, so the loop below does not run and the logical order stands.
  uint8_t lowestOdd = 255;
  for (uint8_t l : levels)
    if (l % 2 == 1) lowestOdd = std::min(lowestOdd, l);
  // From the highest level down to the lowest odd one, every run at that level or above is
  // reversed.
  for (int level = highest; level >= int(lowestOdd); --level) {
    for (size_t i = 0; i < order.size();) {
      // Levels are looked up through `order` because earlier rounds have already moved characters.
      if (levels[order[i]] < level) {
        ++i;
        continue;
      }
      size_t j = i;
      while (j < order.size() && levels[order[j]] >= level) ++j;
      std::reverse(order.begin() + i, order.begin() + j);
      i = j;
    }
  }
  return order;
}

size_t clusterEnd(std::span<const ShapedChar> chars, size_t c) {
  size_t e = c + 1;
  while (e < chars.size() && chars[e].joined) ++e;
  return e;
}

namespace {

// Shapes characters [start, end) of `text` in one font, script and direction into `out`.
// False when the font has no face HarfBuzz reads.
bool shapeItem(const Font& font, std::u32string_view text, size_t start, size_t end,
               hb_script_t script, bool rightToLeft, Shaping& out) {
  // On failure nothing in `out` has been touched, so the fonts of the first pass still hold.
  hb_font_t* hbFont = font.face()->shapingFont();
  if (!hbFont) return false;
  hb_buffer_t* buffer = hb_buffer_create();
  // The whole text goes in with the item as a range: letters at its edges join according to their
  // neighbours, and cluster values are indices into `text`, which lets them index `out.chars`
  // below.
  hb_buffer_add_utf32(buffer, reinterpret_cast<const uint32_t*>(text.data()),
                      static_cast<int>(text.size()), static_cast<unsigned>(start),
                      static_cast<int>(end - start));
  hb_buffer_set_direction(buffer, rightToLeft ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
  hb_buffer_set_script(buffer, script);
  hb_buffer_guess_segment_properties(buffer);
  hb_buffer_set_flags(buffer, hb_buffer_flags_t(HB_BUFFER_FLAG_REMOVE_DEFAULT_IGNORABLES));
  // The plain scripts keep the advances of their glyphs: no kerning, no ligatures.
  const hb_feature_t plain[] = {
      {HB_TAG('k', 'e', 'r', 'n'), 0, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END},
      {HB_TAG('l', 'i', 'g', 'a'), 0, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END},
      {HB_TAG('c', 'l', 'i', 'g'), 0, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END}};
  const bool isPlainRun = isPlainScript(script);
  hb_shape(hbFont, buffer, isPlainRun ? plain : nullptr, isPlainRun ? 3 : 0);
  unsigned count = 0;
  const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer, &count);
  const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buffer, &count);
  const double upem = font.face()->unitsPerEm();
  // Synthetic bold widens each glyph that advances by a whole number of font units: 2048 / 24
  // gives 85. Marks with no advance stay at zero, or they would push the text after them along.
  const double bold = font.isSyntheticBold() ? double(int(upem) / 24) : 0;

  // Glyphs come in visual order; those of one cluster stand together.
  struct Group {
    uint32_t cluster;
    unsigned first, last;
    double advance;
  };
  std::vector<Group> groups;
  for (unsigned g = 0; g < count; ++g) {
    const double advance = pos[g].x_advance + (pos[g].x_advance != 0 ? bold : 0);
    if (groups.empty() || groups.back().cluster != info[g].cluster)
      groups.push_back({info[g].cluster, g, g, 0});
    groups.back().last = g;
    groups.back().advance += advance;
  }
  // Right-to-left glyphs arrive with the last character first. Sorting restores logical order and
  // brings the parts of a split cluster together, so that one range of `out.glyphs` can hold them.
  std::sort(groups.begin(), groups.end(),
            [](const Group& a, const Group& b) { return a.cluster < b.cluster; });
  // Every entry of the item starts as joined, dropping its font from the first pass; those that
  // start a cluster are then overwritten.
  for (size_t i = start; i < end; ++i) out.chars[i] = ShapedChar{.joined = true};
  for (size_t k = 0; k < groups.size(); ++k) {
    const Group& group = groups[k];
    if (group.cluster < start || group.cluster >= end) continue;
    ShapedChar& c = out.chars[group.cluster];
    if (c.shaped) {
      // A cluster split round another (not monotone): its glyphs and advance add up.
      c.advanceEm += group.advance / upem;
    } else {
      c = ShapedChar{.shaped = true, .advanceEm = group.advance / upem};
      c.glyphBegin = c.glyphEnd = static_cast<uint32_t>(out.glyphs.size());
    }
    double pen = 0;
    for (unsigned g = group.first; g <= group.last; ++g) {
      // Glyph 0 is the face's missing-glyph box: it is not drawn, but its advance still counts.
      // HarfBuzz has y up, hence the minus sign.
      if (info[g].codepoint != 0)
        out.glyphs.push_back(
            {&font, info[g].codepoint, (pen + pos[g].x_offset) / upem, -pos[g].y_offset / upem});
      pen += pos[g].x_advance + (pos[g].x_advance != 0 ? bold : 0);
    }
    c.glyphEnd = static_cast<uint32_t>(out.glyphs.size());
  }
  hb_buffer_destroy(buffer);
  return true;
}

}  // namespace

// The result holds plain pointers to fonts, `font` itself among them, so it must not outlive them.
Shaping shapeText(const Font& font, std::u32string_view text, Direction direction) {
  Shaping out;
  const size_t n = text.size();
  out.chars.resize(n);
  // HarfBuzz and FriBidi take lengths as int. A longer run comes back with default entries, which
  // mean the run's font, unshaped.
  if (n == 0 || n > size_t(INT32_MAX)) return out;
  bool plain = true;
  // Each character's font first; shaping then replaces the entries of the items it shapes.
  auto fonts = [&](size_t i) { return out.chars[i].font; };
  for (size_t i = 0; i < n; ++i) {
    const char32_t c = text[i];
    if (!isPlain(c)) plain = false;
    const Font*& f = out.chars[i].font;
    // A mark takes its base's font even when that font lacks the mark; a font of its own would put
    // the two in different items and they could not form a cluster. After a missing character it
    // is looked up by itself.
    f = i > 0 && fonts(i - 1) && joinsPrevious(c) ? fonts(i - 1) : font.fontFor(c);
    // An ignorable character without a font takes the run's, which keeps it out of `missing`.
    if (!f && isIgnorable(c)) f = &font;
    if (!f) {
      out.chars[i].missing = true;
      if (out.missing.find(c) == std::u32string::npos) out.missing.push_back(c);
    }
  }
  if (plain) return out;
  const std::vector<hb_script_t> script = scripts(text);
  const std::vector<uint8_t> levels =
      hasRightToLeft(text) ? bidiLevels(text, direction) : std::vector<uint8_t>(n, 0);
  for (size_t i = 0; i < n;) {
    const Font* itemFont = fonts(i);
    if (!itemFont) {
      ++i;
      continue;
    }
    size_t j = i + 1;
    bool complex = !isPlain(text[i]);
    // A change of font, script or level ends the item, since HarfBuzz shapes one of each at a
    // time. `shapeItem` rewrites entries before `j` only, so the fonts read here are still those
    // of the first pass.
    while (j < n && fonts(j) == itemFont && script[j] == script[i] && levels[j] == levels[i]) {
      complex = complex || !isPlain(text[j]);
      ++j;
    }
    // Unshaped, the characters keep their fonts.
    if (complex) shapeItem(*itemFont, text, i, j, script[i], levels[i] % 2 == 1, out);
    i = j;
  }
  return out;
}

}  // namespace vy::text
