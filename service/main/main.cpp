// vy-service: the local print service. Web pages reach it on the loopback addresses; it runs
// until its process is ended from outside.

#include <algorithm>
#include <charconv>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <sys/resource.h>
#include <system_error>
#include <thread>

#include "SettingsStore.h"
#include "StartDescriptors.h"
#include "app/aaa/aaa.h"
#include "app/api/Limits.h"
#include "app/api/SessionFiles.h"
#include "app/api/TempFile.h"
#include "app/app.h"
#include "app/common/Logger.h"
#include "app/common/SettingNames.h"
#include "app/common/common.h"
#include "app/vyp/vyp.h"
#include "app/z/z.h"
#include "main/HttpsTask.h"
#include "net/HttpServer.h"

namespace {

constexpr unsigned short defaultHttpPort = 2070;
constexpr unsigned short defaultHttpsPort = 2071;
constexpr unsigned serverThreads = 4;

// The log file is open: later lines go to it.
bool logOpened = false;

// Ends the start with its reason, on the standard error stream and at the end of the log: the
// log is appended to, never recreated, so that a copy already running keeps its log whole.
int refuseStart(int site, const std::string& reason) {
  std::fprintf(stderr, "vy-service: %s\n", reason.c_str());
  vy::aaa::appDataDir();
  vy::common::AppendToLog();
  logOpened = true;
  vy::common::logger().error(site, reason);
  return 1;
}

// VY_HTTP_PORT and VY_HTTPS_PORT move the servers off their ports, so that tests never meet a
// real service. An unset or empty variable keeps the default; anything but a port number stops
// the service: serving on another port than the one asked for would go unnoticed. The reason
// in `refusal` then.
std::optional<unsigned short> portSetting(const char* name, unsigned short fallback,
                                          std::string& refusal) {
  const char* value = std::getenv(name);
  if (!value || !*value) return fallback;
  std::string_view text(value);
  unsigned port = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), port);
  if (ec != std::errc() || end != text.data() + text.size() || port == 0 || port > 65535) {
    refusal = std::string(name) + " must be a port number from 1 to 65535, not " +
              vy::common::quoteValue(vy::z::Excerpt(text));
    return std::nullopt;
  }
  return static_cast<unsigned short>(port);
}

// VY_DOWNLOAD_WAIT: the seconds a download waits for the page's answer. Unset or empty keeps
// the default; anything but a number of seconds from 1 to 86400 stops the service, as a port
// does: a wait other than the one asked for would go unnoticed. The reason then, else empty.
std::string setDownloadWait() {
  const char* value = std::getenv("VY_DOWNLOAD_WAIT");
  if (!value || !*value) return {};
  std::string_view text(value);
  unsigned seconds = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), seconds);
  if (ec != std::errc() || end != text.data() + text.size() || seconds == 0 || seconds > 86400)
    return "VY_DOWNLOAD_WAIT must be a number of seconds from 1 to 86400, not " +
           vy::common::quoteValue(vy::z::Excerpt(text));
  vy::vyp::setDownloadWait(std::chrono::seconds(seconds));
  return {};
}

// A whole number from `least` to `most` in section [service], or `fallback` (with a warning
// when the value is there but no such number).
std::uint64_t serviceNumber(const vy::SettingsStore& settings, const char* name,
                            std::uint64_t fallback, std::uint64_t least, std::uint64_t most) {
  const vy::SettingsStore::Number value =
      settings.readNumber("service", name, fallback, least, most);
  if (!value.usable) vy::common::logger().warn(10010102, value.refusal);
  return value.value;
}

// ConnectionLimit (open connections of both ports together) and FirstRequestWait (seconds in
// which a connection finishes its TLS handshake and its first request).
vy::net::ServerLimits serverLimits() {
  vy::SettingsStore settings;
  vy::net::ServerLimits limits;
  // A page's sessions and the call-backs of its running viewers need a few at once.
  auto connections = serviceNumber(settings, "ConnectionLimit", 1024, 8, 1u << 20);
  limits.connections = std::make_shared<vy::net::ConnectionLimit>(connections);
  limits.firstRequestWait =
      std::chrono::seconds(serviceNumber(settings, "FirstRequestWait", 30, 1, 86400));
  // Each connection is a descriptor; the bound must be reachable before the system's limit.
  rlimit files{};
  rlim_t wanted = connections + 64;
  if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < wanted) {
    files.rlim_cur = files.rlim_max == RLIM_INFINITY ? wanted : std::min(wanted, files.rlim_max);
    setrlimit(RLIMIT_NOFILE, &files);
  }
  return limits;
}

