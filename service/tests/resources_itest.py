#!/usr/bin/python3
"""What pages can make the built vy-service hold, start and leave behind, with small bounds set
through the settings file: orders past their limit, the files written for viewers, the viewers
that run at once and the documents that wait for them.

Run with Debian's own python3, which has the websockets module.
"""

import fcntl
import json
import os
import select
import socket
import subprocess
import sys
import threading
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from hostile_itest import BINARY, TEXT, VERSION_FRAME, RawSession, vm_kib  # noqa: E402
from websocket_itest import WAITING_VIEWER, Service, inapi, timed_call  # noqa: E402

# Notes its document, start and end, running for the seconds in the record folder's "run" file.
TIMED_VIEWER = r'''#!/usr/bin/python3
import json, os, sys, time
started = time.time()
record = os.environ["VY_STUB_RECORD"]
document = open(sys.argv[1], "rb").read().decode("latin-1")
run = os.path.join(record, "run")
time.sleep(float(open(run).read()) if os.path.exists(run) else 0)
name = os.path.join(record, "viewer-%d.json" % os.getpid())
with open(name + ".part", "w") as out:
    json.dump({"argv": sys.argv[1:], "document": document, "started": started,
               "ended": time.time()}, out)
os.rename(name + ".part", name)
'''

# Asks its page for a picture through the service, reads the file it is given, then reports an
# event (a second call) and looks whether the picture's file is still there.
DOWNLOADING_VIEWER = r'''#!/usr/bin/python3
import base64, json, os, sys, time, urllib.request
started = time.time()
record = os.environ["VY_STUB_RECORD"]
session = os.environ["VY_SESSION_ID"]
base = "http://127.0.0.1:%s/inapi/vyr/1/" % os.environ["VY_HTTP_PORT"]
opener = urllib.request.build_opener(urllib.request.ProxyHandler({}))
def call(route, url):
    query = "?url=%s&s=%s" % (base64.b64encode(url.encode()).decode().replace("=", "%3D"), session)
    with opener.open(base + route + query, timeout=20) as reply:
        return reply.read().decode()
path = call("download", "picture.png")
picture = open(path, "rb").read().decode("latin-1") if path else None
report = call("downloadText", "report")
with open(os.path.join(record, "viewer-%d.json" % os.getpid()), "w") as out:
    json.dump({"started": started, "path": path, "picture": picture, "report": report,
               "kept after the next call": bool(path) and os.path.exists(path)}, out)
'''

# Reads what to do from its document, "<status or signal> <number> <lines>", records its
# arguments, writes that many lines on its error stream (the last one long) and ends so.
FAILING_VIEWER = r'''#!/usr/bin/python3
import json, os, signal, sys
record = os.environ["VY_STUB_RECORD"]
how, number, count = open(sys.argv[1]).read().split()
with open(os.path.join(record, "viewer-%d.json" % os.getpid()), "w") as out:
    json.dump({"argv": sys.argv[1:], "document": how + number, "started": 0,
               "session": os.environ["VY_SESSION_ID"]}, out)
for n in range(1, int(count) + 1):
    sys.stderr.write("%s %s line %d%s\n" % (how, number, n, " " + "y" * 1000 if n == int(count) else ""))
sys.stderr.flush()
if how == "signal":
    os.kill(os.getpid(), int(number))
sys.exit(int(number))
'''


# Asks its page twice for a report named after its document, records the answers and ends.
ASKING_VIEWER = r'''#!/usr/bin/python3
import base64, json, os, sys, time, urllib.request
record = os.environ["VY_STUB_RECORD"]
session = os.environ["VY_SESSION_ID"]
name = open(sys.argv[1]).read()
base = "http://127.0.0.1:%s/inapi/vyr/1/downloadText" % os.environ["VY_HTTP_PORT"]
opener = urllib.request.build_opener(urllib.request.ProxyHandler({}))
answers = []
for n in range(2):
    url = base64.b64encode(("report-%s-%d" % (name, n)).encode()).decode().replace("=", "%3D")
    with opener.open("%s?url=%s&s=%s" % (base, url, session), timeout=30) as reply:
        answers.append(reply.read().decode())
with open(os.path.join(record, "viewer-%d.json" % os.getpid()), "w") as out:
    json.dump({"argv": sys.argv[1:], "name": name, "answers": answers, "started": time.time()}, out)
'''

# Writes what its document holds on its error stream, as it is, and ends.
WRITING_VIEWER = r'''#!/usr/bin/python3
import json, os, sys
record = os.environ["VY_STUB_RECORD"]
sys.stderr.buffer.write(open(sys.argv[1], "rb").read())
sys.stderr.flush()
with open(os.path.join(record, "viewer-%d.json" % os.getpid()), "w") as out:
    json.dump({"argv": sys.argv[1:], "started": 0}, out)
'''

