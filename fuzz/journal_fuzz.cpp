// Recovery on any rollback journal: the input is a list of entries, each sealed with its real
// checksum so that the fuzzer reaches the checks behind it (a raw piece may follow, to cut or
// damage the journal). The group has two small files and a third file stands outside the
// library; whatever the journal says, that file and the names beside it never change, and no
// group file grows past what the journal holds for it.
//
// Entry kinds, by the first byte of each piece:
//   'F' drive, 8-byte old size, name bytes   a file entry (the index taken in order)
//   'R' file, 8-byte offset, bytes            a range entry
//   'H' bytes                                  a header naming that group instead of XR
//   anything else                              raw bytes appended as they are
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "fuzz/fuzz_platform.h"
#include "lib/store/group_place.h"
#include "lib/store/journal.h"
#include "lib/store/transaction.h"

namespace {

long long int64(std::string_view d) {
    unsigned long long v = 0;
    for (std::size_t i = 0; i < 8 && i < d.size(); ++i) v |= static_cast<unsigned long long>(static_cast<unsigned char>(d[i])) << (8 * i);
    return static_cast<long long>(v);
}

std::string contents(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace lume;
    static fuzz::FuzzHome home;
    // Beside the home, and removed with it when the process ends.
    static const struct Outside {
        std::filesystem::path path = home.path().parent_path() / (home.path().filename().string() + "-outside");
        Outside() { std::filesystem::create_directories(path); }
        ~Outside() {
            std::error_code ec;
            std::filesystem::remove_all(path, ec);
        }
    } outsideFolder;
    const std::filesystem::path& outside = outsideFolder.path;
    home.reset();
    const std::string text(40, 'a'), ext(20, 'b'), victim = "my own notes";
    home.write("XRTEXT.001", text);
    home.write("XRKEXT.001", ext);
    std::ofstream(outside / "XRTEXT.001", std::ios::binary) << victim;

    std::string journal;
    bool header = false;
    std::uint32_t files = 0;
    for (std::string_view piece : fuzz::splitInput(data, size, 64)) {
        if (piece.empty()) continue;
        const char kind = piece[0];
        piece.remove_prefix(1);
        if (!header && kind != 'H') journal += store::journalHeader("XR");
        header = true;
        if (kind == 'H') {
            journal += store::journalHeader(Str(piece.substr(0, 8)));
        } else if (kind == 'F' && piece.size() >= 9) {
            journal += store::journalFileEntry(files++, {piece[0], std::string(piece.substr(9)), int64(piece.substr(1))});
        } else if (kind == 'R' && piece.size() >= 9) {
            journal += store::journalRangeEntry({static_cast<unsigned char>(piece[0]) % 4u, int64(piece.substr(1)), std::string(piece.substr(9))});
        } else {
            journal += std::string(piece);
        }
    }
    const store::GroupPlace place = store::groupPlaceAt(home.path(), "XR");
    home.write(place.journal.filename().string(), journal);
    store::recoverGroup(place, std::chrono::milliseconds(0));

    if (contents(outside / "XRTEXT.001") != victim) std::abort();
    for (const auto& e : std::filesystem::directory_iterator(outside))
        if (e.path().filename() != "XRTEXT.001") std::abort();
    std::error_code ec;
    // A file grows back at most to an old size whose bytes the journal holds.
    if (std::filesystem::file_size(home.path() / "XRTEXT.001", ec) > text.size() + journal.size()) std::abort();
    if (std::filesystem::file_size(home.path() / "XRKEXT.001", ec) > ext.size() + journal.size()) std::abort();
    return 0;
}
