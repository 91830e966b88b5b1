"""prx browse keeps to the rules of a local server, tried with raw HTTP requests: the token in its
header alone and the download's tickets, the Host header, other origins, read-only methods, no path
from a request, the content security policy, connections that send nothing, another user's
connections, no token on any command line; and what it shows of damaged archives, its downloads
and its end on Ctrl-C.

Usage: security_test.py BUILD_DIR OUT_DIR
"""
import http.client
import json
import os
import shlex
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import urllib.parse

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import browse_support as support  # noqa: E402

# What every answer says the page may do: run its own script and style, ask this server, nothing else.
WHOLE_POLICY = ("default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self'; connect-src 'self'; "
                "base-uri 'none'; form-action 'none'; frame-ancestors 'none'")


class BrowseServerRules(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.fixtures = support.Fixtures()
        cls.server = support.Server(cls.fixtures.game)
        cls.header = "X-Prx-Token: %s" % cls.server.token

    @classmethod
    def tearDownClass(cls):
        cls.server.stop()
        cls.fixtures.remove()

    def ask(self, path, method="GET", host=None, token=True, headers=None, body=None, timeout=10):
        connection = http.client.HTTPConnection("127.0.0.1", self.server.port, timeout=timeout)
        sent = {"Host": host if host is not None else "127.0.0.1:%d" % self.server.port}
        if token:
            sent["X-Prx-Token"] = self.server.token
        sent.update(headers or {})
        connection.putrequest(method, path, skip_host=True, skip_accept_encoding=True)
        for name, value in sent.items():
            connection.putheader(name, value)
        connection.endheaders(body)
        answer = connection.getresponse()
        content = answer.read()
        connection.close()
        return answer, content

    def ticket(self, archive, index):
        _, content = self.ask(support.address("/api/ticket", a=archive, index=index))
        return json.loads(content)["ticket"]

    def test_a_question_about_an_archive_without_the_token_is_refused(self):
        mod = "Override/Mod.PRX"
        for path in ["/api/overview", "/api/folder/1", support.address("/api/archive", a=mod),
                     support.address("/api/resource", a=mod, index=1), support.address("/api/bytes", a=mod, index=1),
                     support.address("/api/ticket", a=mod, index=1), "/api/token", support.address("/download", a=mod, index=1),
                     support.address("/api/find", data="XPK"), "/api/compare/1/2"]:
            answer, _ = self.ask(path, token=False)
            self.assertEqual(answer.status, 403, path)
        for wrong in [{"X-Prx-Token": "0" * 32}, {"X-Prx-Token": self.server.token[:-1]},
                      {"X-Prx-Token": self.server.token + "0"}, {"X-Prx-Token": self.server.token.upper()}]:
            answer, _ = self.ask("/api/overview", token=False, headers=wrong)
            self.assertEqual(answer.status, 403, wrong)

    def test_the_token_is_taken_from_its_header_alone_never_a_cookie_nor_the_address(self):
        token = self.server.token
        for path, headers in [("/api/overview?token=" + token, {}),
                              ("/api/overview", {"Cookie": "prx_browse_%d=%s" % (self.server.port, token)}),
                              ("/api/overview", {"Authorization": "Bearer " + token})]:
            answer, _ = self.ask(path, token=False, headers=headers)
            self.assertEqual(answer.status, 403, (path, headers))
        answer, content = self.ask("/api/overview")
        self.assertEqual(answer.status, 200)
        self.assertEqual(json.loads(content)["archives"], 8)
        # No answer sets a cookie, and the shell is the same page with the token or without it,
        # holding nothing of an archive.
        shell = support.address("/archive", a="Resource/Levels.PRX")
        for path in ["/", "/?token=" + token, shell, "/api/overview", "/static/app.js"]:
            answer, _ = self.ask(path)
            self.assertIsNone(answer.getheader("Set-Cookie"), path)
        _, given = self.ask(shell)
        answer, shell = self.ask(shell, token=False)
        self.assertEqual((answer.status, shell), (200, given))
        self.assertNotIn(b"Levels", shell)
        self.assertNotIn(token.encode(), shell)

    def test_a_download_takes_a_ticket_good_once_for_its_own_resource(self):
        mod = "Override/Mod.PRX"
        ticket = self.ticket(mod, 1)
        for path in [support.address("/download", a=mod, index=2, ticket=ticket),
                     support.address("/download", a=mod, index=1, ticket=ticket),
                     support.address("/download", a=mod, index=1),
                     support.address("/download", a=mod, index=1, ticket="0" * 32)]:
            answer, _ = self.ask(path)
            self.assertEqual(answer.status, 403, path)
        ticket = self.ticket(mod, 1)
        answer, content = self.ask(support.address("/download", a=mod, index=1, ticket=ticket), token=False)
        self.assertEqual((answer.status, len(content)), (200, 20000))
        answer, _ = self.ask(support.address("/download", a=mod, index=1, ticket=ticket))
        self.assertEqual(answer.status, 403)

    def test_the_shell_alone_opens_from_another_site_and_only_as_a_page(self):
        page = {"Sec-Fetch-Site": "cross-site", "Sec-Fetch-Mode": "navigate", "Sec-Fetch-Dest": "document"}
        for path in ["/", support.address("/archive", a="Override/Mod.PRX"),
                     support.address("/diff", a="Resource/Levels.PRX", b="Override/Levels.PRX")]:
            answer, _ = self.ask(path, token=False, headers=page)
            self.assertEqual(answer.status, 200, path)
        for path, headers in [("/api/overview", page), ("/static/app.js", page), (support.address("/download", a="Override/Mod.PRX", index=1), page),
                              ("/", dict(page, **{"Sec-Fetch-Dest": "iframe"})),
                              ("/", dict(page, **{"Sec-Fetch-Mode": "no-cors"})),
                              ("/", {"Origin": "http://evil.example", "Sec-Fetch-Mode": "navigate",
                                     "Sec-Fetch-Dest": "document"})]:
            answer, _ = self.ask(path, headers=headers)
            self.assertEqual(answer.status, 403, (path, headers))

    def test_another_host_name_is_refused(self):
        port = self.server.port
        for host in ["evil.example:%d" % port, "127.0.0.1:%d" % (port + 1), "127.0.0.1", "localhost.evil.example:%d" % port,
                     "[::1]:%d" % port, "", "localhost:%d" % (port + 1), "localhost", "localhost:%d0" % port]:
            answer, _ = self.ask("/api/overview", host=host)
            self.assertIn(answer.status, (403, 421), host)
        answer, _ = self.ask("/api/overview", host="localhost:%d" % port)
        self.assertEqual(answer.status, 200)

    def test_a_request_from_another_origin_is_refused(self):
        for headers in [{"Origin": "http://evil.example"}, {"Origin": "http://127.0.0.1:%d" % (self.server.port + 1)},
                        {"Sec-Fetch-Site": "cross-site"}, {"Sec-Fetch-Site": "same-site"}]:
            answer, _ = self.ask("/api/overview", headers=headers)
            self.assertEqual(answer.status, 403, headers)
        answer, _ = self.ask("/api/overview", headers={"Origin": self.server.origin, "Sec-Fetch-Site": "same-origin"})
        self.assertEqual(answer.status, 200)

    def test_no_method_that_could_change_anything_is_taken(self):
        before = {name: support.digest(os.path.join(self.fixtures.game, "Override", name))
                  for name in os.listdir(os.path.join(self.fixtures.game, "Override"))}
        for method in ["POST", "PUT", "DELETE", "PATCH", "OPTIONS"]:
            for path in [support.address("/api/archive", a="Override/Mod.PRX"),
                         support.address("/download", a="Override/Mod.PRX", index=1),
                         support.address("/resource", a="Override/Mod.PRX", index=1)]:
                answer, _ = self.ask(path, method=method, body=b"x" * 10, headers={"Content-Length": "10"})
                self.assertEqual(answer.status, 405, (method, path))
        after = {name: support.digest(os.path.join(self.fixtures.game, "Override", name))
                 for name in os.listdir(os.path.join(self.fixtures.game, "Override"))}
        self.assertEqual(before, after)

    def test_no_path_from_a_request_reaches_a_file(self):
        # An archive is named by its name in the catalog alone: any other text, a real file's path
        # included, names nothing.
        names = ["../../../../etc/passwd", "/etc/passwd", "Override/../Override/Mod.PRX", "Override/Mod.PRX/../../x",
                 "override/mod.prx", "Override\\Mod.PRX", self.fixtures.mod, "Override/Mod.PRX\x00", "", "1"]
        paths = ["/static/../../../../etc/passwd", "/static/%2e%2e/%2e%2e/etc/passwd", "/../../etc/passwd",
                 "/archive//etc/passwd", "/api/archive/1", "/api/archive/1/resource/1/bytes", "/download/1/1",
                 "/download/1/1/../../../../etc/passwd", "/api/folder/7", "/api/folder/0", "/static/index.html.bak",
                 "/etc/passwd", "/api/archive?a=%2e%2e%2f%2e%2e%2fetc%2fpasswd"]
        for name in names:
            paths += [support.address("/api/archive", a=name), support.address("/api/resource", a=name, index=1),
                      support.address("/api/bytes", a=name, index=1), support.address("/api/diff", a=name, b=name),
                      support.address("/download", a=name, index=1, ticket=self.ticket(name, 1))]
        for path in paths:
            answer, content = self.ask(path)
            self.assertNotIn(b"root:", content, path)
            self.assertEqual(answer.status, 404, path)

    def raw(self, sent, pause=None):
        """The bytes the server sends back to `sent`, up to its closing the connection."""
        with socket.create_connection(("127.0.0.1", self.server.port), timeout=20) as connection:
            for piece in ([sent] if pause is None else sent):
                connection.sendall(piece)
                if pause:
                    time.sleep(pause)
            answer = b""
            while True:
                piece = connection.recv(65536)
                if not piece:
                    return answer
                answer += piece

    def status_of(self, sent, pause=None):
        answer = self.raw(sent, pause)
        return int(answer.split(b" ", 2)[1]) if answer.startswith(b"HTTP/1.1 ") else answer

    def test_a_malformed_request_gets_400_and_the_server_goes_on(self):
        host = b"Host: 127.0.0.1:%d\r\n%s\r\n" % (self.server.port, self.header.encode())
        for sent in [b"\r\n\r\n", b"GET\r\n\r\n", b"GET /\r\n\r\n", b"GET / HTTP/1.1\r\n\r\n",
                     b"GET / HTTP/2.0\r\n" + host + b"\r\n", b"GET  / HTTP/1.1\r\n" + host + b"\r\n",
                     b"get / HTTP/1.1\r\n" + host + b"\r\n", b"GET http://127.0.0.1/ HTTP/1.1\r\n" + host + b"\r\n",
                     b"GET * HTTP/1.1\r\n" + host + b"\r\n", b"GET /\x00 HTTP/1.1\r\n" + host + b"\r\n",
                     b"GET /\xff HTTP/1.1\r\n" + host + b"\r\n", b"GET / HTTP/1.1\r\n" + host + host + b"\r\n",
                     b"GET / HTTP/1.1\r\n" + host + b"Bad Name: x\r\n\r\n",
                     b"GET / HTTP/1.1\r\n" + host + b" folded\r\n\r\n",
                     b"GET / HTTP/1.1\r\n" + host + b"X: a\x01b\r\n\r\n",
                     b"GET / HTTP/1.1\r\n" + host + b": nameless\r\n\r\n",
                     b"GET / HTTP/1.1\r\n" + host + b"Content-Length: -1\r\n\r\n",
                     b"GET / HTTP/1.1\nHost: 127.0.0.1\n\n\r\n\r\n", b"\x16\x03\x01\x02\x00\x01\r\n\r\n"]:
            self.assertEqual(self.status_of(sent), 400, sent)
        self.assertEqual(self.status_of(b"GET /api/overview HTTP/1.0\r\n" + host + b"\r\n"), 200)

    def test_a_request_body_or_an_overlong_head_is_refused(self):
        host = b"Host: 127.0.0.1:%d\r\n%s\r\n" % (self.server.port, self.header.encode())
        self.assertEqual(self.status_of(b"GET / HTTP/1.1\r\n" + host + b"Content-Length: 5\r\n\r\nhello"), 413)
        self.assertEqual(self.status_of(b"GET / HTTP/1.1\r\n" + host + b"Transfer-Encoding: chunked\r\n\r\n0\r\n\r\n"), 413)
        self.assertEqual(self.status_of(b"GET / HTTP/1.1\r\n" + host + b"Content-Length: 0\r\n\r\n"), 200)
        self.assertEqual(self.status_of(b"GET / HTTP/1.1\r\n" + host + b"X-Long: " + b"a" * 20000 + b"\r\n\r\n"), 431)
        # A head that never ends is cut off, not waited for.
        self.assertEqual(self.status_of(b"GET / HTTP/1.1\r\n" + b"X: y\r\n" * 4000), 431)

    def test_a_request_sent_in_pieces_is_read_whole(self):
        head = b"GET /api/overview HTTP/1.1\r\nHost: 127.0.0.1:%d\r\n%s\r\n\r\n" % (self.server.port,
                                                                                     self.header.encode())
        self.assertEqual(self.status_of([head[i:i + 7] for i in range(0, len(head), 7)], pause=0.01), 200)
        # A client that says nothing holds its own connection alone.
        with socket.create_connection(("127.0.0.1", self.server.port), timeout=20):
            self.assertEqual(self.status_of(head), 200)

    def test_a_connection_that_sends_no_request_is_closed_within_about_two_seconds(self):
        for sent in [b"", b"GET /api/overview HTTP/1.1\r\n"]:
            with socket.create_connection(("127.0.0.1", self.server.port), timeout=4) as connection:
                connection.sendall(sent)
                start = time.monotonic()
                answer = b""
                while True:
                    piece = connection.recv(65536)  # a timeout here fails the test
                    if not piece:
                        break
                    answer += piece
                self.assertLess(time.monotonic() - start, 3.5, sent)
                self.assertTrue(answer == b"" if not sent else answer.startswith(b"HTTP/1.1 408 "), (sent, answer))

    def test_a_slow_loris_of_64_connections_leaves_the_user_served_within_a_second(self):
        # 64 connections that send nothing, each opened again the moment the server closes it.
        stop = threading.Event()
        held = []
        def hold():
            import selectors
            chooser = selectors.DefaultSelector()
            def open_one():
                connection = socket.create_connection(("127.0.0.1", self.server.port), timeout=5)
                chooser.register(connection, selectors.EVENT_READ)
                held.append(connection)
            for _ in range(64):
                open_one()
            while not stop.is_set():
                for key, _ in chooser.select(timeout=0.05):
                    try:
                        closed = not key.fileobj.recv(4096)
                    except OSError:
                        closed = True
                    if closed:
                        chooser.unregister(key.fileobj)
                        key.fileobj.close()
                        open_one()
            for connection in list(chooser.get_map().values()):
                connection.fileobj.close()
        holder = threading.Thread(target=hold)
        holder.start()
        try:
            time.sleep(0.5)
            for _ in range(8):
                answer, content = self.ask("/api/overview", timeout=1)
                self.assertEqual(answer.status, 200)
                self.assertEqual(json.loads(content)["archives"], 8)
        finally:
            stop.set()
            holder.join()
        self.assertGreaterEqual(len(held), 64)

    def test_a_connection_from_another_user_is_refused_where_the_host_tells(self):
        if support.SERVED_ON_WINDOWS:
            self.skipTest("under wine the owner of a connection from a program outside it is not told")
        if not sys.platform.startswith("linux"):
            self.skipTest("only Linux tells this server which user a connection belongs to")
        if os.geteuid() != 0 or shutil.which("setpriv") is None:
            self.skipTest("connecting as another user needs root and setpriv")
        # A user of no account of the machine's, who even knows the token.
        asker = ("import socket, sys\n"
                 "c = socket.create_connection(('127.0.0.1', %d), timeout=10)\n"
                 "c.sendall(b'GET /api/overview HTTP/1.1\\r\\nHost: 127.0.0.1:%d\\r\\nX-Prx-Token: %s\\r\\n\\r\\n')\n"
                 "answer = b''\n"
                 "try:\n"
                 "    while True:\n"
                 "        piece = c.recv(65536)\n"
                 "        if not piece: break\n"
                 "        answer += piece\n"
                 "except ConnectionResetError:\n"
                 "    pass\n"
                 "sys.stdout.write(repr(answer[:12]))\n") % (self.server.port, self.server.port, self.server.token)
        for uid in [54321, None]:
            command = [sys.executable, "-c", asker]
            if uid is not None:
                command = ["setpriv", "--reuid=%d" % uid, "--regid=%d" % uid, "--clear-groups", "--"] + command
            answered = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=30, text=True,
                                      cwd="/")
            self.assertEqual(answered.returncode, 0, answered.stderr)
            self.assertEqual(answered.stdout, "b''" if uid is not None else "b'HTTP/1.1 200'", uid)

    def test_head_gets_the_headers_alone_and_every_answer_closes(self):
        answer, content = self.ask("/static/app.js", method="HEAD")
        self.assertEqual(answer.status, 200)
        self.assertEqual(content, b"")
        _, whole = self.ask("/static/app.js")
        self.assertEqual(int(answer.getheader("Content-Length")), len(whole))
        self.assertEqual(answer.getheader("Connection"), "close")
        answer, content = self.ask("/nothing")
        self.assertEqual((answer.status, content), (404, b"prx browse: nothing here (404)\n"))
        answer, content = self.ask("/favicon.ico")
        self.assertEqual((answer.status, content), (204, b""))

    def test_every_answer_carries_a_policy_allowing_only_the_pages_own_files(self):
        for path in ["/", "/api/overview", "/static/app.js", "/static/routes.js", "/nothing",
                     support.address("/api/bytes", a="Override/Mod.PRX", index=1)]:
            answer, _ = self.ask(path)
            # Whole: a directive loosened or added (img-src *) is as much a hole as one taken out.
            self.assertEqual(answer.getheader("Content-Security-Policy"), WHOLE_POLICY, path)
            self.assertEqual(answer.getheader("X-Content-Type-Options"), "nosniff")
        answer, content = self.ask("/")
        self.assertNotIn(b"<script>", content)  # the page's script is its own file, never inline

    def test_the_pages_are_given_the_servers_own_table_of_addresses(self):
        answer, content = self.ask("/static/routes.js")
        self.assertEqual((answer.status, answer.getheader("Content-Type")), (200, "text/javascript; charset=utf-8"))
        text = content.decode()
        routes = json.loads(text[text.index("Object.freeze(") + len("Object.freeze("):text.rindex(");")])
        self.assertIn("/api/compare/#/#", routes.values())
        nothing = b"prx browse: nothing here (404)\n"
        for name, shape in routes.items():
            answer, content = self.ask(shape.replace("#", "1"))
            if shape.startswith("/api/"):
                self.assertNotEqual(content, nothing, name)  # a question the server takes
            elif name != "download":
                self.assertEqual(answer.getheader("Content-Type"), "text/html; charset=utf-8", name)  # the shell
        for path in ["/folders", "/folder/", "/folder/1234567890", "/api/folder", "/api/nothing", "/compare/1"]:
            answer, content = self.ask(path)
            self.assertEqual((answer.status, content), (404, nothing), path)

    def test_a_damaged_archive_shows_what_verify_finds(self):
        answer, content = self.ask("/api/folder/1")
        folder = json.loads(content)
        broken = next(a for a in folder["archives"] if support.archive_name(a["name"]).endswith("Broken.PRX"))
        self.assertEqual(broken["verdict"], "not consistent")
        self.assertTrue(broken["problems"])
        verified = support.prx("verify", self.fixtures.broken, check=False)
        self.assertIn(broken["problems"][0], verified.stderr.decode())
        name = broken["name"]
        answer, content = self.ask(support.address("/api/archive", a=name))
        self.assertEqual(answer.status, 200)
        table = json.loads(content)
        self.assertTrue(table.get("error") or table.get("walk_error") or any(not r["agrees"] for r in table["rows"]))
        answer, content = self.ask(support.address("/api/bytes", a=name, index=1, at=0, length=4096))
        self.assertEqual(answer.status, 409)
        self.assertTrue(json.loads(content)["error"])

    def test_the_selection_is_the_tools_rule(self):
        mod = "Override/Mod.PRX"
        for typed, expected in [("-t XPK", [1]), ("-t RDT -i 601", [2]), ("--index 2", [2]), ("--name '*.rdt'", [2]),
                                ("", [1, 2]), ("-tXPK", [1]), ("--type=RDT", [2])]:
            _, content = self.ask(support.address("/api/archive", a=mod, select=typed))
            self.assertEqual([row["index"] for row in json.loads(content)["rows"]], expected, typed)
        for typed, why in [("-i 600", "-i needs -t"), ("--index 1 -t XPK", "--index selects alone"),
                           ("-x", "takes -t, -i, --name and --index"), ("-h", "takes -t, -i, --name and --index"),
                           ("-t XPK -i", "--id needs a value"), ("-t XPK -t RDT", "--type was given more than once")]:
            _, content = self.ask(support.address("/api/archive", a=mod, select=typed))
            self.assertIn(why, json.loads(content)["selection_error"])
        # The box reads its words by the command line's own grammar: what list takes it takes, and
        # what list refuses it refuses.
        for typed in ["-t XPK", "-tRDT", "--type=XPK --id=600", "-i600 -tXPK", "--index=2", "--name=*.xpk", "",
                      "-t XPK -t RDT", "--type=", "-t", "-t XPK -i", "-x", "--nam x",
                      "-t XPK -i 600 --index 1", "--index 0", "-t %00A"]:
            listed = support.prx("list", "--json", *shlex.split(typed), self.fixtures.mod, check=False)
            _, content = self.ask(support.address("/api/archive", a=mod, select=typed))
            shown = json.loads(content)
            if listed.returncode == 2:  # a usage error
                self.assertIn("selection_error", shown, typed)
            else:
                self.assertNotIn("selection_error", shown, typed)
                entries = [row["index"] for archive in json.loads(listed.stdout) for row in archive["entries"]]
                self.assertEqual([row["index"] for row in shown["rows"]], entries, typed)

    def test_a_download_is_the_file_extract_writes_under_its_name(self):
        mod = "Override/Mod.PRX"
        answer, content = self.ask(support.address("/download", a=mod, index=1, ticket=self.ticket(mod, 1)))
        self.assertEqual(answer.status, 200)
        folder = os.path.join(self.fixtures.root, "extracted")
        support.prx("extract", "-C", folder, "--index", "1", self.fixtures.mod)
        (name,) = os.listdir(folder)
        self.assertEqual(answer.getheader("Content-Disposition"), 'attachment; filename="%s"' % name)
        with open(os.path.join(folder, name), "rb") as f:
            self.assertEqual(content, f.read())

    def test_a_page_of_bytes_is_read_where_it_lies(self):
        mod = "Override/Mod.PRX"
        answer, content = self.ask(support.address("/api/bytes", a=mod, index=1, at=4096, length=4096))
        self.assertEqual(answer.status, 200)
        self.assertEqual(content, support.xpk_bytes(20000)[4096:8192])
        _, content = self.ask(support.address("/api/resource", a=mod, index=1))
        self.assertEqual([colour[3] for colour in json.loads(content)["palette"][:5]], support.PALETTE)