# Records the caps it was started with, then does what its document says: "memory" allocates
# past any cap and, when refused, ends as the real viewer does (a line, status ENOMEM); "cpu"
# computes until it is stopped; anything else ends at once.
CAPPED_VIEWER = r'''#!/usr/bin/python3
import errno, json, os, resource, signal, sys, time
record = os.environ["VY_STUB_RECORD"]
how = open(sys.argv[1]).read()
name = os.path.join(record, "viewer-%d.json" % os.getpid())
with open(name + ".part", "w") as out:
    json.dump({"document": how, "started": time.time(),
               "data": resource.getrlimit(resource.RLIMIT_DATA),
               "cpu": resource.getrlimit(resource.RLIMIT_CPU)}, out)
os.rename(name + ".part", name)
if how == "memory":
    try:
        held = bytearray(8 << 30)
    except MemoryError:
        sys.stderr.write("vyprint: an allocation failed: the viewer ran out of memory\n")
        sys.exit(errno.ENOMEM)
elif how == "cpu":
    # As the viewer does: the cap's warning ends the run, with the status that says so.
    signal.signal(signal.SIGXCPU, lambda *_: sys.exit(24))
    while True:
        pass
elif how == "stuck":
    signal.signal(signal.SIGXCPU, signal.SIG_IGN)
    while True:
        pass
'''


def service_files(service):
    return sorted(n for n in os.listdir(service.tmp) if n.startswith("zz"))


def wait_until(condition, timeout=10):
    deadline = time.time() + timeout
    while not condition() and time.time() < deadline:
        time.sleep(0.02)
    return condition()


class OrderLimitTest(unittest.TestCase):
    LIMIT = 4096

    def order(self, size, name):
        """An order of exactly `size` bytes whose printer is `name`."""
        head = b'{"type":"print","printerName":"%s","baseUrl":"http://h/' % name.encode()
        return head + b"u" * (size - len(head) - 2) + b'"}'

    def test_orders_past_the_limit_are_ignored_and_the_session_goes_on(self):
        service = Service(settings={"OrderFrameLimit": self.LIMIT})
        try:
            session = RawSession(service.port)
            cases = [
                ("at the limit", self.LIMIT, True),
                ("a byte past it", self.LIMIT + 1, False),
                ("8 MiB", 8 << 20, False),
            ]
            for name, size, kept in cases:
                with self.subTest(name):
                    session.send(TEXT, self.order(size, name), mask=bytes(4))
                    self.assertEqual(session.ask_version(), VERSION_FRAME)
                    session.send(BINARY, name.encode())
            session.close()
            runs = {r["document"]: r["argv"] for r in service.viewer_runs(len(cases))}
            log = service.log()
            for name, size, kept in cases:
                with self.subTest(name):
                    printer = runs[name][runs[name].index("-pn") + 1]
                    # A refused order leaves the one before it in place.
                    self.assertEqual(printer, name if kept else "at the limit")
                    line = "an order of %d bytes passes the limit of %d bytes" % (size, self.LIMIT)
                    self.assertEqual(line in log, not kept)
            # Nothing of a frame is quoted beyond a short excerpt, in the log or the output.
            with open(os.path.join(service.root, "output.txt"), "rb") as f:
                output = f.read()
            for text in (log.encode(), output):
                self.assertNotIn(b"u" * 200, text)
                self.assertLess(max(len(line) for line in text.splitlines()), 400)
        finally:
            service.close()

    def test_sessions_that_send_large_orders_hold_nothing_of_them(self):
        service = Service(quiet=True, settings={"OrderFrameLimit": self.LIMIT})
        try:
            pid = service.process.pid
            warm = RawSession(service.port)
            warm.send(TEXT, self.order(4 << 20, "warm"), mask=bytes(4))
            self.assertEqual(warm.ask_version(), VERSION_FRAME)
            start = vm_kib(pid, "VmRSS")
            sessions = []
            for n in range(32):
                session = RawSession(service.port)
                session.send(TEXT, self.order(4 << 20, "s%d" % n), mask=bytes(4))
                self.assertEqual(session.ask_version(), VERSION_FRAME)
                sessions.append(session)
            growth = vm_kib(pid, "VmRSS") - start
            print("\nresident growth with 32 sessions open after an order of 4 MiB each: %d KiB"
                  % growth, file=sys.stderr)
            # Kept, their orders would take 128 MiB; what the allocator keeps of the buffers
            # that read them stays below half of that.
            self.assertLess(growth, 64 << 10)
            for session in sessions + [warm]:
                session.close()
        finally:
            service.close()


