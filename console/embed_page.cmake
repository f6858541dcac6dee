# Writes OUTPUT: a C++ source with the page's files as byte arrays and FindPageAsset over them.
# Called at build time with -DOUTPUT=... -DPAGE_DIR=...
set(assets "index.html|/|text/html" "console.css|/console.css|text/css" "console.js|/console.js|text/javascript" "daily.js|/daily.js|text/javascript"
           "statistics.js|/statistics.js|text/javascript")
set(arrays "")
set(table "")
set(index 0)
foreach(asset ${assets})
  string(REPLACE "|" ";" parts "${asset}")
  list(GET parts 0 file)
  list(GET parts 1 path)
  list(GET parts 2 type)
  file(READ "${PAGE_DIR}/${file}" hex HEX)
  string(LENGTH "${hex}" digits)
  math(EXPR size "${digits} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(APPEND arrays "const unsigned char kAsset${index}[] = {${bytes}0};\n")
  string(APPEND table "    {\"${path}\", \"${type}; charset=utf-8\", {reinterpret_cast<const char*>(kAsset${index}), ${size}}},\n")
  math(EXPR index "${index} + 1")
endforeach()
file(WRITE "${OUTPUT}.tmp" "// Made at build time from console/page/ by console/embed_page.cmake.
#include \"console/page_assets.h\"

namespace qunbot {
namespace {

${arrays}
const PageAsset kAssets[] = {
${table}};

}  // namespace

const PageAsset* FindPageAsset(std::string_view path) {
  for (const PageAsset& asset : kAssets) {
    if (asset.path == path) return &asset;
  }
  return nullptr;
}

}  // namespace qunbot
")
execute_process(COMMAND ${CMAKE_COMMAND} -E copy_if_different "${OUTPUT}.tmp" "${OUTPUT}")
