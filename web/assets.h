// The style sheet and the one script of the pages, built into the program from web/style.css
// and web/pages.js (the build puts them in web_assets.cpp), so that no request is answered from
// a file.
#pragma once
#include <string_view>

namespace lume::web {

std::string_view styleCss();
std::string_view pagesJs();

}  // namespace lume::web