def page_answering(service, picture):
    """A session that sends one document and answers the viewer's two calls; the messages it
    was sent."""
    session = RawSession(service.port)
    session.send(TEXT, b'{"type":"print","baseUrl":"http://h/"}')
    session.send(BINARY, b"<vyr/>")
    asked = []
    for kind, answer in (("download", picture), ("downloadText", b"ok")):
        opcode, payload = session.receive()
        asked.append(json.loads(payload))
        session.send(TEXT, json.dumps({"type": kind}).encode())
        session.send(BINARY, answer)
    return session, asked


class ViewerFilesTest(unittest.TestCase):
    def test_no_file_is_left_behind(self):
        cases = [
            # name, viewer (None: missing), not executable
            ("a viewer that is missing", None, False),
            ("a viewer that cannot be started", TIMED_VIEWER, True),
            ("a viewer that ends without removing its document", TIMED_VIEWER, False),
        ]
        for name, viewer, broken in cases:
            with self.subTest(name):
                service = Service(viewer=viewer)
                try:
                    if broken:
                        os.chmod(os.path.join(service.bin, "vyprint"), 0o644)
                    session = RawSession(service.port)
                    session.send(BINARY, b"<vyr/>")
                    self.assertEqual(session.ask_version(), VERSION_FRAME)
                    runs = service.viewer_runs(1, timeout=5 if viewer and not broken else 0.5)
                    self.assertEqual(len(runs), 1 if viewer and not broken else 0)
                    self.assertTrue(wait_until(lambda: not service_files(service)),
                                    service_files(service))
                    if broken:
                        # Named with what failed, in words.
                        self.assertIn("10400203cannot start the viewer: the program ", service.log())
                        self.assertIn("/vyprint could not be run: Permission denied", service.log())
                    session.close()
                finally:
                    service.close()

    def test_a_downloaded_picture_goes_once_the_viewer_has_read_it(self):
        service = Service(viewer=DOWNLOADING_VIEWER)
        try:
            session, asked = page_answering(service, b"PNG picture")
            self.assertEqual([m["type"] for m in asked], ["download", "downloadText"])
            runs = service.viewer_runs(1)
            self.assertEqual(len(runs), 1)
            run = runs[0]
            self.assertEqual(os.path.dirname(run["path"]), service.tmp)
            self.assertEqual(run["picture"], "PNG picture")
            self.assertEqual(run["report"], "ok")
            self.assertFalse(run["kept after the next call"])
            self.assertTrue(wait_until(lambda: not service_files(service)), service_files(service))
            session.close()
        finally:
            service.close()


class ViewerQueueTest(unittest.TestCase):
    def test_bursts_of_documents(self):
        # name, settings, documents of `size` bytes, seconds each viewer runs, how many start
        cases = [
            ("one at a time, three may wait", {"ViewerLimit": 1, "ViewerQueue": 3}, 6, 100, 0.3, 4),
            ("three at a time", {"ViewerLimit": 3}, 10, 100, 0.3, 10),
            ("waiting bytes bound", {"ViewerLimit": 1, "QueuedDocumentBytes": 65536}, 5, 26000, 0.3,
             3),
        ]
        for name, settings, count, size, seconds, started in cases:
            with self.subTest(name):
                service = Service(viewer=TIMED_VIEWER, settings=settings)
                try:
                    with open(os.path.join(service.record, "run"), "w") as f:
                        f.write(str(seconds))
                    session = RawSession(service.port)
                    documents = [(b"%03d" % n).ljust(size, b".") for n in range(count)]
                    for document in documents:
                        session.send(BINARY, document)
                    self.assertEqual(session.ask_version(), VERSION_FRAME)
                    runs = service.viewer_runs(started, timeout=30)
                    time.sleep(seconds + 0.5)  # a viewer started beyond the bound would show now
                    runs = service.viewer_runs(started, timeout=0)
                    self.assertEqual(len(runs), started)
                    limit = settings["ViewerLimit"]
                    most = max(sum(1 for r in runs if r["started"] <= s["started"] < r["ended"])
                               for s in runs)
                    self.assertLessEqual(most, limit)
                    order = [r["document"][:3] for r in runs]
                    if limit == 1:
                        self.assertEqual(order, ["%03d" % n for n in range(started)])
                    else:
                        self.assertEqual(sorted(order), ["%03d" % n for n in range(started)])
                    log = service.log()
                    self.assertEqual(log.count("bytes is refused"), count - started)
                    self.assertTrue(wait_until(lambda: not service_files(service)),
                                    service_files(service))
                    session.close()
                finally:
                    service.close()


