#include "platform/files/file_table.h"

namespace lume {

FileResult FileTable::openRecord(int number, std::string_view name, int recordLength,
                                 const RecordOpenOptions& options) {
    if (!validNumber(number)) return FileResult::BadFileNumber;
    if (isOpen(number)) return FileResult::AlreadyOpen;
    if (printerPort(name) != 0) return FileResult::WrongKind;
    ResolvedName where = drives_.resolve(name);
    if (where.result != FileResult::Ok) return where.result;
    auto file = std::make_unique<RecordFile>();
    FileResult r = file->open(where.path, recordLength, options);
    if (r == FileResult::Ok) records_[number] = std::move(file);
    return r;
}

FileResult FileTable::openText(int number, std::string_view name, TextMode mode, TextFormat format) {
    if (!validNumber(number)) return FileResult::BadFileNumber;
    if (isOpen(number)) return FileResult::AlreadyOpen;
    auto file = std::make_unique<TextFile>();
    FileResult r;
    if (int port = printerPort(name)) {
        if (mode == TextMode::Input) return FileResult::WrongKind;
        r = file->openPrinter(printerTarget(settings_, port));
    } else {
        ResolvedName where = drives_.resolve(name);
        if (where.result != FileResult::Ok) return where.result;
        r = file->open(where.path, mode, format);
    }
    if (r == FileResult::Ok) texts_[number] = std::move(file);
    return r;
}

bool FileTable::isOpen(int number) const { return records_.count(number) || texts_.count(number); }

RecordFile* FileTable::record(int number) {
    auto it = records_.find(number);
    return it == records_.end() ? nullptr : it->second.get();
}

TextFile* FileTable::text(int number) {
    auto it = texts_.find(number);
    return it == texts_.end() ? nullptr : it->second.get();
}

FileResult FileTable::close(int number) {
    if (!validNumber(number)) return FileResult::BadFileNumber;
    if (auto it = records_.find(number); it != records_.end()) {
        FileResult r = it->second->close();
        records_.erase(it);
        return r;
    }
    if (auto it = texts_.find(number); it != texts_.end()) {
        FileResult r = it->second->close();
        texts_.erase(it);
        return r;
    }
    return FileResult::NotOpen;
}

FileResult FileTable::closeAll() {
    FileResult first = FileResult::Ok;
    auto note = [&](FileResult r) {
        if (first == FileResult::Ok && r != FileResult::Ok) first = r;
    };
    for (auto& [n, f] : records_) note(f->close());
    for (auto& [n, f] : texts_) note(f->close());
    records_.clear();
    texts_.clear();
    return first;
}

}  // namespace lume
