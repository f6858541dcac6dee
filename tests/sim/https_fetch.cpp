/*
 * Performs one HTTPS request with libcurl for the simulator tests and gathers the reply into a
 * Fetched value. Collect appends body bytes to a string. CollectHeader keeps header lines without
 * their line ends and restarts at each status line. Cookies reduces the kept Set-Cookie lines to a
 * name=value jar. Fetch removes libcurl's automatic Expect and Content-Type headers and resets the
 * whole result on a transport failure.
 */
#include "tests/sim/https_fetch.h"

#include <curl/curl.h>

namespace qunbot::sim::testing {
namespace {

// Returning the full byte count tells libcurl the data was taken; any other count aborts the
// transfer.
size_t Collect(char* data, size_t size, size_t count, void* target) {
  static_cast<std::string*>(target)->append(data, size * count);
  return size * count;
}

size_t CollectHeader(char* data, size_t size, size_t count, void* target) {
  std::string line(data, size * count);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  auto* lines = static_cast<std::vector<std::string>*>(target);
  // Each status line starts the list over, so the lines kept belong to the last reply.
  if (line.rfind("HTTP/", 0) == 0) {
    lines->clear();  // a new status line (after "100 Continue")
  } else if (!line.empty()) {
    lines->push_back(line);
  }
  return size * count;
}

}  // namespace

std::string Fetched::Cookies() const {
  std::string jar;
  for (const std::string& line : headerLines) {
    if (line.rfind("Set-Cookie:", 0) != 0) continue;
    // 11 is the length of "Set-Cookie:". Leading spaces are then dropped, and so is everything
    // from the first ';' on.
    std::string cookie = line.substr(11);
    cookie = cookie.substr(cookie.find_first_not_of(' '));
    cookie = cookie.substr(0, cookie.find(';'));
    jar += (jar.empty() ? "" : "; ") + cookie;
  }
  return jar;
}

Fetched Fetch(const std::filesystem::path& caFile, const std::string& method, const std::string& url,
              const std::vector<std::string>& headers, const std::string& body) {
  Fetched out;
  CURL* curl = curl_easy_init();
  // An empty Expect: header stops libcurl from adding Expect: 100-continue to posts.
  curl_slist* list = curl_slist_append(nullptr, "Expect:");
  bool namesContentType = false;
  for (const std::string& h : headers) {
    list = curl_slist_append(list, h.c_str());
    namesContentType = namesContentType || h.rfind("Content-Type:", 0) == 0;
  }
  // Unless the caller named a Content-Type, an empty one removes the type libcurl would add to
  // posts.
  if (!namesContentType) list = curl_slist_append(list, "Content-Type:");
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_CAINFO, caFile.c_str());
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, list);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, 20L);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  if (method == "POST") {
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.data());
    // The explicit size sends bodies containing zero bytes whole.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  } else if (method != "GET") {
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method.c_str());
  }
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Collect);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &out.body);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, CollectHeader);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &out.headerLines);
  out.ok = curl_easy_perform(curl) == CURLE_OK;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &out.status);
  curl_slist_free_all(list);
  curl_easy_cleanup(curl);
  // On a transport failure the result is reset, so ok is false and status, headers and body are
  // empty.
  if (!out.ok) out = Fetched{};
  return out;
}

}  // namespace qunbot::sim::testing
