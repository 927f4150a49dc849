#!/usr/bin/python3
"""The built vy-service driven by a real WebSocket client.

The service runs from a copied program folder beside stub "vyprint" and "vyn" programs that
record how they were started; a second set of cases uses the real lister against the private
CUPS scheduler (scripts/cupsd-test.sh) when CUPS_SERVER is set.

Run with Debian's own python3, which has the websockets module.
"""

import asyncio
import json
import os
import re
import shutil
import socket
import ssl
import stat
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.parse
import urllib.request

import websockets

PROGRAM_DIR = os.environ.get("VY_PROGRAM_DIR") or os.path.join(
    os.path.dirname(__file__), "..", "..", "build", "bin")

# Records each start: its arguments, the document it was given, the session ID and the download
# wait it found in its environment and the time it started.
STUB_VIEWER = r'''#!/usr/bin/python3
import json, os, sys, time
started = time.time()
record = os.environ["VY_STUB_RECORD"]
document = open(sys.argv[1], "rb").read() if os.path.exists(sys.argv[1]) else None
mode = os.stat(sys.argv[1]).st_mode & 0o777 if document is not None else None
name = os.path.join(record, "viewer-%d-%d.json" % (os.getpid(), time.monotonic_ns()))
with open(name + ".part", "w") as out:
    json.dump({"argv": sys.argv[1:], "document": document.decode("latin-1") if document is not None else None,
               "mode": mode, "started": started, "session": os.environ.get("VY_SESSION_ID"),
               "wait": os.environ.get("VY_DOWNLOAD_WAIT")}, out)
os.rename(name + ".part", name)
'''

# Writes what the control files in the record folder say: "printers" holds the printer list's
# bytes; a paper list names the index it was asked for, in code page 932; an index below zero
# writes nothing, as the real lister does. "delay" slows every run down.
STUB_LISTER = r'''#!/usr/bin/python3
import json, os, sys, time
record = os.environ["VY_STUB_RECORD"]
started = time.time()
delay_file = os.path.join(record, "delay")
if os.path.exists(delay_file):
    time.sleep(float(open(delay_file).read()))
folder = os.path.join(os.environ["XDG_DATA_HOME"], "vyr")
out = None
if len(sys.argv) >= 3 and sys.argv[2] == "PrinterNames":
    out = open(os.path.join(record, "printers"), "rb").read()
elif len(sys.argv) >= 4 and sys.argv[2] == "PaperNames" and int(sys.argv[3]) >= 0:
    out = ('[{"name":"用紙%s","index":9,"width":2100,"height":2970,"version":2}]\r\n'
           % sys.argv[3]).encode("cp932")
if out is not None:
    with open(os.path.join(folder, sys.argv[1]), "wb") as f:
        f.write(out)
with open(os.path.join(record, "lister-%d.json" % os.getpid()), "w") as f:
    json.dump({"argv": sys.argv[1:], "started": started, "ended": time.time()}, f)
'''


def read_json(path):
    with open(path, encoding="utf-8") as f:
        return json.load(f)


