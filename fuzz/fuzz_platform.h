// What the fuzz targets of readers that work on files share: headless platform services, a
// library home in a temporary folder of this process (removed when it ends) with every drive
// pointing at it, and the input cut into the files a reader is given.
#pragma once
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"
#include "platform/files/drives.h"
#include "platform/files/file_table.h"
#include "platform/headless_console.h"
#include "platform/platform.h"
#include "platform/settings.h"

namespace lume::fuzz {

// Where a real program would have ended.
struct Ended : std::runtime_error {
    Ended() : std::runtime_error("program ended") {}
};

class NoProcesses : public Processes {
public:
    [[noreturn]] void endProgram(int, const std::string&) override { throw Ended(); }
    std::string handOver(const std::string&, const std::string&) override { return "not started"; }
    int runShell() override { return 0; }
};

class FuzzHome {
public:
    FuzzHome() {
        std::string pattern = (std::filesystem::temp_directory_path() / "lume-fuzz-XXXXXX").string();
        if (!mkdtemp(pattern.data())) std::abort();
        path_ = pattern;
        drives_ = new Drives(path_);
        files_ = new FileTable(*drives_, settings_);
        console_.setIdleLimit(0);
        Platform p{&console_, &clock_, nullptr, &processes_};
        p.settings = &settings_;
        p.drives = drives_;
        p.files = files_;
        installPlatform(p);
    }
    // A run that ends with a finding stops at once and leaves its folder (under TMPDIR) behind.
    ~FuzzHome() {
        files_->closeAll();
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    FuzzHome(const FuzzHome&) = delete;
    FuzzHome& operator=(const FuzzHome&) = delete;
    const std::filesystem::path& path() const { return path_; }
    HeadlessConsole& console() { return console_; }
    FileTable& files() { return *files_; }

    // Every file closed and removed, and `enters` Enter keys ready for the messages shown.
    void reset(int enters = 8) {
        files_->closeAll();
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(path_, ec)) std::filesystem::remove_all(e.path(), ec);
        while (console_.keysLeft() > 0) console_.pollKey();
        for (int i = 0; i < enters; ++i) console_.press("\r");
    }
    void write(const std::string& name, std::string_view bytes) const {
        std::ofstream(path_ / name, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }

private:
    std::filesystem::path path_;
    HeadlessConsole console_;
    FixedClock clock_;
    NoProcesses processes_;
    Settings settings_;
    Drives* drives_ = nullptr;    // kept until the process ends: the platform points at them
    FileTable* files_ = nullptr;
};

// The input cut at every "\n@@\n" into at most `parts` pieces, fewer when it has fewer cuts.
inline std::vector<std::string_view> splitInput(const std::uint8_t* data, std::size_t size, std::size_t parts) {
    std::string_view in(reinterpret_cast<const char*>(data), size);
    std::vector<std::string_view> out;
    constexpr std::string_view sep = "\n@@\n";
    while (out.size() + 1 < parts) {
        const std::size_t at = in.find(sep);
        if (at == std::string_view::npos) break;
        out.push_back(in.substr(0, at));
        in.remove_prefix(at + sep.size());
    }
    out.push_back(in);
    return out;
}

}  // namespace lume::fuzz
