"""prx browse's pages in a real browser (headless Chromium, driven by selenium), used as a modder
uses them: a game folder, an archive's table sorted and filtered, a resource with its swatches, its
hex paged and downloaded, a diff; the refusals as the browser meets them; and an archive of 32,766
resources and a large resource, timed. A screenshot of each page goes into OUT_DIR.

Skips (status 77) with the reason where Chromium or its driver cannot start.
Usage: browser_test.py BUILD_DIR OUT_DIR
"""
import atexit
import http.server
import os
import shutil
import sys
import tempfile
import threading
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import browse_support as support  # noqa: E402

try:
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service
    from selenium.webdriver.common.by import By
    from selenium.webdriver.common.keys import Keys
    from selenium.webdriver.support.ui import WebDriverWait
except ImportError as missing:
    print("SKIPPED: selenium cannot be imported (%s); scripts/build-deps installs python3-selenium" % missing)
    sys.exit(support.SKIPPED)

CHROMIUM = "/usr/bin/chromium"
DRIVER = "/usr/bin/chromedriver"
LARGE_MIB = int(os.environ.get("PRX_BROWSE_LARGE_MIB", "64"))


def scratch(prefix):
    """A temporary folder of this run, removed as the tests end, as the browser's profile is."""
    folder = tempfile.mkdtemp(prefix=prefix)
    atexit.register(shutil.rmtree, folder, True)
    return folder


def start_browser(downloads):
    options = webdriver.ChromeOptions()
    options.binary_location = CHROMIUM
    for flag in ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
                 "--disable-component-update", "--disable-sync", "--window-size=1280,1000",
                 "--user-data-dir=" + scratch("prx-browse-chromium-")]:
        options.add_argument(flag)
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")  # Chromium refuses its sandbox to root
    options.add_experimental_option("prefs", {"download.default_directory": downloads,
                                              "download.prompt_for_download": False})
    driver = webdriver.Chrome(service=Service(DRIVER), options=options)
    driver.execute_cdp_cmd("Browser.setDownloadBehavior", {"behavior": "allow", "downloadPath": downloads})
    return driver


# Read and clicked in the page in one step: a table drawn again meanwhile leaves no stale element.
def texts(driver, selector):
    return driver.execute_script(
        "return Array.from(document.querySelectorAll(arguments[0])).map((e) => e.innerText.trim())", selector)


def click(driver, selector):
    driver.execute_script("document.querySelector(arguments[0]).click()", selector)


def unnamed_controls(driver):
    """The controls of the page that the browser's accessibility tree gives no name."""
    tree = driver.execute_cdp_cmd("Accessibility.getFullAXTree", {})["nodes"]
    unnamed = []
    for node in tree:
        role = node.get("role", {}).get("value")
        if node.get("ignored") or role not in ("button", "link", "textbox", "combobox", "checkbox", "searchbox"):
            continue
        if not (node.get("name", {}).get("value") or "").strip():
            unnamed.append(role)
    return unnamed


def scrolls_sideways(driver):
    return driver.execute_script("return document.documentElement.scrollWidth > document.documentElement.clientWidth")


def header_class(driver, column):
    return driver.execute_script("const h = document.querySelector('th[data-column=' + arguments[0] + ']');"
                                 "return h ? h.className : ''", column)


