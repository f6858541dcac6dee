// The console's page: plain HTML, CSS and a little JavaScript, built into the program
// (console/page/), so the console needs no network and no files at run time.
//
// Pure lookups of constant data; any thread.
#ifndef QUNBOT_CONSOLE_PAGE_ASSETS_H_
#define QUNBOT_CONSOLE_PAGE_ASSETS_H_

#include <string_view>

namespace qunbot {

struct PageAsset {
  std::string_view path;  // "/", "/console.css", "/console.js"
  std::string_view contentType;
  std::string_view bytes;
};

// The asset served at `path`; null when there is none.
const PageAsset* FindPageAsset(std::string_view path);

}  // namespace qunbot

#endif  // QUNBOT_CONSOLE_PAGE_ASSETS_H_
