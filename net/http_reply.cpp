#include "net/http_reply.h"

#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/string_body.hpp>

#include <limits>
#include <memory>

namespace qunbot {
namespace {

namespace http = boost::beast::http;
using Parser = http::response_parser<http::string_body>;

constexpr size_t kReadSize = 64 * 1024;
constexpr std::uint32_t kHeaderLimit = 1 << 20;

std::unique_ptr<Parser> NewParser(bool headRequest) {
  auto parser = std::make_unique<Parser>();
  parser->header_limit(kHeaderLimit);
  // A limit no reply reaches (boost::none is taken for a limit of zero by this Beast version).
  parser->body_limit(std::numeric_limits<std::uint64_t>::max());
  parser->eager(true);
  if (headRequest) parser->skip(true);
  return parser;
}

}  // namespace

bool ReadHttpReply(HttpConnection& connection, bool headRequest, int stallMs, HttpReply* reply, std::string* error) {
  *reply = HttpReply();
  std::unique_ptr<Parser> parser = NewParser(headRequest);
  std::string pending;  // bytes read but not yet taken by the parser
  std::string chunk(kReadSize, '\0');
  bool closed = false;
  for (;;) {
    boost::beast::error_code ec;
    while (!pending.empty() && !parser->is_done()) {
      const size_t used = parser->put(boost::asio::buffer(pending), ec);
      pending.erase(0, used);
      if (ec == http::error::need_more) {
        ec = {};
        break;
      }
      if (ec) break;
    }
    if (!ec && closed && !parser->is_done()) {
      if (!parser->got_some()) {
        *error = reply->anyBytes ? "Invalid reply from server: not HTTP" : "Empty reply from server";
        return false;
      }
      parser->put_eof(ec);
    }
    if (ec) {
      if (!reply->anyBytes) {
        *error = "Empty reply from server";
      } else if (ec == http::error::partial_message && parser->is_header_done()) {
        *error = "transfer closed with outstanding read data remaining";
      } else {
        *error = "Invalid reply from server: " + ec.message();
      }
      return false;
    }
    if (parser->is_done()) {
      const int status = parser->get().result_int();
      if (status >= 100 && status < 200 && status != 101) {  // an interim reply: the real one follows
        parser = NewParser(headRequest);
        continue;
      }
      break;
    }
    if (closed) {
      *error = "Empty reply from server";
      return false;
    }
    const long got = connection.Read(chunk.data(), chunk.size(), stallMs, error);
    if (got < 0) return false;
    if (got == 0) {
      closed = true;
      continue;
    }
    reply->anyBytes = true;
    pending.append(chunk.data(), static_cast<size_t>(got));
  }
  auto& message = parser->get();
  reply->status = message.result_int();
  for (const auto& field : message) {
    reply->headerLines.push_back(std::string(field.name_string()) + ": " + std::string(field.value()));
  }
  reply->body = std::move(message.body());
  reply->reusable = !closed && pending.empty() && parser->keep_alive() && !parser->need_eof();
  return true;
}

}  // namespace qunbot
