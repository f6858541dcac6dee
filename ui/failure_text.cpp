#include "ui/failure_text.h"

#include <QRegularExpression>

#include <algorithm>
#include <vector>

namespace qunbot {
namespace {

struct Reason {
  const char* pattern;  // case-insensitive, matched against the library's words
  const char* chinese;
};

// First match wins: the more particular reasons come first.
const Reason kReasons[] = {
    {R"(could ?n[o']t resolve (host|proxy)|name or service not known)", "找不到服务器（域名无法解析）"},
    {R"(ssl certificate problem|peer certificate|certificate verify|self[- ]signed)", "服务器的证书未通过验证"},
    {R"(timed out|timeout was reached)", "连接超时，服务器没有及时答复"},
    {R"(connection refused|could ?n[o']t connect to server|failed to connect)", "连不上服务器（被拒绝或网络不通）"},
    {R"(network is unreachable|no route to host)", "网络不通"},
    {R"(connection reset|empty reply from server|recv failure|send failure|connection died)", "连接被中途断开"},
    {R"(ssl|tls|handshake)", "加密连接（TLS）建立失败"},
    {R"(returned error: ?5\d\d)", "服务器内部出错"},
    {R"(returned error: ?4\d\d)", "服务器拒绝了请求"},
};

}  // namespace

QString ExplainFailure(const QString& text) {
  // Every reason names the library's words in Latin letters: a text without one (the statuses of
  // the robot itself) is no library's failure, and no pattern need be made for it.
  if (std::none_of(text.begin(), text.end(), [](QChar c) { return c.isLetter() && c.unicode() < 0x80; })) return text;
  static const std::vector<QRegularExpression> patterns = [] {
    std::vector<QRegularExpression> made;
    for (const Reason& reason : kReasons) {
      made.emplace_back(QString::fromUtf8(reason.pattern), QRegularExpression::CaseInsensitiveOption);
    }
    return made;
  }();
  for (size_t i = 0; i < patterns.size(); ++i) {
    const QRegularExpressionMatch match = patterns[i].match(text);
    if (!match.hasMatch()) continue;
    // The library's words begin after the last separator before the match.
    const QString head = text.left(match.capturedStart());
    int start = std::max({head.lastIndexOf(QChar(0xFF1A)), head.lastIndexOf(QChar(0xFF08))});  // "：" "（"
    start = start < 0 ? 0 : start + 1;
    return text.left(start) + QString::fromUtf8(kReasons[i].chinese) + QChar(0xFF1A) + text.mid(start);
  }
  return text;
}

}  // namespace qunbot
