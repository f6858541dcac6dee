/*
 * Checks how service hosts and the CA file are configured. DefaultServiceConfig supplies the
 * starting values, ParseServiceConfig overlays the [service] section of an INI text onto them, and
 * LoadServiceConfig reads a file, parses it, then resolves and checks CaFile. Parsing and loading
 * take the config and an error string by pointer. On failure they return false with a message that
 * names the source, plus a line number where one applies.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "webwx/service_config.h"

namespace qunbot {
namespace {

TEST(ServiceConfigTest, DefaultsAreTheServiceHosts) {
  ServiceConfig config = DefaultServiceConfig();
  // Every default host must pass the same host check the parser applies, and the two web hosts
  // must differ.
  for (const std::string* host : {&config.PrimaryWebHost, &config.SecondaryWebHost, &config.LoginHost,
                                  &config.QrCodeHost, &config.PrimaryPushHost, &config.SecondaryPushHost}) {
    EXPECT_TRUE(IsValidServiceHost(*host)) << *host;
  }
  EXPECT_NE(config.PrimaryWebHost, config.SecondaryWebHost);
  EXPECT_TRUE(config.CaFile.empty());
}

TEST(ServiceConfigTest, ReadsEveryKeyAndKeepsDefaultsForMissingOnes) {
  // The text opens with a byte order mark and a ';' comment and has an [other] section whose keys
  // are ignored. It mixes CRLF and LF endings and puts spaces around '='. SecondaryPushHost is
  // absent, so it keeps its default.
  const std::string text =
      "\xEF\xBB\xBF; written by hand\n"
      "[other]\nPrimaryWebHost=ignored\n"
      "[service]\r\n"
      "PrimaryWebHost = wx.localhost:8443\r\n"
      "SecondaryWebHost=wx2.localhost:8443\n"
      "LoginHost=login.localhost:8443\n"
      "QrCodeHost=qr.localhost:8443\n"
      "PrimaryPushHost=push.localhost:8443\n"
      "CaFile=/tmp/ca.pem\n";
  ServiceConfig config = DefaultServiceConfig();
  std::string error;
  ASSERT_TRUE(ParseServiceConfig(text, "svc.ini", &config, &error)) << error;
  EXPECT_EQ(config.PrimaryWebHost, "wx.localhost:8443");
  EXPECT_EQ(config.SecondaryWebHost, "wx2.localhost:8443");
  EXPECT_EQ(config.LoginHost, "login.localhost:8443");
  EXPECT_EQ(config.QrCodeHost, "qr.localhost:8443");
  EXPECT_EQ(config.PrimaryPushHost, "push.localhost:8443");
  EXPECT_EQ(config.SecondaryPushHost, DefaultServiceConfig().SecondaryPushHost);
  EXPECT_EQ(config.CaFile, "/tmp/ca.pem");
}

TEST(ServiceConfigTest, ReportsMalformedFilesWithTheLine) {
  struct Case {
    const char* text;
    const char* message;
  } cases[] = {
      {"[service]\nLoginHost\n", "svc.ini line 2: expected key=value"},
      {"[service]\nLogin=x.localhost\n", "svc.ini line 2: unknown key \"Login\""},
      {"[service]\n\nQrCodeHost=evil.example/steal?\n",
       "svc.ini line 3: QrCodeHost must be a host name with an optional :port"},
      {"[service]\nLoginHost=a.localhost:99999\n",
       "svc.ini line 2: LoginHost must be a host name with an optional :port"},
      {"[service\n", "svc.ini line 1: a section header must end with \"]\""},
      {"LoginHost=a.localhost\n", "svc.ini: no [service] section"},
  };
  for (const Case& c : cases) {
    ServiceConfig config = DefaultServiceConfig();
    std::string error;
    EXPECT_FALSE(ParseServiceConfig(c.text, "svc.ini", &config, &error)) << c.text;
    EXPECT_EQ(error, c.message);
    // In every failing case LoginHost still holds its default.
    EXPECT_EQ(config.LoginHost, DefaultServiceConfig().LoginHost);
  }
}

TEST(ServiceConfigTest, LoadsAFileAndResolvesARelativeCaFile) {
  const std::filesystem::path dir = std::filesystem::path(::testing::TempDir()) / "webwx_service_test";
  std::filesystem::create_directories(dir / "certs");
  const std::string path = (dir / "service.ini").string();
  // The relative CaFile must be resolved against the directory holding service.ini, giving
  // dir/certs/ca.pem.
  std::ofstream(path) << "[service]\nCaFile=certs/ca.pem\n";
  std::ofstream(dir / "certs/ca.pem") << "-----BEGIN CERTIFICATE-----\nMIIB\n-----END CERTIFICATE-----\n";
  ServiceConfig config = DefaultServiceConfig();
  std::string error;
  ASSERT_TRUE(LoadServiceConfig(path, &config, &error)) << error;
  EXPECT_EQ(config.CaFile, (dir / "certs/ca.pem").string());

  // A missing service file fails with a message about reading it.
  EXPECT_FALSE(LoadServiceConfig((dir / "no_such_service.ini").string(), &config, &error));
  EXPECT_NE(error.find("cannot read the service file"), std::string::npos);
  std::filesystem::remove_all(dir);
}

// A CaFile that is missing, a folder, or no PEM file is refused with the file's name: otherwise
// every later connection would fail with a TLS message that no longer names it.
TEST(ServiceConfigTest, RefusesACaFileThatCannotServe) {
  const std::filesystem::path dir = std::filesystem::path(::testing::TempDir()) / "webwx_service_ca_test";
  std::filesystem::create_directories(dir / "folder.pem");
  std::ofstream(dir / "empty.pem") << "";
  std::ofstream(dir / "text.pem") << "not a certificate\n";
  const struct {
    const char* ca;
    const char* error;
  } cases[] = {
      {"missing.pem", "missing.pem cannot be read"},
      {"folder.pem", "folder.pem cannot be read"},
      {"empty.pem", "empty.pem holds no PEM certificate"},
      {"text.pem", "text.pem holds no PEM certificate"},
  };
  const std::string path = (dir / "service.ini").string();
  for (const auto& c : cases) {
    std::ofstream(path) << "[service]\nCaFile=" << c.ca << "\n";
    ServiceConfig config = DefaultServiceConfig();
    std::string error;
    EXPECT_FALSE(LoadServiceConfig(path, &config, &error)) << c.ca;
    // (dir / "") gives the directory with a trailing separator, so the message shows the resolved
    // path, for example path: CaFile dir/missing.pem cannot be read. CaFile stays empty after each
    // refusal.
    EXPECT_EQ(error, path + ": CaFile " + (dir / "").string() + c.error);
    EXPECT_TRUE(config.CaFile.empty());
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace qunbot
