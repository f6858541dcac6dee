/*
 * Builds SVG text by appending to one string. Begin writes the XML header, the root element, the
 * title and a white ground. Text, Rect and Line then append elements whose coordinates Number
 * formats, and Finish closes the root and hands back the buffer. Shown prepares local text for
 * Text by converting it, optionally cutting it and escaping it. ScaleTop rounds a maximum up to a
 * tidy top for a scale.
 */
#include "charts/svg_writer.h"

#include <cstdio>

#include "charts/invitation_chart.h"
#include "net/display_text.h"

namespace qunbot::chart {

std::string Number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", value);
  std::string s = text;
  // "%.1f" gives one decimal and a trailing ".0" is dropped, so 12.0 becomes "12" while 12.5 stays
  // "12.5".
  if (s.size() > 2 && s.compare(s.size() - 2, 2, ".0") == 0) s.resize(s.size() - 2);
  return s;
}

std::string Shown(const std::string& local, int characters) {
  std::string utf8 = DisplayLineUtf8(local);  // one visible line, nothing XML may not hold
  if (characters > 0) {
    int count = 0;
    for (size_t i = 0; i < utf8.size(); ++i) {
      // Continuation bytes (10xxxxxx) are skipped so that count counts characters; cutting at the
      // first byte of character number characters + 1 never splits a character.
      if ((static_cast<unsigned char>(utf8[i]) & 0xC0) == 0x80) continue;
      if (++count > characters) {
        utf8 = utf8.substr(0, i) + "\xE2\x80\xA6";  // "…"
        break;
      }
    }
  }
  // Escaping after the cut keeps an entity from being cut in half.
  return XmlEscaped(utf8);
}

int ScaleTop(int value) {
  // Tries 1, 2, 5, 10, 20, 50 and so on in turn: 37 gives 50, 100 gives 100, and 0 or less gives
  // 1.
  for (int power = 1;; power *= 10) {
    for (int step : {1, 2, 5}) {
      if (step * power >= value) return step * power;
    }
  }
}

void Svg::Begin(int width, int height, const std::string& title) {
  // The width and height equal the viewBox, so one unit is one pixel, and the root's fill colours
  // every text that sets none.
  out_ +=
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" "
      "version=\"1.1\" width=\"" +
      std::to_string(width) + "\" height=\"" + std::to_string(height) + "\" viewBox=\"0 0 " +
      std::to_string(width) + " " + std::to_string(height) + "\" font-family=\"" + kFont +
      "\" fill=\"#333333\">\n";
  out_ += "<title>" + Shown(title) + "</title>\n";
  Rect(0, 0, width, height, "#ffffff");
}

// escaped is written as it is, so it must already be escaped (through Shown, or plain digits);
// extra, when given, must begin with a space.
void Svg::Text(double x, double y, int size, const std::string& escaped, const char* anchor,
               const char* extra) {
  out_ += "<text x=\"" + Number(x) + "\" y=\"" + Number(y) + "\" font-size=\"" +
          std::to_string(size) + "\" text-anchor=\"" + anchor + "\"" + extra + ">" + escaped +
          "</text>\n";
}

void Svg::Rect(double x, double y, double w, double h, const char* fill) {
  out_ += "<rect x=\"" + Number(x) + "\" y=\"" + Number(y) + "\" width=\"" + Number(w) +
          "\" height=\"" + Number(h) + "\" fill=\"" + fill + "\"/>\n";
}

void Svg::Line(double x1, double y1, double x2, double y2, const char* stroke) {
  out_ += "<line x1=\"" + Number(x1) + "\" y1=\"" + Number(y1) + "\" x2=\"" + Number(x2) +
          "\" y2=\"" + Number(y2) + "\" stroke=\"" + stroke + "\" stroke-width=\"1\"/>\n";
}

std::string Svg::Finish() {
  out_ += "</svg>\n";
  // After the move the contents of out_ are unspecified, so each document needs a fresh Svg.
  return std::move(out_);
}

}  // namespace qunbot::chart
