#!/usr/bin/python3
"""The pages of `lumen serve` as a user meets them, in a real headless Chromium, on a scratch
copy of the sample library: the search form by subject, by a reference as people write it and
by a word, from the mouse and from the keyboard; paging through the hits; an item whole, its
print views and its tune; an item added, modified and deleted through the forms, each change
then seen by the command line; a text holding markup shown as text; the pages at a phone's and
a desktop's width, with screenshots saved for a person to look at.

Usage: browser_test.py BIN_DIR SCREENSHOT_DIR"""

import contextlib
import os
import sys
import traceback
import urllib.parse

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "support"))
import web_fixture as wf  # noqa: E402

BIN_DIR = os.path.abspath(sys.argv[1])
SHOTS = os.path.abspath(sys.argv[2])
WAIT = 15  # seconds a page may take to come

PHONE = (390, 844)
DESKTOP = (1280, 900)

# The criteria, each found in the sample library (checked against lumen below, not assumed).
GROUP = "XR"
SUBJECT = "LOVE"
REFERENCE = "Matt. 18:22"
WORD = "bridge"          # in a title as well, where it is highlighted
MANY = "the"             # in every item of the group: more hits than one page holds
KEYBOARD_WORD = "grace"  # in the group lumen searches by default, searched from the keyboard alone
TUNE_GROUP, TUNE_ITEM = "SONG", "1.328"