def ask_server(server, path):
    connection = http.client.HTTPConnection("127.0.0.1", server.port, timeout=10)
    connection.request("GET", path, headers={"X-Prx-Token": server.token})
    answer = connection.getresponse()
    content = answer.read()
    connection.close()
    return answer.status, json.loads(content) if content.startswith((b"{", b"[")) else content


class BrowseNames(unittest.TestCase):
    """An archive's address is its path under what was named: it stays good across a restart and
    archives coming and going, and two folders' archives of one name are told apart."""

    def setUp(self):
        self.fixtures = support.Fixtures()

    def tearDown(self):
        self.fixtures.remove()

    def names(self, server):
        _, overview = ask_server(server, "/api/overview")
        return [support.archive_name(a["name"]) for group in overview["groups"] for a in group["archives"]]

    def test_an_archive_added_while_it_runs_is_shown_and_renames_no_other(self):
        server = support.Server(self.fixtures.game)
        try:
            mod = support.address("/api/archive", a="Override/Mod.PRX")
            _, before = ask_server(server, mod)
            self.assertNotIn("Override/Added.PRX", self.names(server))
            shutil.copyfile(self.fixtures.mod, os.path.join(self.fixtures.game, "Override", "Added.PRX"))
            # Its address works at once, before any folder page was asked for again.
            status, added = ask_server(server, support.address("/api/archive", a="Override/Added.PRX"))
            self.assertEqual((status, added["resources"]), (200, 2))
            self.assertIn("Override/Added.PRX", self.names(server))
            _, folder = ask_server(server, "/api/folder/1")
            self.assertIn("Override/Added.PRX", [support.archive_name(a["name"]) for a in folder["archives"]])
            self.assertEqual(ask_server(server, mod)[1], before)
            os.remove(os.path.join(self.fixtures.game, "Override", "Added.PRX"))
            self.assertNotIn("Override/Added.PRX", self.names(server))
            self.assertEqual(ask_server(server, support.address("/api/archive", a="Override/Added.PRX"))[0], 404)
        finally:
            server.stop()

    def test_an_address_stays_good_across_a_restart(self):
        path = support.address("/api/resource", a="Override/Levels.PRX", index=4)
        server = support.Server(self.fixtures.game)
        try:
            _, before = ask_server(server, path)
        finally:
            server.stop()
        # A new archive sorts before it: no matter.
        shutil.copyfile(self.fixtures.mod, os.path.join(self.fixtures.game, "Override", "Aardvark.PRX"))
        server = support.Server(self.fixtures.game)
        try:
            status, after = ask_server(server, path)
            self.assertEqual((status, after), (200, before))
            self.assertEqual(after["id"], 18011)
        finally:
            server.stop()

    def test_two_folders_archives_of_one_name_are_named_by_folder(self):
        other = os.path.join(self.fixtures.root, "gameB")
        shutil.copytree(self.fixtures.game, other)
        server = support.Server(self.fixtures.game, other)
        try:
            names = self.names(server)
            first = support.archive_name(os.path.join(self.fixtures.game, "Resource", "Levels.PRX"))
            second = support.archive_name(os.path.join(other, "Resource", "Levels.PRX"))
            self.assertIn(first, names)
            self.assertIn(second, names)
            self.assertEqual(len(names), len(set(names)))
            status, diff = ask_server(server, support.address("/api/diff", a=first, b=second))
            self.assertEqual((status, diff["a"]["name"], diff["b"]["name"], diff["same"]), (200, first, second, True))
        finally:
            server.stop()


