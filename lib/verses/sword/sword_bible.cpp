// The SWORD bridge: a module of its own (liblumesword.so), loaded by lib/verses/verse_text.cpp
// when a verse is first asked for. It opens the modules where SWORD's own manager finds them,
// picks the Bible text asked for by name or abbreviation, and reads verses as plain text
// through SWORD's plain-text render filters with every global option filter (Strong's numbers,
// morphology, footnotes, cross-references, headings, words of Christ in red ...) turned off.
#include <markupfiltmgr.h>
#include <swlog.h>
#include <swmgr.h>
#include <swmodule.h>
#include <versekey.h>
#include <versificationmgr.h>

#include <cctype>
#include <memory>
#include <string>

#include "lib/verses/bible.h"

namespace lume::verses {
namespace {

constexpr const char* kBibleType = "Biblical Texts";

std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Runs of white space (the line breaks and indents the markup leaves) become one blank.
std::string plain(const char* rendered) {
    std::string out;
    bool gap = false;
    for (const char* p = rendered; p && *p; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
            gap = !out.empty();
            continue;
        }
        if (gap) out += ' ';
        gap = false;
        out += static_cast<char>(c);
    }
    return out;
}

class SwordBible final : public Bible {
public:
    SwordBible(std::unique_ptr<sword::SWMgr> manager, sword::SWModule* module)
        : manager_(std::move(manager)), module_(module) {
        key_.reset(dynamic_cast<sword::VerseKey*>(module_->createKey()));
        if (key_) {
            key_->setIntros(false);
            key_->setAutoNormalize(false);
            system_ = sword::VersificationMgr::getSystemVersificationMgr()->getVersificationSystem(
                key_->getVersificationSystem());
        }
    }

    bool usable() const { return key_ && system_; }

    std::string name() const override { return module_->getName() ? module_->getName() : ""; }
    std::string description() const override { return module_->getDescription() ? module_->getDescription() : ""; }

    int chapters(const char* osisBook) const override {
        const sword::VersificationMgr::Book* b = book(osisBook);
        return b ? b->getChapterMax() : 0;
    }

    int verses(const char* osisBook, int chapter) const override {
        const sword::VersificationMgr::Book* b = book(osisBook);
        if (!b || chapter < 1 || chapter > b->getChapterMax()) return 0;
        return b->getVerseMax(chapter);
    }

    std::string text(const char* osisBook, int chapter, int verse) override {
        const int number = system_->getBookNumberByOSISName(osisBook);
        if (number < 1 || verse < 1 || verse > verses(osisBook, chapter)) return "";
        const int oldTestament = system_->getBMAX()[0];
        // The book number counts through both testaments from 1; the key counts within one.
        const int testament = number <= oldTestament ? 1 : 2;
        key_->setTestament(static_cast<char>(testament));
        key_->setBook(static_cast<char>(testament == 1 ? number : number - oldTestament));
        key_->setChapter(chapter);
        key_->setVerse(verse);
        module_->setKey(*key_);
        if (module_->popError()) return "";
        return plain(module_->renderText().c_str());
    }

private:
    const sword::VersificationMgr::Book* book(const char* osisBook) const {
        // Numbered from 1 by name, from 0 in the list.
        const int number = system_->getBookNumberByOSISName(osisBook);
        return number < 1 ? nullptr : system_->getBook(number - 1);
    }

    std::unique_ptr<sword::SWMgr> manager_;
    sword::SWModule* module_;  // the manager's
    std::unique_ptr<sword::VerseKey> key_;
    const sword::VersificationMgr::System* system_ = nullptr;
};

}  // namespace
}  // namespace lume::verses

extern "C" __attribute__((visibility("default"))) void lumeOpenBible(const char* modulePath, const char* wanted,
                                                                     lume::verses::BibleOpening* out) {
    using namespace lume::verses;
    // SWORD's own notes (a folder without modules, a locale it skips) would stand among the
    // system's output; what matters comes back as the problem.
    sword::SWLog::getSystemLog()->setLogLevel(0);
    std::unique_ptr<sword::SWMgr> manager;
    auto* filters = new sword::MarkupFilterMgr(sword::FMT_PLAIN);  // the manager deletes it
    if (modulePath)
        manager = std::make_unique<sword::SWMgr>(modulePath, true, filters, false, false);
    else
        manager = std::make_unique<sword::SWMgr>(filters);
    for (const sword::SWBuf& option : manager->getGlobalOptions()) manager->setGlobalOption(option.c_str(), "Off");

    const std::string want = lower(wanted ? wanted : "");
    sword::SWModule* byName = nullptr;
    sword::SWModule* byAbbreviation = nullptr;
    for (const auto& [name, module] : manager->getModules()) {
        if (!module || !module->getType() || std::string(module->getType()) != kBibleType) continue;
        const char* abbreviation = module->getConfigEntry("Abbreviation");
        std::string shown = name.c_str();
        if (abbreviation && *abbreviation) shown += std::string(" (") + abbreviation + ")";
        out->installed.push_back(shown);
        if (lower(name.c_str()) == want) byName = module;
        if (abbreviation && lower(abbreviation) == want && !byAbbreviation) byAbbreviation = module;
    }
    sword::SWModule* module = byName ? byName : byAbbreviation;
    if (!module) {
        out->problem = "not installed";
        return;
    }
    auto bible = std::make_unique<SwordBible>(std::move(manager), module);
    if (!bible->usable()) {
        out->problem = "not a text SWORD reads by verse";
        return;
    }
    out->bible = bible.release();
}