def read_records(folder, prefix):
    """The records a stub has finished writing: one it is still writing is not there yet."""
    records = []
    for name in os.listdir(folder):
        if not (name.startswith(prefix) and name.endswith(".json")):
            continue
        try:
            records.append(read_json(os.path.join(folder, name)))
        except ValueError:
            pass
    return sorted(records, key=lambda r: r["started"])


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Service:
    """vy-service copied into a temporary program folder, with its own HOME, TMPDIR and port."""

    def __init__(self, viewer=STUB_VIEWER, lister=STUB_LISTER, real_lister=False, quiet=False,
                 tls=False, settings=None, settings_text=None, environment=None,
                 unread_output=False):
        self.root = tempfile.mkdtemp(prefix="vy-ws-test-")
        self.bin = os.path.join(self.root, "bin")
        self.record = os.path.join(self.root, "record")
        self.tmp = os.path.join(self.root, "tmp")
        self.data = os.path.join(self.root, "data")
        self.config = os.path.join(self.root, "config")
        for d in (self.bin, self.record, self.tmp, self.data, os.path.join(self.config, "vyr")):
            os.makedirs(d)
        # Values of the settings file's [service] section, or the file's whole text.
        with open(os.path.join(self.config, "vyr", "vyr2.ini"), "w", encoding="utf-8",
                  newline="") as f:
            f.write(settings_text if settings_text is not None else "[service]\n" + "".join(
                "%s=%s\n" % item for item in (settings or {}).items()))
        shutil.copy2(os.path.join(PROGRAM_DIR, "vy-service"), self.bin)
        if real_lister:
            shutil.copy2(os.path.join(PROGRAM_DIR, "vyn"), self.bin)
        elif lister is not None:
            self._script("vyn", lister)
        if viewer is not None:
            self._script("vyprint", viewer)
        self.port = free_port()
        self.tls_port = free_port()
        env = dict(os.environ, HOME=self.root, XDG_DATA_HOME=self.data,
                   XDG_CONFIG_HOME=self.config, TMPDIR=self.tmp + "/",
                   VY_HTTP_PORT=str(self.port), VY_HTTPS_PORT=str(self.tls_port),
                   VY_STUB_RECORD=self.record, **(environment or {}))
        if tls:
            self._certificate_archive()
        # Quiet: the standard streams, which trace every frame, go nowhere. Unread: they go to a
        # pipe that nobody reads.
        self.output = open(os.devnull if quiet else os.path.join(self.root, "output.txt"), "wb")
        self.process = subprocess.Popen([os.path.join(self.bin, "vy-service")], env=env,
                                        stdout=subprocess.PIPE if unread_output else self.output,
                                        stderr=subprocess.STDOUT)
        deadline = time.time() + 10
        while time.time() < deadline:
            try:
                socket.create_connection(("127.0.0.1", self.port), timeout=1).close()
                if tls:
                    socket.create_connection(("127.0.0.1", self.tls_port), timeout=1).close()
                return
            except OSError:
                time.sleep(0.02)
        self.close()
        raise RuntimeError("the service did not start")

    def _certificate_archive(self):
        """A certificate for localhost and its key, stored as the service's archive."""
        pair = os.path.join(self.root, "pair")
        os.makedirs(pair)
        self.certificate = os.path.join(pair, "a")
        subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes",
                        "-keyout", os.path.join(pair, "b"), "-out", self.certificate,
                        "-days", "30", "-subj", "/CN=localhost",
                        "-addext", "subjectAltName=DNS:localhost"],
                       check=True, capture_output=True, stdin=subprocess.DEVNULL)
        os.makedirs(os.path.join(self.data, "vyr"), mode=0o700)
        archive = os.path.join(pair, "license.zip")  # 7z adds ".zip" to a name without it
        subprocess.run(["7z", "a", "-tzip", "-bd", "-pblue-green-sunrise", "-mem=AES256", archive,
                        os.path.join(pair, "a"), os.path.join(pair, "b")],
                       check=True, capture_output=True, stdin=subprocess.DEVNULL)
        os.rename(archive, os.path.join(self.data, "vyr", "license"))

    def wss_url(self, route="/api/vyr/2/connect"):
        return "wss://localhost:%d%s" % (self.tls_port, route)

    def client_tls(self):
        return ssl.create_default_context(cafile=self.certificate)

    def _script(self, name, text):
        path = os.path.join(self.bin, name)
        with open(path, "w") as f:
            f.write(text)
        os.chmod(path, 0o755)

    def url(self, route="/api/vyr/2/connect"):
        return "ws://127.0.0.1:%d%s" % (self.port, route)

    def viewer_runs(self, count, timeout=10):
        """The records of the first `count` viewer starts, oldest first."""
        deadline = time.time() + timeout
        while True:
            runs = read_records(self.record, "viewer-")
            if len(runs) >= count or time.time() > deadline:
                return runs
            time.sleep(0.02)

    def lister_runs(self):
        return read_records(self.record, "lister-")

    def log(self):
        with open(os.path.join(self.data, "vyr", "vy4.log"), encoding="utf-8") as f:
            return f.read()

    def result_files(self):
        folder = os.path.join(self.data, "vyr")
        return [n for n in os.listdir(folder) if n in ("pn.txt", "pp.txt")]

    def close(self):
        self.process.terminate()
        self.process.wait(10)
        self.output.close()
        if self.process.stdout:
            self.process.stdout.close()
        shutil.rmtree(self.root, ignore_errors=True)


def run(coroutine):
    return asyncio.run(asyncio.wait_for(coroutine, 30))