class FailingViewerTest(unittest.TestCase):
    def test_a_viewer_that_fails_is_logged_with_its_status_and_last_lines(self):
        service = Service(viewer=FAILING_VIEWER)
        try:
            session = RawSession(service.port)
            documents = [b"status 3 30", b"signal 6 2", b"status 0 2", b"status 5 0"]
            for document in documents:
                session.send(BINARY, document)
            self.assertEqual(session.ask_version(), VERSION_FRAME)
            runs = service.viewer_runs(len(documents))
            self.assertEqual(len(runs), len(documents))
            viewer = "the viewer of session %s" % runs[0]["session"].split("-")[0]
            ends = ["%s ended with status 3" % viewer, "%s was ended by signal 6 (SIGABRT)" % viewer,
                    "%s ended with status 5" % viewer]
            self.assertTrue(wait_until(lambda: all(e in service.log() for e in ends)), service.log())
            self.assertTrue(wait_until(lambda: not service_files(service)))
            log = service.log()
            wrote = [line for line in log.splitlines() if " wrote" in line]
            # The last 20 lines of each, the long one cut; nothing of the viewer that succeeded.
            self.assertIn("%s wrote: status 3 line 11" % viewer, log)
            self.assertNotIn("status 3 line 10\"", log)
            self.assertIn("%s wrote: signal 6 line 1" % viewer, log)
            self.assertIn("%s wrote nothing on its error stream" % viewer, log)
            self.assertEqual(len(wrote), 20 + 2 + 1)
            self.assertEqual(sum("status 3 line 30 yyy" in line for line in wrote), 1)
            self.assertNotIn("y" * 300, log)
            self.assertNotIn("status 0 line", log)
            self.assertNotIn("ended with status 0", log)
            session.close()
        finally:
            service.close()


class ViewerCapTest(unittest.TestCase):
    def test_a_viewer_past_a_cap_is_stopped_named_and_its_slot_freed(self):
        memory, cpu = 256 << 20, 1
        service = Service(viewer=CAPPED_VIEWER,
                          settings={"ViewerLimit": 1, "ViewerMemoryCap": memory, "ViewerCpuCap": cpu})
        try:
            session = RawSession(service.port)
            documents = [b"memory", b"cpu", b"stuck", b"done"]
            for document in documents:
                session.send(BINARY, document)
            self.assertEqual(session.ask_version(), VERSION_FRAME)
            # One at a time: the last starts once the capped ones have given up their slot.
            runs = service.viewer_runs(len(documents), timeout=20)
            self.assertEqual([r["document"] for r in runs], ["memory", "cpu", "stuck", "done"])
            for run in runs:
                self.assertEqual(run["data"], [memory, memory])
                # The warning at the cap, the kill a grace (here a second) later.
                self.assertEqual(run["cpu"], [cpu, 2 * cpu])
            ends = ["was stopped by the memory cap ViewerMemoryCap=268435456 bytes",
                    "ended with status 12",
                    "was stopped by the CPU time cap ViewerCpuCap=1 seconds\"",
                    "ended with status 24",
                    "was stopped by the CPU time cap ViewerCpuCap=1 seconds and killed 1 seconds "
                    "past it",
                    "was ended by signal 9 (SIGKILL)"]
            self.assertTrue(wait_until(lambda: all(e in service.log() for e in ends)), service.log())
            self.assertEqual(service.log().count("was stopped by"), 3)
            self.assertTrue(wait_until(lambda: not service_files(service)))
            session.close()
        finally:
            service.close()


def frame_within(session, seconds):
    """The next frame from the service, or None when none begins within `seconds`."""
    if not session.pending and not select.select([session.sock], [], [], seconds)[0]:
        return None
    return session.receive()


class SharedSessionTest(unittest.TestCase):
    def test_each_viewer_of_a_session_gets_the_answers_to_its_own_requests(self):
        service = Service(viewer=ASKING_VIEWER)
        try:
            session = RawSession(service.port)
            for name in ("A", "B"):
                session.send(TEXT, b'{"type":"print"}')
                session.send(BINARY, name.encode())
            # The page answers what it was asked last first, as a page whose first fetch takes
            # longest does; it waits a little for further requests before each answer.
            outstanding, most, answered = [], 0, 0
            while answered < 4:
                got = frame_within(session, 0.5 if outstanding else 20)
                if got is not None:
                    outstanding.append(json.loads(got[1]))
                    most = max(most, len(outstanding))
                    continue
                self.assertTrue(outstanding, "no request came")
                request = outstanding.pop()
                session.send(TEXT, json.dumps({"type": request["type"]}).encode())
                session.send(BINARY, ("answer to " + request["url"]).encode())
                answered += 1
            runs = service.viewer_runs(2)
            self.assertEqual(len(runs), 2)
            for run in runs:
                self.assertEqual(run["answers"], ["answer to report-%s-%d" % (run["name"], n)
                                                  for n in range(2)])
            # One request of the session at the page at a time.
            self.assertEqual(most, 1)
            session.close()
        finally:
            service.close()


