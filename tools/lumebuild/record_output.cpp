#include "tools/lumebuild/record_output.h"

#include "platform/files/record_file.h"
#include "platform/files/text_file.h"

namespace lume::lumebuild {

std::string fileProblem(const std::filesystem::path& path, const char* what, std::string_view reason) {
    return path.filename().string() + " could not be " + what + ": " + std::string(reason);
}

std::string writeRecordFile(const std::filesystem::path& path, int length, const std::vector<std::string>& records) {
    RecordFile f;
    if (FileResult r = f.open(path, length); r != FileResult::Ok) return fileProblem(path, "created", describe(r));
    std::string data;
    data.reserve(records.size() * static_cast<std::size_t>(length));
    for (const std::string& rec : records) {
        std::string one = rec.substr(0, static_cast<std::size_t>(length));
        one.resize(static_cast<std::size_t>(length), '\0');
        data += one;
    }
    if (FileResult r = f.writeRecords(1, data); r != FileResult::Ok) return fileProblem(path, "written", describe(r));
    if (FileResult r = f.close(); r != FileResult::Ok) return fileProblem(path, "closed", describe(r));
    return "";
}

std::string writeTextLines(const std::filesystem::path& path, const std::vector<Str>& lines) {
    TextFile f;
    if (FileResult r = f.open(path, TextMode::Output); r != FileResult::Ok) return fileProblem(path, "created", describe(r));
    for (const Str& line : lines)
        if (FileResult r = f.writeLine(line); r != FileResult::Ok) return fileProblem(path, "written", describe(r));
    if (FileResult r = f.close(); r != FileResult::Ok) return fileProblem(path, "written", describe(r));
    return "";
}

}  // namespace lume::lumebuild
