// The HTML pages' routes: the search form, the hits, an item with its tune and print views, and
// the forms that add, change and delete an item, each over the Library's answers. Every write
// passes the request guard first; a page shows what went wrong in its error line with the
// status that goes with it.
#pragma once
#include <httplib.h>

#include "lib/verses/verse_text.h"
#include "web/library.h"
#include "web/request_guard.h"

namespace lume::web {

// bible: the text an item's page quotes after each of its references.
void addPageRoutes(httplib::Server& http, Library& library, const RequestGuard& guard, verses::VerseReader& bible);

}  // namespace lume::web