# Makes the calls its document lists, "ROUTE URL" or "wait SECONDS", separated by ";", as the
# viewer does (one at a time, a download's file read as soon as its call returns), records what
# each got, and stays until "release" appears when the last step is "stay".
CALLING_VIEWER = r'''#!/usr/bin/python3
import base64, json, os, sys, time, urllib.request
record = os.environ["VY_STUB_RECORD"]
session = os.environ["VY_SESSION_ID"]
base = "http://127.0.0.1:%s/inapi/vyr/1/" % os.environ["VY_HTTP_PORT"]
opener = urllib.request.build_opener(urllib.request.ProxyHandler({}))
document = open(sys.argv[1]).read()
got, stay = [], False
for step in document.split(";"):
    route, argument = step.split()
    if route == "wait":
        time.sleep(float(argument))
        continue
    if route == "stay":
        stay = True
        continue
    url = base64.b64encode(argument.encode()).decode().replace("=", "%3D")
    with opener.open("%s%s?url=%s&s=%s" % (base, route, url, session), timeout=30) as reply:
        body = reply.read().decode()
    path = body if route == "download" else None
    if path:
        body = open(path, "rb").read().decode("latin-1")
    got.append({"url": argument, "answer": body, "path": path})
name = os.path.join(record, "viewer-%d.json" % os.getpid())
with open(name + ".part", "w") as out:
    json.dump({"document": document, "got": got, "session": session, "started": time.time()}, out)
os.rename(name + ".part", name)
deadline = time.time() + 10
while stay and time.time() < deadline and not os.path.exists(os.path.join(record, "release")):
    time.sleep(0.02)
'''


def answer_requests(session, count, echo_id, slow=0.0, deadline=15):
    """A page that answers the session's requests one after the other, as it was sent them: the
    content names the address; a request for an address with "slow" in it is answered after
    `slow` seconds. With `echo_id` the answer carries the request's id, as the docs' page does;
    without, it is a page written before ids were sent."""
    answered, until = 0, time.time() + deadline
    while answered < count and time.time() < until:
        got = frame_within(session, 0.2)
        if got is None:
            continue
        request = json.loads(got[1])
        if request["type"] not in ("download", "downloadText"):
            continue
        if "slow" in request["url"]:
            time.sleep(slow)
        answer = {"type": request["type"]}
        if echo_id:
            answer["id"] = request.get("id")
        session.send(TEXT, json.dumps(answer).encode())
        session.send(BINARY, ("bytes of " + request["url"]).encode())
        answered += 1


class LateAnswerTest(unittest.TestCase):
    """A page that answers a request after its wait has run out: the late answer reaches no
    other request, whether the page echoes the request's id or not."""
    WAIT = 2

    def test_a_late_answer_never_reaches_the_next_request(self):
        # Per case: the documents (each one viewer's calls); the first request is the slow one.
        cases = {
            "two documents": ["download slow-a.png", "wait 1;download b.png"],
            "two downloads of one viewer": ["download slow-one.png;download two.png"],
            "two reports": ["downloadText slow-report-A", "wait 1;downloadText report-B"],
        }
        service = Service(viewer=CALLING_VIEWER, settings={"ViewerLimit": 16},
                          environment={"VY_DOWNLOAD_WAIT": str(self.WAIT)})
        try:
            pages = []
            for name, documents in cases.items():
                for echo_id in (True, False):
                    session = RawSession(service.port)
                    for document in documents:
                        tag = "%s/%s/" % (name.replace(" ", "-"), echo_id)
                        session.send(TEXT, b'{"type":"print"}')
                        session.send(BINARY, ";".join(
                            s if s.startswith("wait") else s.replace(" ", " " + tag)
                            for s in document.split(";")).encode())
                    page = threading.Thread(target=answer_requests,
                                            args=(session, 2, echo_id, self.WAIT + 0.3))
                    page.start()
                    pages.append((name, echo_id, session, page))
            for _, _, _, page in pages:
                page.join()
            runs = service.viewer_runs(10, timeout=15)
            self.assertEqual(len(runs), 10)
            for name, echo_id, session, _ in pages:
                tag = "%s/%s/" % (name.replace(" ", "-"), echo_id)
                got = [g for r in runs for g in r["got"] if g["url"].startswith(tag)]
                with self.subTest(name, echo_id=echo_id):
                    self.assertEqual(len(got), 2, got)
                    for call in got:
                        # Its own content, or nothing: never another request's.
                        self.assertIn(call["answer"], ("", "bytes of " + call["url"]), call)
                        if "slow" in call["url"]:
                            self.assertEqual(call["answer"], "", call)
                        elif echo_id:
                            self.assertEqual(call["answer"], "bytes of " + call["url"], call)
                session.close()
            self.assertIn("download answer dropped: its request waits no more", service.log())
            self.assertIn("download answer without an id dropped", service.log())
        finally:
            service.close()


