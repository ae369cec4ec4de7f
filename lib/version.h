// The version of the suite: one for every program and tool, the project's version as the build
// sets it. "--version" prints it after the program's name.
#pragma once
#include <string_view>

namespace lume {

std::string_view suiteVersion();

}  // namespace lume