class BrowseFindAndCompare(unittest.TestCase):
    """The search runs prx find's search over everything named, a page at a time; two folders
    compare as prx diff of two folders compares them, either way."""

    @classmethod
    def setUpClass(cls):
        cls.fixtures = support.Fixtures()
        cls.other = cls.fixtures.second_game()
        cls.many = cls.fixtures.big_archive(150)
        cls.named = [cls.fixtures.game, cls.other, cls.many]
        cls.server = support.Server(*cls.named)

    @classmethod
    def tearDownClass(cls):
        cls.server.stop()
        cls.fixtures.remove()

    def find(self, **parameters):
        status, found = ask_server(self.server, support.address("/api/find", **parameters))
        self.assertEqual(status, 200)
        return found

    def every_page(self, **parameters):
        hits, first = [], 0
        while True:
            found = self.find(first=first, **parameters)
            self.assertLessEqual(len(found["hits"]), 100)
            hits += found["hits"]
            if not found["more"]:
                return hits
            self.assertEqual(len(found["hits"]), 100)  # only the last page is shorter
            first += 100

    def tool_finds(self, *options):
        told = support.prx("find", "--json", *self.named, *options, check=False)
        return [(support.archive_name(hit["archive"]), hit["index"], hit.get("offset")) for hit in json.loads(told.stdout)]

    def test_a_text_is_found_across_archives_where_prx_find_finds_it(self):
        found = self.find(data=self.fixtures.FOUND_TEXT)
        places = sorted((hit["archive"], hit["index"], hit["offset_found"]) for hit in found["hits"])
        self.assertEqual(places, sorted(self.tool_finds("--data", self.fixtures.FOUND_TEXT)))
        expected = [(support.archive_name(os.path.join(folder, "Override", name)), 1, self.fixtures.FOUND_AT["Override/" + name])
                    for folder, name in [(self.fixtures.game, "Notes.PRX"), (self.other, "Extra.PRX")]]
        self.assertEqual(places, sorted(expected))
        # Each hit's archive is named as the other pages name it.
        for hit in found["hits"]:
            self.assertEqual(ask_server(self.server, support.address("/api/resource", a=hit["archive"], index=hit["index"]))[0], 200)
        # The damaged copies are told by name and skipped, the rest searched all the same.
        self.assertEqual(sorted(trouble["archive"] for trouble in found["troubles"]),
                         sorted(support.archive_name(os.path.join(folder, "Override", "Broken.PRX"))
                                for folder in [self.fixtures.game, self.other]))
        self.assertTrue(all(trouble["error"] for trouble in found["troubles"]))

    def test_a_selection_and_a_text_choose_together_as_on_the_command_line(self):
        for select, options in [("-t RDT", ["-t", "RDT"]), ("-t XPK -i 600", ["-t", "XPK", "-i", "600"]),
                                ("--name '*.lvs'", ["--name", "*.lvs"])]:
            for data in ["", self.fixtures.FOUND_TEXT]:
                hits = self.every_page(select=select, data=data)
                places = sorted((h["archive"], h["index"], h.get("offset_found")) for h in hits)
                self.assertEqual(places, sorted(self.tool_finds(*options, *(["--data", data] if data else []))), (select, data))
        found = self.find(select="-i 600")
        self.assertIn("-i needs -t", found["selection_error"])
        self.assertEqual(found["hits"], [])

    def test_results_come_a_hundred_a_page_and_every_page_together_is_what_prx_find_lists(self):
        hits = self.every_page()
        self.assertGreater(len(hits), 150)
        self.assertEqual(sorted((h["archive"], h["index"], None) for h in hits), sorted(self.tool_finds()))
        self.assertEqual(len(set((h["archive"], h["index"]) for h in hits)), len(hits))
        self.assertEqual(self.find(first=len(hits))["hits"], [])
        one = self.find(data=self.fixtures.FOUND_TEXT, count=1)
        self.assertEqual((len(one["hits"]), one["more"]), (1, True))
        second = self.find(data=self.fixtures.FOUND_TEXT, count=1, first=1)
        self.assertEqual((len(second["hits"]), second["more"]), (1, False))
        self.assertNotEqual(one["hits"][0]["archive"], second["hits"][0]["archive"])

    def pairs(self, a, b):
        """Folder a compared with folder b by the server (by their numbers) and by prx diff: each
        pair as (name in a, name in b, same or the failure, how many changes)."""
        folders = {1: self.fixtures.game, 2: self.other}
        status, compared = ask_server(self.server, "/api/compare/%d/%d" % (a, b))
        self.assertEqual(status, 200)
        self.assertEqual((compared["a"]["number"], compared["b"]["number"]), (a, b))

        def below(name, folder):
            prefix = support.archive_name(folder) + "/"
            self.assertTrue(name is None or name.startswith(prefix), name)
            return None if name is None else name[len(prefix):]
        shown = [(below(p["a"], folders[a]), below(p["b"], folders[b]), "error" in p or p.get("same"), p.get("total"))
                 for p in compared["archives"]]
        told = json.loads(support.prx("diff", "--json", folders[a], folders[b], check=False).stdout)
        expected = [(p["a"] and support.archive_name(p["a"]), p["b"] and support.archive_name(p["b"]),
                     "error" in p or p.get("same"), len(p["differences"]) if "differences" in p else None)
                    for p in told["archives"]]
        return compared, sorted(shown, key=str), sorted(expected, key=str)

    def test_two_folders_compare_either_way_as_prx_diff_compares_them(self):
        compared, shown, expected = self.pairs(1, 2)
        self.assertEqual(shown, expected)
        self.assertFalse(compared["same"])
        self.assertIn(("Override/Mod.PRX", None, None, None), shown)
        self.assertIn((None, "Override/Extra.PRX", None, None), shown)
        levels = next(p for p in compared["archives"] if p["a"] and p["a"].endswith("Resource/Levels.PRX"))
        self.assertEqual((levels["same"], levels["counts"]), (False, {"changed": 1}))
        # The pair's own diff, by the names the comparison gives.
        status, diff = ask_server(self.server, support.address("/api/diff", a=levels["a"], b=levels["b"]))
        self.assertEqual((status, diff["total"]), (200, levels["total"]))
        _, back, expected_back = self.pairs(2, 1)
        self.assertEqual(back, expected_back)
        self.assertIn((None, "Override/Mod.PRX", None, None), back)
        # A folder with itself, a number past the folders, and the archives named alone compare with nothing.
        for path in ["/api/compare/1/1", "/api/compare/1/9", "/api/compare/0/1", "/api/compare/1/3", "/api/compare/3/1"]:
            self.assertEqual(ask_server(self.server, path)[0], 404, path)


