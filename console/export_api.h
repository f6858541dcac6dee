// The exports of the web console's API (docs/console.md):
//
//   GET /api/export  ?what=invitations|ranking|removals|statistics &format=csv|xlsx
//                    [&group=ID] (a group row; absent or "all": every group — for the ranking every
//                    served group) [&from=YYYY-MM-DD][&to=YYYY-MM-DD] (days, both ends included; not
//                    for the ranking): the file as a download (Content-Disposition: attachment)
//                    made by export/export_table.h. 400 with what is wrong for a bad parameter, 404
//                    for a group row that is gone, 503 while another export is made or when the
//                    ranking's members cannot be read, 500 when the file cannot be made.
//
// The file is made in the system's temporary folder, read back as the answer's body and removed:
// the rows are never all in memory, the finished file once. Threads: a console handler's.
#ifndef QUNBOT_CONSOLE_EXPORT_API_H_
#define QUNBOT_CONSOLE_EXPORT_API_H_

#include <atomic>

#include "console/http_server.h"

namespace qunbot {

class Robot;

HttpAnswer ExportAnswer(Robot& robot, const HttpRequest& request, const std::atomic<bool>& stopping,
                        int timeoutMs);

}  // namespace qunbot

#endif  // QUNBOT_CONSOLE_EXPORT_API_H_
