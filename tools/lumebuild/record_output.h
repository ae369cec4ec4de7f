// Writing a new file of a group in one go: fixed-length records, or text lines with CR LF.
#pragma once
#include <filesystem>
#include <string>
#include <vector>

#include "lib/block.h"

namespace lume::lumebuild {

// Records 1, 2, ... of `length` bytes each (each cut or zero-filled to it). "" when written,
// otherwise what went wrong, naming the file.
std::string writeRecordFile(const std::filesystem::path& path, int length, const std::vector<std::string>& records);

std::string writeTextLines(const std::filesystem::path& path, const std::vector<Str>& lines);

// "the file could not be written: <reason>" for a failed file operation.
std::string fileProblem(const std::filesystem::path& path, const char* what, std::string_view reason);

}  // namespace lume::lumebuild
