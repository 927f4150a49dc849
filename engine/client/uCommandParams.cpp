#include "uCommandParams.h"

#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>

#include "SettingsStore.h"
#include "XmlDocument.h"
#include "uLog.h"
#include "uSettingsKeys.h"
#include "uTypeConv.h"

namespace vy::commandParams {

std::string documentPath;
std::string sessionId;
std::string baseUrl;
bool useLocalServer = false;
std::string printerName;
bool isJapanese = true;
std::string versionText;
double versionNumber = 3.0;
std::string pdfPath;
bool isPdf = false;

namespace {

void reset() {
  documentPath.clear();
  sessionId.clear();
  baseUrl.clear();
  useLocalServer = false;
  printerName.clear();
  isJapanese = true;
  versionText.clear();
  versionNumber = 3.0;
  pdfPath.clear();
  isPdf = false;
}

void setBaseUrl(const std::string& value) {
  baseUrl = value;
  log.trace("CommandParam", "baseurl: ", value);
  if (size_t q = baseUrl.find('?'); q != std::string::npos) baseUrl.erase(q);
  size_t slash = baseUrl.rfind('/');
  baseUrl = (slash == std::string::npos ? std::string() : baseUrl.substr(0, slash)) + "/";
  log.trace("CommandParam", "baseurl reformat: ", baseUrl);
  useLocalServer = true;
}

// Whatever else stands after the document is refused: a mistyped switch ("-PDF out.pdf",
// "--pdf") skipped would print the document on the default printer instead of writing the
// file, and a second document would be dropped unread.
std::string unknownArgument(const std::string& token) {
  if (token[0] == '-') return "unknown switch " + token;
  return "unexpected argument " + token + ": one document is read, given first";
}

// Two names of one file, through links (symbolic or hard) and other folders alike.
bool sameFile(const std::string& a, const std::string& b) {
  struct stat first {
  }, second{};
  return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 &&
         first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

}  // namespace

std::string setParams(const std::vector<std::string>& arguments) {
  reset();
  log.start("CommandParams", "setParams");
  std::vector<std::string> args;
  // Whether an empty argument stood right after each argument kept: a switch whose value was
  // an empty shell variable.
  std::vector<bool> emptyAfter;
  for (const auto& a : arguments) {
    if (!a.empty()) {
      args.push_back(a);
      emptyAfter.push_back(false);
    } else if (!emptyAfter.empty()) {
      emptyAfter.back() = true;
    }
  }
  const size_t count = args.size();
  // 1-based like the command line itself; beyond the last argument reads as empty.
  auto arg = [&](size_t i) { return i >= 1 && i <= count ? args[i - 1] : std::string(); };
  static const char* const valued[] = {"-o", "-or", "-pdf", "-w", "-h", "-bc", "-bu", "-v", "-s"};
  auto isSwitch = [](const std::string& token) {
    for (const char* name : valued)
      if (token == name) return true;
    return token == "-ln" || token == "-pn";
  };
  auto fail = [&](std::string text) {
    reset();
    log.error("CommandParams", text);
    log.fin("CommandParams", "setParams");
    return text;
  };

  if (count >= 1) documentPath = arg(1);
  // A forgotten document would make the first switch the document and drop its value.
  if (count >= 1 && isSwitch(documentPath))
    return fail("no document given: its file comes first, before " + documentPath);
  for (size_t i = 2; i <= count; ++i) {
    const std::string token = arg(i);
    // A switch in the last place has nothing to take: the run would go on without what it asks
    // for (a PDF file, a printer), so it is refused whole.
    if (token == "-pdf" && (emptyAfter[i - 1] || i == count))
      return fail(std::string("-pdf needs the name of the PDF file to write: ") +
                  (emptyAfter[i - 1] ? "its value is empty" : "nothing follows it"));
    if (i == count && isSwitch(token)) return fail(token + " needs a value: nothing follows it");
    if (!isSwitch(token)) return fail(unknownArgument(token));
    for (const char* name : valued) {
      if (token != name) continue;
      const std::string_view sw = name;
      const std::string value = arg(++i);
      // A forgotten value makes the next switch the value, and that switch is lost, unless it
      // is "-ln" or "-pn", read again below. A file really named so is written as "./-pn".
      if (sw == "-pdf" && isSwitch(value))
        return fail("-pdf needs the name of the PDF file to write, not the switch " + value);
      if (isSwitch(value) && value != "-ln" && value != "-pn")
        return fail(std::string(name) + " needs a value, not the switch " + value);
      if (sw == "-pdf") {
        pdfPath = value;
        isPdf = true;
      } else if (sw == "-v") {
        versionText = value;
        versionNumber = strToFloatDefault(value, 0);
      } else if (sw == "-s") {
        sessionId = value;
        useLocalServer = true;
      } else if (sw == "-bu") {
        setBaseUrl(value);
      }
      // "-o", "-or", "-w", "-h" and "-bc" are accepted for old callers; nothing reads them.
      break;
    }
    // A consumed value is itself tested: a switch whose value is "-ln" or "-pn" starts that
    // switch (the service passes an empty base URL as an empty argument after "-bu").
    const std::string current = arg(i);
    if ((current == "-ln" || current == "-pn") && i == count)
      return fail(current + " needs a value: nothing follows it");
    if ((current == "-ln" || current == "-pn") && isSwitch(arg(i + 1)))
      return fail(current + " needs a value, not the switch " + arg(i + 1));
    if (current == "-ln") {
      if (arg(++i) != "ja") isJapanese = false;
    } else if (current == "-pn") {
      printerName = arg(++i);
      log.info("Command", "printerName : " + printerName);
    }
  }
  // Writing the PDF over the document would lose the document, and the PDF with it.
  if (isPdf && sameFile(documentPath, pdfPath))
    return fail("the PDF file " + pdfPath + " is the document itself: name another file");
  log.info("Command", "ver " + versionText);
  log.fin("CommandParams", "setParams");
  return {};
}

std::string setParams(int argc, char** argv) {
  std::vector<std::string> arguments;
  for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);
  std::string refusal = setParams(arguments);
  // The service hands the session ID over in the environment, which only the user's own
  // processes can read; the command line is shown to every local user. Not passed on to the
  // programs the viewer starts.
  const char* session = std::getenv("VY_SESSION_ID");
  if (refusal.empty() && sessionId.empty() && session && *session) {
    sessionId = session;
    useLocalServer = true;
  }
  ::unsetenv("VY_SESSION_ID");
  return refusal;
}

}  // namespace vy::commandParams

