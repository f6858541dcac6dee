/*
 * Pulls HTTP requests off a byte stream: Read takes the head with ReadUntil, parses it with
 * ParseHead, then reads a Content-Length body with ReadExactly or a chunked one with ReadChunked.
 * Each step erases what it consumed from the front of buffer_, which fill_ extends, so bytes past
 * one request stay buffered for the next Read.
 */
#include "sim/http_reader.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace qunbot::sim {
namespace {

std::string Trim(const std::string& s) {
  std::size_t b = s.find_first_not_of(" \t");
  if (b == std::string::npos) return "";
  return s.substr(b, s.find_last_not_of(" \t") - b + 1);
}

// Method and target come from the request line's first and last spaces, so "GET /a?b=1 HTTP/1.1"
// gives path /a and query b=1. A header line with no colon, or one starting with a colon, rejects
// the whole head.
bool ParseHead(const std::string& head, HttpRequest& req) {
  std::size_t lineEnd = head.find("\r\n");
  std::string requestLine = head.substr(0, lineEnd);
  std::size_t s1 = requestLine.find(' ');
  std::size_t s2 = requestLine.rfind(' ');
  if (s1 == std::string::npos || s2 == s1 || s1 == 0) return false;
  req.method = requestLine.substr(0, s1);
  req.target = requestLine.substr(s1 + 1, s2 - s1 - 1);
  if (requestLine.compare(s2 + 1, 5, "HTTP/") != 0 || req.target.empty()) return false;
  std::size_t q = req.target.find('?');
  req.path = req.target.substr(0, q);
  req.query = q == std::string::npos ? "" : req.target.substr(q + 1);
  std::size_t pos = lineEnd + 2;
  while (pos < head.size()) {
    std::size_t end = head.find("\r\n", pos);
    if (end == std::string::npos || end == pos) break;
    std::string line = head.substr(pos, end - pos);
    std::size_t colon = line.find(':');
    if (colon == std::string::npos || colon == 0) return false;
    req.headers.emplace_back(line.substr(0, colon), Trim(line.substr(colon + 1)));
    pos = end + 2;
  }
  return true;
}

// A whole decimal number, or false.
bool ParseLength(const std::string& text, std::size_t& value) {
  // At most 18 digits, so the value always fits an unsigned long long; signs and spaces are
  // refused.
  if (text.empty() || text.size() > 18 || !std::all_of(text.begin(), text.end(), ::isdigit)) return false;
  value = std::strtoull(text.c_str(), nullptr, 10);
  return true;
}

}  // namespace

bool EqualsNoCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// Each retry searches from delimiter.size()-1 bytes before the old end, so a delimiter split
// across two fills is still found: with 17 bytes buffered and a 4-byte delimiter, the search
// restarts at 14. Fails once more than limit bytes are buffered, or at stream end.
bool HttpReader::ReadUntil(const std::string& delimiter, std::size_t limit, std::string& out) {
  std::size_t searchFrom = 0;
  for (;;) {
    std::size_t at = buffer_.find(delimiter, searchFrom);
    if (at != std::string::npos) {
      out = buffer_.substr(0, at + delimiter.size());
      buffer_.erase(0, at + delimiter.size());
      return true;
    }
    if (buffer_.size() > limit) return false;
    searchFrom = buffer_.size() >= delimiter.size() ? buffer_.size() - delimiter.size() + 1 : 0;
    if (!fill_(buffer_)) return false;
  }
}

// Appends rather than replaces, so ReadChunked gathers every chunk into one body.
bool HttpReader::ReadExactly(std::size_t n, std::string& out) {
  while (buffer_.size() < n) {
    if (!fill_(buffer_)) return false;
  }
  out.append(buffer_, 0, n);
  buffer_.erase(0, n);
  return true;
}

// strtoull stops at the first non-hex byte, so chunk extensions are ignored. Each chunk is checked
// against the room left, which keeps body within kMaxBodyBytes and stops the subtraction from
// wrapping.
HttpReader::Result HttpReader::ReadChunked(std::string& body) {
  for (;;) {
    std::string sizeLine;
    if (!ReadUntil("\r\n", 1024, sizeLine)) return kBroken;
    char* end = nullptr;
    unsigned long long size = std::strtoull(sizeLine.c_str(), &end, 16);
    if (end == sizeLine.c_str()) return kBroken;
    if (size > kMaxBodyBytes - body.size()) return kTooLarge;
    if (size == 0) {
      std::string trailer;
      do {
        if (!ReadUntil("\r\n", kMaxHeadBytes, trailer)) return kBroken;
      } while (trailer != "\r\n");
      return kRequest;
    }
    std::string crlf;
    if (!ReadExactly(static_cast<std::size_t>(size), body) || !ReadExactly(2, crlf) || crlf != "\r\n") return kBroken;
  }
}

HttpReader::Result HttpReader::Read(HttpRequest& req, const std::function<bool()>& continueHook) {
  req = HttpRequest{};
  if (buffer_.empty() && !fill_(buffer_)) return kEnd;
  std::string head;
  // A failed head read counts as kTooLarge only once the buffer has grown past kMaxHeadBytes.
  if (!ReadUntil("\r\n\r\n", kMaxHeadBytes, head)) return buffer_.size() > kMaxHeadBytes ? kTooLarge : kBroken;
  if (!ParseHead(head, req)) return kBroken;
  const bool chunked = EqualsNoCase(req.Header("Transfer-Encoding"), "chunked");
  const std::string lengthText = req.Header("Content-Length");
  std::size_t length = 0;
  // Content-Length is not consulted for a chunked body.
  if (!chunked && !lengthText.empty() && !ParseLength(lengthText, length)) return kBroken;
  if (length > kMaxBodyBytes) return kTooLarge;
  if (continueHook && EqualsNoCase(req.Header("Expect"), "100-continue") && (chunked || length > 0) &&
      buffer_.empty() && !continueHook()) {
    return kBroken;
  }
  if (chunked) return ReadChunked(req.body);
  return ReadExactly(length, req.body) ? kRequest : kBroken;
}

}  // namespace qunbot::sim