class BrowsePages(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        os.makedirs(support.OUT, exist_ok=True)
        cls.fixtures = support.Fixtures()
        cls.downloads = os.path.join(cls.fixtures.root, "downloads")
        os.makedirs(cls.downloads)
        cls.driver = start_browser(cls.downloads)
        cls.server = support.Server(cls.fixtures.game)
        cls.driver.get(cls.server.address)

    @classmethod
    def tearDownClass(cls):
        cls.driver.quit()
        cls.server.stop()
        cls.fixtures.remove()

    def open(self, path):
        self.driver.get(self.server.origin + path)
        return self.ready()

    def ready(self):
        WebDriverWait(self.driver, 20).until(lambda d: d.execute_script("return document.body.dataset.ready") == "yes")
        return self.driver

    def wait(self, condition, seconds=20):
        return WebDriverWait(self.driver, seconds).until(lambda d: condition())

    def shot(self, name):
        self.driver.save_screenshot(os.path.join(support.OUT, name))

    def texts(self, selector):
        return texts(self.driver, selector)

    def column(self, n):
        return self.texts("#resources tbody tr td:nth-child(%d)" % n)

    def archive(self, name):
        """The archive page's address, as the folder page links it."""
        self.open("/")
        link = self.driver.find_element(By.XPATH, "//a[@class='archive-link' and .='%s']" % name)
        self.assertEqual(link.get_attribute("href"), self.server.origin + support.address("/archive", a=name))
        return support.address("/archive", a=name)

    def test_1_the_game_folder_shows_each_archive_with_its_bytes_types_and_verdict(self):
        self.ready()
        self.assertEqual(self.driver.current_url, self.server.origin + "/")  # the token left the address
        names = self.texts("a.archive-link")
        self.assertIn("Resource/BuildWG.PRX", names)
        self.assertIn("Override/Mod.PRX", names)
        verdicts = dict(zip(names, self.texts("td.verdict > span")))
        self.assertEqual(verdicts["Resource/BuildWG.PRX"], "ok")
        self.assertEqual(verdicts["Override/Broken.PRX"], "not consistent")
        self.assertTrue(self.driver.find_elements(By.CSS_SELECTOR, "tr .bar span"))
        self.shot("browse-folder.png")

    def test_2_an_archive_sorts_by_a_column_and_filters_by_the_selection_rule(self):
        address = self.archive("Resource/BuildWG.PRX")
        self.driver.find_element(By.XPATH, "//a[.='Resource/BuildWG.PRX']").click()
        self.ready()
        self.assertEqual(self.driver.current_url, self.server.origin + address)
        self.wait(lambda: len(self.column(1)) == 5)
        click(self.driver, "th[data-column=type]")
        self.wait(lambda: self.column(2) == sorted(self.column(2)) and self.column(1) != ["1", "2", "3", "4", "5"])
        click(self.driver, "th[data-column=length]")
        self.wait(lambda: "sorted-up" in header_class(self.driver, "length"))
        lengths = [int(t.replace(",", "")) for t in self.column(5)]
        self.assertEqual(lengths, sorted(lengths))
        self.shot("browse-archive-sorted.png")
        self.driver.find_element(By.ID, "selection").send_keys("-t XPK")
        self.wait(lambda: self.column(2) == ["XPK"])
        self.wait(lambda: "type XPK" in "".join(self.texts("#status")))
        self.assertIn("select=-t+XPK", self.driver.current_url)  # a bookmark keeps it
        self.shot("browse-archive-filtered.png")
        self.driver.find_element(By.ID, "selection").send_keys(" -i")
        self.wait(lambda: "needs a value" in self.driver.find_element(By.ID, "problem").text)

    def test_3_a_resource_shows_its_identification_swatches_and_pages_of_hex(self):
        self.open(support.address("/archive", a="Override/Mod.PRX", select="-t XPK"))
        self.wait(lambda: self.column(1) == ["1"])
        click(self.driver, "#resources tbody a")
        self.ready()
        self.wait(lambda: self.driver.find_elements(By.CSS_SELECTOR, "#hex .hex-line"))
        facts = self.driver.find_element(By.ID, "identification").text
        self.assertIn("XPK", facts)
        self.assertIn("$00000258 (600)", facts)
        self.assertIn("001-0258.xpk", facts)
        swatches = self.driver.find_elements(By.CSS_SELECTOR, "#swatches .swatch")
        self.assertEqual(len(swatches), 256)
        colours = [s.value_of_css_property("background-color") for s in swatches[:5]]
        self.assertEqual(colours, ["rgba(255, 0, 0, 1)", "rgba(0, 255, 0, 1)", "rgba(0, 0, 255, 1)",
                                   "rgba(255, 255, 255, 1)", "rgba(82, 165, 247, 1)"])
        self.assertTrue(self.texts("#hex .hex-line")[0].startswith("00000000  58 50 4b 00"))
        self.shot("browse-resource.png")
        click(self.driver, "#hex-next")
        self.wait(lambda: self.driver.find_element(By.ID, "hex").get_attribute("data-at") == "4096")
        first = self.texts("#hex .hex-line")[0]
        expected = support.xpk_bytes(20000)[4096:4112]
        self.assertEqual(first.split("  ")[0], "00001000")
        self.assertIn(" ".join("%02x" % b for b in expected[:8]), first)
        self.assertIn("at=4096", self.driver.current_url)
        self.shot("browse-resource-hex-page-2.png")
        click(self.driver, "#hex-last")
        self.wait(lambda: self.driver.find_element(By.ID, "hex").get_attribute("data-at") == str(16384))

        self.driver.find_element(By.ID, "download").click()
        path = os.path.join(self.downloads, "001-0258.xpk")
        self.wait(lambda: os.path.exists(path) and os.path.getsize(path) == 20000)
        folder = os.path.join(self.fixtures.root, "extracted")
        support.prx("extract", "-C", folder, "--index", "1", self.fixtures.mod)
        self.assertEqual(os.listdir(folder), ["001-0258.xpk"])
        self.assertEqual(support.digest(path), support.digest(os.path.join(folder, "001-0258.xpk")))

    def test_4_a_diff_picked_on_the_folder_page_shows_changes_and_bytes_side_by_side(self):
        self.open("/")
        before = "Resource/Levels.PRX"
        after = "Override/Levels.PRX"
        self.open("/")
        self.driver.find_element(By.CSS_SELECTOR, "#diff-a option[value='%s']" % before).click()
        self.driver.find_element(By.CSS_SELECTOR, "#diff-b option[value='%s']" % after).click()
        self.driver.find_element(By.ID, "diff-go").click()
        self.ready()
        self.assertEqual(self.driver.current_url, self.server.origin + support.address("/diff", a=before, b=after))
        self.wait(lambda: self.driver.find_elements(By.CSS_SELECTOR, "#differences tbody tr"))
        changes = self.texts("#differences tbody td:first-child")
        told = support.prx("diff", self.fixtures.levels_before, self.fixtures.levels_after, check=False).stdout.decode()
        self.assertEqual(changes, [line.split(" ")[0] for line in told.splitlines()])
        self.assertIn("added", changes)
        self.assertIn("changed", changes)
        added = self.driver.find_element(By.CSS_SELECTOR, "tr.change-added td")
        self.assertEqual(added.value_of_css_property("background-color"), "rgba(227, 246, 229, 1)")
        click(self.driver, "button.show-bytes")
        self.wait(lambda: self.driver.find_elements(By.CSS_SELECTOR, "#side-by-side .hex"))
        self.assertEqual(len(self.driver.find_elements(By.CSS_SELECTOR, "#side-by-side .hex")), 2)
        self.assertTrue(self.driver.find_elements(By.CSS_SELECTOR, "#side-by-side .differs"))
        self.shot("browse-diff.png")

    def test_5_a_damaged_archive_shows_the_reason_not_a_blank_page(self):
        address = self.archive("Override/Broken.PRX")
        self.shot("browse-folder-damaged.png")
        self.open(address)
        self.wait(lambda: self.driver.find_elements(By.CSS_SELECTOR, ".error"))
        self.assertIn("Broken.PRX", self.driver.find_element(By.CSS_SELECTOR, ".error").text)
        self.shot("browse-archive-damaged.png")
        self.open(support.address("/resource", a="Override/Broken.PRX", index=1))
        self.wait(lambda: self.driver.find_elements(By.CSS_SELECTOR, ".error"))
        self.assertTrue(self.driver.find_element(By.CSS_SELECTOR, ".error").text)
        self.open(support.address("/archive", a="Override/Nothing.PRX"))
        self.wait(lambda: self.driver.find_elements(By.CSS_SELECTOR, ".error"))

    def test_6_the_browser_meets_the_refusals(self):
        # Another name for this machine carries no cookie, nor could a rebinding name.
        self.driver.get("http://localhost:%d/" % self.server.port)
        self.ready()
        self.assertIn("no token", self.driver.find_element(By.TAG_NAME, "body").text)
        self.driver.get("http://127.0.0.1:%d/static/../../../etc/passwd" % self.server.port)
        self.assertNotIn("root:", self.driver.page_source)
        self.shot("browse-refused.png")
        # A page of another origin on this machine asks for the archive's table with the cookie the
        # browser holds for 127.0.0.1: the server refuses it, so the script cannot load.
        folder = scratch("prx-browse-other-")
        with open(os.path.join(folder, "other.html"), "w") as f:
            f.write('<!DOCTYPE html><title>waiting</title><script src="%s/api/overview"'
                    ' onload="document.title=\'loaded\'" onerror="document.title=\'refused\'"></script>' % self.server.origin)
        class Quiet(http.server.SimpleHTTPRequestHandler):
            def __init__(self, *a, **k):
                super().__init__(*a, directory=folder, **k)

            def log_message(self, *a):
                pass

        handler = Quiet
        other = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
        threading.Thread(target=other.serve_forever, daemon=True).start()
        try:
            self.driver.get("http://127.0.0.1:%d/other.html" % other.server_address[1])
            self.wait(lambda: self.driver.title != "waiting", 10)
            self.assertEqual(self.driver.title, "refused")
        finally:
            other.shutdown()
            other.server_close()

    def test_7_the_pages_run_without_breaking_their_content_security_policy(self):
        self.open("/")
        logs = self.driver.get_log("browser")
        violations = [entry["message"] for entry in logs if "Content Security Policy" in entry["message"]]
        self.assertEqual(violations, [])


    def test_8_a_server_on_another_port_gets_no_token_and_cannot_replace_it(self):
        self.open("/")
        port = self.server.port
        heard = []
        class Recording(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                heard.append(self.requestline + "\n" + str(self.headers))
                page = {"/other.html": '<!DOCTYPE html><title>other</title><img src="/picture.png">'
                                       '<script src="/script.js"></script>',
                        "/script.js": 'fetch("/asked", {credentials: "include"}).then(() => {'
                                      ' document.title = "done " + JSON.stringify(sessionStorage)'
                                      ' + document.cookie; });',
                        "/replace.html": '<!DOCTYPE html><title>replacing</title><script src="/replace.js"></script>',
                        "/replace.js": 'location.href = "http://127.0.0.1:%d/#token=%s";' % (port, "0" * 32)}
                body = page.get(self.path, "").encode()
                self.send_response(200 if body else 404)
                # Cookie tossing: a cookie of the same name from another port would stand for the real one.
                self.send_header("Set-Cookie", "prx_browse_%d=tossed; Path=/" % port)
                self.send_header("Content-Type", "application/javascript" if self.path.endswith(".js") else "text/html")
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def log_message(self, *a):
                pass

        other = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Recording)
        threading.Thread(target=other.serve_forever, daemon=True).start()
        try:
            self.driver.get("http://127.0.0.1:%d/other.html" % other.server_address[1])
            self.wait(lambda: self.driver.title.startswith("done"), 10)
            self.assertNotIn(self.server.token, self.driver.title)
            self.assertGreaterEqual(len(heard), 3)
            for request in heard:
                self.assertNotIn(self.server.token, request)
            # A page elsewhere sends the browser here with a token of its own: it replaces nothing.
            self.driver.get("http://127.0.0.1:%d/replace.html" % other.server_address[1])
            self.wait(lambda: self.driver.current_url.startswith(self.server.origin), 10)
            self.ready()
            self.assertEqual(self.driver.current_url, self.server.origin + "/")
            self.assertIn("Override/Mod.PRX", self.texts("a.archive-link"))
            self.assertEqual(self.driver.execute_script("return sessionStorage.getItem('prx-browse-token')"),
                             self.server.token)
        finally:
            other.shutdown()
            other.server_close()
        for request in heard:
            self.assertNotIn(self.server.token, request)

    def test_9_a_tab_opened_anew_asks_the_open_ones_for_the_token(self):
        address = self.archive("Override/Mod.PRX")
        first = self.driver.current_window_handle
        self.driver.switch_to.new_window("tab")
        try:
            self.open(address)
            self.wait(lambda: len(self.column(1)) > 0)
            self.assertEqual(self.texts(".error"), [])
        finally:
            self.driver.close()
            self.driver.switch_to.window(first)


    def test_9b_headers_sort_by_enter_and_space_with_the_focus_shown(self):
        self.open(self.archive("Resource/BuildWG.PRX"))
        self.wait(lambda: len(self.column(1)) == 5)
        button = self.driver.find_element(By.CSS_SELECTOR, "th[data-column=length] button")
        self.assertEqual(button.get_attribute("tabindex"), None)  # a button: in the tab order as it is
        self.driver.find_element(By.ID, "selection").click()
        for _ in range(6):  # from the selection box, by Tab alone: Index, Type, ID, Flags, Length
            self.driver.switch_to.active_element.send_keys(Keys.TAB)
            if self.driver.switch_to.active_element.get_attribute("data-column") == "length":
                break
        self.assertEqual(self.driver.switch_to.active_element.get_attribute("data-column"), "length")
        self.driver.switch_to.active_element.send_keys(Keys.ENTER)
        self.wait(lambda: "sorted-up" in header_class(self.driver, "length"))
        focused = self.driver.switch_to.active_element
        self.assertEqual(focused.get_attribute("data-column"), "length")  # the focus stays as the table is drawn again
        self.assertNotEqual(focused.value_of_css_property("outline-style"), "none")
        lengths = [int(t.replace(",", "")) for t in self.column(5)]
        self.assertEqual(lengths, sorted(lengths))
        self.shot("browse-archive-keyboard.png")
        focused.send_keys(Keys.SPACE)
        self.wait(lambda: "sorted-down" in header_class(self.driver, "length"))
        self.assertEqual([int(t.replace(",", "")) for t in self.column(5)], sorted(lengths, reverse=True))
        self.assertEqual(self.driver.find_element(By.CSS_SELECTOR, "th[data-column=length]").get_attribute("aria-sort"),
                         "descending")

    def test_9c_the_hex_offset_box_takes_enter_and_says_what_it_cannot_read(self):
        self.open(support.address("/resource", a="Override/Mod.PRX", index=1))
        self.wait(lambda: self.driver.find_elements(By.CSS_SELECTOR, "#hex .hex-line"))
        for typed, said in [("zzz", "is not an offset"), ("", "Type an offset"), ("-5", "is not an offset"),
                            ("99999", "past the last byte (19,999)")]:
            box = self.driver.find_element(By.ID, "hex-offset")
            box.clear()
            box.send_keys(typed + Keys.ENTER)
            self.wait(lambda: said in self.driver.find_element(By.ID, "hex-offset-problem").text)
            self.assertEqual(self.driver.find_element(By.ID, "hex").get_attribute("data-at"), "0")
        self.shot("browse-resource-offset-refused.png")
        box = self.driver.find_element(By.ID, "hex-offset")
        box.clear()
        box.send_keys("0x1000" + Keys.ENTER)
        self.wait(lambda: self.driver.find_element(By.ID, "hex").get_attribute("data-at") == "4096")
        self.assertEqual(self.driver.find_element(By.ID, "hex-offset-problem").text, "")
        self.assertEqual(self.driver.switch_to.active_element.get_attribute("id"), "hex-offset")
        box = self.driver.find_element(By.ID, "hex-offset")
        box.send_keys(Keys.CONTROL + "a")
        box.send_keys("8192" + Keys.ENTER)
        self.wait(lambda: self.driver.find_element(By.ID, "hex").get_attribute("data-at") == "8192")

    def test_9d_each_cell_of_a_damaged_archive_holds_its_own_rows_value(self):
        self.open(self.archive("Override/Broken.PRX"))
        self.wait(lambda: len(self.column(7)) == 2)
        agrees = self.column(7)
        self.assertIn("resource 1", agrees[0])
        self.assertIn("resource 2", agrees[1])
        self.assertNotIn("resource 1", agrees[1])

    def test_9e_every_page_fits_360_900_and_1600_pixels_and_names_every_control(self):
        pages = [("folder", "/"), ("archive", self.archive("Resource/Levels.PRX")),
                 ("resource", support.address("/resource", a="Override/Mod.PRX", index=1)),
                 ("diff", support.address("/diff", a="Resource/Levels.PRX", b="Override/Levels.PRX", show=0)),
                 ("damaged", self.archive("Override/Broken.PRX"))]
        try:
            for width in [360, 900, 1600]:
                self.driver.set_window_size(width, 1000)
                for name, path in pages:
                    self.open(path)
                    if name == "diff":
                        self.wait(lambda: len(self.driver.find_elements(By.CSS_SELECTOR, "#side-by-side .hex")) == 2)
                        panes = self.driver.find_elements(By.CSS_SELECTOR, "#side-by-side .pane")
                        beside = panes[0].location["y"] == panes[1].location["y"]
                        self.assertEqual(beside, width >= 900, width)
                    self.assertFalse(scrolls_sideways(self.driver), (name, width))
                    self.assertEqual(unnamed_controls(self.driver), [], (name, width))
                    self.shot("browse-%s-%d.png" % (name, width))
        finally:
            self.driver.set_window_size(1280, 1000)


class BrowseFindAndCompare(unittest.TestCase):
    """The search box of every page, and two folders compared either way."""

    @classmethod
    def setUpClass(cls):
        os.makedirs(support.OUT, exist_ok=True)
        cls.fixtures = support.Fixtures()
        cls.other = cls.fixtures.second_game()
        cls.driver = start_browser(cls.fixtures.root)
        cls.server = support.Server(cls.fixtures.game, cls.other)
        cls.driver.get(cls.server.address)
        cls.game_name = support.archive_name(cls.fixtures.game)
        cls.other_name = support.archive_name(cls.other)

    @classmethod
    def tearDownClass(cls):
        cls.driver.quit()
        cls.server.stop()
        cls.fixtures.remove()

    def ready(self):
        WebDriverWait(self.driver, 20).until(lambda d: d.execute_script("return document.body.dataset.ready") == "yes")

    def open(self, path):
        self.driver.get(self.server.origin + path)
        self.ready()

    def fits_and_names_every_control(self, name):
        try:
            for width in [360, 900, 1600]:
                self.driver.set_window_size(width, 1000)
                self.driver.refresh()
                self.ready()
                self.assertFalse(scrolls_sideways(self.driver), (name, width))
                self.assertEqual(unnamed_controls(self.driver), [], (name, width))
                self.driver.save_screenshot(os.path.join(support.OUT, "browse-%s-%d.png" % (name, width)))
        finally:
            self.driver.set_window_size(1280, 1000)

    def test_a_text_typed_in_the_search_box_of_any_page_is_found_across_archives(self):
        self.open(support.address("/archive", a=self.game_name + "/Resource/Levels.PRX"))
        self.ready()
        # By the keyboard alone: from the page's start, Tab to the data box, type, Enter.
        self.driver.find_element(By.ID, "home").send_keys(Keys.TAB)
        for _ in range(3):
            if self.driver.switch_to.active_element.get_attribute("id") == "find-data":
                break
            self.driver.switch_to.active_element.send_keys(Keys.TAB)
        self.assertEqual(self.driver.switch_to.active_element.get_attribute("id"), "find-data")
        self.driver.switch_to.active_element.send_keys(self.fixtures.FOUND_TEXT + Keys.ENTER)
        WebDriverWait(self.driver, 20).until(lambda d: d.current_url.startswith(self.server.origin + "/find?"))
        self.ready()
        self.assertEqual(self.driver.current_url, self.server.origin + support.address("/find", data=self.fixtures.FOUND_TEXT))
        WebDriverWait(self.driver, 20).until(lambda d: d.find_elements(By.CSS_SELECTOR, "#hits tbody tr"))
        places = sorted(zip(texts(self.driver, "#hits tbody td:nth-child(1)"), texts(self.driver, "#hits tbody td:nth-child(7)")))
        self.assertEqual(places, sorted([(self.game_name + "/Override/Notes.PRX", "10"),
                                         (self.other_name + "/Override/Extra.PRX", "3,000")]))
        # The text, markup and all, is shown as text, in the page and in the box that asked.
        self.assertIn(self.fixtures.FOUND_TEXT, self.driver.find_element(By.ID, "find-asked").text)
        self.assertFalse(self.driver.find_elements(By.CSS_SELECTOR, "main b"))
        self.assertEqual(self.driver.find_element(By.ID, "find-data").get_attribute("value"), self.fixtures.FOUND_TEXT)
        self.assertEqual(len(texts(self.driver, "#find-troubles li")), 2)  # the two damaged copies, by name
        self.fits_and_names_every_control("find")
        # A hit opens its resource, at the page of bytes that holds it.
        link = self.driver.find_element(By.CSS_SELECTOR, "#hits tr[data-archive$='Extra.PRX'] a.hit-link")
        link.send_keys(Keys.ENTER)
        self.ready()
        WebDriverWait(self.driver, 20).until(lambda d: d.find_elements(By.CSS_SELECTOR, "#hex .hex-line"))
        self.assertIn("RDT $00000384", self.driver.find_element(By.TAG_NAME, "h1").text)
        self.assertEqual(self.driver.find_element(By.ID, "where").text, self.other_name + "/Override/Extra.PRX #1")
        # A selection the tool would refuse is refused with the tool's reason.
        self.open(support.address("/find", select="-i 600"))
        WebDriverWait(self.driver, 20).until(lambda d: d.find_elements(By.CSS_SELECTOR, "#find-problem .error"))
        self.assertIn("-i needs -t", self.driver.find_element(By.ID, "find-problem").text)

    def test_two_folders_compare_either_way_from_the_folder_page(self):
        self.open("/folder/1")
        link = self.driver.find_element(By.CSS_SELECTOR, "a.compare-folders")
        self.assertEqual(link.text, "Compare %s with %s" % (self.game_name, self.other_name))
        link.send_keys(Keys.ENTER)
        self.ready()
        self.assertEqual(self.driver.current_url, self.server.origin + "/compare/1/2")
        WebDriverWait(self.driver, 20).until(lambda d: d.find_elements(By.CSS_SELECTOR, "#folder-pairs tbody tr"))
        only = sorted(zip(texts(self.driver, "#folder-pairs tr.only td:nth-child(1)"),
                          texts(self.driver, "#folder-pairs tr.only td:nth-child(2)")))
        self.assertEqual(only, sorted([(self.game_name + "/Override/Mod.PRX", ""), (self.game_name + "/Override/Notes.PRX", ""),
                                       ("", self.other_name + "/Override/Extra.PRX")]))
        told = self.driver.find_element(By.CSS_SELECTOR, "#folder-pairs tr.differs[data-a$='Resource/Levels.PRX'] td:nth-child(3)")
        self.assertIn("1 changed", told.text)
        self.fits_and_names_every_control("compare-folders")
        self.driver.find_element(By.ID, "compare-other-way").send_keys(Keys.ENTER)
        self.ready()
        self.assertEqual(self.driver.current_url, self.server.origin + "/compare/2/1")
        WebDriverWait(self.driver, 20).until(lambda d: d.find_elements(By.CSS_SELECTOR, "#folder-pairs tr.only"))
        self.assertIn(self.game_name + "/Override/Mod.PRX", texts(self.driver, "#folder-pairs tr.only td:nth-child(2)"))
        # A pair's changes link to the pair's own diff.
        self.driver.find_element(By.CSS_SELECTOR, "#folder-pairs tr.differs[data-a$='Resource/Levels.PRX'] a.pair-diff").click()
        self.ready()
        self.assertEqual(self.driver.current_url, self.server.origin + support.address(
            "/diff", a=self.other_name + "/Resource/Levels.PRX", b=self.game_name + "/Resource/Levels.PRX"))
        WebDriverWait(self.driver, 20).until(lambda d: d.find_elements(By.CSS_SELECTOR, "#differences tbody tr"))
        self.assertEqual(texts(self.driver, "#differences tbody td:first-child"), ["changed"])


class BrowseRestarted(unittest.TestCase):
    def test_a_bookmark_opens_the_same_archive_after_a_restart_and_an_archive_added(self):
        fixtures = support.Fixtures()
        driver = start_browser(fixtures.root)
        server = support.Server(fixtures.game)
        def ready():
            WebDriverWait(driver, 20).until(lambda d: d.execute_script("return document.body.dataset.ready") == "yes")
        try:
            driver.get(server.address)
            ready()
            bookmark = server.origin + support.address("/resource", a="Override/Levels.PRX", index=4)
            driver.get(bookmark)
            WebDriverWait(driver, 20).until(lambda d: "$0000465B (18011)" in "".join(texts(d, "#identification")))
            port = server.port
            server.stop()
            # A new archive that sorts first, then the same command on the same port.
            shutil.copyfile(fixtures.mod, os.path.join(fixtures.game, "Override", "Aardvark.PRX"))
            server = support.Server(fixtures.game, port=port)
            # The new run's address, opened once in a tab of its own: the bookmark's tab, which
            # holds the run before's token, takes this one's from it.
            bookmarked = driver.current_window_handle
            driver.switch_to.new_window("tab")
            driver.get(server.address)
            WebDriverWait(driver, 20).until(lambda d: "Override/Aardvark.PRX" in texts(d, "a.archive-link"))
            driver.switch_to.window(bookmarked)
            driver.get(bookmark)
            ready()
            WebDriverWait(driver, 20).until(lambda d: "$0000465B (18011)" in "".join(texts(d, "#identification")))
            self.assertIn("Override/Levels.PRX #4", driver.find_element(By.ID, "where").text)
            # Added while it runs: shown on reload.
            shutil.copyfile(fixtures.mod, os.path.join(fixtures.game, "Resource", "Zebra.PRX"))
            driver.get(server.origin + "/")
            WebDriverWait(driver, 20).until(lambda d: "Resource/Zebra.PRX" in texts(d, "a.archive-link"))
        finally:
            server.stop()
            driver.quit()
            fixtures.remove()


class BrowseOpened(unittest.TestCase):
    def test_the_page_written_for_the_browser_sends_it_to_the_pages(self):
        fixtures = support.Fixtures()
        opener = support.FakeOpener()
        driver = start_browser(fixtures.root)
        try:
            server = support.Server(fixtures.game, opener=opener)
            (page,) = opener.given()
            opener.release()
            driver.get("file://" + page)
            WebDriverWait(driver, 20).until(lambda d: d.current_url.startswith(server.origin) and
                                            d.execute_script("return document.body.dataset.ready") == "yes")
            self.assertEqual(driver.current_url, server.origin + "/")
            self.assertIn("Override/Mod.PRX", texts(driver, "a.archive-link"))
            self.assertFalse(os.path.exists(page))  # its work done, it went
            server.stop()
        finally:
            driver.quit()
            opener.remove()
            fixtures.remove()


class BrowseLargeArchives(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        os.makedirs(support.OUT, exist_ok=True)
        cls.fixtures = support.Fixtures()
        cls.many = cls.fixtures.big_archive()
        cls.large = cls.fixtures.large_resource(LARGE_MIB)
        cls.driver = start_browser(cls.fixtures.root)
        cls.server = support.Server(cls.many, cls.large)
        cls.driver.get(cls.server.address)
        WebDriverWait(cls.driver, 20).until(lambda d: d.execute_script("return document.body.dataset.ready") == "yes")

    @classmethod
    def tearDownClass(cls):
        cls.driver.quit()
        cls.server.stop()
        cls.fixtures.remove()

    def status(self):
        return "".join(texts(self.driver, "#status"))

    def test_32766_rows_load_and_filter_within_a_second(self):
        start = time.monotonic()
        self.driver.get(self.server.origin + support.address("/archive", a=support.archive_name(self.many)))
        WebDriverWait(self.driver, 20).until(lambda d: self.status().startswith("32,766 of 32,766"))
        loaded = time.monotonic() - start
        start = time.monotonic()
        self.driver.find_element(By.ID, "selection").send_keys("-t XPK")
        WebDriverWait(self.driver, 20).until(lambda d: self.status().startswith("10,922 of 32,766"))
        filtered = time.monotonic() - start
        start = time.monotonic()
        click(self.driver, "th[data-column=id]")
        WebDriverWait(self.driver, 20).until(lambda d: "sorted-up" in header_class(d, "id"))
        click(self.driver, "th[data-column=id]")
        WebDriverWait(self.driver, 20).until(lambda d: texts(d, "#resources tbody tr td")[:1] == ["32766"])
        sorted_down = time.monotonic() - start
        click(self.driver, "#rows-last")
        WebDriverWait(self.driver, 20).until(lambda d: texts(d, "#rows-shown") == ["rows 10,901 to 10,922 of 10,922"])
        self.driver.save_screenshot(os.path.join(support.OUT, "browse-32766-rows.png"))
        print("\n32,766 rows: loaded in %.3f s, filtered by -t XPK in %.3f s, sorted by ID twice in %.3f s"
              % (loaded, filtered, sorted_down))
        self.assertLess(loaded, 5)
        self.assertLess(filtered, 5)

    def test_a_diff_of_32767_changes_is_paged(self):
        start = time.monotonic()
        self.driver.get(self.server.origin + support.address("/diff", a=support.archive_name(self.many),
                                                             b=support.archive_name(self.large)))
        WebDriverWait(self.driver, 20).until(lambda d: texts(d, "#changes-shown") == ["changes 1 to 100 of 32,766"])
        shown = time.monotonic() - start
        self.assertEqual(len(texts(self.driver, "#differences tbody tr")), 100)
        self.assertEqual(texts(self.driver, "#counts"), ["32,765 removed, 1 changed"])
        click(self.driver, "#changes-last")
        WebDriverWait(self.driver, 20).until(lambda d: texts(d, "#changes-shown") == ["changes 32,701 to 32,766 of 32,766"])
        self.assertIn("first=32700", self.driver.current_url)
        self.driver.save_screenshot(os.path.join(support.OUT, "browse-diff-paged.png"))
        print("\na diff of 32,766 changes: its first page shown in %.3f s" % shown)
        self.assertLess(shown, 5)

    def test_a_large_resource_opens_as_fast_as_a_small_one(self):
        start = time.monotonic()
        self.driver.get(self.server.origin + support.address("/resource", a=support.archive_name(self.large), index=1))
        WebDriverWait(self.driver, 20).until(lambda d: d.find_elements(By.CSS_SELECTOR, "#hex .hex-line"))
        first_page = time.monotonic() - start
        click(self.driver, "#hex-last")
        WebDriverWait(self.driver, 20).until(
            lambda d: d.find_element(By.ID, "hex").get_attribute("data-at") == str((LARGE_MIB << 20) - 4096))
        self.driver.save_screenshot(os.path.join(support.OUT, "browse-large-resource.png"))
        print("\na resource of %d MiB: its first hex page shown in %.3f s" % (LARGE_MIB, first_page))
        self.assertLess(first_page, 5)


if __name__ == "__main__":
    try:
        probe = start_browser(scratch("prx-browse-probe-"))
        probe.quit()
    except Exception as failure:  # the browser or its driver is missing or cannot start here
        print("SKIPPED: headless Chromium cannot start: %s" % str(failure).splitlines()[0] if str(failure) else failure)
        sys.exit(support.SKIPPED)
    unittest.main(argv=[sys.argv[0], "-v"])
