#include "lib/print_layout.h"

#include <algorithm>

#include "lib/record_io.h"
#include "lib/text_helpers.h"

namespace lume {
namespace {

bool blank(const Str& s) { return s.find_first_not_of(' ') == Str::npos; }

Str fit(const Str& s, int n) { return PadRight(s, n); }

// One printed line out of the text so far: the text before the last blank that leaves it
// within the width, or, without such a blank, w - 2 characters. `rest` gets what follows.
Str breakLine(const Str& text, int w, Str& rest) {
    if (static_cast<int>(text.size()) <= w) {
        rest.clear();
        return text;
    }
    for (int p = w - 1; p >= 1; --p) {
        if (text[static_cast<std::size_t>(p - 1)] == ' ') {
            rest = text.substr(static_cast<std::size_t>(p));
            return text.substr(0, static_cast<std::size_t>(p - 1));
        }
    }
    rest = text.substr(static_cast<std::size_t>(w - 2));
    return text.substr(0, static_cast<std::size_t>(w - 2));
}

}  // namespace

Str cardNumber(int printed, int card) {
    Str n = numberText(static_cast<double>(printed) + card / 10.0);
    if (!n.empty() && n[0] == ' ') n.erase(0, 1);
    return n;
}

std::vector<Str> layOutRecord(const PrintLayout& layout, const std::vector<Str>& texts) {
    const int w = std::max(layout.width, 8);
    std::vector<Str> out;
    int card = 1, counter = 0;
    auto heading = [&](const Str& subject) {
        const Str n = cardNumber(layout.printed, card);
        const int room = std::max<int>(6, static_cast<int>(n.size()));
        out.push_back(fit(subject, w - room) + Str(static_cast<std::size_t>(room) - n.size(), ' ') + n);
    };
    heading(layout.subject);
    out.push_back("  ");
    counter = 3;
    auto emit = [&](const Str& line) {
        if (layout.cards && counter > kCardLines - 1) {
            out.push_back("");
            ++card;
            heading(TrimRight(layout.subject) + " (Cont.)");
            out.push_back("");
            counter = 3;
        }
        // Blanks left at a line's end by the joining of the text records show on no paper.
        out.push_back(blank(line) ? line : TrimRight(line));
        ++counter;
    };

    Str soFar, rest;
    std::size_t next = 0;
    bool end = false;
    for (int taken = 1;; ++taken) {
        Str text;
        if (next < texts.size())
            text = texts[next++];
        else
            end = true;
        // Finished before a new card is begun, so that a text filling its last card exactly
        // does not leave a card holding only its heading.
        if (blank(rest) && end) break;
        Str t = TrimRight(text);
        if (taken == 1) {
            const std::size_t lead = t.find_first_not_of(' ');
            t = lead == Str::npos ? Str() : t.substr(lead);
            const int len = static_cast<int>(t.size());
            t = Str(static_cast<std::size_t>((w - std::min(len, w)) / 2), ' ') + t;
        }
        soFar += t;
        const bool paragraph = blank(text) && !end;
        Str line = breakLine(soFar, w, rest);
        if (paragraph) {
            // Text carried over from a narrower print width belongs to the paragraph that
            // ends here: all of it goes out before the break.
            while (!blank(rest)) {
                emit(line);
                const Str carried = rest;
                line = breakLine(carried, w, rest);
            }
        }
        emit(line);
        if (!line.empty() && paragraph && (!layout.cards || counter < kCardLines)) {
            out.push_back("  ");
            ++counter;
        }
        soFar = blank(rest) ? Str() : rest + " ";
    }
    if (layout.cards) {
        while (counter <= kCardLines) {
            out.push_back("");
            ++counter;
        }
    } else {
        out.push_back("");
        out.push_back("");
    }
    return out;
}

}  // namespace lume