async def ask(ws, order):
    await ws.send(json.dumps(order))
    return await ws.recv()


VERSION_REPLY = '{"type":"version","version":"4.0202","data":""}\n'


class StubProgramsTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.service = Service()

    @classmethod
    def tearDownClass(cls):
        cls.service.close()

    def setUp(self):
        for n in os.listdir(self.service.record):
            os.remove(os.path.join(self.service.record, n))

    def test_version_on_both_routes_and_frames_that_are_no_query(self):
        async def go(route):
            async with websockets.connect(self.service.url(route)) as ws:
                self.assertEqual(await ask(ws, {"type": "version"}), VERSION_REPLY)
                # Ignored: not JSON, a wrong type, a non-object. Orders: no reply. The next
                # reply must still be the one to the version query.
                for frame in ['{"type":', '{"type":"papers","index":"1"}', '{"index":1.5}',
                              '[1]', '{"Type":"Version"}', '{"TYPE":"print","index":null}', 'null']:
                    await ws.send(frame)
                self.assertEqual(await ask(ws, {"type": "version"}), VERSION_REPLY)
        for route in ("/api/vyr/2/connect", "/api/vyr/connect"):
            run(go(route))

    def test_printers_reply_carries_the_lister_line_as_utf8(self):
        listed = '[{"name":"テスト\\/プリンタ <&>","index":0,"ver":2}]\r\n'
        with open(os.path.join(self.service.record, "printers"), "wb") as f:
            f.write(listed.encode("cp932"))

        async def go():
            async with websockets.connect(self.service.url()) as ws:
                return await ask(ws, {"type": "printers"})
        reply = run(go())
        self.assertEqual(reply, '{"type":"printers","data":"[{\\"name\\":\\"テスト\\\\/プリンタ '
                                '\\u003c\\u0026\\u003e\\",\\"index\\":0,\\"ver\\":2}]\\r\\n"}\n')
        self.assertEqual(json.loads(reply)["data"], listed)
        self.assertEqual([r["argv"] for r in self.service.lister_runs()], [["pn.txt", "PrinterNames"]])
        self.assertEqual(self.service.result_files(), [])

    def test_papers_queries(self):
        async def go():
            async with websockets.connect(self.service.url()) as ws:
                return [json.loads(await ask(ws, order)) for order in
                        ({"type": "papers", "index": 2}, {"type": "papers"}, {"type": "papers", "index": -1})]
        replies = run(go())
        self.assertEqual(replies[0], {"type": "papers", "data":
                                      '[{"name":"用紙2","index":9,"width":2100,"height":2970,"version":2}]\r\n'})
        self.assertIn("用紙0", replies[1]["data"])  # no index asks for printer 0
        self.assertEqual(replies[2], {"type": "papers", "data": ""})  # no file written
        self.assertEqual([r["argv"][2:] for r in self.service.lister_runs()], [["2"], ["0"], ["-1"]])
        self.assertEqual(self.service.result_files(), [])

    def test_concurrent_paper_queries_with_a_slow_lister_each_get_their_own_list(self):
        with open(os.path.join(self.service.record, "delay"), "w") as f:
            f.write("0.3")

        async def one(index):
            async with websockets.connect(self.service.url()) as ws:
                return index, json.loads(await ask(ws, {"type": "papers", "index": index}))["data"]
        async def go():
            return await asyncio.gather(*(one(i) for i in range(3)))
        for index, data in run(go()):
            self.assertIn('"用紙%d"' % index, data)
        runs = self.service.lister_runs()
        self.assertEqual(len(runs), 3)
        for earlier, later in zip(runs, runs[1:]):
            self.assertLessEqual(earlier["ended"], later["started"])  # one run at a time
        self.assertEqual(self.service.result_files(), [])

    def test_documents_start_the_viewer_with_the_order(self):
        viewer_args = re.compile(r"^zz\d{1,10}$")

        async def go():
            async with websockets.connect(self.service.url()) as ws:
                await ws.send(b"before any order")
                await ws.send(json.dumps({"type": "print", "printerName": "Printer A 1",
                                          "lang": "ja-JP", "baseUrl": "http://h/p/"}))
                await ws.send(b"<vyr>1</vyr>")
                await ws.send(b"<vyr>2</vyr>")  # the same order again
                await ws.send(json.dumps({"TYPE": "print", "LANG": "JA", "baseurl": ""}))
                await ws.send(b"<vyr>3</vyr>")
                # Read back: the session is still served after all of them.
                self.assertEqual(await ask(ws, {"type": "version"}), VERSION_REPLY)
        run(go())
        runs = self.service.viewer_runs(4)
        self.assertEqual(len(runs), 4)
        runs.sort(key=lambda r: r["document"])
        by_document = {r["document"]: r for r in runs}
        first = by_document["before any order"]["argv"]
        # Each viewer has a key of its own: the session's ID and the viewer's number.
        session_id = by_document["before any order"]["session"].split("-")[0]
        self.assertRegex(by_document["before any order"]["session"], r"^[0-9a-v]{19}[0g]-\d+$")
        self.assertEqual(first[1:], ["-bu", "", "-ln", "en", "-v", "4.0202"])
        for doc in ("<vyr>1</vyr>", "<vyr>2</vyr>"):
            self.assertEqual(by_document[doc]["argv"][1:],
                             ["-bu", "http://h/p/", "-ln", "ja", "-pn", "Printer A 1",
                              "-v", "4.0202"])
        self.assertEqual(by_document["<vyr>3</vyr>"]["argv"][1:],
                         ["-bu", "", "-ln", "en", "-v", "4.0202"])
        for r in runs:
            self.assertEqual((r["session"].split("-")[0], r["wait"]), (session_id, "60"))
        self.assertEqual(len({r["session"] for r in runs}), 4)
        paths = [r["argv"][0] for r in runs]
        self.assertEqual(len(set(paths)), 4)
        for r in runs:
            self.assertEqual(os.path.dirname(r["argv"][0]), self.service.tmp)
            self.assertRegex(os.path.basename(r["argv"][0]), viewer_args)
            self.assertEqual(r["mode"], 0o600)

    def test_each_session_gets_its_own_id(self):
        async def one():
            async with websockets.connect(self.service.url("/api/vyr/connect")) as ws:
                await ws.send(b"doc")
                self.assertEqual(await ask(ws, {"type": "version"}), VERSION_REPLY)
        async def go():
            await asyncio.gather(one(), one(), one())
        run(go())
        ids = {r["session"] for r in self.service.viewer_runs(3)}
        self.assertEqual(len(ids), 3)

    def test_viewers_are_reaped(self):
        async def go():
            async with websockets.connect(self.service.url()) as ws:
                await ws.send(b"doc")
        run(go())
        self.service.viewer_runs(1)
        deadline = time.time() + 5
        while time.time() < deadline:
            children = subprocess.run(["ps", "-o", "stat=", "--ppid", str(self.service.process.pid)],
                                      capture_output=True, text=True).stdout.split()
            if not any(s.startswith("Z") for s in children):
                break
            time.sleep(0.05)
        self.assertFalse(any(s.startswith("Z") for s in children), children)


