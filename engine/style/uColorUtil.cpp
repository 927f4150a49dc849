/*
 * Turns the text of a solid colour into its red, green and blue bytes. The text may be hexadecimal
 * digits after "#", an rgb() triple of whole numbers or a colour keyword, and its first characters
 * decide which reader gets it. Keywords are looked up in a list that create() fills from the table
 * here, so create() has to run before keywords can be found; the other two forms do not need it. A
 * false result means that the text is no colour known here.
 */
#include "uColorUtil.h"

#include <charconv>

#include "uStrUtils.h"

namespace vy {

// The shared instance. create() replaces its keyword list, so it must not run while another thread
// looks up a colour.
CColorUtil colorUtil;

namespace {

// The colour keywords of SVG 1.1; the value is red | green << 8 | blue << 16. The -grey
// spellings other than darkgrey and lightgrey, and beige, are not known here.
// clang-format off
const char* const kColorNames[] = {
    "aliceblue=16775408",
    "antiquewhite=14150650",
    "aqua=16776960",
    "aquamarine=13959039",
    "azure=16777200",
    "bisque=12903679",
    "black=0",
    "blanchedalmond=13495295",
    "blue=16711680",
    "blueviolet=14822282",
    "brown=2763429",
    "burlywood=8894686",
    "cadetblue=10526303",
    "chartreuse=65407",
    "chocolate=1993170",
    "coral=5275647",
    "cornflowerblue=15570276",
    "cornsilk=14481663",
    "crimson=3937500",
    "cyan=16776960",
    "darkblue=9109504",
    "darkcyan=9145088",
    "darkgoldenrod=755384",
    "darkgray=11119017",
    "darkgreen=25600",
    "darkgrey=11119017",
    "darkkhaki=7059389",
    "darkmagenta=9109643",
    "darkolivegreen=3107669",
    "darkorange=36095",
    "darkorchid=13382297",
    "darkred=139",
    "darksalmon=8034025",
    "darkseagreen=9419919",
    "darkslateblue=9125192",
    "darkslategray=5197615",
    "darkturquoise=13749760",
    "darkviolet=13828244",
    "deeppink=9639167",
    "deepskyblue=16760576",
    "dimgray=6908265",
    "dodgerblue=16748574",
    "firebrick=2237106",
    "floralwhite=15792895",
    "forestgreen=2263842",
    "fuchsia=16711935",
    "gainsboro=14474460",
    "ghostwhite=16775416",
    "gold=55295",
    "goldenrod=2139610",
    "gray=8421504",
    "green=32768",
    "greenyellow=3145645",
    "honeydew=15794160",
    "hotpink=11823615",
    "indianred=6053069",
    "indigo=8519755",
    "ivory=15794175",
    "khaki=9234160",
    "lavender=16443110",
    "lavenderblush=16118015",
    "lawngreen=64636",
    "lemonchiffon=13499135",
    "lightblue=15128749",
    "lightcoral=8421616",
    "lightcyan=16777184",
    "lightgoldenrodyellow=13826810",
    "lightgray=13882323",
    "lightgreen=9498256",
    "lightgrey=13882323",
    "lightpink=12695295",
    "lightsalmon=8036607",
    "lightseagreen=11186720",
    "lightskyblue=16436871",
    "lightslategray=10061943",
    "lightsteelblue=14599344",
    "lightyellow=14745599",
    "lime=65280",
    "limegreen=3329330",
    "linen=15134970",
    "magenta=16711935",
    "maroon=128",
    "mediumaquamarine=11193702",
    "mediumblue=13434880",
    "mediumorchid=13850042",
    "mediumpurple=14381203",
    "mediumseagreen=7451452",
    "mediumslateblue=15624315",
    "mediumspringgreen=10156544",
    "mediumturquoise=13422920",
    "mediumvioletred=8721863",
    "midnightblue=7346457",
    "mintcream=16449525",
    "mistyrose=14804223",
    "moccasin=11920639",
    "navajowhite=11394815",
    "navy=8388608",
    "oldlace=15136253",
    "olive=32896",
    "olivedrab=2330219",
    "orange=42495",
    "orangered=17919",
    "orchid=14053594",
    "palegoldenrod=11200750",
    "palegreen=10025880",
    "paleturquoise=15658671",
    "palevioletred=9662683",
    "papayawhip=14020607",
    "peachpuff=12180223",
    "peru=4163021",
    "pink=13353215",
    "plum=14524637",
    "powderblue=15130800",
    "purple=8388736",
    "red=255",
    "rosybrown=9408444",
    "royalblue=14772545",
    "saddlebrown=1262987",
    "salmon=7504122",
    "sandybrown=6333684",
    "seagreen=5737262",
    "seashell=15660543",
    "sienna=2970272",
    "silver=12632256",
    "skyblue=15453831",
    "slateblue=13458026",
    "slategray=9470064",
    "snow=16448255",
    "springgreen=8388352",
    "steelblue=11829830",
    "tan=9221330",
    "teal=8421376",
    "thistle=14204888",
    "tomato=4678655",
    "turquoise=13688896",
    "violet=15631086",
    "wheat=11788021",
    "white=16777215",
    "whitesmoke=16119285",
    "yellow=65535",
    "yellowgreen=3329434"};
// clang-format on

// A decimal integer with an optional sign, and nothing else.
bool readInteger(std::string_view text, int& number) {
  // std::from_chars takes a minus sign but no plus, so a leading plus is dropped first.
  if (!text.empty() && text[0] == '+') text.remove_prefix(1);
  if (text.empty() || text[0] == '+') return false;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), number);
  // Both tests are needed: ec catches a number too large for int, and end catches trailing text,
  // as in "12.5" or "50%", where reading stops after the digits.
  return ec == std::errc() && end == text.data() + text.size();
}

