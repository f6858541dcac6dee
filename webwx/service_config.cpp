/*
 * Reads the service settings from INI text and lays them over a ServiceConfig. ParseServiceConfig
 * walks the lines, keeps only keys under [service], maps each key to its field through FieldFor
 * and checks host values with IsValidServiceHost; it works on a copy and writes the caller's
 * config only when the whole text is accepted. LoadServiceConfig reads the file, runs the parser
 * into its own copy, then resolves a new relative CaFile against the file's folder and checks it
 * with CaFileUsable before committing. DefaultServiceConfig supplies the starting values.
 */
#include "webwx/service_config.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace qunbot {
namespace {

// Strips spaces, tabs, CR and LF at both ends; a line of only blanks gives the empty string.
std::string Trim(const std::string& text) {
  const char* blanks = " \t\r\n";
  size_t begin = text.find_first_not_of(blanks);
  if (begin == std::string::npos) return "";
  size_t end = text.find_last_not_of(blanks);
  return text.substr(begin, end - begin + 1);
}

// Returns the field a key names, matched case-sensitively, or nullptr for an unknown key, which
// the parser rejects.
std::string* FieldFor(ServiceConfig& config, const std::string& key) {
  if (key == "PrimaryWebHost") return &config.PrimaryWebHost;
  if (key == "SecondaryWebHost") return &config.SecondaryWebHost;
  if (key == "LoginHost") return &config.LoginHost;
  if (key == "QrCodeHost") return &config.QrCodeHost;
  if (key == "PrimaryPushHost") return &config.PrimaryPushHost;
  if (key == "SecondaryPushHost") return &config.SecondaryPushHost;
  if (key == "CaFile") return &config.CaFile;
  return nullptr;
}

bool IsDnsName(const std::string& name) {
  // Allows only letters, digits, "-" and "."; at most 253 characters, no leading "." or "-", and
  // no "..". Example: "wx..qq.com" fails on the double dot.
  if (name.empty() || name.size() > 253 || name.front() == '.' || name.front() == '-') return false;
  for (char c : name) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '-' || c == '.';
    if (!ok) return false;
  }
  return name.find("..") == std::string::npos;
}

// A CA file must be readable and hold at least one PEM certificate; otherwise every TLS check
// would fail later with a message that no longer names the file.
bool CaFileUsable(const std::string& file, std::string* error) {
  // An error from is_regular_file is not reported; it counts the same as a file that is not a
  // regular file.
  std::error_code ignored;
  std::ifstream in(file, std::ios::binary);
  if (!std::filesystem::is_regular_file(file, ignored) || !in) {
    *error = file + " cannot be read";
    return false;
  }
  std::ostringstream text;
  text << in.rdbuf();
  // The whole file is read and searched for the PEM begin marker; one match is enough.
  if (text.str().find("-----BEGIN CERTIFICATE-----") == std::string::npos) {
    *error = file + " holds no PEM certificate";
    return false;
  }
  return true;
}

}  // namespace

ServiceConfig DefaultServiceConfig() {
  ServiceConfig config;
  config.PrimaryWebHost = "wx.qq.com";
  config.SecondaryWebHost = "wx2.qq.com";
  config.LoginHost = "login.wx.qq.com";
  config.QrCodeHost = "login.weixin.qq.com";
  config.PrimaryPushHost = "webpush.wx.qq.com";
  config.SecondaryPushHost = "webpush.wx2.qq.com";
  return config;
}

bool IsValidServiceHost(const std::string& host) {
  // Only the first colon splits host and port, so "a:1:2" gives port "1:2", which fails the digit
  // check.
  size_t colon = host.find(':');
  if (colon == std::string::npos) return IsDnsName(host);
  std::string port = host.substr(colon + 1);
  // At most five digits keeps the strtol value small, and the range check then drops 0 and values
  // such as 70000. Example: "wx.localhost:8443" gives port 8443 and host "wx.localhost".
  if (port.empty() || port.size() > 5) return false;
  for (char c : port) {
    if (c < '0' || c > '9') return false;
  }
  long number = std::strtol(port.c_str(), nullptr, 10);
  return number >= 1 && number <= 65535 && IsDnsName(host.substr(0, colon));
}

bool ParseServiceConfig(const std::string& text, const std::string& name, ServiceConfig* config,
                        std::string* error) {
  // Works on a copy, so a failing line leaves *config as it was.
  ServiceConfig result = *config;
  std::string body = text;
  // A leading UTF-8 byte order mark would otherwise become part of the first key or header.
  if (body.rfind("\xEF\xBB\xBF", 0) == 0) body.erase(0, 3);  // UTF-8 byte order mark
  std::istringstream lines(body);
  std::string line;
  std::string section;
  bool saw_service = false;
  // Counts every line, blank and comment lines included, so errors name the line as it stands in
  // the file.
  int number = 0;
  auto fail = [&](const std::string& what) {
    *error = name + " line " + std::to_string(number) + ": " + what;
    return false;
  };
  while (std::getline(lines, line)) {
    ++number;
    line = Trim(line);
    if (line.empty() || line[0] == ';' || line[0] == '#') continue;
    if (line[0] == '[') {
      if (line.back() != ']') return fail("a section header must end with \"]\"");
      // The name between the brackets is trimmed, so "[ service ]" opens the service section too.
      section = Trim(line.substr(1, line.size() - 2));
      if (section == "service") saw_service = true;
      continue;
    }
    size_t equals = line.find('=');
    // Every non-blank, non-comment line must hold "=", even in other sections, because this check
    // comes before the section test.
    if (equals == std::string::npos) return fail("expected key=value");
    // Lines before any header have an empty section and are skipped too.
    if (section != "service") continue;  // other sections are not ours
    std::string key = Trim(line.substr(0, equals));
    std::string value = Trim(line.substr(equals + 1));
    std::string* field = FieldFor(result, key);
    if (field == nullptr) return fail("unknown key \"" + key + "\"");
    // CaFile is a path, not a host; only LoadServiceConfig checks it. A key given twice keeps its
    // last value.
    if (key != "CaFile" && !IsValidServiceHost(value)) {
      return fail(key + " must be a host name with an optional :port");
    }
    *field = value;
  }
  // A file without a [service] header is refused even when no line failed.
  if (!saw_service) {
    *error = name + ": no [service] section";
    return false;
  }
  *config = result;
  return true;
}

bool LoadServiceConfig(const std::string& path, ServiceConfig* config, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    *error = path + ": cannot read the service file";
    return false;
  }
  std::ostringstream text;
  text << in.rdbuf();
  // A second copy: the parser's result is committed only after the CaFile check passes.
  ServiceConfig result = *config;
  if (!ParseServiceConfig(text.str(), path, &result, error)) return false;
  // Checked only when the file set a CaFile that differs from the one passed in; the comparison
  // uses the value before relative resolution.
  if (!result.CaFile.empty() && result.CaFile != config->CaFile) {
    std::filesystem::path ca(result.CaFile);
    // Example: path "conf/service.ini" with CaFile=ca.pem gives conf/ca.pem.
    if (ca.is_relative()) result.CaFile = (std::filesystem::path(path).parent_path() / ca).string();
    if (!CaFileUsable(result.CaFile, error)) {
      *error = path + ": CaFile " + *error;
      return false;
    }
  }
  *config = result;
  return true;
}

}  // namespace qunbot