class TlsSessionTest(unittest.TestCase):
    """Sessions over wss:// on the HTTPS port, beside the same sessions over ws://."""

    @classmethod
    def setUpClass(cls):
        cls.service = Service(tls=True)

    @classmethod
    def tearDownClass(cls):
        cls.service.close()

    def test_a_session_over_wss_prints_like_one_over_ws(self):
        async def session(url, tls, document):
            async with websockets.connect(url, ssl=tls) as ws:
                await ws.send(json.dumps({"type": "print", "printerName": "Printer A 1",
                                          "lang": "ja-JP", "baseUrl": "http://h/p/"}))
                await ws.send(document)
                return await ask(ws, {"type": "version"})

        service = self.service
        for route in ("/api/vyr/2/connect", "/api/vyr/connect"):
            for n in os.listdir(service.record):
                os.remove(os.path.join(service.record, n))
            plain = run(session(service.url(route), None, b"<vyr>plain</vyr>"))
            secure = run(session(service.wss_url(route), service.client_tls(),
                                 b"<vyr>secure</vyr>"))
            self.assertEqual(plain, VERSION_REPLY)
            self.assertEqual(secure, VERSION_REPLY)
            runs = {r["document"]: r for r in service.viewer_runs(2)}
            self.assertEqual(set(runs), {"<vyr>plain</vyr>", "<vyr>secure</vyr>"})
            # The same arguments but for the document file, and another session.
            plain_args = runs["<vyr>plain</vyr>"]["argv"]
            secure_args = runs["<vyr>secure</vyr>"]["argv"]
            self.assertNotEqual(runs["<vyr>plain</vyr>"]["session"],
                                runs["<vyr>secure</vyr>"]["session"])
            self.assertEqual(plain_args[1:], secure_args[1:])
            self.assertEqual(secure_args[1:], ["-bu", "http://h/p/", "-ln", "ja",
                                               "-pn", "Printer A 1", "-v", "4.0202"])
            self.assertEqual(runs["<vyr>secure</vyr>"]["mode"], 0o600)

    def test_a_frame_nested_a_million_deep_is_ignored_over_wss(self):
        deep = '{"type":' + "[" * 10 ** 6 + "]" * 10 ** 6 + "}"

        async def go(route):
            async with websockets.connect(self.service.wss_url(route),
                                          ssl=self.service.client_tls()) as ws:
                await ws.send(deep)
                return await ask(ws, {"type": "version"})
        for route in ("/api/vyr/2/connect", "/api/vyr/connect"):
            self.assertEqual(run(go(route)), VERSION_REPLY)

    def test_the_viewers_calls_on_the_plain_port_reach_a_page_on_wss(self):
        service = self.service
        for n in os.listdir(service.record):
            os.remove(os.path.join(service.record, n))

        def call(url):
            opener = urllib.request.build_opener(urllib.request.ProxyHandler({}))
            with opener.open(url, timeout=20) as reply:
                return reply.read()

        async def go():
            async with websockets.connect(service.wss_url(), ssl=service.client_tls()) as ws:
                await ws.send(b"doc")
                session = (await asyncio.to_thread(service.viewer_runs, 1))[0]["session"]
                url = "http://127.0.0.1:%d/inapi/vyr/1/actionBack?s=%s" % (service.port, session)
                body = await asyncio.to_thread(call, url)
                return body, await ws.recv()
        body, message = run(go())
        self.assertEqual(body, b"")
        self.assertEqual(message, '{"type":"back","data":""}\n')

    def test_a_client_that_does_not_trust_the_certificate_gets_no_session(self):
        async def go():
            async with websockets.connect(self.service.wss_url(), ssl=ssl.create_default_context()):
                pass
        with self.assertRaises(ssl.SSLCertVerificationError):
            run(go())
        # The service serves on.
        async def again():
            service = self.service
            async with websockets.connect(service.wss_url(), ssl=service.client_tls()) as ws:
                return await ask(ws, {"type": "version"})
        self.assertEqual(run(again()), VERSION_REPLY)


