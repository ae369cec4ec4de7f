// The few settings that fit the system to a machine: where each drive letter lives, the
// current drive, the printers and the sound output. They are read from one small file in the
// library home, KEY=VALUE lines, and every key can be overridden by an environment variable
// named LUMENBROOK_ + the key (LUMENBROOK_DRIVE_B, LUMENBROOK_LPT1, ...).
//
// File format: one KEY=VALUE per line; blanks around key and value are dropped; keys are
// case-insensitive; lines starting with # or ; are comments, [section] lines are ignored;
// DOS or Unix line ends. An empty value - in the file or in the environment - means "not
// set": the default applies.
#pragma once
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lume {

// Looks up an environment variable; nullopt when it is not set.
using Environment = std::function<std::optional<std::string>(const std::string& name)>;
Environment processEnvironment();
// A fixed environment, for tests and tools.
Environment environmentFrom(std::map<std::string, std::string> vars);

inline constexpr const char* kSettingsFileName = "lumenbrook.ini";
inline constexpr unsigned long long kSettingsFileCap = 1ULL << 20;

namespace setting {
std::string drive(char letter);  // "DRIVE_A" .. "DRIVE_Z": the directory of that drive
inline constexpr std::string_view kCurrentDrive = "CURRENT_DRIVE";  // a letter, default C
std::string printer(int port);   // "LPT1" .. "LPT3": the printer's command or path
inline constexpr std::string_view kSound = "SOUND";  // auto | device | null | wav:PATH
inline constexpr std::string_view kBible = "BIBLE";  // the SWORD module read for verse text
}  // namespace setting

// "LUMENBROOK_" + the key in upper case.
std::string environmentName(std::string_view key);

class Settings {
public:
    Settings() = default;  // no file, no environment: every default
    // Reads home/lumenbrook.ini if it exists (a missing file is no problem).
    static Settings load(const std::filesystem::path& home, const Environment& env = processEnvironment());
    // From the text of a settings file.
    static Settings parse(std::string_view text, const std::filesystem::path& home,
                          const Environment& env);

    // The environment's value, else the file's; nullopt when neither sets the key.
    std::optional<std::string> get(std::string_view key) const;
    std::string get(std::string_view key, std::string_view fallback) const;

    const std::filesystem::path& home() const { return home_; }
    const std::filesystem::path& file() const { return file_; }
    std::string sound() const { return get(setting::kSound, "auto"); }
    // The value of $HOME (for "~/" in paths), or empty.
    std::string userHome() const;

    // Lines of the file that could not be read, and values later found unusable.
    const std::vector<std::string>& warnings() const { return warnings_; }
    void warn(std::string text) const { warnings_.push_back(std::move(text)); }

private:
    std::map<std::string, std::string> values_;  // keys in upper case
    Environment env_;
    std::filesystem::path home_, file_;
    mutable std::vector<std::string> warnings_;
};

}  // namespace lume