class Journey:
    def __init__(self, driver, server, lumen):
        from selenium.webdriver.common.by import By
        from selenium.webdriver.support.ui import WebDriverWait
        self.By, self.Wait = By, WebDriverWait
        self.d, self.server, self.lumen = driver, server, lumen
        self.base = server.url.rstrip("/")

    @contextlib.contextmanager
    def step(self, name):
        print(f"browser: {name}", flush=True)
        try:
            yield
        except Exception:
            shot = os.path.join(SHOTS, f"failed-{name.split(':')[0].replace(' ', '-')}.png")
            try:
                self.d.save_screenshot(shot)
                print(f"--- at {self.d.current_url} (screenshot {shot}); the page was ---", file=sys.stderr)
                body = self.d.execute_script("return document.body ? document.body.innerHTML : ''")
                print(body[:6000], file=sys.stderr)
            except Exception:
                pass
            print(f"--- lumen serve said ---\n{self.server.errors()}", file=sys.stderr)
            raise

    # --- finding things -------------------------------------------------------------------

    def go(self, path):
        self.d.get(self.base + path)

    def one(self, css, within=None):
        return (within or self.d).find_element(self.By.CSS_SELECTOR, css)

    def all(self, css, within=None):
        return (within or self.d).find_elements(self.By.CSS_SELECTOR, css)

    def leave(self, act):
        """Does act (a click, a key) and waits until the browser has left the page it was on."""
        from selenium.common.exceptions import StaleElementReferenceException, WebDriverException
        page = self.one("html")
        act()

        # The old page is gone once its root element is: Chromium says so either as a stale
        # element or, while the new document is being built, as a node of no document.
        def gone(_driver):
            try:
                page.is_enabled()
                return False
            except StaleElementReferenceException:
                return True
            except WebDriverException as e:
                if "does not belong to the document" in str(e) or "No node with given id" in str(e):
                    return True
                raise

        self.Wait(self.d, WAIT).until(gone, "the page stayed")

    def arrive(self, path_prefix):
        """Waits until the browser shows a page whose path begins with path_prefix."""
        def there(d):
            url = urllib.parse.urlsplit(d.current_url)
            return url.path.startswith(path_prefix) and d.execute_script("return document.readyState") == "complete"
        self.Wait(self.d, WAIT).until(there, f"no page at {path_prefix}")
        return urllib.parse.urlsplit(self.d.current_url)

    def text(self):
        return self.one("body").text

    def no_error(self):
        errors = [e.text for e in self.all("p.error")]
        assert not errors, f"the page shows an error: {errors}"

    def hits(self):
        """The hits of a results page: (id, group, title shown) in their order."""
        out = []
        for li in self.all("ol.hits li.hit"):
            a = self.one("a.title", li)
            url = urllib.parse.urlsplit(a.get_attribute("href"))
            assert url.path.startswith("/items/"), f"a hit links to {url.path}"
            group = urllib.parse.parse_qs(url.query).get("group", [""])[0]
            out.append((urllib.parse.unquote(url.path[len("/items/"):]), group, a.text))
        return out

    def labelled(self, form_css):
        """Every field a user fills in has a label of its own, with words in it."""
        unlabelled = self.d.execute_script("""
            const form = document.querySelector(arguments[0]);
            if (!form) return ['no form ' + arguments[0]];
            return [...form.querySelectorAll('input, select, textarea')]
              .filter(f => f.type !== 'hidden' && f.type !== 'submit')
              .filter(f => !f.id || !document.querySelector('label[for="' + CSS.escape(f.id) + '"]')
                           || !document.querySelector('label[for="' + CSS.escape(f.id) + '"]').textContent.trim())
              .map(f => f.name || f.outerHTML);""", form_css)
        assert not unlabelled, f"fields without a label in {form_css}: {unlabelled}"
        # A label names the one element of its id: an id used twice leaves it to chance.
        twice = self.d.execute_script("""
            const seen = new Map();
            for (const e of document.querySelectorAll('[id]')) seen.set(e.id, (seen.get(e.id) || 0) + 1);
            return [...seen].filter(([id, n]) => n > 1).map(([id]) => id);""")
        assert not twice, f"ids used more than once: {twice}"

    def fits(self, what):
        """Nothing wider than the screen: no sideways scrolling."""
        wide = self.d.execute_script("return [document.documentElement.scrollWidth, window.innerWidth]")
        assert wide[0] <= wide[1] + 1, f"{what} is {wide[0]} px wide on a screen of {wide[1]}"

    def screenshots(self, name):
        for label, (w, h), phone in (("phone", PHONE, True), ("desktop", DESKTOP, False)):
            wf.viewport(self.d, w, h, phone)
            self.d.refresh()
            self.arrive("/")
            self.fits(f"the {name} page at {w} px")
            self.d.save_screenshot(os.path.join(SHOTS, f"{name}-{label}.png"))
        self.d.execute_cdp_cmd("Emulation.clearDeviceMetricsOverride", {})

    def no_alert(self):
        try:
            alert = self.d.switch_to.alert
        except Exception:
            return
        message = alert.text
        alert.dismiss()
        raise AssertionError(f"a script of the page ran: alert {message!r}")

    # --- the search form --------------------------------------------------------------------

    def search(self, group, subject="", ref="", word=""):
        from selenium.webdriver.support.ui import Select
        self.go("/")
        form = self.one("form#search-form")
        Select(self.one("select[name=group]", form)).select_by_value(group)
        for name, value in (("subject", subject), ("ref", ref), ("word", word)):
            field = self.one(f"input[name={name}]", form)
            field.clear()
            if value:
                field.send_keys(value)
        self.leave(self.one("button#search", form).click)
        url = self.arrive("/search")
        self.no_error()
        return url

    def expect_hits(self, expected, what):
        """The page's hits are the command line's, one page of them; returns how many."""
        shown = self.hits()
        assert shown, f"{what}: no hits shown, lumen finds {len(expected)}"
        want = [(h["id"], h["title"]) for h in expected[:len(shown)]]
        assert [(i, t) for i, _, t in shown] == want, f"{what}: the page shows {shown}, lumen {want}"
        for li, h in zip(self.all("ol.hits li.hit"), expected):
            assert self.one("span.subject", li).text == h["subject"], f"{what}: subject of {h['id']}"
            matched = self.one("span.matched", li).text
            assert matched.endswith(h["matched"]), f"{what}: {h['id']} found by {h['matched']}, the page says {matched!r}"
            refs = self.one("span.references", li).text
            for r in h["references"]:
                assert r in refs, f"{what}: reference {r} of {h['id']} not shown in {refs!r}"
        return len(shown)


