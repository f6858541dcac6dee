#include "net/http_reply.h"

#include <boost/beast/http/parser.hpp>

#include <limits>
#include <memory>
#include <string_view>

namespace qunbot {
namespace {

namespace http = boost::beast::http;

constexpr size_t kReadSize = 64 * 1024;
constexpr size_t kBodySpare = 64;
constexpr std::uint32_t kHeaderLimit = 1 << 20;

// A body read into a std::string that keeps spare capacity after the bytes (for a parser that reads
// a little past them), reserved once when the length is known.
struct PaddedStringBody {
  using value_type = std::string;

  class reader {
   public:
    template <bool isRequest, class Fields>
    reader(http::header<isRequest, Fields>&, value_type& body) : body_(body) {}

    void init(const boost::optional<std::uint64_t>& length, boost::beast::error_code& ec) {
      ec = {};
      if (length && *length < body_.max_size() - kBodySpare) body_.reserve(static_cast<size_t>(*length) + kBodySpare);
    }
    template <class ConstBufferSequence>
    size_t put(const ConstBufferSequence& buffers, boost::beast::error_code& ec) {
      ec = {};
      size_t added = 0;
      for (auto it = boost::asio::buffer_sequence_begin(buffers); it != boost::asio::buffer_sequence_end(buffers); ++it) {
        body_.append(static_cast<const char*>(it->data()), it->size());
        added += it->size();
      }
      return added;
    }
    void finish(boost::beast::error_code& ec) {
      ec = {};
      if (body_.capacity() - body_.size() < kBodySpare) body_.reserve(body_.size() + kBodySpare);
    }

   private:
    value_type& body_;
  };
};

using Parser = http::response_parser<PaddedStringBody>;


std::unique_ptr<Parser> NewParser(bool headRequest) {
  auto parser = std::make_unique<Parser>();
  parser->header_limit(kHeaderLimit);
  // A limit no reply reaches (boost::none is taken for a limit of zero by this Beast version).
  parser->body_limit(std::numeric_limits<std::uint64_t>::max());
  parser->eager(true);
  if (headRequest) parser->skip(true);
  return parser;
}

// Gives the parser as much of `data` as it takes (the rest stays in `data`); false on a parse
// error (in ec), true otherwise, including when it needs more bytes.
bool Feed(Parser& parser, std::string_view& data, boost::beast::error_code& ec) {
  while (!data.empty() && !parser.is_done()) {
    const size_t used = parser.put(boost::asio::const_buffer(data.data(), data.size()), ec);
    data.remove_prefix(used);
    if (ec == http::error::need_more) {
      ec = {};
      return true;
    }
    if (ec) return false;
  }
  return true;
}

}  // namespace

bool ReadHttpReply(HttpConnection& connection, bool headRequest, int stallMs, HttpReply* reply, std::string* error) {
  *reply = HttpReply();
  std::unique_ptr<Parser> parser = NewParser(headRequest);
  std::string pending;  // bytes read but not yet taken by the parser (a part of a header or chunk)
  std::string chunk(kReadSize, '\0');
  std::string_view fresh;  // bytes just read, given to the parser before they are kept in pending
  bool closed = false;
  for (;;) {
    boost::beast::error_code ec;
    if (!pending.empty()) {
      pending.append(fresh);
      std::string_view rest = pending;
      Feed(*parser, rest, ec);
      pending.erase(0, pending.size() - rest.size());
    } else {
      Feed(*parser, fresh, ec);
      pending.assign(fresh);
    }
    fresh = {};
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
    const long got = connection.Read(chunk.data(), chunk.size(), stallMs, error);
    if (got < 0) return false;
    if (got == 0) {
      closed = true;
      continue;
    }
    reply->anyBytes = true;
    fresh = std::string_view(chunk.data(), static_cast<size_t>(got));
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