class MissingProgramsTest(unittest.TestCase):
    def test_queries_answer_empty_data_and_documents_are_dropped(self):
        service = Service(viewer=None, lister=None)
        try:
            async def go():
                async with websockets.connect(service.url()) as ws:
                    self.assertEqual(await ask(ws, {"type": "printers"}), '{"type":"printers","data":""}\n')
                    self.assertEqual(await ask(ws, {"type": "papers", "index": 0}), '{"type":"papers","data":""}\n')
                    await ws.send(b"doc")
                    self.assertEqual(await ask(ws, {"type": "version"}), VERSION_REPLY)
            run(go())
            with open(os.path.join(service.data, "vyr", "vy4.log"), encoding="utf-8") as f:
                log = f.read()
            self.assertIn(os.path.join(service.bin, "vyprint") + " not found 10400202", log)
            self.assertIn("10400302," + os.path.join(service.bin, "vyn"), log)
        finally:
            service.close()


# Stays until the file "release" appears in the record folder (at most 10 s), so that a test can
# look at the running viewer; records its process ID and session.
WAITING_VIEWER = r"""#!/usr/bin/python3
import json, os, sys, time
record = os.environ["VY_STUB_RECORD"]
name = os.path.join(record, "viewer-%d.json" % os.getpid())
with open(name + ".part", "w") as out:
    json.dump({"argv": sys.argv[1:], "pid": os.getpid(), "started": time.time(),
               "session": os.environ.get("VY_SESSION_ID")}, out)
os.rename(name + ".part", name)
deadline = time.time() + 10
while time.time() < deadline and not os.path.exists(os.path.join(record, "release")):
    time.sleep(0.02)
"""


