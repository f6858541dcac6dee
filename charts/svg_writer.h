// The small pieces both charts draw with: an SVG body made of plain shapes and texts with
// presentation attributes only, numbers without needless decimals, shown names, scale tops.
//
// Plain values and pure functions; any thread. Texts handed to Shown are local text.
#ifndef QUNBOT_CHARTS_SVG_WRITER_H_
#define QUNBOT_CHARTS_SVG_WRITER_H_

#include <string>

namespace qunbot::chart {

inline constexpr char kFont[] = "Noto Sans CJK SC, Noto Sans CJK, WenQuanYi Micro Hei, sans-serif";

// "12", "12.5": one decimal, none when it is 0.
std::string Number(double value);
// Local text as one escaped line of UTF-8, cut to `characters` characters (0: whole) with "…".
std::string Shown(const std::string& local, int characters = 0);
// The smallest 1, 2 or 5 times a power of ten that is at least `value` (at least 1).
int ScaleTop(int value);

class Svg {
 public:
  // The document's head: its size, font, a white ground and `title` (local text) as its title.
  void Begin(int width, int height, const std::string& title);
  void Text(double x, double y, int size, const std::string& escaped, const char* anchor = "start",
            const char* extra = "");
  void Rect(double x, double y, double w, double h, const char* fill);
  void Line(double x1, double y1, double x2, double y2, const char* stroke);
  void Raw(const std::string& text) { out_ += text; }
  // The document, closed.
  std::string Finish();

 private:
  std::string out_;
};

}  // namespace qunbot::chart

#endif  // QUNBOT_CHARTS_SVG_WRITER_H_
