// Typed scripture references of a source turned into packed ones by the system's own parse,
// so that a reference the builder accepts is exactly one the search program accepts.
//
// The parse talks to a user: it shows a message box for a fault and asks whether a book it
// does not know was meant as the nearest one. Here no one is there to answer, so the parse
// runs against a console of its own that answers every question with Esc (no book is
// guessed) and keeps the words of the last message box as the reason; for a book not found the
// reason names the book the question would have offered, when one is likely meant. That console
// stands for the calling thread alone (ThreadPlatform) while a reference is parsed: one parser
// per thread, and several threads parse at once.
#pragma once
#include <memory>
#include <string>

#include "lib/block.h"

namespace lume::lumebuild {

class BatchServices;

class ReferenceParser {
public:
    // Needs platform services to be installed already.
    ReferenceParser();
    ~ReferenceParser();
    ReferenceParser(const ReferenceParser&) = delete;
    ReferenceParser& operator=(const ReferenceParser&) = delete;

    // typed in capitals, at most 25 characters as the entry field takes it. true with the
    // packed reference; false with the reason the parse gave.
    bool parse(const Str& typed, Str& packed, std::string& why);
    // The display form of a packed reference, for messages.
    Str display(const Str& packed);

private:
    std::unique_ptr<BatchServices> services_;
    std::unique_ptr<SharedBlock> block_;
};

// Platform services for a program without a terminal: the answering console above, the
// system clock, no sound, and processes that end the program with a message on stderr.
// main() installs them before anything else runs.
void installBatchPlatform();

}  // namespace lume::lumebuild
