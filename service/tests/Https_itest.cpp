// The built vy-service with a certificate archive: HTTPS on its second port from the archive in
// the data folder or from a download site (openssl s_server), clients curl and openssl
// s_client; without a usable archive only the plain port serves.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "TempHome.h"
#include "TestFiles.h"
#include "support/CertArchives.h"
#include "support/ServiceProcess.h"

namespace vy {
namespace {

const std::string servicePath = std::string(VY_PROGRAM_DIR) + "/vy-service";

// Key pairs made once: the service's, another one, and the download site's.
class Pairs {
 public:
  // The static local is built on first use and then shared by the tests in this process, so the
  // keys are generated once. Tests only read the files.
  static const Pairs& get() {
    static const Pairs pairs;
    return pairs;
  }
  // These are path stems, not files: the certificate is the stem with ".pem" and the key the stem
  // with ".key".
  std::string folder, service, other, site;

 private:
  Pairs() {
    // mkdtemp writes the chosen name over the X characters, so the pattern has to be a writable
    // array and not a string literal.
    char pattern[] = "/tmp/vy-pairs-XXXXXX";
    folder = ::mkdtemp(pattern);
    service = folder + "/service";
    other = folder + "/other";
    site = folder + "/site";
    for (const auto& stem : {service, other, site}) {
      std::string failed = test::makeKeyPair(stem);
      // A constructor cannot use gtest's fatal checks, which return from the function, so a
      // failure is recorded and the next pair is still made.
      if (!failed.empty()) ADD_FAILURE() << failed;
    }
  }
};

class HttpsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    pairs_ = &Pairs::get();
    httpPort_ = test::freePort();
    // Nothing holds the first port after it is found, so the second search may give the same
    // number and is repeated until they differ.
    do httpsPort_ = test::freePort();
    while (httpsPort_ == httpPort_);
    work_ = home_.path() + "/work/";
    // With both XDG variables emptied below, the service falls back to these folders under HOME,
    // and so works in the temporary home and not in the user's.
    dataFolder_ = home_.path() + "/.local/share/vyr";
    std::filesystem::create_directories(work_);
    std::filesystem::create_directories(dataFolder_);
    std::filesystem::create_directories(home_.path() + "/.config/vyr");
    // VY_CERT_CA_FILE has to stay last: the download test replaces it through env_.back(). Changes
    // count only when made before start(), which hands the list to the new process.
    env_ = {"HOME=" + home_.path(),
            "XDG_DATA_HOME=",
            "XDG_CONFIG_HOME=",
            "VY_HTTP_PORT=" + std::to_string(httpPort_),
            "VY_HTTPS_PORT=" + std::to_string(httpsPort_),
            "VY_CERT_CA_FILE="};
  }
  // Tests with several cases also call this between them and then reset the process records, so
  // that a process already reaped is not signalled again. The check on the pid matters because
  // kill() with 0 or a negative number addresses whole groups of processes. Waiting for the exit
  // makes sure the old service is gone before the next one needs its ports.
  void TearDown() override {
    for (test::Spawned* p : {&service_, &site_}) {
      if (p->pid <= 0) continue;
      ::kill(p->pid, SIGTERM);
      ::waitpid(p->pid, nullptr, 0);
      ::close(p->output);
    }
  }

  // An archive of a certificate ("a") and a key ("b") made by 7z with `options`.
  std::string archive(const std::string& certificate, const std::string& key,
                      const std::vector<std::string>& options = {"-mem=AES256"},
                      const std::string& password = test::archivePassword) {
    // An entry takes its name from its file, so the certificate and key are copied to files called
    // "a" and "b" first. Existing copies are overwritten because a test may build several
    // archives.
    std::filesystem::copy_file(certificate, work_ + "a",
                               std::filesystem::copy_options::overwrite_existing);
    std::filesystem::copy_file(key, work_ + "b", std::filesystem::copy_options::overwrite_existing);
    std::string path = work_ + "archive.zip";
    std::string failed = test::sevenZip(path, {work_ + "a", work_ + "b"}, options, password);
    EXPECT_EQ(failed, "");
    // The caller gets the bytes, not the path, so it can damage them, store them or serve them
    // from the download site.
    return test::readFile(path);
  }

  // The service looks for its archive under this name, without an extension.
  void store(const std::string& bytes) { test::writeBytes(dataFolder_ + "/license", bytes); }

  void settings(const std::string& text) {
    test::writeBytes(home_.path() + "/.config/vyr/vyr2.ini", "[service]\n" + text);
  }