def journey(j, lumen):
    groups = lumen.groups()
    by_abbr = {g["group"]: g for g in groups}

    with j.step("the search form"):
        j.go("/")
        form = j.one("form#search-form")
        assert form.get_attribute("method").lower() == "get"
        assert urllib.parse.urlsplit(form.get_attribute("action")).path == "/search"
        for css in ("input[name=subject]", "input[name=ref]", "input[name=word]",
                    "input[type=checkbox][name=new][value='1']", "select[name=group]", "button#search"):
            j.one(css, form)
        values = [o.get_attribute("value") for o in j.all("select[name=group] option", form)]
        assert sorted(values) == sorted(by_abbr), f"the groups offered are {values}"
        first = by_abbr[lumen.default_group()]
        chosen = j.one("select[name=group] option:checked", form).get_attribute("value")
        assert chosen == first["group"], f"{chosen} is chosen, lumen's default group is {first['group']}"
        page = j.text()
        assert first["name"] in page and str(first["items"]) in page, "the group's name and count are not shown"
        j.labelled("form#search-form")
        j.no_error()

    with j.step("the keyboard: Tab reaches the fields, Enter searches"):
        from selenium.webdriver.common.action_chains import ActionChains
        from selenium.webdriver.common.keys import Keys
        j.go("/")
        reached = []
        for _ in range(40):
            ActionChains(j.d).send_keys(Keys.TAB).perform()
            active = j.d.switch_to.active_element
            reached.append(active.get_attribute("name") or active.get_attribute("id"))
            if active.get_attribute("name") == "word":
                break
        for name in ("subject", "ref", "word"):
            assert name in reached, f"Tab never reached {name}: it went {reached}"
        j.leave(ActionChains(j.d).send_keys(KEYBOARD_WORD).send_keys(Keys.ENTER).perform)
        j.arrive("/search")
        expected = lumen.search(lumen.default_group(), word=KEYBOARD_WORD)
        j.expect_hits(expected, f"the word {KEYBOARD_WORD} typed")
        reached = []
        for _ in range(60):
            ActionChains(j.d).send_keys(Keys.TAB).perform()
            reached.append(j.d.switch_to.active_element.get_attribute("href") or "")
            if "/items/" in reached[-1]:
                break
        assert "/items/" in reached[-1], "Tab never reached a hit"
        j.leave(ActionChains(j.d).send_keys(Keys.ENTER).perform)
        j.arrive("/items/")
        assert j.one("h1.title").text == expected[0]["title"]

    with j.step(f"a subject: {SUBJECT}"):
        expected = lumen.search(GROUP, subject=SUBJECT)
        assert len(expected) > 1
        j.search(GROUP, subject=SUBJECT)
        shown = j.expect_hits(expected, f"subject {SUBJECT}")
        assert shown == len(expected), f"{shown} of the {len(expected)} hits on one page"
        assert str(len(expected)) in j.one("p.count").text, f"the count says {j.one('p.count').text!r}"
        page = j.text()
        assert by_abbr[GROUP]["name"] in page and str(by_abbr[GROUP]["items"]) in page, \
            "the results do not show their group's name and count"
        j.screenshots("search")

    with j.step(f"a reference: {REFERENCE}"):
        expected = lumen.search(GROUP, ref=REFERENCE)
        assert expected
        j.search(GROUP, ref=REFERENCE)
        j.expect_hits(expected, f"reference {REFERENCE}")

    with j.step(f"a word: {WORD}, highlighted"):
        expected = lumen.search(GROUP, word=WORD)
        assert expected and any(WORD in h["title"].lower() for h in expected)
        j.search(GROUP, word=WORD)
        j.expect_hits(expected, f"word {WORD}")
        marks = [m.text.lower() for m in j.all("ol.hits mark")]
        assert WORD in marks, f"the word is not highlighted: marks {marks}"

    with j.step(f"paging through the word {MANY}"):
        expected = lumen.search(GROUP, word=MANY)
        j.search(GROUP, word=MANY)
        assert not j.all("a[rel=prev]"), "the first page links back"
        seen, pages = [], []
        while True:
            page = j.hits()
            assert page, f"an empty page after {len(seen)} hits"
            pages.append([i for i, _, _ in page])
            seen += pages[-1]
            following = j.all("a[rel=next]")
            if not following:
                break
            assert len(pages) < 20, "the pages never end"
            j.leave(following[0].click)
            j.arrive("/search")
        assert len(pages) > 1, f"{len(expected)} hits on one page"
        assert seen == [h["id"] for h in expected], "the pages together are not lumen's hits in order"
        j.leave(j.one("a[rel=prev]").click)
        j.arrive("/search")
        assert [i for i, _, _ in j.hits()] == pages[-2], "the previous page is not the one before"

    with j.step(f"an item opened from the hits of {REFERENCE}"):
        expected = lumen.search(GROUP, ref=REFERENCE)
        j.search(GROUP, ref=REFERENCE)
        j.leave(j.one("ol.hits li.hit a.title").click)
        url = j.arrive("/items/")
        item = lumen.show(GROUP, expected[0]["id"])
        assert urllib.parse.unquote(url.path) == f"/items/{item['id']}"
        assert j.one("h1.title").text == item["title"]
        assert item["subject"] in j.one("p.subject").text
        assert [li.text for li in j.all("ul.alternates li")] == item["alternates"]
        assert [li.text for li in j.all("ul.references li")] == item["references"]
        assert j.one("div.text").text.split() == " ".join(item["text"]).split(), "the text is not the item's"
        assert not j.all("audio"), "a tune offered for an item without one"
        edit = j.one("a#edit").get_attribute("href")
        delete = j.one("a#delete").get_attribute("href")
        assert f"/items/{item['id']}/edit" in urllib.parse.unquote(edit) and f"group={GROUP}" in edit
        assert f"/items/{item['id']}/delete" in urllib.parse.unquote(delete)
        prints = [a.get_attribute("href") for a in j.all("a[href*='/print']")]
        for kind in ("cards", "text"):
            assert any(f"as={kind}" in p for p in prints), f"no print view as {kind}: {prints}"
        j.screenshots("item")
        for href in prints:
            j.d.get(href)
            j.arrive("/items/")
            assert item["title"] in j.text(), f"the print view {href} lacks the title"
            has_page_rule = j.d.execute_script("""
                return [...document.styleSheets].some(s => { try { return [...s.cssRules].some(r => r.type === CSSRule.PAGE_RULE); }
                                                           catch (e) { return false; } });""")
            assert has_page_rule, f"the print view {href} sets no @page"

    with j.step("a tune played from its WAV"):
        j.go(wf.query(f"/items/{TUNE_ITEM}", group=TUNE_GROUP))
        j.no_error()
        audio = j.one("audio[controls]")
        src = audio.get_attribute("src")
        assert urllib.parse.unquote(urllib.parse.urlsplit(src).path) == f"/items/{TUNE_ITEM}/tune.wav"
        # Decoded by the browser's own audio stack: a WAV it can play, of some length.
        result = j.d.execute_async_script("""
            const done = arguments[arguments.length - 1];
            fetch(arguments[0]).then(async r => {
                const type = r.headers.get('content-type');
                const bytes = await r.arrayBuffer();
                const audio = await new OfflineAudioContext(1, 8000, 8000).decodeAudioData(bytes);
                done([r.status, type, audio.duration]);
            }).catch(e => done(['failed', String(e), 0]));""", src)
        assert result[0] == 200 and "audio/wav" in (result[1] or ""), f"the tune answers {result}"
        assert result[2] > 0.5, f"the tune lasts {result[2]} s"

    title = "The Keeper of the Lamps"
    added_text = ["Every evening the old man walked the harbour wall",
                  "and lit the lamps one by one, a lanternlight at a time.",
                  "",
                  "Nobody thanked him; every boat came home."]
    with j.step("an item added through the form"):
        j.go(wf.query("/new", group=GROUP))
        j.labelled("form")
        fill(j, subject="LANTERN KEEPERS", alternates=["NIGHT WATCH", "VIGILANCE"],
             references=["John 3:16", "Ps. 119:105"], title=title, text=added_text)
        url = j.arrive("/items/")
        j.no_error()
        added = urllib.parse.unquote(url.path[len("/items/"):])
        found = lumen.search(GROUP, subject="LANTERN KEEPERS")
        assert [h["id"] for h in found] == [added], f"lumen finds {found} for the added {added}"
        item = lumen.show(GROUP, added)
        assert item["title"] == title and item["text"] == added_text, f"lumen shows {item}"
        assert item["alternates"] == ["NIGHT WATCH", "VIGILANCE"]
        assert len(item["references"]) == 2 and item["references"][0] == "JOHN 3:16", item["references"]
        assert added in [h["id"] for h in lumen.search(GROUP, ref="John 3:16")]
        assert [h["id"] for h in lumen.search(GROUP, word="lanternlight")] == [added]
        assert j.one("h1.title").text == title

    with j.step("the added item modified through the edit form"):
        j.leave(j.one("a#edit").click)
        j.arrive("/items/")
        j.labelled("form")
        field = j.one("input[name=subject]")
        assert field.get_attribute("value") == "LANTERN KEEPERS", field.get_attribute("value")
        assert j.one("input[name=title]").get_attribute("value") == title
        assert j.one("textarea[name=text]").get_attribute("value").splitlines()[:2] == added_text[:2]
        field.clear()
        field.send_keys("LAMPLIGHTERS")
        j.leave(j.one("button#save").click)
        url = j.arrive("/items/")
        assert not url.path.endswith("/edit"), "the edit form came back"
        j.no_error()
        modified = urllib.parse.unquote(url.path[len("/items/"):])
        assert [h["id"] for h in lumen.search(GROUP, subject="LAMPLIGHTERS")] == [modified]
        assert lumen.search(GROUP, subject="LANTERN KEEPERS") == [], "the old subject still finds it"
        assert lumen.show(GROUP, modified)["title"] == title
        assert j.one("p.subject").text.startswith("LAMPLIGHTERS")

    with j.step("the item deleted through the confirmation"):
        j.leave(j.one("a#delete").click)
        j.arrive("/items/")
        assert "Delete" in j.text() and title in j.text(), "the confirmation does not name the item"
        j.leave(j.one("button#confirm-delete").click)
        url = j.arrive("/")
        assert url.path == "/", f"after the delete the browser is at {url.path}"
        j.no_error()
        assert lumen.search(GROUP, subject="LAMPLIGHTERS") == []
        assert lumen.search(GROUP, word="lanternlight") == []
        with open(os.path.join(j.server.env["LUMENBROOK_HOME"], f"{GROUP}DELETED.TXT"), encoding="utf-8",
                  errors="replace") as f:
            assert title in f.read(), "the deleted item is not in the recycle file"

    markup_title = "Angle <b>brackets</b> & ampersands"
    markup_text = ['<script>alert("lumenbrook")</script>', "Fish & chips < 5 & <i>not</i> italic"]
    with j.step("markup in an item shown as text"):
        j.go(wf.query("/new", group=GROUP))
        fill(j, subject="ESCAPING", alternates=[], references=[], title=markup_title, text=markup_text)
        url = j.arrive("/items/")
        j.no_alert()
        j.no_error()
        markup = urllib.parse.unquote(url.path[len("/items/"):])
        assert lumen.show(GROUP, markup)["title"] == markup_title
        assert j.one("h1.title").text == markup_title
        assert not j.all("h1.title b"), "the title's markup became elements"
        shown = j.one("div.text").text
        for line in markup_text:
            assert line in shown, f"{line!r} is not shown as it stands in {shown!r}"
        assert not j.all("div.text script, div.text i")
        ran = j.d.execute_script("return [...document.scripts].some(s => s.textContent.includes('lumenbrook'))")
        assert not ran, "the item's script is in the page as a script"
        j.search(GROUP, subject="ESCAPING")
        j.no_alert()
        assert [t for _, _, t in j.hits()] == [markup_title]
        assert not j.all("ol.hits a.title b")
        j.go(wf.query(f"/items/{markup}/edit", group=GROUP))
        j.no_alert()
        assert j.one("input[name=title]").get_attribute("value") == markup_title
        assert j.one("textarea[name=text]").get_attribute("value").splitlines() == markup_text