def inapi(port, route, session, url="YQ%3D%3D"):
    return "http://127.0.0.1:%d/inapi/vyr/1/%s?url=%s&s=%s" % (port, route, url, session)


def timed_call(url):
    opener = urllib.request.build_opener(urllib.request.ProxyHandler({}))
    started = time.monotonic()
    with opener.open(url, timeout=20) as reply:
        return reply.read(), time.monotonic() - started


def hang_up_after(url, seconds):
    """Sends the request and closes the connection before the answer, as a viewer that ends."""
    with socket.create_connection(("127.0.0.1", urllib.parse.urlsplit(url).port)) as s:
        target = url.split("/", 3)[3]
        s.sendall(("GET /%s HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n" % target).encode())
        time.sleep(seconds)


class SessionKeyTest(unittest.TestCase):
    """No other local user can learn the key to a session's routes from the running viewer."""

    def test_the_viewer_holds_its_session_where_only_its_user_can_read_it(self):
        service = Service(viewer=WAITING_VIEWER)
        try:
            async def go():
                async with websockets.connect(service.url()) as ws:
                    await ws.send(b"doc")
                    run = (await asyncio.to_thread(service.viewer_runs, 1))[0]
                    # The key it was given is the real one: its call reaches the page.
                    body, _ = await asyncio.to_thread(
                        timed_call, inapi(service.port, "action", run["session"]))
                    return run, body, await ws.recv()
            run_record, body, message = run(go())
            self.assertEqual((body, json.loads(message)["type"]), (b"", "location"))
            pid, session = run_record["pid"], run_record["session"]
            self.assertRegex(session, r"^[0-9a-v]{19}[0g]-\d+$")

            # What every user sees of the process: its command line and status.
            with open("/proc/%d/cmdline" % pid, "rb") as f:
                self.assertNotIn(session.encode(), f.read())
            self.assertEqual(stat.S_IMODE(os.stat("/proc/%d/environ" % pid).st_mode), 0o400)
            # As another user (only root can become one): the environment cannot be read.
            if os.geteuid() == 0:
                probe = ("import sys\n"
                         "seen = open('/proc/%d/cmdline', 'rb').read()\n"
                         "try:\n"
                         "    seen += open('/proc/%d/environ', 'rb').read()\n"
                         "except PermissionError:\n"
                         "    pass\n"
                         "sys.exit(3 if %r in seen else 0)\n") % (pid, pid, session.encode())
                result = subprocess.run([sys.executable, "-c", probe], user=65534, group=65534,
                                        extra_groups=[], capture_output=True, cwd="/")
                self.assertEqual(result.returncode, 0, result.stderr)
                # Even with the key, a call from another user's program is refused.
                call = ("import urllib.request\n"
                        "urllib.request.build_opener(urllib.request.ProxyHandler({}))"
                        ".open(%r, timeout=10).read()\n") % inapi(service.port, "action", session)
                result = subprocess.run([sys.executable, "-c", call], user=65534, group=65534,
                                        extra_groups=[], capture_output=True, cwd="/")
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertIn("a call from another user (65534)", service.log())
        finally:
            open(os.path.join(service.record, "release"), "w").close()
            service.close()