class DownloadFilesTest(unittest.TestCase):
    """A viewer's downloads go when it ends, whatever the session's other viewers do, and every
    one left goes when the service stops."""

    def test_no_downloaded_file_is_left_after_its_viewer_ends(self):
        service = Service(viewer=CALLING_VIEWER)
        try:
            session = RawSession(service.port)
            for document in (b"download staying.png;stay now", b"download ending.png"):
                session.send(TEXT, b'{"type":"print"}')
                session.send(BINARY, document)
            answer_requests(session, 2, True)
            runs = service.viewer_runs(2)
            self.assertEqual(len(runs), 2)
            paths = {r["got"][0]["url"]: r["got"][0]["path"] for r in runs}
            for url, path in paths.items():
                self.assertEqual(os.path.dirname(path), service.tmp, url)
            # The viewer that ended leaves no file while the other runs on with its own.
            self.assertTrue(wait_until(lambda: not os.path.exists(paths["ending.png"])),
                            service_files(service))
            self.assertTrue(os.path.exists(paths["staying.png"]))
            self.assertEqual(os.stat(paths["staying.png"]).st_mode & 0o777, 0o400)
            # The service stops while that viewer runs: its download goes too.
            service.process.terminate()
            service.process.wait(10)
            self.assertFalse(os.path.exists(paths["staying.png"]))
            session.close()
        finally:
            open(os.path.join(service.record, "release"), "w").close()
            service.close()


class LogLockTest(unittest.TestCase):
    """Another program of the user holds the data folder's lock longer than LogLockWait, or
    shorter than a long one: every reply still goes out within a second."""
    HELD = 3

    def test_replies_go_out_while_the_folder_lock_is_held(self):
        def check(lock_wait, outcome):
            service = Service(settings={"LogLockWait": lock_wait})
            try:
                session = RawSession(service.port)
                folder = os.open(os.path.join(service.data, "vyr"), os.O_RDONLY | os.O_DIRECTORY)
                fcntl.flock(folder, fcntl.LOCK_EX)
                held = time.monotonic()
                took = []
                for n in range(3):
                    # A call that logs a line, a new session (its order is logged) and a query.
                    _, waited = timed_call(inapi(service.port, "action", "nosuchsession%d" % n))
                    took.append(waited)
                    started = time.monotonic()
                    RawSession(service.port).sock.close()
                    self.assertEqual(session.ask_version(), VERSION_FRAME)
                    took.append(time.monotonic() - started)
                    time.sleep(0.5)
                outcome["took"] = took
                time.sleep(max(0, self.HELD - (time.monotonic() - held)))
                os.close(folder)
                outcome["logged"] = wait_until(
                    lambda: service.log().count("error no session") == 3, 15)
                session.close()
            finally:
                service.close()

        outcomes = {wait: {} for wait in ("1500", "60000")}
        threads = [threading.Thread(target=check, args=(w, o)) for w, o in outcomes.items()]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()
        for wait, outcome in outcomes.items():
            with self.subTest(LogLockWait=wait):
                self.assertEqual(len(outcome.get("took", [])), 6, outcome)
                self.assertLess(max(outcome["took"]), 1.0, outcome)
                self.assertTrue(outcome["logged"], outcome)


class ResetCallerTest(unittest.TestCase):
    """A program of another user that has the session's key sends the viewer's call and resets
    its connection at once: the call is refused as another user's."""

    def test_a_reset_call_from_another_user_is_refused(self):
        if os.geteuid() != 0:
            message = "switching to another user (65534) needs root"
            if os.environ.get("VY_REQUIRE_ALL_TOOLS", "0") not in ("", "0"):
                self.fail(message)
            self.skipTest(message)
        service = Service(viewer=WAITING_VIEWER)
        try:
            session = RawSession(service.port)
            session.send(BINARY, b"doc")
            key = service.viewer_runs(1)[0]["session"]
            caller = (
                "import socket, struct, sys\n"
                "sent = []\n"
                "for family, host in ((socket.AF_INET, '127.0.0.1'), (socket.AF_INET6, '::1')):\n"
                "    try:\n"
                "        s = socket.socket(family)\n"
                "        s.connect((host, %d))\n"
                "    except OSError:\n"
                "        continue\n"
                "    s.sendall(b'POST /inapi/vyr/1/action?url=YQ%%3D%%3D&s=%s HTTP/1.1\\r\\n'\n"
                "              b'Host: localhost\\r\\nContent-Length: 0\\r\\n\\r\\n')\n"
                "    s.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack('ii', 1, 0))\n"
                "    s.close()\n"
                "    sent.append(host)\n"
                "print(' '.join(sent))\n") % (service.port, key)
            result = subprocess.run([sys.executable, "-c", caller], user=65534, group=65534,
                                    extra_groups=[], capture_output=True, cwd="/", text=True)
            self.assertEqual(result.returncode, 0, result.stderr)
            sent = result.stdout.split()
            self.assertIn("127.0.0.1", sent)
            # The page gets no next page, and each call is logged as another user's.
            self.assertIsNone(frame_within(session, 1.5))
            self.assertTrue(wait_until(
                lambda: service.log().count("a call from another user") == len(sent)),
                service.log())
            session.close()
        finally:
            open(os.path.join(service.record, "release"), "w").close()
            service.close()