// Serves until the process is ended; 1 when the service cannot start.
int serve() {
  using namespace vy;
  auto& log = common::logger();
  log.setLevel(common::Level::debug);
  std::string refusal;
  const std::optional<unsigned short> httpPort =
      portSetting("VY_HTTP_PORT", defaultHttpPort, refusal);
  const std::optional<unsigned short> httpsPort =
      portSetting("VY_HTTPS_PORT", defaultHttpsPort, refusal);
  if (refusal.empty()) refusal = setDownloadWait();
  if (!refusal.empty()) return refuseStart(10010103, refusal);
  aaa::exeDir();
  aaa::appDataDir();

  log.info("vy-service: starting service ...");

  net::Handler handler = [routes = app::Router()](const std::shared_ptr<net::Exchange>& exchange) {
    routes->serve(exchange);
  };
  net::HttpServer server(handler);
  // The downloads still held go before the process ends as the signal says.
  server.onSignals({SIGTERM, SIGINT, SIGHUP, SIGQUIT}, [](int signal) {
    common::logger().info("stopping: signal ", signal);
    api::sessionFiles().removeAll();
    common::logger().flush(std::chrono::seconds(1), true);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
  });
  // The port is taken before the log is recreated: a second copy that ends at once must not
  // wipe the log of the copy that is running.
  if (std::error_code error = server.listen(*httpPort)) {
    common::AppendToLog();
    logOpened = true;
    const std::string message = "start error of http service : Failed to start. Already running? " +
                                server.refusedAddress() + ": " + error.message();
    std::printf("10010101%s\n", message.c_str());
    log.error(10010101, message);
    return 1;
  }

  common::InitLog();
  logOpened = true;
  SettingsStore::setLogSink([](const std::string& line) { common::logger().warn(line); });
  {
    const char* const ownKeys[] = {common::kServiceSettingsKey};
    std::vector<std::string> mistakes = SettingsStore().mistakes(ownKeys);
    if (std::string unknown =
            SettingsStore().unknownNames(common::kServiceSettingsKey, common::kServiceSettingNames);
        !unknown.empty())
      mistakes.push_back(std::move(unknown));
    for (const std::string& mistake : mistakes) {
      std::fprintf(stderr, "vy-service: %s\n", common::escapeText(mistake).c_str());
      log.warn(10010102, mistake);
    }
  }
  log.info("starting http service --");
  log.info("ports: http ", *httpPort, ", https ", *httpsPort);
  if (!server.ipv4OnlyReason().empty())
    log.warn(10010105, "serving on 127.0.0.1:", *httpPort,
             " alone: no IPv6 loopback address: ", server.ipv4OnlyReason());
  // Documents and downloads that earlier runs left behind (a run that was killed, a viewer that
  // was killed). Documents a day old, so that a copy running beside this one loses none that
  // wait for a viewer; every download, which its viewer read as soon as it was handed over.
  if (size_t removed = api::removeOldTempFiles(std::chrono::hours(24), std::chrono::seconds(0)))
    log.info("removed ", removed, " files of earlier runs from the temporary folder");
  net::ServerLimits limits = serverLimits();
  server.setLimits(limits);
  // What an administrator set, or the defaults, as the service runs with them.
  log.info("limits in force: ", api::readLimits(), " ConnectionLimit=", limits.connections->max(),
           " FirstRequestWait=", limits.firstRequestWait.count(), " ", common::logLimits());
  // Too few threads end the start with the reason: the serving threads first, so that no other
  // task runs when the process ends for want of one.
  if (std::error_code error = server.start(serverThreads)) {
    const std::string reason =
        "cannot serve: the system refused a serving thread of the http "
        "service (" +
        std::to_string(serverThreads) + " wanted): " + error.message();
    std::fprintf(stderr, "vy-service: %s\n", reason.c_str());
    log.error(10010104, reason);
    return 1;
  }
  // The HTTPS task ends on its own when it has no certificate; the process ends with the plain
  // server. Started after the lines above, so that the log always begins the same way. When
  // its thread is refused, HTTPS stays off and the plain server goes on, as when its port is
  // taken.
  try {
    std::thread(https::serveHttps, handler, *httpsPort, limits).detach();
  } catch (const std::system_error& e) {
    log.warn(10010106,
             "skip https service ... the system refused the https task's thread: ", e.code());
  }
  server.run();
  return 0;
}

}  // namespace

int main() {
  // Closed standard streams are held on /dev/null before any file takes their numbers.
  vy::holdStandardDescriptors();
  // Nobody may be reading the standard streams; a write to a closed pipe must not end the
  // service. Programs it starts must get the default action back (POSIX_SPAWN_SETSIGDEF).
  std::signal(SIGPIPE, SIG_IGN);
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  try {
    return serve();
  } catch (const std::exception& e) {
    // What the system refuses at start (threads, descriptors, memory) ends it with its reason.
    if (logOpened) {
      std::fprintf(stderr, "vy-service: cannot serve: %s\n", e.what());
      vy::common::logger().error(10010104, "cannot serve: ", e.what());
      return 1;
    }
    return refuseStart(10010104, std::string("cannot serve: ") + e.what());
  }
}