  // Serves `files` (name, bytes) over HTTPS with the site's pair; the address of the first.
  std::string downloadSite(const std::vector<std::pair<std::string, std::string>>& files) {
    std::string folder = home_.path() + "/site";
    std::filesystem::create_directories(folder);
    for (const auto& [name, bytes] : files) test::writeBytes(folder + "/" + name, bytes);
    unsigned short port = test::freePort();
    // With -WWW openssl answers requests with files relative to its working folder, so the process
    // is started in the folder that holds them.
    site_ = test::spawn({"openssl", "s_server", "-quiet", "-accept", std::to_string(port), "-WWW",
                         "-cert", pairs_->site + ".pem", "-key", pairs_->site + ".key"},
                        test::environmentWith({}), folder);
    // The site needs a moment before it accepts connections; it is tried 250 times, 20 ms apart,
    // about 5 seconds in all.
    for (int i = 0; i < 250; ++i) {
      int fd = test::connectLoopback(port);
      if (fd >= 0) {
        ::close(fd);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return "https://localhost:" + std::to_string(port) + "/" + files.front().first;
  }

  // Starts the service and waits until its HTTPS task has ended or serves.
  void start() {
    // The loop below looks for lines in the log, and those left by an earlier case would end the
    // wait before the new service has done anything.
    std::filesystem::remove(dataFolder_ + "/vy4.log");
    service_ = test::spawn({servicePath}, test::environmentWith(env_));
    ASSERT_GT(service_.pid, 0);
    // There are two ways out within about 10 seconds: the address is logged and its port accepts a
    // connection, or the log tells that the HTTPS task was skipped or stopped. Which one happened
    // is left for the test to check.
    for (int i = 0; i < 500; ++i) {
      std::string text = log();
      if (text.find("https://localhost:") != std::string::npos &&
          test::connectLoopback(httpsPort_) >= 0)
        break;
      if (text.find("skip https service") != std::string::npos ||
          text.find("stop https service") != std::string::npos)
        break;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // The plain port has to answer whatever became of HTTPS, so this holds for the failing cases
    // too. A try is cut off after 1 second so that a stuck connection does not use up the wait.
    for (int i = 0; i < 250; ++i) {
      if (test::curl("GET", plainUrl("/"), {"--max-time", "1"}).status == 200) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    FAIL() << "the plain port does not answer";
  }

  std::string log() const { return test::readFile(dataFolder_ + "/vy4.log"); }
  std::string plainUrl(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(httpPort_) + path;
  }
  std::string tlsUrl(const std::string& path) const {
    return "https://localhost:" + std::to_string(httpsPort_) + path;
  }
  // A GET over HTTPS trusting `pair`'s certificate.
  test::CurlReply tlsGet(const std::string& path, const std::string& pair,
                         const std::string& method = "GET") const {
    // curl trusts just the certificate named here, so a good reply also proves which certificate
    // the service presented.
    return test::curl(method, tlsUrl(path), {"--cacert", pair + ".pem"});
  }
  // This tells only that something accepts TCP connections on the port; no handshake is made.
  bool httpsListens() const {
    int fd = test::connectLoopback(httpsPort_);
    if (fd < 0) return false;
    ::close(fd);
    return true;
  }

  test::TempHome home_;
  const Pairs* pairs_ = nullptr;
  unsigned short httpPort_ = 0, httpsPort_ = 0;
  std::string work_, dataFolder_;
  std::vector<std::string> env_;
  test::Spawned service_, site_;
};

TEST_F(HttpsTest, ServesTheSameRouteTableOverTls) {
  store(archive(pairs_->service + ".pem", pairs_->service + ".key"));
  start();
  ASSERT_TRUE(httpsListens()) << log();
  for (const char* method : {"GET", "POST"}) {
    test::CurlReply root = tlsGet("/", pairs_->service, method);
    EXPECT_EQ(root.status, 200) << method;
    EXPECT_EQ(root.body, "not found.") << method;
    EXPECT_TRUE(root.headers.starts_with("HTTP/1.1 ")) << root.headers;
  }
  // The root answers 200 with "not found.", while unknown paths get a true 404 with another text,
  // so the two must not be confused when the routes change.
  for (const char* path : {"/index.html", "/api/vyr/connect/"}) {
    test::CurlReply missing = tlsGet(path, pairs_->service);
    EXPECT_EQ(missing.status, 404) << path;
    EXPECT_EQ(missing.body, "404 page not found") << path;
  }
  // A client that trusts another certificate refuses the service's; a plain request to the
  // TLS port fails its handshake. The port serves on.
  EXPECT_EQ(tlsGet("/", pairs_->other).status, 0);
  EXPECT_EQ(test::curl("GET", "http://127.0.0.1:" + std::to_string(httpsPort_) + "/").status, 0);
  EXPECT_EQ(tlsGet("/", pairs_->service).body, "not found.");

  // The local variable hides the method of the same name, hence the explicit this.
  std::string log = this->log();
  for (const char* line : {"msg=\"starting https service --\"", "msg=\"<UpdateLicense>[]\"",
                           "msg=\"</UpdateLicense>[]\"", "level=debug msg=\"license /"}) {
    EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
  }
  EXPECT_NE(log.find("level=info msg=\"https://localhost:" + std::to_string(httpsPort_) + "\""),
            std::string::npos)
      << log;
  EXPECT_EQ(log.find(test::archivePassword), std::string::npos);
}

TEST_F(HttpsTest, OffersOnlyHttp11InTheProtocolNegotiation) {
  store(archive(pairs_->service + ".pem", pairs_->service + ".key"));
  start();
  ASSERT_TRUE(httpsListens()) << log();
  // The first case offers only h2, which finds no match: the handshake reports no protocol instead
  // of agreeing to one the service does not speak. In the second the client prefers h2 and still
  // gets http/1.1.
  struct Case {
    const char* offered;
    const char* expected;
  } cases[] = {{"h2", "No ALPN negotiated"},
               {"h2,http/1.1", "ALPN protocol: http/1.1"},
               {"http/1.1", "ALPN protocol: http/1.1"}};
  for (const Case& c : cases) {
    test::RunResult r =
        test::run({"openssl", "s_client", "-connect", "127.0.0.1:" + std::to_string(httpsPort_),
                   "-alpn", c.offered, "-CAfile", pairs_->service + ".pem"},
                  test::environmentWith({}));
    EXPECT_NE(r.output.find(c.expected), std::string::npos) << c.offered << "\n" << r.output;
  }
  // curl asks for HTTP/2 and gets HTTP/1.1.
  test::CurlReply reply =
      test::curl("GET", tlsUrl("/"), {"--http2", "--cacert", pairs_->service + ".pem"});
  EXPECT_TRUE(reply.headers.starts_with("HTTP/1.1 200")) << reply.headers;
}

TEST_F(HttpsTest, WithoutAUsableArchiveOnlyThePlainPortServes) {
  const std::string cert = pairs_->service + ".pem", key = pairs_->service + ".key";
  // Made once and kept in memory, so the case with a changed authentication code damages a copy of
  // an archive that is otherwise valid.
  std::string good = archive(cert, key);
  struct Case {
    const char* label;
    std::function<std::string()> make;  // the stored archive; none when empty
    const char* logged;
  } cases[] = {
      {"no archive", [] { return std::string(); },
       "msg=\"https certificate archive license: No such file or directory\""},
      {"not an archive", [] { return std::string("<html>portal</html>"); },
       "msg=\"https certificate archive license: zip: not a valid zip file\""},
      {"changed authentication code", [&] { return test::withDataByteFlipped(good, "a", 0); },
       "msg=\"https certificate archive license: zip: authentication failed\""},
      {"other password", [&] { return archive(cert, key, {"-mem=AES256"}, "blue-green-sunset"); },
       "msg=\"https certificate archive license: zip: invalid password\""},
      {"entries not encrypted",
       [&] {
         std::filesystem::copy_file(cert, work_ + "a",
                                    std::filesystem::copy_options::overwrite_existing);
         std::filesystem::copy_file(key, work_ + "b",
                                    std::filesystem::copy_options::overwrite_existing);
         EXPECT_EQ(test::infoZip(work_ + "plain.zip", {work_ + "a", work_ + "b"}, {}, ""), "");
         return test::readFile(work_ + "plain.zip");
       },
       "msg=\"https certificate archive license: zip: entry not encrypted\""},
      {"key of another certificate", [&] { return archive(cert, pairs_->other + ".key"); },
       "level=warning msg=\"10220101https certificate: "},
      {"no key", [&] { return archive(cert, cert); },
       "level=warning msg=\"10220101https certificate: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TearDown();
    service_ = {};
    // The archive of the case before has to go, because a case that makes no bytes stores nothing
    // and would otherwise run with the old file.
    std::filesystem::remove(dataFolder_ + "/license");
    std::string bytes = c.make();
    if (!bytes.empty()) store(bytes);
    start();
    EXPECT_FALSE(httpsListens());
    std::string log = this->log();
    EXPECT_NE(log.find("level=warning msg=\"skip https service ...\""), std::string::npos) << log;
    // The text shows how far the service came. The zip messages name an archive that could not be
    // read, while the last two cases open correctly and fail later, when the certificate and the
    // key are put together.
    EXPECT_NE(log.find(c.logged), std::string::npos) << log;
  }
}

TEST_F(HttpsTest, ATakenPortEndsTheHttpsTaskOnly) {
  store(archive(pairs_->service + ".pem", pairs_->service + ".key"));
  // The close-on-exec flag keeps the service, started while this socket is open, from inheriting
  // it. The socket listens on the HTTPS port, so the service's own attempt to take that port
  // fails.
  int taken = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(httpsPort_);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(taken, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(taken, 1), 0);
  // The port must still be held during the start, so the socket is closed only after this returns.
  start();
  ::close(taken);
  std::string log = this->log();
  EXPECT_NE(log.find("level=warning msg=\"10220102skip https service ... Failed to start. "
                     "Already running? "),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("level=info msg=\"stop https service -- ok\""), std::string::npos) << log;
  EXPECT_EQ(test::curl("GET", plainUrl("/")).body, "not found.");
}

TEST_F(HttpsTest, ADownloadedArchiveReplacesTheStoredOneOnlyWhenItServes) {
  const std::string serviceCert = pairs_->service + ".pem", otherCert = pairs_->other + ".pem";
  // The stored archive holds the other pair and the fresh one the service's, so the certificate a
  // client sees tells which archive is in use.
  std::string stored = archive(otherCert, pairs_->other + ".key");
  std::string fresh = archive(serviceCert, pairs_->service + ".key");
  std::string caFile = "VY_CERT_CA_FILE=" + pairs_->site + ".pem";
  struct Case {
    const char* label;
    std::string served;
    bool trusted;
    bool replaced;
    // A null pointer means that the download is expected to succeed and no failure may be logged.
    const char* logged;
  } cases[] = {
      {"a working archive", fresh, true, true, nullptr},
      {"a captive portal's page", "<html>Sign in to the hotel network</html>", true, false,
       "license download refused: zip: not a valid zip file"},
      {"an archive with another password",
       archive(serviceCert, pairs_->service + ".key", {"-mem=AES256"}, "blue-green-sunset"), true,
       false, "license download refused: zip: invalid password"},
      {"a damaged archive", test::withDataByteFlipped(fresh, "b", 0), true, false,
       "license download refused: zip: authentication failed"},
      {"a site the service does not trust", fresh, false, false, "level=error msg=\"10710101"},
      {"a reply beyond the size limit", fresh + std::string(5u << 20, 'x'), true, false,
       "level=error msg=\"10710101the reply is longer than its limit\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TearDown();
    service_ = site_ = {};
    // Stored anew for each case, since the first one replaces the file with the fresh archive.
    store(stored);
    // The site has to be up before the service starts, because the download happens during the
    // start. It gets a new port each time, so the settings are written again with the new address.
    std::string url = downloadSite({{"license.zip", c.served}});
    settings("CertUrl=" + url + "\n");
    // With the variable empty the service has no reason to trust the site's certificate, and the
    // download fails although the archive it offers is good.
    env_.back() = c.trusted ? caFile : "VY_CERT_CA_FILE=";
    start();
    std::string now = test::readFile(dataFolder_ + "/license");
    // The comparison is byte for byte: a refused download must leave the stored file exactly as it
    // was.
    EXPECT_EQ(now, c.replaced ? fresh : stored);
    struct stat info {};
    ASSERT_EQ(::stat((dataFolder_ + "/license").c_str(), &info), 0);
    if (c.replaced) {
      // Checked only after a replacement, when the service wrote the file; otherwise it is the one
      // this test stored. The mask drops the file type bits, and 0600 lets only the owner read and
      // write the private key inside.
      EXPECT_EQ(info.st_mode & 0777, 0600u);
    }
    // The certificate read at start is the one the stored archive holds afterwards.
    EXPECT_EQ(tlsGet("/", c.replaced ? pairs_->service : pairs_->other).body, "not found.");
    std::string log = this->log();
    if (c.logged) {
      EXPECT_NE(log.find(c.logged), std::string::npos) << log;
      EXPECT_NE(log.find("level=warning msg=\"failed to update license\""), std::string::npos)
          << log;
    } else {
      EXPECT_EQ(log.find("failed to update license"), std::string::npos) << log;
      EXPECT_NE(log.find("msg=\"<WriteFile>["), std::string::npos) << log;
    }
    // The download address must stay out of the log whether the download worked or failed.
    EXPECT_EQ(log.find(url), std::string::npos) << "the address is not logged";
  }
}

TEST_F(HttpsTest, ThePasswordComesFromTheSettingsAndIsNeverLogged) {
  const std::string password = "a-password-of-the-settings";
  // The archive has a password of its own, so serving from it proves that the one in the settings
  // was used. It is also made with the traditional zip encryption instead of AES.
  store(archive(pairs_->service + ".pem", pairs_->service + ".key", {"-mem=ZipCrypto"}, password));
  settings("CertPassword=" + password + "\n");
  start();
  EXPECT_EQ(tlsGet("/", pairs_->service).body, "not found.");
  EXPECT_EQ(log().find(password), std::string::npos) << log();
}

}  // namespace
}  // namespace vy