class StreamEscapeTest(unittest.TestCase):
    """What a page or a viewer sends reaches the service's standard streams escaped: nothing
    of it acts on the terminal, and none of it makes a line of its own."""

    def test_frames_origins_and_viewer_lines_are_escaped(self):
        cases = [
            # source, bytes sent, the line's text as the stream shows it
            ("frame", b"\x1b]0;frame\x07\x1b[2J\nforged frame\xc2\x9b",
             rb"\x1b]0;frame\a\x1b[2J\nforged frame\u009b"),
            # The HTTP reader refuses control characters in a header; C1 controls and
            # invisible format characters pass.
            ("origin", "http://o\u009b2J\u202e", rb"http://o\u009b2J\u202e"),
            ("viewer", b"\x1b]0;viewer\x07\x1b[2J\rforged viewer\x9b\nsecond line\n",
             rb"\x1b]0;viewer\a\x1b[2J\rforged viewer\x9b"),
        ]
        service = Service(viewer=WRITING_VIEWER)
        try:
            sent = dict((source, data) for source, data, _ in cases)
            session = RawSession(service.port, extra="Origin: %s\r\n" % sent["origin"])
            session.send(TEXT, sent["frame"])
            self.assertEqual(session.ask_version(), VERSION_FRAME)
            session.send(BINARY, sent["viewer"])
            self.assertEqual(len(service.viewer_runs(1)), 1)
            path = os.path.join(service.root, "output.txt")

            def output():
                with open(path, "rb") as f:
                    return f.read()
            self.assertTrue(wait_until(lambda: b"second line" in output()), output())
            lines = output().splitlines()
            for source, _, shown in cases:
                with self.subTest(source):
                    self.assertTrue(any(shown in line for line in lines), output())
            for byte in (b"\x1b", b"\x07", b"\x9b", b"\r"):
                self.assertNotIn(byte, output())
            self.assertFalse([line for line in lines if line.startswith(b"forged")])
            session.close()
        finally:
            service.close()


class SettingsFormsTest(unittest.TestCase):
    """The service reads its section as administrators write INI files, and names a value there
    that no program reads."""
    FORMS = [
        "[service]\nConnectionLimit = 3\n",
        "[service]\n ConnectionLimit=3\n",
        "[service]\nconnectionlimit=3\n",
        "[SERVICE]\nConnectionLimit=3\n",
        "\ufeff[service]\r\nConnectionLimit=3\r\n",
    ]

    def test_every_form_is_read(self):
        # A value below the setting's floor is refused by name: proof that it was read.
        line = "ConnectionLimit=3 is no whole number from 8 to 1048576: 1024 used"
        for text in self.FORMS:
            with self.subTest(text=text):
                service = Service(settings_text=text)
                try:
                    self.assertTrue(wait_until(lambda: line in SettingsFloorTest.log_text(service)))
                    self.assertNotIn("read by no program", service.log())
                finally:
                    service.close()

    def test_a_value_that_no_program_reads_is_named_once(self):
        service = Service(settings_text="[service]\nConectionLimit=3\nviewerlimit=2\n"
                                        "[Software\\\\vyr2]\nSheetLimt=1\n")
        try:
            line = "the setting ConectionLimit in [service] is read by no program: ignored"
            self.assertTrue(wait_until(lambda: line in SettingsFloorTest.log_text(service)))
            self.assertEqual(service.log().count("read by no program"), 1, service.log())
            with open(os.path.join(service.root, "output.txt"), encoding="utf-8") as f:
                self.assertIn("vy-service: " + line, f.read())
        finally:
            service.close()


