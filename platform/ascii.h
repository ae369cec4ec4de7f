// Capitals of the letters a..z only, whatever the locale: file names, setting keys and group
// abbreviations are matched this way (the code page's letters beyond ASCII are left as they are).
#pragma once
#include <string>
#include <string_view>

namespace lume {

inline std::string asciiUpper(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

}  // namespace lume
