// Printing: the print menu and its change dialog, the printer-ready test, and the record laid
// out as 3x5 cards or continuous lines and written to the printer port or a text file.
#include "search/print.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "lib/cursor.h"
#include "lib/file_numbers.h"
#include "lib/open_flags.h"
#include "platform/cp437.h"
#include "platform/files/drives.h"
#include "platform/printer.h"
#include "lib/lowlevel.h"
#include "lib/menubar.h"
#include "lib/messages.h"
#include "lib/record_io.h"
#include "lib/text_helpers.h"
#include "platform/files/file_table.h"
#include "platform/platform.h"
#include "search/search_program.h"

namespace lume::ktx250 {
namespace {

constexpr int kPrintMenu = 4;  // menus 1 to 3 belong to the record display

bool blank(const Str& s) { return s.find_first_not_of(' ') == Str::npos; }

// The stored layout values, as this run prints with them. A width outside the dialog's
// limits (a configuration never set up) would leave no room for the heading or the break.
int printWidth(const SharedBlock& b) { return std::clamp<int>(b.RB17, kMinPrintWidth, kMaxPrintWidth); }
bool cardFormat(const SharedBlock& b) { return b.PRTFMT != "C"; }
int printerNumber(const SharedBlock& b) {
    return b.PRTNUM.size() == 1 && b.PRTNUM[0] >= '1' && b.PRTNUM[0] <= '3' ? b.PRTNUM[0] - '0' : 0;
}

// ---------------------------------------------------------------- the printer test

bool printerReady(SharedBlock& b) {
    Int port = static_cast<Int>(printerNumber(b));
    Int ready = 0;
    PRNREADY(port, ready);
    if (dbg(b, 'D')) showMessage(b, "In 1099: z0%, ready%=" + numberText(port) + numberText(ready));
    // The flag is for printers that cannot report their state; a port that does not exist
    // stays not ready, as there is nothing to write to.
    if (b.CFOPT200 == "Y" && port != 0) ready = -1;
    return ready == -1;
}

// ---------------------------------------------------------------- the change dialog

enum class Dialog { Format, Width, Printer, Verses, File, Menu, Leave };

// Where the dialog ends: the print menu again, or out of printing with an exit code.
struct Move {
    Dialog to;
    Int code = 0;  // for Leave: the exit code to return with
};

Move leaveOn(SharedBlock& b) {
    if (b.zesc != 0) return {Dialog::Leave, 0};
    return {Dialog::Leave, b.zexit};
}

bool digitsOnly(const Str& s) { return !s.empty() && s.find_first_not_of("0123456789") == Str::npos; }

const Str kFileLabel = "Print file: ";
constexpr int kFileNameLength = 40;  // the configuration's field

// The names a print must never overwrite: the library's own files (group files, floppies,
// journals, locks, the menu and defaults files, the settings, the programs).
bool libraryFileName(const std::filesystem::path& file) {
    Str name = file.filename().string();
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const std::size_t dot = name.rfind('.');
    const Str base = name.substr(0, dot), ext = dot == Str::npos ? Str() : name.substr(dot + 1);
    static const char* const kinds[] = {"SQL", "DDF", "LCK", "JNL", "PLN", "IX1", "TMP", "EXE", "INI"};
    for (const char* k : kinds)
        if (ext == k) return true;
    if (ext.size() == 3 && ext.find_first_not_of("0123456789") == Str::npos) return true;  // XRTEXT.001
    if (ext.empty() && (base == "KTXFLT" || (base.size() > 4 && base.ends_with("FILE")))) return true;
    return base.starts_with("KTX") || name == "BYEMSG.DAT";
}

// Why a name cannot be the print file, or "" when it can. Names are resolved through the
// drives like every file of the programs: a name without a drive lies in the library home, one
// with a drive letter in that drive's folder (a folder of the user's own when the settings
// point the drive there), and none can leave its drive's folder.
Str printFileProblem(const Str& name) {
    if (blank(name)) return "Give the name of the print file.";
    if (printerPort(name) != 0) return "For " + name + " use the Printer item.";
    if (!platform().drives) return "Error in filename syntax. Re-enter.";
    const ResolvedName where = platform().drives->resolve(name);
    if (where.result == FileResult::DriveNotReady) return "The drive of " + name + " is not ready.";
    if (where.result != FileResult::Ok) return "Error in filename syntax. Re-enter.";
    std::error_code ec;
    if (where.exists && std::filesystem::is_directory(where.path, ec)) return name + " is a folder.";
    if (libraryFileName(where.path)) return name + " is a library file.";
    return "";
}

Move changeDialog(SharedBlock& b, PrintState& p) {
    showAt(b, 2401, "Print in Continuous or 3x5 format: " + b.PRTFMT.substr(0, 1), "02300000H");
    showAt(b, 2410, "C", "023000000");
    showAt(b, 2424, "3", "023000000");
    showAt(b, 2441, "Print width: " + std::to_string(printWidth(b)), "02300000H");
    showAt(b, 2460, "LPTn: " + b.PRTNUM.substr(0, 1), "02300000H");
    showAt(b, 2469, Str("Verses: ") + (p.verses ? "Y" : "N"), "02300000H");
    showAt(b, 2501, PadRight(kFileLabel + TrimRight(b.CFTEXT), 80), "02300000H");
    Dialog field = Dialog::Format;
    for (int guard = 0; guard < 100000; ++guard) {
        switch (field) {
        case Dialog::Format: {
            readAt(b, 2436, b.PRTFMT.substr(0, 1), -1, "C030000011");
            const Str v = TrimRight(b.z);
            const bool ok = v == "C" || v == "3";
            if (b.zesc != 0 || b.zexit == 1 || b.zexit == 5) return leaveOn(b);
            if (b.zexit == 2) return {Dialog::Menu};
            if (ok) b.PRTFMT = v;
            if (b.zexit == 3 || b.zexit == 4 || (b.zexit == 0 && ok)) field = Dialog::Width;
            break;
        }
        case Dialog::Width: {
            readAt(b, 2454, std::to_string(printWidth(b)), 2, "C030000011");
            const Str v = TrimRight(b.z);
            const int n = digitsOnly(v) ? std::stoi(v) : 0;
            const bool ok = n >= kMinPrintWidth && n <= kMaxPrintWidth;
            if (b.zesc != 0 || b.zexit == 1 || b.zexit == 5) return leaveOn(b);
            if (ok) b.RB17 = static_cast<Int>(n);
            if (b.zexit == 2) field = Dialog::Format;
            else if (b.zexit == 3 || (b.zexit == 0 && ok)) field = Dialog::Printer;
            else if (b.zexit == 4) return {Dialog::Menu};
            break;
        }
        case Dialog::Printer: {
            readAt(b, 2466, b.PRTNUM.substr(0, 1), -1, "C030000011");
            const Str v = TrimRight(b.z);
            const bool ok = v.size() == 1 && v[0] >= '1' && v[0] <= '3';
            if (b.zesc != 0 || b.zexit == 1 || b.zexit == 5) return leaveOn(b);
            if (ok) b.PRTNUM = v;
            if (b.zexit == 2) field = Dialog::Width;
            else if (b.zexit == 3 || b.zexit == 4 || (b.zexit == 0 && ok)) field = Dialog::Verses;
            break;
        }
        case Dialog::Verses: {
            // Y: the text of each scripture reference is printed after the item's text.
            readAt(b, 2477, p.verses ? "Y" : "N", -1, "C030000011");
            const Str v = TrimRight(b.z);
            const bool ok = v == "Y" || v == "N";
            if (b.zesc != 0 || b.zexit == 1 || b.zexit == 5) return leaveOn(b);
            if (ok) p.verses = v == "Y";
            if (b.zexit == 2) field = Dialog::Printer;
            else if (b.zexit == 3 || b.zexit == 4 || (b.zexit == 0 && ok)) field = Dialog::File;
            break;
        }
        case Dialog::File: {
            // The file the File item writes to; case kept, as the name is created as typed.
            readAt(b, 2501 + static_cast<int>(kFileLabel.size()), TrimRight(b.CFTEXT), kFileNameLength, "1030000011");
            const Str v = TrimRight(b.z);
            if (b.zesc != 0 || b.zexit == 1 || b.zexit == 5) return leaveOn(b);
            const Str why = printFileProblem(v);
            if (why.empty()) b.CFTEXT = PadRight(v, kFileNameLength);
            if (b.zexit == 2) field = Dialog::Verses;
            else if (b.zexit == 3) field = Dialog::Format;
            else if (!why.empty()) {
                showMessage(b, why);
                showAt(b, 2501, PadRight(kFileLabel + TrimRight(b.CFTEXT), 80), "02300000H");
            } else if (b.zexit == 4 || b.zexit == 0) return {Dialog::Menu};
            break;
        }
        default: return {Dialog::Menu};
        }
    }
    return {Dialog::Menu};
}

// ---------------------------------------------------------------- printing the record

// The title and the text lines from the title record up to the end of the text; music lines
// only when the configuration prints them.
std::vector<Str> recordTexts(SharedBlock& b, const SearchState& s) {
    std::vector<Str> texts;
    const TextRecord& rec = recordValues().text.record;
    Int next = s.view.title;
    for (int guard = 0; guard <= kMaxRecordNumber && next > 0; ++guard) {
        if (!readTextRecord(b, next, 1130.0f) || rec.status < kTextLine) break;
        next = rec.forward;
        if (isMusicLine(rec.text) && b.CFOPT198 != "Y") continue;
        texts.push_back(rec.text);
    }
    return texts;
}

// The text of the item's references after its own, when the Change dialog asked for it: a
// paragraph break, then for each reference its display form and its numbered verses, a break
// between two; with no Bible to read, the reason in their place.
void appendVerses(SharedBlock& b, SearchState& s, std::vector<Str>& texts) {
    const ItemVerses iv = itemVerses(b, s, itemReferences(b, s));
    if (!iv.problem.empty()) {
        texts.push_back("");
        texts.push_back(iv.problem);
        return;
    }
    for (const ItemVerses::Passage& passage : iv.passages) {
        texts.push_back("");
        texts.push_back(passage.heading);
        for (const Str& v : passage.verses) texts.push_back(v);
        if (!passage.problem.empty()) texts.push_back(passage.problem);
    }
}

void writeLines(const std::vector<Str>& lines, FileResult& result) {
    TextFile* f = platform().files ? platform().files->text(kPrintFileNo) : nullptr;
    if (!f) {
        result = FileResult::NotOpen;
        return;
    }
    for (const Str& l : lines)
        if (result == FileResult::Ok) result = f->writeLine(l);
}

// Closes file 14; a printer port sends its text now. The failure, with the print command's
// own words when it gave any, goes into `reason`.
void closePrintFile(FileResult& result, Str& reason) {
    if (FileTable* t = platform().files) {
        if (TextFile* f = t->text(kPrintFileNo)) {
            const FileResult c = f->close();
            if (result == FileResult::Ok) result = c;
            reason = TrimRight(f->printMessage());
        }
        t->close(kPrintFileNo);
    }
}

// Asked when the print file exists already: "A" to add this print after what it holds (the
// cards of a sermon kept together in one file), "R" to replace it; "" for Esc (back to the
// print menu, nothing written).
Str appendOrReplace(SharedBlock& b, const Str& name) {
    const Str question = "File " + name + " exists. A'ppend or R'eplace: ";
    for (int guard = 0; guard < 100000; ++guard) {
        showAt(b, 2401, PadRight(question, 80), "02300000H");
        readAt(b, 2401 + static_cast<int>(question.size()), "A", -1, "C030000011");
        const Str v = TrimRight(b.z);
        if (b.zesc != 0 || b.zexit == 1 || b.zexit == 5) break;
        if (v == "A" || v == "R") {
            showAt(b, 2401, Str(80, ' '), "02300000");
            return v;
        }
    }
    showAt(b, 2401, Str(80, ' '), "02300000");
    return "";
}

// Where a print went, as the message box has room for it: the end of a long path.
Str shownPath(const std::filesystem::path& path) {
    constexpr std::size_t room = 52 - 12;  // the box's text less "Printed to " and "."
    Str shown = utf8ToCp437(path.string());
    if (shown.size() > room) shown = "..." + shown.substr(shown.size() - (room - 3));
    return shown;
}

// Prints the record; false when the output could not be opened (back to the print menu).
bool printOut(SharedBlock& b, SearchState& s) {
    PrintState& p = s.print;
    const bool toFile = printerPort(p.outputName) == 0;
    std::filesystem::path written;
    if (!fileOpen(kPrintFileNo)) {
        Str mode = "O";
        if (toFile) {
            if (const Str why = printFileProblem(p.outputName); !why.empty()) {
                modeWord(b, "Message ");
                showMessage(b, why);
                return false;
            }
            const ResolvedName where = platform().drives->resolve(p.outputName);
            written = where.path;
            if (where.exists) {
                mode = appendOrReplace(b, p.outputName);
                if (mode.empty()) return false;
            }
        }
        Int result = 0;
        XOPEN(b, mode, p.outputName, result);
        if (result != 0) {
            modeWord(b, "Message ");
            showMessage(b, "Error in filename syntax. Re-enter.");
            return false;
        }
    }
    textFloppyOpen(b, s, s.view.textFloppy);
    if (b.zexit2 != 0) {
        FileResult ignored = FileResult::Ok;
        Str none;
        closePrintFile(ignored, none);
        return true;
    }
    modeWord(b, "Print   ");
    ++p.printedCount;
    PrintLayout layout;
    layout.cards = cardFormat(b);
    layout.width = printWidth(b);
    layout.subject = s.view.highlighted.empty() ? s.view.mainSubject : s.view.highlighted;
    layout.printed = p.printedCount;
    FileResult result = FileResult::Ok;
    std::vector<Str> texts = recordTexts(b, s);
    if (p.verses) appendVerses(b, s, texts);
    writeLines(layOutRecord(layout, texts), result);
    Str reason;
    closePrintFile(result, reason);
    if (result != FileResult::Ok) {
        Str message = "The print to " + p.outputName + " failed: " + Str(describe(result));
        if (!reason.empty()) message += " (" + reason + ")";
        showMessage(b, message + ".");
    } else if (toFile && !written.empty()) {
        showMessage(b, "Printed to " + shownPath(written) + ".");
    }

    read::indexOpen(b, s.files);
    if (b.zexit2 != 0) {
        modeWord(b, "Search  ");
        return true;
    }
    modeWord(b, "Display ");
    b.zexit2 = 0;
    return true;
}

}  // namespace

void XOPEN(SharedBlock&, const Str& mode, const Str& name, Int& result) {
    result = 1;
    FileTable* t = platform().files;
    if (!t || blank(name)) return;
    const TextMode m = mode == "A" ? TextMode::Append : TextMode::Output;
    if (t->openText(kPrintFileNo, name, m, TextFormat::Print) != FileResult::Ok) return;
    result = 0;
}

void printMenu(SharedBlock& b, SearchState& s) {
    PrintState& p = s.print;
    bool again = false;
    for (int guard = 0; guard < 100000; ++guard) {
        if (again) p.outputName.clear();
        again = true;
        showAt(b, 473, "Input   ", "023000002");
        if (p.outputName.empty()) p.outputName = TrimRight(b.CFTEXT);
        const Str format = cardFormat(b) ? " in 3x5 card format" : " in Continuous format";
        b.PRCH = "Selection:  ";
        b.MENU = kPrintMenu;
        b.PMAX = 3;
        b.ITEM[1] = "Printer";
        b.DESCR[1] = "Output to your printer" + format;
        b.ITEM[2] = "File";
        b.DESCR[2] = "Output to file " + p.outputName + format;
        b.ITEM[3] = "Change";
        b.DESCR[3] = "Change filename, format or LPTn:";
        X2650(b);
        b.MSGP = 4;
        b.zmexit = 0;
        const int chosen = menuChoice(b);
        ClearMessageLines(b);
        const Int code = b.zexit2;
        if (code == 1 || code == 5) return;
        if (code == 4) continue;
        if (b.zesc2 != 0) {
            b.zexit2 = 0;
            return;
        }
        if (chosen == 1) {
            p.outputName = "LPT" + std::to_string(printerNumber(b)) + ":";
            if (!printerReady(b)) {
                modeWord(b, "Message ");
                showMessage(b, "Printer is not ready.");
                continue;
            }
            if (printOut(b, s)) return;
            continue;
        }
        if (chosen == 2) {
            if (printOut(b, s)) return;
            continue;
        }
        const Move m = changeDialog(b, p);
        ClearMessageLines(b);
        if (m.to == Dialog::Leave) {
            b.zexit2 = m.code;
            return;
        }
    }
    b.zexit2 = 0;
}

}  // namespace lume::ktx250
