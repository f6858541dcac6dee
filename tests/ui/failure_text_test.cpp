// Failure texts: the Chinese reason goes before the library's words, which stay as they were.
#include <gtest/gtest.h>

#include "ui/failure_text.h"

namespace qunbot {
namespace {

QString U(const char* text) { return QString::fromUtf8(text); }

TEST(FailureTextTest, KnownReasonsGetAChineseReasonFirst) {
  // Each case pairs a text with what ExplainFailure should give: the Chinese reason goes right
  // before the library's English words, after any prefix ending in "：", and a closing "）" after
  // those words stays where it was.
  const struct {
    const char* text;
    const char* expected;
  } cases[] = {
      {"连接状态：连接失败（获取二维码：无法连接 127.0.0.1：Failed to connect to 127.0.0.1 port 9 after 0 ms: Couldn't connect to server）",
       "连接状态：连接失败（获取二维码：无法连接 127.0.0.1：连不上服务器（被拒绝或网络不通）：Failed to connect to 127.0.0.1 port 9 after 0 ms: Couldn't connect to server）"},
      {"无法连接 login.example：Could not resolve host: login.example",
       "无法连接 login.example：找不到服务器（域名无法解析）：Could not resolve host: login.example"},
      {"无法连接 a：Operation timed out after 5000 milliseconds with 0 bytes received",
       "无法连接 a：连接超时，服务器没有及时答复：Operation timed out after 5000 milliseconds with 0 bytes received"},
      {"无法连接 a：SSL certificate problem: self-signed certificate",
       "无法连接 a：服务器的证书未通过验证：SSL certificate problem: self-signed certificate"},
      {"无法连接 a：Recv failure: Connection reset by peer", "无法连接 a：连接被中途断开：Recv failure: Connection reset by peer"},
      {"等待扫码：The requested URL returned error: 503", "等待扫码：服务器内部出错：The requested URL returned error: 503"},
      {"Empty reply from server", "连接被中途断开：Empty reply from server"},
      // Nothing known: unchanged.
      {"连接状态：已登录", "连接状态：已登录"},
      {"连接状态：登录失效（同步消息：服务答复 Ret 1101，本次登录已失效）", "连接状态：登录失效（同步消息：服务答复 Ret 1101，本次登录已失效）"},
  };
  // Streaming c.text names the failing case; EXPECT lets the loop go on, so every case is checked
  // even after one fails.
  for (const auto& c : cases) EXPECT_EQ(ExplainFailure(U(c.text)), U(c.expected)) << c.text;
}

}  // namespace
}  // namespace qunbot