class DownloadWaitTest(unittest.TestCase):
    """A page that never answers: every wait ends within the set wait, counted from when the
    viewer asked, and a viewer that ends leaves the line at once."""
    WAIT = 2

    def test_waits_with_a_silent_page(self):
        service = Service(environment={"VY_DOWNLOAD_WAIT": str(self.WAIT)})
        try:
            async def session(case):
                async with websockets.connect(service.url()) as ws:
                    await ws.send(b"doc-" + case.encode())
                    runs = await asyncio.to_thread(
                        lambda: [r for r in service.viewer_runs(3)
                                 if r["document"] == "doc-" + case])
                    url = inapi(service.port, "downloadText", runs[0]["session"])
                    started = time.monotonic()
                    asked = []  # when each request reached the page

                    async def page():
                        while True:
                            await ws.recv()
                            asked.append(time.monotonic() - started)
                    listening = asyncio.create_task(page())
                    def call(*args):
                        return asyncio.create_task(asyncio.to_thread(*args))
                    if case == "one viewer":
                        calls = [call(timed_call, url)]
                    elif case == "three viewers":
                        calls = [call(timed_call, url) for _ in range(3)]
                    else:  # the first viewer ends while its request is at the page
                        calls = [call(hang_up_after, url, 0.3)]
                        await asyncio.sleep(0.1)
                        calls.append(call(timed_call, url))
                    results = await asyncio.gather(*calls)
                    listening.cancel()
                    return [r for r in results if r], asked

            cases = ["one viewer", "three viewers", "a viewer that ends"]

            async def go():
                return await asyncio.gather(*(session(c) for c in cases))
            outcomes = dict(zip(cases, run(go())))
            for case, (answers, asked) in outcomes.items():
                with self.subTest(case):
                    for body, waited in answers:
                        self.assertEqual(body, b"")
                        self.assertGreaterEqual(waited, self.WAIT - 0.1)
                        self.assertLess(waited, self.WAIT + 1.5)  # not a wait per request ahead
            # The request after the one whose viewer ended goes to the page at once, not when
            # the ended one's wait would have run out.
            asked = outcomes["a viewer that ends"][1]
            self.assertEqual(len(asked), 2, asked)
            self.assertLess(asked[1], 1.6, asked)
            self.assertIn("the viewer stopped waiting", service.log())
        finally:
            service.close()


class StuckOutputTest(unittest.TestCase):
    """A pipe at the log's path and standard streams that nobody reads never stop the serving."""

    def test_a_fifo_log_and_unread_streams_while_requests_are_served(self):
        service = Service(unread_output=True)
        try:
            log = os.path.join(service.data, "vyr", "vy4.log")
            deadline = time.time() + 10  # the port is taken before the log is begun
            while not (os.path.exists(log) and "ports:" in service.log()) and time.time() < deadline:
                time.sleep(0.02)
            os.unlink(log)
            os.mkfifo(log, 0o600)
            fifo = os.open(log, os.O_RDONLY | os.O_NONBLOCK)  # open, never read

            async def go():
                async with websockets.connect(service.url()) as ws:
                    # Each query is traced on the standard streams and logged: well past what
                    # the pipes hold.
                    filler = "x" * 60
                    for n in range(3000):
                        await ws.send(json.dumps({"type": "version", "pad": filler}))
                        await ws.recv()
                    return await ask(ws, {"type": "version"})
            self.assertEqual(run(go()), VERSION_REPLY)
            opener = urllib.request.build_opener(urllib.request.ProxyHandler({}))
            with opener.open("http://127.0.0.1:%d/" % service.port, timeout=3) as reply:
                self.assertEqual(reply.read(), b"not found.")
            self.assertEqual(os.read(fifo, 1 << 16), b"")  # the log never went into the pipe
            os.close(fifo)
        finally:
            service.close()


class RealListerTest(unittest.TestCase):
    def setUp(self):
        # Skipped without the private scheduler, except under scripts/test.sh, which starts it
        # and sets VY_REQUIRE_ALL_TOOLS: there a missing one fails.
        if not os.environ.get("CUPS_SERVER"):
            message = "CUPS_SERVER is not set: start scripts/cupsd-test.sh"
            if os.environ.get("VY_REQUIRE_ALL_TOOLS", "0") not in ("", "0"):
                self.fail(message)
            self.skipTest(message)

    def test_printers_and_papers_of_the_private_scheduler(self):
        service = Service(real_lister=True)
        try:
            async def go():
                async with websockets.connect(service.url()) as ws:
                    printers = json.loads(await ask(ws, {"type": "printers"}))["data"]
                    self.assertTrue(printers.endswith("\r\n"), printers)
                    names = [p["name"] for p in json.loads(printers)]
                    self.assertEqual(names, ["テストプリンタ", "vy-a4", "vy-many"])  # lpstat's order
                    papers = json.loads(await ask(ws, {"type": "papers", "index": names.index("vy-many")}))["data"]
                    beyond = json.loads(await ask(ws, {"type": "papers", "index": len(names)}))["data"]
                    return json.loads(papers), beyond
            papers, beyond = run(go())
            self.assertIn({"name": "A4", "index": 9, "width": 2100, "height": 2970, "version": 2}, papers)
            self.assertEqual(beyond, "")
            self.assertEqual(service.result_files(), [])
        finally:
            service.close()


if __name__ == "__main__":
    unittest.main(verbosity=2)
