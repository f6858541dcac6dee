// Reading one HTTP/1.1 reply off a connection (Boost.Beast's parser): the status, the header lines
// as they came, and the body with its transfer coding removed (chunked, or up to the length, or up
// to the server's close). Interim 1xx replies are skipped.
//
// The calling thread's; nothing throws.
#ifndef QUNBOT_NET_HTTP_REPLY_H_
#define QUNBOT_NET_HTTP_REPLY_H_

#include <string>
#include <vector>

#include "net/http_connection.h"

namespace qunbot {

struct HttpReply {
  int status = 0;
  std::vector<std::string> headerLines;  // "name: value", in reply order, without the status line
  std::string body;  // with at least 64 bytes of spare capacity after it
  bool reusable = false;  // the connection may carry another request
  bool anyBytes = false;  // something arrived, even if it could not be read as a reply
};

// Reads the reply to a request just sent (`headRequest`: a HEAD, whose reply has no body), waiting
// at most `stallMs` for each piece (0 or less: no limit). False with the reason in *error.
bool ReadHttpReply(HttpConnection& connection, bool headRequest, int stallMs, HttpReply* reply, std::string* error);

}  // namespace qunbot

#endif  // QUNBOT_NET_HTTP_REPLY_H_
