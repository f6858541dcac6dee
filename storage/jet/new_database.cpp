#include "storage/jet/new_database.h"

namespace qunbot::jet {

Status CreateDatabase(const std::filesystem::path&, const std::vector<NewTextTable>&) {
  return Status::NotSupported("creating databases is not written yet");
}

Status CreateRobotDatabase(const std::filesystem::path& path) {
  return CreateDatabase(path, {{u"邀请记录", {u"邀请人", u"被邀请人", u"微信群", u"日期"}},
                               {u"智能回复", {u"问题", u"答案"}}});
}

}  // namespace qunbot::jet
