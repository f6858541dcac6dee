// SvgPicture: an SVG document shown in a label, drawn by Qt's SVG image reader (a plugin loaded at
// the first chart), so the window carries no SVG library until a chart is shown.
#ifndef QUNBOT_APP_SVG_PICTURE_H_
#define QUNBOT_APP_SVG_PICTURE_H_

#include <QByteArray>

class QLabel;

namespace qunbot {

// Draws `svg` into `picture` at the label's screen pixel ratio (sharp on a scaled screen) and fixes
// the label to the document's size. Window thread.
void ShowSvgPicture(QLabel* picture, const QByteArray& svg);

}  // namespace qunbot

#endif  // QUNBOT_APP_SVG_PICTURE_H_