class SettingsFloorTest(unittest.TestCase):
    """Each whole-number setting of [service] has a floor below which no page could be served."""
    # name, the floor, what the line that refuses a value says after the value
    FLOORS = [
        ("FrameBudget", 262144, " is no whole number from 262144 up: 1073741824 used"),
        ("OrderFrameLimit", 4096, " is no whole number from 4096 up: 65536 used"),
        ("ViewerLimit", 1, " is no whole number from 1 up: 4 used"),
        ("ViewerQueue", 1, " is no whole number from 1 up: 64 used"),
        ("QueuedDocumentBytes", 65536, " is no whole number from 65536 up: 1073741824 used"),
        ("ClosedSessionLimit", 1, " is no whole number from 1 up: 10000 used"),
        ("ConnectionLimit", 8, " is no whole number from 8 to 1048576: 1024 used"),
        ("FirstRequestWait", 1, " is no whole number from 1 to 86400: 30 used"),
        ("LogFileLimit", 4096, " is no whole number from 4096 up: 16777216 used"),
        ("LogQueueLimit", 4096, " is no whole number from 4096 to 1073741824: 1048576 used"),
    ]

    def order(self, size, name):
        head = b'{"type":"print","printerName":"%s","baseUrl":"http://h/' % name.encode()
        return head + b"u" * (size - len(head) - 2) + b'"}'

    @staticmethod
    def log_text(service):
        try:
            return service.log()
        except FileNotFoundError:
            return ""

    def serve_one_page(self, service, order_size, document_size):
        """A page sends an order and a document; the viewer gets both."""
        session = RawSession(service.port)
        session.send(TEXT, self.order(order_size, "P"), mask=bytes(4))
        self.assertEqual(session.ask_version(), VERSION_FRAME)
        session.send(BINARY, b"d" * document_size, mask=bytes(4))
        runs = service.viewer_runs(1)
        self.assertEqual(len(runs), 1)
        self.assertEqual(runs[0]["argv"][runs[0]["argv"].index("-pn") + 1], "P")
        self.assertEqual(len(runs[0]["document"]), document_size)
        session.close()

    def test_values_below_their_floors_are_refused_at_start_and_the_defaults_serve(self):
        cases = [(name, floor - 1) for name, floor, _ in self.FLOORS]
        cases += [("OrderFrameLimit", "4k"), ("FrameBudget", "-1")]
        for name, value in cases:
            with self.subTest(name=name, value=value):
                service = Service(settings={name: value})
                try:
                    tail = next(text for n, _, text in self.FLOORS if n == name)
                    line = "%s=%s%s" % (name, value, tail)
                    # Logged at start, before any page came (the port listens a moment before).
                    self.assertTrue(wait_until(lambda: line in self.log_text(service)))
                    self.assertEqual(service.log().count(line), 1, service.log())
                    # The defaults hold an order of 8 KiB and a document of 1 MiB.
                    self.serve_one_page(service, 8 << 10, 1 << 20)
                finally:
                    service.close()

    # name, the top, the default: every whole-number setting of [service] is bounded above too,
    # so that what is computed from it stays in range (a cap and its grace, a wait).
    TOPS = [
        ("FrameBudget", 10**18, 1073741824),
        ("OrderFrameLimit", 10**18, 65536),
        ("ViewerLimit", 10**18, 4),
        ("ViewerQueue", 10**18, 64),
        ("QueuedDocumentBytes", 10**18, 1073741824),
        ("ClosedSessionLimit", 10**18, 10000),
        ("ConnectionLimit", 1048576, 1024),
        ("FirstRequestWait", 86400, 30),
        ("LogFileLimit", 10**18, 16777216),
        ("LogLockWait", 60000, 1000),
        ("LogQueueLimit", 1073741824, 1048576),
        ("ViewerMemoryCap", 10**18, 2147483648),
        ("ViewerCpuCap", 1000000000, 300),
    ]

    def test_tops_serve_and_values_past_them_are_refused_and_named(self):
        for past in (False, True):
            settings = {name: top + 1 if past else top for name, top, _ in self.TOPS}
            if past:
                # The largest number of all: its grace once wrapped the CPU time cap round.
                settings["ViewerCpuCap"] = 2**64 - 1
            with self.subTest(past=past):
                service = Service(settings=settings)
                try:
                    self.assertTrue(wait_until(
                        lambda: "in force: FrameBudget" in self.log_text(service)))
                    log = service.log()
                    for name, top, default in self.TOPS:
                        used = default if past else top
                        self.assertIn(" %s=%d " % (name, used), log.replace(": ", " ")
                                      .replace('"', " "))
                        line = "%s=%s is more than the most it may be, %d: %d used" % (
                            name, settings[name], top, default)
                        self.assertEqual(log.count(line), 1 if past else 0, log)
                    # Every viewer starts under its caps.
                    self.serve_one_page(service, 8 << 10, 1 << 20)
                finally:
                    service.close()

    def test_every_floor_serves_a_page(self):
        service = Service(settings={name: floor for name, floor, _ in self.FLOORS})
        try:
            self.serve_one_page(service, 4096, 60 << 10)
            folder = os.path.join(service.data, "vyr")
            for name in os.listdir(folder):
                if name.startswith("vy4.log"):
                    with open(os.path.join(folder, name), encoding="utf-8") as f:
                        self.assertNotIn(" used", f.read())
        finally:
            service.close()


if __name__ == "__main__":
    unittest.main(verbosity=2)
