/*
 * Keeps one selected printer with its settings and draws at most one PDF document at a time. A
 * default is selected on first need, and settings that were not given are loaded by getPrinter.
 * beginDoc copies printer, port, settings and measurements into a Document, so later selection
 * changes leave a running job alone. cairo streams the pages to a temporary file, which endDoc
 * completes and then copies to a file or submits. The Document's destructor cleans up whether the
 * job ends, aborts or throws.
 */
#include "PrinterObject.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "Folders.h"
#include "ViewerCaps.h"
#include "WholeFile.h"

namespace vy {

struct PrinterObject::Document {
  std::string printer;
  std::string port;
  std::string title;
  DevMode devMode;
  DeviceCaps caps;
  std::string path;
  int fd = -1;
  cairo_surface_t* surface = nullptr;
  cairo_t* cr = nullptr;

  // Order matters: destroying an unfinished surface can still write through fd, so the file is
  // closed after it and unlinked last. The checks let a document that beginDoc only half built be
  // destroyed too.
  ~Document() {
    if (cr) cairo_destroy(cr);
    if (surface) cairo_surface_destroy(surface);
    if (fd >= 0) ::close(fd);
    if (!path.empty()) ::unlink(path.c_str());
  }

  void startPage() {
    // Every page starts from the device's own coordinates, whatever the last page left.
    cairo_reset_clip(cr);
    cairo_identity_matrix(cr);
    // Scaling before translating makes the offset count in pixels. At 600 dpi with offsetX 120,
    // one pixel is 0.12 points and x = 0 lands 14.4 points from the page's left edge.
    cairo_scale(cr, 72.0 / caps.dpiX, 72.0 / caps.dpiY);
    cairo_translate(cr, caps.offsetX, caps.offsetY);
  }
};

namespace {

// The print document's file in the temporary folder: this prefix and six letters of mkstemp.
constexpr const char* kPrintFilePrefix = "vy-print-";

cairo_status_t writeToFd(void* closure, const unsigned char* data, unsigned int length) {
  int fd = *static_cast<int*>(closure);
  while (length > 0) {
    ssize_t n = ::write(fd, data, length);
    if (n < 0) {
      if (errno == EINTR) continue;
      return CAIRO_STATUS_WRITE_ERROR;
    }
    data += n;
    length -= static_cast<unsigned>(n);
  }
  return CAIRO_STATUS_SUCCESS;
}

bool isFilePath(const std::string& port) { return !port.empty() && port[0] == '/'; }

// The finished print document copied to the file that the port names, complete or not at all.
// Empty when written, else why not.
std::string copyFile(const std::string& from, const std::string& to) {
  FILE* in = std::fopen(from.c_str(), "rb");
  if (!in) return std::strerror(errno);
  WholeFile out(to);
  bool ok = out.open();
  char buffer[65536];
  size_t n;
  while (ok && (n = std::fread(buffer, 1, sizeof buffer, in)) > 0) ok = out.write(buffer, n);
  // fread returns 0 at the end and on an error alike; without this check a shortened PDF could be
  // committed.
  const bool readFailed = std::ferror(in);
  std::fclose(in);
  if (ok && readFailed) return "the print document could not be read back";
  if (ok && out.commit()) return {};
  return out.error();
}

}  // namespace

PrinterObject::PrinterObject(std::shared_ptr<Spooler> spooler)
    : spooler_(std::move(spooler)), printers_(spooler_->enumPrinters()) {}

// Defined here, where Document is complete, as its unique_ptr needs.
PrinterObject::~PrinterObject() = default;

void PrinterObject::selectDefault() {
  selected_ = true;
  index_ = -1;
  std::string name = spooler_->defaultPrinterName();
  for (size_t i = 0; i < printers_.size(); ++i) {
    if (printers_[i].name == name) {
      index_ = static_cast<int>(i);
      break;
    }
  }
  // A default name that is not in the list falls back to the first printer; -1 remains only for an
  // empty list.
  if (index_ < 0 && !printers_.empty()) index_ = 0;
  if (index_ >= 0) {
    device_ = printers_[index_].name;
    driver_ = printers_[index_].driver;
    port_ = printers_[index_].port;
  } else {
    device_.clear();
    driver_.clear();
    port_.clear();
  }
  devMode_.reset();
}

int PrinterObject::printerIndex() {
  if (!selected_) selectDefault();
  return index_;
}

void PrinterObject::setPrinterIndex(int index) {
  if (index < 0 || index >= static_cast<int>(printers_.size())) {
    selectDefault();
    return;
  }
  selected_ = true;
  index_ = index;
  device_ = printers_[index].name;
  driver_ = printers_[index].driver;
  port_ = printers_[index].port;
  devMode_.reset();
}

PrinterObject::Current PrinterObject::getPrinter() {
  if (!selected_) selectDefault();
  if (!devMode_ && !device_.empty()) devMode_ = spooler_->defaultDevMode(device_);
  // The pointer leads into devMode_, so changes through it alter the stored settings, and it must
  // not be kept across a new selection.
  return {device_, driver_, port_, devMode_ ? &*devMode_ : nullptr};
}

void PrinterObject::setPrinter(const std::string& device, const std::string& driver,
                               const std::string& port, std::optional<DevMode> devMode) {
  selected_ = true;
  // An unlisted device is accepted as given: index_ stays -1, while selected_ keeps the default
  // from replacing it.
  index_ = -1;
  for (size_t i = 0; i < printers_.size(); ++i) {
    if (printers_[i].name == device) {
      index_ = static_cast<int>(i);
      break;
    }
  }
  device_ = device;
  driver_ = driver;
  port_ = port;
  devMode_ = std::move(devMode);
}

DeviceCaps PrinterObject::deviceCaps() {
  Current current = getPrinter();
  auto caps = current.device.empty() ? std::nullopt : spooler_->capabilities(current.device);
  DevMode devMode = current.devMode ? *current.devMode : DevMode{};
  return deviceCapsFor(caps ? *caps : PrinterCapabilities{}, devMode);
}

void PrinterObject::beginDoc(const std::string& title) {
  if (document_) throw SpoolerError("Printing in progress");
  Current current = getPrinter();
  if (current.device.empty() || !current.devMode) throw SpoolerError("No printer is selected");
  auto doc = std::make_unique<Document>();
  doc->printer = current.device;
  doc->port = current.port;
  doc->title = title;
  doc->devMode = *current.devMode;
  doc->caps = deviceCaps();
  // No separator is added, so tempFolder has to end with one. mkstemp replaces the six X's, and
  // removeStalePrintFiles expects that same name length.
  std::string path = tempFolder() + kPrintFilePrefix + "XXXXXX";
  std::vector<char> buffer(path.begin(), path.end());
  buffer.push_back('\0');
  doc->fd = ::mkstemp(buffer.data());
  if (doc->fd < 0)
    throw SpoolerError(std::string("Cannot create the print file: ") + std::strerror(errno));
  doc->path = buffer.data();
  // cairo keeps the address of fd, so the Document must stay where it is in memory; moving its
  // unique_ptr does not move it.
  doc->surface = cairo_pdf_surface_create_for_stream(writeToFd, &doc->fd, doc->caps.widthPoints,
                                                     doc->caps.heightPoints);
  doc->cr = cairo_create(doc->surface);
  if (cairo_status(doc->cr) != CAIRO_STATUS_SUCCESS)
    throw SpoolerError(std::string("Cannot start the document: ") +
                       cairo_status_to_string(cairo_status(doc->cr)));
  cairo_pdf_surface_set_metadata(doc->surface, CAIRO_PDF_METADATA_TITLE, title.c_str());
  doc->startPage();
  document_ = std::move(doc);
}

void PrinterObject::newPage() {
  if (!document_) return;
  cairo_show_page(document_->cr);
  document_->startPage();
}

void PrinterObject::endDoc() {
  if (!document_) return;
  // Taken out of document_ first: printing() is false from here on, and a throw below still
  // removes the temporary file.
  std::unique_ptr<Document> doc = std::move(document_);
  cairo_show_page(doc->cr);
  cairo_destroy(doc->cr);
  doc->cr = nullptr;
  // Finishing writes the rest of the PDF, so the status is read only after it, and fsync follows
  // so that late write errors are caught before the file is handed on.
  cairo_surface_finish(doc->surface);
  cairo_status_t status = cairo_surface_status(doc->surface);
  if (status != CAIRO_STATUS_SUCCESS)
    throw SpoolerError(std::string("Cannot write the document: ") + cairo_status_to_string(status));
  if (::fsync(doc->fd) != 0) throw SpoolerError("Cannot write the document");
  // A run that the CPU time cap ended while its document was finished is not handed on.
  if (!commitBeforeCap()) throw SpoolerError("The CPU time cap was reached");
  if (isFilePath(doc->port)) {
    if (const std::string reason = copyFile(doc->path, doc->port); !reason.empty())
      throw SpoolerError("Cannot write the PDF file " + doc->port + ": " + reason);
    lastJobId_ = 0;
    return;
  }
  // The temporary file is unlinked when this method returns, so the spooler has to be done with
  // the path by then.
  int job = spooler_->submitDocument(doc->printer, doc->devMode, doc->title, doc->path);
  if (job <= 0) throw SpoolerError("The spooler refused the document");
  lastJobId_ = job;
}

void PrinterObject::abort() { document_.reset(); }

cairo_t* PrinterObject::handle() const { return document_ ? document_->cr : nullptr; }

int removeStalePrintFiles(std::chrono::seconds age) {
  const std::string folder = tempFolder();
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return 0;
  // With the default age of 3600 seconds, a file last written at 10:00 is kept while the clock is
  // before 11:00.
  const std::time_t before = std::time(nullptr) - age.count();
  const std::string prefix = kPrintFilePrefix;
  int removed = 0;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name.size() != prefix.size() + 6 || name.compare(0, prefix.size(), prefix) != 0) continue;
    // Never followed: a link or another user's file stays where it is.
    struct stat info {};
    if (::fstatat(::dirfd(dir), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (!S_ISREG(info.st_mode) || info.st_uid != ::geteuid() || info.st_mtime > before) continue;
    if (::unlinkat(::dirfd(dir), entry->d_name, 0) == 0) ++removed;
  }
  ::closedir(dir);
  return removed;
}

}  // namespace vy
