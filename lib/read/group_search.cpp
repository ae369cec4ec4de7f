/*
 * Turns search criteria into a finished list of hits. The criteria choose one INDEX floppy,
 * IndexWalk goes through its entries, and ReaderHooks lends it the reader's files and remembers
 * the items shown and the floppies opened. A failure before the walk sets problem and gives no
 * hits, while a TEXT floppy that does not open becomes a notice.
 */
#include "lib/read/group_search.h"

#include <set>

#include "lib/read/index_walk.h"
#include "lib/read/reference_range.h"
#include "lib/text_helpers.h"

namespace lume::read {
namespace {

// The walk's hooks for a reader: its own files, New mode kept here, problems as notices.
class ReaderHooks : public WalkHooks {
public:
    // A subject alone or a reference alone is settled by the index; a word, or a subject together
    // with a reference, needs the TEXT floppy's files.
    ReaderHooks(GroupReader& reader, words::SearchResult& out, const SearchCriteria& c)
        : reader_(reader), out_(out), newMode_(c.newMode), needsText_((!c.subject.empty() && hasReference(c.reference)) || !c.word.empty()) {}

    bool seen(int floppy, Int title) override { return newMode_ && shown_.count({floppy, title}) != 0; }
    void shown(int floppy, Int title) {
        if (newMode_) shown_.insert({floppy, title});
    }
    // The entry's TEXT floppy must open. Without a filter its files are not read, and a floppy
    // that opened once in this search is not opened again.
    bool openText(int floppy, bool& skip) override {
        skip = false;
        // When text is needed the reader is asked each time, even for a floppy opened before,
        // because openText also makes it the one textFile() gives.
        if (!needsText_ && opened_.count(floppy)) return true;
        const Str why = reader_.openText(floppy);
        skip = !why.empty();
        if (skip) out_.notices.push_back(why);
        else opened_.insert(floppy);
        return true;
    }
    RecordFile* textFile() override { return reader_.text(); }
    void problem(int floppy, const Str& what) override {
        out_.notices.push_back("TEXT floppy " + std::to_string(floppy) + ": " + what);
    }

private:
    GroupReader& reader_;
    words::SearchResult& out_;
    bool newMode_, needsText_;
    std::set<words::ItemId> shown_;
    std::set<int> opened_;
};

}  // namespace

words::SearchResult searchGroup(GroupReader& reader, const SearchCriteria& c) {
    words::SearchResult out;
    const int K = reader.widths().K;
    if (c.subject.empty() && !hasReference(c.reference)) {
        out.problem = "Cannot search for text word only.";
        return out;
    }
    // The subject decides the INDEX floppy when both are given; the reference does so only when it
    // stands alone.
    const Str selectKey = c.subject.empty() ? PadRight(c.reference, K) : PadRight(c.subject, K);
    if (Str why = reader.openIndex(reader.indexFloppyFor(selectKey)); !why.empty()) {
        out.problem = why;
        return out;
    }
    WalkState state;
    ReaderHooks hooks(reader, out, c);
    IndexWalk walk(state, reader.index(), hooks, {c.subject, c.reference, c.word}, reader.widths(), false);
    walk.start();
    while (walk.next() == WalkStep::Hit) {
        words::SearchHit hit;
        hit.id = {state.textFloppy, state.title};
        hit.firstAlternate = state.alternates;
        if (state.subjectRange) {
            hit.key = TrimRight(state.foundKey);
            if (hasReference(c.reference)) hit.reference = state.foundRef;
        } else {
            hit.reference = state.foundRef;
        }
        // The item is noted before the walk goes on, so that in New mode seen() already knows it
        // when another of its keys comes up.
        hooks.shown(hit.id.floppy, hit.id.title);
        out.hits.push_back(hit);
        walk.stepOn();
    }
    return out;
}

}  // namespace lume::read