class BrowseCommand(unittest.TestCase):
    def test_ctrl_c_ends_it_as_it_ends_the_other_commands(self):
        fixtures = support.Fixtures()
        try:
            server = support.Server(fixtures.mod)
            self.assertEqual(server.interrupt(), support.INTERRUPTED)
            server.stop()
        finally:
            fixtures.remove()

    def test_the_browser_is_opened_through_a_page_of_the_users_own_and_no_command_line_holds_the_token(self):
        if support.SERVED_ON_WINDOWS:
            self.skipTest("under wine the browser is opened by wine's own programs, not the host's opener")
        fixtures = support.Fixtures()
        opener = support.FakeOpener()
        try:
            server = support.Server(fixtures.mod, opener=opener)
            (page,) = opener.given()
            # While the opener runs, no process of the machine has the token among its arguments.
            holding = [pid for pid, line in support.command_lines().items() if server.token.encode() in line]
            self.assertEqual(holding, [])
            status = os.stat(page)
            self.assertEqual((status.st_mode & 0o777, status.st_uid), (0o600, os.geteuid()))
            with open(page) as f:
                self.assertIn('content="0; url=%s"' % server.address, f.read())
            opener.release()
            # Once the browser has come with the token, the page has done its work and goes.
            connection = http.client.HTTPConnection("127.0.0.1", server.port, timeout=10)
            connection.request("GET", "/api/overview", headers={"X-Prx-Token": server.token})
            self.assertEqual(connection.getresponse().status, 200)
            connection.close()
            self.assertFalse(os.path.exists(page))
            server.stop()
        finally:
            opener.remove()
            fixtures.remove()

    def test_the_page_for_the_browser_goes_with_a_ctrl_c_before_the_browser_came(self):
        if support.SERVED_ON_WINDOWS:
            self.skipTest("under wine the browser is opened by wine's own programs, not the host's opener")
        fixtures = support.Fixtures()
        opener = support.FakeOpener()
        try:
            server = support.Server(fixtures.mod, opener=opener)
            (page,) = opener.given()
            self.assertTrue(os.path.exists(page))
            self.assertEqual(server.interrupt(), support.INTERRUPTED)
            self.assertFalse(os.path.exists(page))
            server.stop()
        finally:
            opener.remove()
            fixtures.remove()

    def test_a_path_that_names_nothing_is_told_at_once(self):
        answer = support.served("browse", "--no-open", "no-such-folder")
        self.assertEqual(answer.returncode, 1)
        self.assertIn(b"prx: no-such-folder: cannot browse:", answer.stderr)

    def test_it_listens_on_the_loopback_address_alone(self):
        fixtures = support.Fixtures()
        try:
            server = support.Server(fixtures.mod)
            with open("/proc/net/tcp") as f:
                listening = [line.split()[1] for line in f.readlines()[1:] if line.split()[3] == "0A"]
            self.assertIn("0100007F:%04X" % server.port, listening)
            server.stop()
        finally:
            fixtures.remove()


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], "-v"])