def fill(j, subject, alternates, references, title, text):
    """Fills the item form (new or edit) and saves it."""
    for name, value in (("subject", subject), ("title", title)):
        field = j.one(f"input[name={name}]")
        field.clear()
        field.send_keys(value)
    for name, lines in (("alternates", alternates), ("references", references), ("text", text)):
        field = j.one(f"textarea[name={name}]")
        field.clear()
        if lines:
            field.send_keys("\n".join(lines))
    assert j.one("input[type=hidden][name=csrf]").get_attribute("value"), "the form carries no token"
    j.leave(j.one("button#save").click)


def read_only(j, lumen):
    """A read-only server offers no change: no edit, no delete, no form that adds."""
    with j.step("a read-only server"):
        item = lumen.search(GROUP, subject=SUBJECT)[0]["id"]
        j.go(wf.query(f"/items/{item}", group=GROUP))
        j.no_error()
        assert j.one("h1.title").text
        assert not j.all("a#edit") and not j.all("a#delete"), "a read-only server offers changes"
        j.go(wf.query("/new", group=GROUP))
        assert not j.all("button#save"), "a read-only server offers the form that adds"


def main():
    os.makedirs(SHOTS, exist_ok=True)
    for old in os.listdir(SHOTS):  # a failure's screenshot belongs to its run only
        if old.startswith("failed-") and old.endswith(".png"):
            os.remove(os.path.join(SHOTS, old))
    with wf.Scratch("browser") as scratch:
        home = wf.sample_library(BIN_DIR, os.path.join(scratch.path, "library"))
        env = wf.program_env(home, scratch.sub("home"))
        lumen = wf.Lumen(BIN_DIR, env)
        driver = wf.chromium(scratch.sub("profile"))
        try:
            driver.set_page_load_timeout(WAIT)
            with wf.Server(BIN_DIR, env, scratch.path) as server:
                journey(Journey(driver, server, lumen), lumen)
            with wf.Server(BIN_DIR, env, scratch.path, ["--read-only"]) as server:
                read_only(Journey(driver, server, lumen), lumen)
        finally:
            driver.quit()
    print(f"browser: all steps passed; screenshots in {SHOTS}")


if __name__ == "__main__":
    try:
        main()
    except AssertionError:
        traceback.print_exc()
        sys.exit(1)
    except Exception as e:
        # The driver's own errors: the message without the browser's stack of addresses.
        message = getattr(e, "msg", None)
        if message is None:
            raise
        traceback.print_tb(e.__traceback__)
        sys.exit(f"{type(e).__name__}: {message}")