// The value of one hexadecimal digit in either case, so 'b' and 'B' both give 11; -1 for other
// characters.
int hexDigit(char c) {
  return c >= '0' && c <= '9'   ? c - '0'
         : c >= 'a' && c <= 'f' ? c - 'a' + 10
         : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                : -1;
}

// The digits of #rgb or #rrggbb; false for any other length or a digit that is not hexadecimal.
bool readHexColor(std::string_view digits, RColor& color) {
  // Past this test the length divides evenly by three, giving one or two digits per component.
  if (digits.size() != 3 && digits.size() != 6) return false;
  uint8_t bytes[3];
  const size_t width = digits.size() / 3;
  for (size_t i = 0; i < 3; ++i) {
    int value = 0;
    for (size_t k = 0; k < width; ++k) {
      int digit = hexDigit(digits[i * width + k]);
      if (digit < 0) return false;
      value = value * 16 + digit;
    }
    // A single digit stands for itself doubled, and 17 times it is the same as 16 times it plus
    // itself: "f80" gives 255, 136, 0, just as "ff8800" does.
    bytes[i] = static_cast<uint8_t>(width == 1 ? value * 17 : value);
  }
  // Written only once the digits have proved valid, so a failure leaves the caller's colour as it
  // was.
  color = {bytes[0], bytes[1], bytes[2]};
  return true;
}

}  // namespace

void CColorUtil::create() {
  // Starts from an empty list, so a second call does not file the keywords twice.
  names_ = StringList();
  for (const char* item : kColorNames) names_.add(item);
}

// The colour is reset before anything is read, so after a false result it holds the default and
// not its earlier value; a caller that wants to keep an inherited paint must pass a separate
// variable and check the result.
bool CColorUtil::tryToSolidColor(std::string_view value, RColor& color) const {
  color = RColor();
  std::string v = trimBlanks(value);
  if (v.empty()) return false;
  if (v[0] == '#') return readHexColor(std::string_view(v).substr(1), color);
  if (CString::startsWith(v, "rgb")) {
    std::string args = trimBlanks(std::string_view(v).substr(3));
    // The length is tested first because front() and back() need a non-empty string, which a bare
    // "rgb" does not leave. An "rgba(...)" value fails here too, as its remainder starts with "a".
    if (args.size() < 2 || args.front() != '(' || args.back() != ')') return false;
    StringList items = splitCommaText(std::string_view(args).substr(1, args.size() - 2));
    if (items.size() != 3) return false;
    // A component that is not a whole number (a percentage, a fraction, a word, nothing) makes
    // the whole colour unknown, so the inherited paint stays rather than turning black.
    uint8_t bytes[3];
    for (size_t i = 0; i < 3; ++i) {
      int number = 0;
      if (!readInteger(items[i], number)) return false;
      // Only the lowest 8 bits count: 256 gives 0, -1 gives 255.
      bytes[i] = static_cast<uint8_t>(static_cast<unsigned>(number) & 0xFF);
    }
    color = {bytes[0], bytes[1], bytes[2]};
    return true;
  }
  // Other functional forms, such as "url(...)", end here and are not looked up as keywords.
  if (v.find('(') != std::string::npos) return false;
  int index = names_.indexOfName(v);
  if (index < 0) return false;
  // The table keeps red in the lowest byte, the reverse of #rrggbb order. For "orange" the number
  // is 42495, which is 165 * 256 + 255, so red is 255, green 165 and blue 0.
  unsigned number = static_cast<unsigned>(strToIntDefault(names_.valueFromIndex(index), 0));
  color.R = static_cast<uint8_t>(number & 0xFF);
  // The shift binds tighter than the mask, so the number is moved down first and then cut to one
  // byte.
  color.G = static_cast<uint8_t>(number >> 8 & 0xFF);
  color.B = static_cast<uint8_t>(number >> 16 & 0xFF);
  return true;
}

}  // namespace vy
