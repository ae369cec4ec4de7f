// The search screen: start-up, the title lines, the criteria panel, the separator line with
// its title, the display frame, and the small writers every step shares.
#include <algorithm>

#include "lib/cursor.h"
#include "lib/file_params.h"
#include "lib/messages.h"
#include "lib/store/group_open.h"
#include "lib/text_helpers.h"
#include "search/search_program.h"

namespace lume::ktx250 {
namespace {

Str blanks(int n) { return Str(static_cast<std::size_t>(std::max(n, 0)), ' '); }

// Panel texts are laid out for key widths up to 17; a wider key would push them past column
// 80, and the engine writes on into the next row, so they are cut at the row's end.
void showInRow(SharedBlock& b, int row, int col, const Str& text, const Str& code) {
    if (col < 1 || col > 80) return;
    showAt(b, row * 100 + col, text.substr(0, static_cast<std::size_t>(81 - col)), code);
}

}  // namespace

int keyWidth(const SharedBlock& b) { return b.RB15; }
int textWidth(const SharedBlock& b) { return b.TXTLEN; }
int windowLeft(const SharedBlock& b) { return std::max(0, (78 - std::clamp<int>(b.TXTLEN, 0, 76)) / 2); }

int moreTextMarkerAt(const SharedBlock& b) {
    // The window's right corner is at column M + W + 2; the six cells of the marker end before it.
    const int corner = windowLeft(b) + std::clamp<int>(b.TXTLEN, 0, 76) + 2;
    return 2300 + std::clamp(corner - 6, 1, 49);
}

void ClearMessageLines(SharedBlock& b) {
    showAt(b, 2401, Str(80, ' '), "02300000H");
    showAt(b, 2501, Str(80, ' '), "02300000H");
}

void groupTitle(SharedBlock& b) {
    showAt(b, 101, "", "0030000A");
    showAt(b, 170, "[" + TrimRight(b.GRNAM) + "]", "023000004");
    b.GRLAST = b.GRABB;
}

void programTitle(SharedBlock& b) {
    Str title = "Search & Modify";
    X9300(b, title);
}

void criteriaPanel(SharedBlock& b) {
    const int K = keyWidth(b);
    const Str label = "02300000H", bracket = "023000004";
    showInRow(b, 2, 2, "Subject" + blanks(K - 5), label);
    showInRow(b, 2, K + 4, "Scripture Ref." + blanks(15), label);
    showInRow(b, 2, K + 31, "Text Word" + blanks(8), label);
    showInRow(b, 2, K + 48, "Show" + blanks(18 - K), label);
    showInRow(b, 2, 69, "ToGo ", label);
    showInRow(b, 2, 75, "Found", label);
    showInRow(b, 3, 1, "[" + blanks(K) + "]", bracket);
    showInRow(b, 3, K + 3, "[" + blanks(25) + "]", bracket);
    showInRow(b, 3, K + 30, "[" + blanks(15) + "]", bracket);
    showInRow(b, 3, K + 47, "[   ]", bracket);
    if (17 - K > 0) showInRow(b, 3, K + 52, blanks(17 - K), bracket);
    showInRow(b, 3, 69, "[    ]", bracket);
    showInRow(b, 3, 75, "[    ]", bracket);
}

Str separatorLine(int W, const Str& title) {
    // A text window wider than the screen allows, or a title wider than the window, would
    // need a negative number of rules: both are held to what fits, so the line stays 80.
    W = std::clamp(W, 0, 76);
    const Str t = title.substr(0, static_cast<std::size_t>(W));
    const int L = static_cast<int>(t.size());
    const int a = (78 - W) / 2, c = (W - L) / 2, d = (W - L) - c, e = 78 - L - a - c - d;
    auto rule = [](int n) { return Str(static_cast<std::size_t>(std::max(n, 0)), '\xCD'); };
    return rule(a) + "\xCB" + rule(c) + t + rule(d) + "\xCB" + rule(e);
}

void drawSeparator(SharedBlock& b, const Str& title) {
    b.zitem[1] = separatorLine(textWidth(b), title);
    b.zlvl[1] = 4;
    b.zcnt = 1;
    b.z0 = 1001;
    b.z2 = "9900";
    CURSOR(b);
}

void drawDisplayFrame(SharedBlock& b) {
    groupTitle(b);
    programTitle(b);
    criteriaPanel(b);
    showAt(b, 401, " Main:", "02300000H");
    showAt(b, 467, "Mode:", "02300000H");
    showAt(b, 501, "Other:", "02300000H");
    showAt(b, 550, "Ref:", "02300000H");
    drawSeparator(b, "[Information]");
    const int M = windowLeft(b), W = std::clamp<int>(textWidth(b), 0, 76);
    for (int r = 11; r <= 22; ++r) {
        showAt(b, r * 100 + M + 1, "\xBA", "023");
        showAt(b, r * 100 + M + W + 2, "\xBA", "023");
    }
    b.zitem[1] = "\xC8" + Str(static_cast<std::size_t>(W), '\xCD') + "\xBC";
    b.zlvl[1] = 4;
    b.zcnt = 1;
    b.z0 = static_cast<Int>(2300 + M + 1);
    b.z2 = "9900";
    CURSOR(b);
}

void showCount(SharedBlock& b, int pos, int value) { showAt(b, pos, RightNumber(value, 4), "0230000044"); }

void showMode(SharedBlock& b, const SearchState& s) {
    showAt(b, 348 + keyWidth(b), s.criteria.newMode ? "New" : "All", "023000004");
}

Str shownForm(const Str& criterion) {
    Str shown = criterion;
    if (!shown.empty() && shown.back() == ' ') shown.back() = '\x11';
    return shown;
}

void rowPrompt(SharedBlock& b, const Str& prompt) {
    Str line = blanks(CentreColumn(prompt)) + prompt;
    showAt(b, 2501, PadRight(line, 80), "02300000H");
}

void showMessage(SharedBlock& b, const Str& text) {
    Str message = text;
    X1900(b, message);
}

void warnTune(SharedBlock& b) {
    b.z2 = "0004";
    CURSOR(b);
}

void cursorOn(SharedBlock& b) {
    b.z2 = "9200";
    CURSOR(b);
}

Step startUp(SharedBlock& b, SearchState& s) {
    b.MSGP = 4;
    b.XPMAX = 4;
    for (std::size_t i = 0; i < 4; ++i) b.XPWANT[i + 1] = kWantedFiles[i];
    b.XPWANT[5] = "";
    b.zexit2 = 0;
    X9150(b);
    if (Str why = store::openGroup(b); !why.empty()) showMessage(b, why);
    groupTitle(b);
    programTitle(b);
    if (b.FRAMED) {
        showAt(b, 402, " Main:" + blanks(34), "02300000H");
        showAt(b, 441, blanks(26) + "Mode:" + blanks(9), "02300000H");
        showAt(b, 502, "Other:" + blanks(44), "02300000H");
        showAt(b, 550, "Ref:" + blanks(26), "02300000H");
        criteriaPanel(b);
        drawSeparator(b, "[Information]");
        b.FRAMED = 0;
    }
    drawDisplayFrame(b);
    b.FRAMED = 1;

    RecordView& v = s.view;
    v.areaMain = v.areaAlts = v.areaRefs = v.areaText = false;
    v.found = 0;
    v.foundShown = -1;
    b.CHGCNT = 0;
    s.criteria.newMode = b.CFOPT109 == "Y";
    s.searchSeenCheck = b.CFOPT110 == "Y" ? 0 : 1;
    showMode(b, s);
    return Step::Entry;
}

}  // namespace lume::ktx250