namespace vy {

namespace {

int64_t countSetting(const SettingsStore& settings, const char* name, int64_t fallback,
                     std::string* refusal) {
  const SettingsStore::Number number =
      settings.readNumber(kViewerSettingsKey, name, static_cast<std::uint64_t>(fallback), 1,
                          SettingsStore::kLargestNumber);
  if (refusal) *refusal = number.refusal;
  return static_cast<int64_t>(number.value);
}

}  // namespace

ViewerOptions ViewerOptions::fromCommandLine() {
  ViewerOptions options;
  options.versionNumber = commandParams::versionNumber;
  options.useLocalServer = commandParams::useLocalServer;
  options.pageWorkLimit = pageWorkLimitSetting(SettingsStore());
  return options;
}

int64_t localFileCapSetting(const SettingsStore& settings, int64_t fallback, std::string* refusal) {
  return countSetting(settings, "LocalFileCap", fallback, refusal);
}

int64_t sheetLimitSetting(const SettingsStore& settings, int64_t fallback, std::string* refusal) {
  return countSetting(settings, "SheetLimit", fallback, refusal);
}

int64_t documentWorkLimitSetting(const SettingsStore& settings, int64_t fallback,
                                 std::string* refusal) {
  return countSetting(settings, "DocumentWorkLimit", fallback, refusal);
}

int64_t pageWorkLimitSetting(const SettingsStore& settings, std::string* refusal) {
  return countSetting(settings, "PageWorkLimit", CWorkBudget::kDefaultLimit, refusal);
}

XmlReadLimits documentReadLimits(const SettingsStore& settings, int64_t documentLimit) {
  return {documentLimit, "DocumentWorkLimit", pageWorkLimitSetting(settings), "PageWorkLimit"};
}

}  // namespace vy
