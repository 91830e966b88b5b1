"""prx browse without --no-open, on a machine whose opener cannot start a browser, and on one
whose opener can: the opener (a stand-in xdg-open first on PATH, which talks as the system's does
where there is no display) never reaches the terminal, and prx says in one line of its own, once
the opener has given up, that the address is to be opened by hand.

Usage: opener_test.py BUILD_DIR
"""
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

BUILD = os.path.abspath(sys.argv[1]) if len(sys.argv) > 1 else os.path.abspath("build/plain")
PRX = os.path.join(BUILD, "tools", "prx")
NO_BROWSER = "prx: cannot start a browser: open the address yourself\n"

# What an opener prints where no browser can be started, then its status.
GIVES_UP = """#!/bin/sh
for browser in www-browser links2 elinks links lynx w3m; do
  echo "/usr/bin/xdg-open: 882: $browser: not found" >&2
done
echo "xdg-open: no method available for opening '$1'"
echo "$1" >"$0.asked"
exit 3
"""
OPENS = """#!/bin/sh
echo "Opening in existing browser session."
echo "$1" >"$0.asked"
exit 0
"""


class BrowseOpener(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="prx-opener-test-")
        subprocess.run([os.path.join(BUILD, "make-sample-game"), os.path.join(self.folder, "game"),
                        os.path.join(self.folder, "addon")], check=True, stdout=subprocess.DEVNULL)
        self.archive = os.path.join(self.folder, "game", "Resource", "Levels.PRX")
        self.bin = os.path.join(self.folder, "bin")
        os.mkdir(self.bin)

    def tearDown(self):
        shutil.rmtree(self.folder, ignore_errors=True)

    def opener(self, script):
        path = os.path.join(self.bin, "xdg-open")
        with open(path, "w") as f:
            f.write(script)
        os.chmod(path, 0o755)
        return path

    def said(self, stream):
        with open(os.path.join(self.folder, stream), "rb") as f:
            return f.read().decode()

    def browse(self, until):
        """prx browse with only the stand-in on PATH, interrupted once `until` holds (or after 20
        seconds) and a moment more; its standard output and error."""
        environment = dict(os.environ, PATH=self.bin)
        environment.pop("DISPLAY", None)
        environment.pop("BROWSER", None)
        with open(os.path.join(self.folder, "out"), "wb") as out, open(os.path.join(self.folder, "err"), "wb") as err:
            process = subprocess.Popen([PRX, "browse", "--port", "0", self.archive], env=environment,
                                       stdout=out, stderr=err)
        deadline = time.monotonic() + 20
        while not until() and time.monotonic() < deadline:
            time.sleep(0.05)
        time.sleep(0.5)  # anything more it would say
        process.send_signal(signal.SIGINT)
        process.wait(timeout=20)
        return self.said("out"), self.said("err")

    def test_an_opener_that_gives_up_is_told_in_one_line_of_prx_alone(self):
        opener = self.opener(GIVES_UP)
        out, err = self.browse(until=lambda: self.said("err"))
        self.assertTrue(os.path.exists(opener + ".asked"), "the opener was never asked")
        self.assertEqual(err, NO_BROWSER)
        self.assertTrue(out.startswith("Browsing at http://127.0.0.1:"), out)
        self.assertNotIn("xdg-open", out)
        # The opener is given the private page that forwards to the address, never the address.
        with open(opener + ".asked") as f:
            asked = f.read().strip()
        self.assertTrue(asked.endswith(".html"), asked)
        self.assertNotIn("token", asked)

    def test_an_opener_that_opens_leaves_the_terminal_to_prx(self):
        opener = self.opener(OPENS)
        out, err = self.browse(until=lambda: os.path.exists(opener + ".asked"))
        self.assertTrue(os.path.exists(opener + ".asked"), "the opener was never asked")
        self.assertEqual(err, "")
        self.assertNotIn("Opening", out)

    def test_no_opener_at_all_is_told_at_once(self):
        out, err = self.browse(until=lambda: self.said("err"))
        self.assertEqual(err, NO_BROWSER)


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], "-v"])
