/*
 * Turns the text of the settings file into a map of upper-case keys and answers lookups from the
 * environment first, then from that map. Loading checks the file, reads it whole and hands the
 * text to the parser, which also stores the home and the environment lookup. Lines that cannot be
 * parsed become warnings rather than errors. The environment is asked again at each lookup, while
 * file values stay as they were when parsed.
 */
#include "platform/settings.h"
#include "platform/ascii.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace lume {
namespace {

// The result is a view into s, so it lives only as long as the text behind it.
std::string_view trim(std::string_view s) {
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return s;
}

}  // namespace

Environment processEnvironment() {
    return [](const std::string& name) -> std::optional<std::string> {
        const char* v = std::getenv(name.c_str());
        if (!v) return std::nullopt;
        // Copied at once, because a later setenv or putenv may invalidate the pointer getenv gave.
        return std::string(v);
    };
}

Environment environmentFrom(std::map<std::string, std::string> vars) {
    return [vars = std::move(vars)](const std::string& name) -> std::optional<std::string> {
        auto it = vars.find(name);
        if (it == vars.end()) return std::nullopt;
        return it->second;
    };
}

namespace setting {
std::string drive(char letter) { return std::string("DRIVE_") + asciiUpper(std::string_view(&letter, 1)); }
std::string printer(int port) { return "LPT" + std::to_string(port); }
}  // namespace setting

std::string environmentName(std::string_view key) { return "LUMENBROOK_" + asciiUpper(key); }

Settings Settings::parse(std::string_view text, const std::filesystem::path& home,
                         const Environment& env) {
    Settings s;
    s.env_ = env;
    s.home_ = home;
    int lineNo = 0;
    while (!text.empty()) {
        auto end = text.find_first_of("\r\n");
        std::string_view line = text.substr(0, end);
        if (end == std::string_view::npos) {
            text = {};
        } else {
            bool crlf = text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n';
            text.remove_prefix(end + (crlf ? 2 : 1));
        }
        ++lineNo;
        line = trim(line);
        // Skipped lines have been counted already, so warnings give the line number an editor
        // shows. Sections do not separate keys: the same key under two headings is one setting.
        if (line.empty() || line[0] == '#' || line[0] == ';' || line[0] == '[') continue;
        auto eq = line.find('=');
        std::string_view key = eq == std::string_view::npos ? line : trim(line.substr(0, eq));
        if (eq == std::string_view::npos || key.empty()) {
            s.warnings_.push_back("line " + std::to_string(lineNo) + " is not KEY=VALUE: " +
                                  std::string(line));
            continue;
        }
        // Only the first '=' splits, so "SOUND=wav:a=b" keeps "wav:a=b". A repeated key takes its
        // last value, even an empty one: "LPT1=x" followed by "LPT1=" leaves LPT1 unset.
        s.values_[asciiUpper(key)] = std::string(trim(line.substr(eq + 1)));
    }
    return s;
}

Settings Settings::load(const std::filesystem::path& home, const Environment& env) {
    std::filesystem::path file = home / kSettingsFileName;
    // A settings file is a few lines; one that is not (a device, a huge or sparse file put
    // under its name) is not read at all, and the user is told.
    std::error_code ec;
    const auto status = std::filesystem::status(file, ec);
    const bool present = !ec && std::filesystem::exists(status);
    const bool regular = present && std::filesystem::is_regular_file(status);
    const auto size = regular ? std::filesystem::file_size(file, ec) : 0;
    // A file of exactly 1048576 bytes is still read.
    const bool usable = regular && !ec && size <= kSettingsFileCap;
    std::string text;
    if (usable) {
        std::ifstream in(file, std::ios::binary);
        if (in) {
            std::ostringstream ss;
            ss << in.rdbuf();
            text = ss.str();
        }
    }
    // Parsed even when no text was read, so that home and the environment overrides work without a
    // file.
    Settings s = parse(text, home, env);
    s.file_ = file;
    if (present && !usable)
        s.warnings_.insert(s.warnings_.begin(), file.string() + (regular ? " is larger than 1 MiB" : " is not a file") +
                                                    ": its settings were not read.");
    return s;
}

std::optional<std::string> Settings::get(std::string_view key) const {
    std::string k = asciiUpper(key);
    // A default-constructed Settings holds an empty function here, and calling that would throw.
    if (env_) {
        // A variable holding only blanks counts as not set and lets the file's value through.
        if (auto v = env_(environmentName(k)); v && !trim(*v).empty()) return std::string(trim(*v));
    }
    auto it = values_.find(k);
    if (it != values_.end() && !it->second.empty()) return it->second;
    return std::nullopt;
}

std::string Settings::get(std::string_view key, std::string_view fallback) const {
    auto v = get(key);
    return v ? *v : std::string(fallback);
}

std::string Settings::userHome() const {
    if (env_) {
        if (auto v = env_("HOME")) return *v;
    }
    return {};
}

}  // namespace lume
