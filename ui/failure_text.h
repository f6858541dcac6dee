// Failure texts an operator can read: the network library's and the web server's English reasons
// get a Chinese reason in front of them.
//
// ExplainFailure returns `text` with, before the first known English reason it holds (the HTTP
// transport's words, which are libcurl's, for an unreachable host, a time-out, a refused or cut
// connection, a certificate or TLS failure, an HTTP error status), the Chinese reason and "：". The library's own words stay after
// it, unchanged; a text without a known reason comes back as it was.
//
// Threads: any. No failure modes.
#ifndef QUNBOT_UI_FAILURE_TEXT_H_
#define QUNBOT_UI_FAILURE_TEXT_H_

#include <QString>

namespace qunbot {

QString ExplainFailure(const QString& text);

}  // namespace qunbot

#endif  // QUNBOT_UI_FAILURE_TEXT_H_
