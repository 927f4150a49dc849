#!/usr/bin/python3
"""The built vy-service under hostile and careless clients: raw sockets that send what no
browser would, and a page that opens sessions in a loop.

Run with Debian's own python3, which has the websockets module.
"""

import asyncio
import base64
import json
import os
import re
import signal
import socket
import sys
import threading
import time
import unittest

import websockets

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from websocket_itest import Service, VERSION_REPLY  # noqa: E402

TEXT, BINARY, CLOSE, PING, PONG, CONTINUATION = 1, 2, 8, 9, 10, 0


def frame(opcode, payload, fin=True, mask=None):
    """One masked frame, as a client sends it; a mask of zeros keeps large payloads quick."""
    mask = mask or os.urandom(4)
    head = bytes([(0x80 if fin else 0) | opcode])
    n = len(payload)
    if n < 126:
        head += bytes([0x80 | n])
    elif n < 65536:
        head += bytes([0x80 | 126]) + n.to_bytes(2, "big")
    else:
        head += bytes([0x80 | 127]) + n.to_bytes(8, "big")
    if mask == bytes(4):
        return head + mask + payload
    return head + mask + bytes(b ^ mask[i % 4] for i, b in enumerate(payload))


def upgrade_request(port, route="/api/vyr/2/connect", extra=""):
    key = base64.b64encode(os.urandom(16)).decode()
    return ("GET %s HTTP/1.1\r\nHost: 127.0.0.1:%d\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
            "Sec-WebSocket-Key: %s\r\nSec-WebSocket-Version: 13\r\n%s\r\n"
            % (route, port, key, extra)).encode()


class RawSession:
    """A WebSocket session over a plain socket; `first` is sent in the same write as the
    upgrade request."""

    def __init__(self, port, first=b"", route="/api/vyr/2/connect", receive_buffer=None,
                 extra=""):
        self.sock = socket.socket()
        if receive_buffer:
            self.sock.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, receive_buffer)
        self.sock.settimeout(10)
        self.sock.connect(("127.0.0.1", port))
        self.sock.sendall(upgrade_request(port, route, extra) + first)
        self.pending = b""
        while b"\r\n\r\n" not in self.pending:
            self._more()
        head, self.pending = self.pending.split(b"\r\n\r\n", 1)
        self.status = int(head.split()[1])

    def _more(self):
        chunk = self.sock.recv(65536)
        if not chunk:
            raise ConnectionError("the service closed the connection")
        self.pending += chunk

    def _take(self, n):
        while len(self.pending) < n:
            self._more()
        out, self.pending = self.pending[:n], self.pending[n:]
        return out

    def send(self, opcode, payload, fin=True, mask=None):
        self.sock.sendall(frame(opcode, payload, fin, mask))

    def receive(self):
        """The next frame from the service: (opcode, payload)."""
        b0, b1 = self._take(2)
        n = b1 & 0x7F
        if n == 126:
            n = int.from_bytes(self._take(2), "big")
        elif n == 127:
            n = int.from_bytes(self._take(8), "big")
        return b0 & 0x0F, self._take(n)

    def ask_version(self):
        self.send(TEXT, b'{"type":"version"}')
        return self.receive()

    def close(self):
        self.sock.close()


def raw_exchange(port, request):
    """Sends the request while reading the answer, until the service closes; the status."""
    sock = socket.create_connection(("127.0.0.1", port), timeout=10)

    def send():
        try:
            sock.sendall(request)
        except OSError:
            pass  # the service stopped reading after its answer
    sender = threading.Thread(target=send)
    sender.start()
    got = b""
    try:
        while True:
            chunk = sock.recv(65536)
            if not chunk:
                break
            got += chunk
    except ConnectionResetError:
        pass
    sender.join()
    sock.close()
    return int(got.split()[1]) if got.startswith(b"HTTP/1.1 ") else None


def raw_statuses(port, request):
    """Sends the request, reads until the service closes; the status of each answer."""
    sock = socket.create_connection(("127.0.0.1", port), timeout=10)
    sock.sendall(request)
    got = b""
    try:
        while True:
            chunk = sock.recv(65536)
            if not chunk:
                break
            got += chunk
    except ConnectionResetError:
        pass
    sock.close()
    statuses = []
    while got:
        head, _, got = got.partition(b"\r\n\r\n")
        statuses.append(int(head.split()[1]))
        length = re.search(rb"\r\ncontent-length: *(\d+)", head, re.IGNORECASE)
        got = got[int(length.group(1)) if length else 0:]
    return statuses


VERSION_FRAME = (TEXT, VERSION_REPLY.encode())


class HostileClientsTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        # Orders of megabytes reach the order reader only past the usual limit.
        cls.service = Service(settings={"OrderFrameLimit": 4 << 20})

    @classmethod
    def tearDownClass(cls):
        cls.service.close()

    def setUp(self):
        for n in os.listdir(self.service.record):
            os.remove(os.path.join(self.service.record, n))

    def assertServing(self):
        self.assertIsNone(self.service.process.poll(), "the service ended")
        session = RawSession(self.service.port)
        self.assertEqual(session.ask_version(), VERSION_FRAME)
        session.close()

    def printer_names(self, count):
        """The "-pn" value of each viewer run, by the document it was given."""
        runs = self.service.viewer_runs(count)
        self.assertEqual(len(runs), count)
        names = {}
        for r in runs:
            argv = r["argv"]
            names[r["document"]] = argv[argv.index("-pn") + 1] if "-pn" in argv else None
        return names

    def test_oversized_headers_are_refused_and_no_session_ends(self):
        port = self.service.port
        bystander = RawSession(port)
        protocols = ", ".join("protocol-%05d" % i for i in range(5000))  # about 80,000 bytes
        cases = [
            ("a field of 65,534 bytes", b"GET / HTTP/1.1\r\nHost: x\r\nX-Long: " + b"a" * 65534
             + b"\r\nConnection: close\r\n\r\n", 431),
            ("a field of 65,533 bytes", b"GET / HTTP/1.1\r\nHost: x\r\nX-Long: " + b"a" * 65533
             + b"\r\nConnection: close\r\n\r\n", 431),
            ("a field of 1 MiB", b"GET / HTTP/1.1\r\nHost: x\r\nX-Long: " + b"a" * (1 << 20)
             + b"\r\nConnection: close\r\n\r\n", 431),
            ("an upgrade offering 5,000 protocols",
             upgrade_request(port, extra="Sec-WebSocket-Protocol: %s\r\n" % protocols), 431),
            ("3,000 short fields", b"GET / HTTP/1.1\r\nHost: x\r\n"
             + b"".join(b"X-F%d: %s\r\n" % (i, b"v" * 20) for i in range(3000))
             + b"Connection: close\r\n\r\n", 431),
            ("a target of 70,000 bytes", b"GET /?" + b"q" * 70000
             + b" HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n", 431),
            ("a field of 40,000 bytes", b"GET / HTTP/1.1\r\nHost: x\r\nX-Long: " + b"a" * 40000
             + b"\r\nConnection: close\r\n\r\n", 200),
            ("a header without a request line", b"\r\nHost: x\r\n\r\n", 400),
            ("a field without a colon", b"GET / HTTP/1.1\r\nHost x\r\n\r\n", 400),
        ]
        for name, request, status in cases:
            with self.subTest(name):
                self.assertEqual(raw_exchange(port, request), status)
                self.assertServing()
        # A session that was open all along is still served.
        self.assertEqual(bystander.ask_version(), VERSION_FRAME)
        bystander.close()

    def test_hostile_orders_are_ignored_and_the_session_goes_on(self):
        def nested(depth, open_, close):
            return open_ * depth + close * depth

        cases = []
        for depth in (10 ** 4, 10 ** 5, 10 ** 6):
            cases += [
                ("arrays %d deep as the type" % depth, b'{"type":' + nested(depth, b"[", b"]") + b"}",
                 b"cannot read array into the order's field type"),
                ("arrays %d deep elsewhere" % depth, b'{"x":' + nested(depth, b"[", b"]") + b"}",
                 b"values nested deeper than 512 levels"),
                ("objects %d deep" % depth, nested(depth, b'{"a":', b"}"),
                 b"values nested deeper than 512 levels"),
                ("arrays %d deep, never closed" % depth, b"[" * depth,
                 b"cannot read an order from array"),
            ]
        cases += [
            ("a string of a million escapes", b'{"type":"' + b"\\\"" * 500000 + b'"}', None),
            ("a string of 100,000 half surrogates", b'{"type":"' + b"\\ud83d" * 100000 + b'"}', None),
            ("a number past every range", b'{"x":1e999999}', b"number out of range"),
            ("a number of a million digits", b'{"x":' + b"9" * 10 ** 6 + b"}", b"number out of range"),
            ("a number of a million digits as the index", b'{"index":0.' + b"1" * 10 ** 6 + b"}",
             b"cannot read number into the order's field index"),
            ("the type 100,000 times", b"{" + b'"type":"version","TYPE":"print",' * 50000
             + b'"Type":"print"}', None),
            ("100,000 keys", b"{" + b",".join(b'"k%d":%d' % (i, i) for i in range(100000)) + b"}",
             None),
        ]
        for route in ("/api/vyr/2/connect", "/api/vyr/connect"):
            session = RawSession(self.service.port, route=route)
            for name, text, reason in cases:
                with self.subTest(route=route, frame=name):
                    session.send(TEXT, text)
                    # No reply to the frame: the next one answers the query.
                    self.assertEqual(session.ask_version(), VERSION_FRAME)
            session.close()
        self.assertServing()
        with open(os.path.join(self.service.root, "output.txt"), "rb") as f:
            errors = [line for line in f if line.startswith(b"json error: ")]
        for name, _, reason in cases:
            if reason:
                with self.subTest(reason=name):
                    self.assertTrue(any(reason in line for line in errors), reason)
        self.assertLess(max(len(line) for line in errors), 200)  # no value is quoted

    def test_bodies_without_a_final_chunked_coding_are_refused_and_end_the_connection(self):
        last = b"GET / HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n"
        chunked_body = b"5\r\nhello\r\n0\r\n\r\n"

        def post(fields, body, version=b"1.1"):
            return (b"POST / HTTP/" + version + b"\r\nHost: x\r\n" + b"".join(
                b"%s: %s\r\n" % field for field in fields) + b"\r\n" + body + last)
        te, length = b"Transfer-Encoding", b"Content-Length"
        cases = [
            ("chunked", post([(te, b"chunked")], chunked_body), [200, 200]),
            ("Chunked in capitals", post([(te, b" CHUNKED ")], chunked_body), [200, 200]),
            ("xchunked with a length", post([(te, b"xchunked"), (length, b"5")], b"hello"), [400]),
            ("chunked, identity", post([(te, b"chunked, identity")], chunked_body), [400]),
            ("identity", post([(te, b"identity")], b""), [400]),
            ("an empty coding", post([(te, b"")], b""), [400]),
            ("chunked twice", post([(te, b"chunked, chunked")], chunked_body), [400]),
            ("chunked, then gzip in a second field", post([(te, b"chunked"), (te, b"gzip")],
                                                          chunked_body), [400]),
            ("chunked with a length", post([(te, b"chunked"), (length, b"5")], chunked_body), [400]),
            ("a length, then chunked", post([(length, b"5"), (te, b"chunked")], chunked_body), [400]),
            ("gzip, chunked", post([(te, b"gzip, chunked")], chunked_body), [501]),
            ("chunked in HTTP/1.0", post([(te, b"chunked")], chunked_body, b"1.0"), [400]),
        ]
        for name, request, statuses in cases:
            with self.subTest(name):
                self.assertEqual(raw_statuses(self.service.port, request), statuses)
        self.assertServing()

    def test_frames_sent_with_the_upgrade_request_are_read(self):
        order = b'{"type":"print","printerName":"with the upgrade","lang":"ja"}'
        version = frame(TEXT, b'{"type":"version"}')
        cases = [
            ("a version query", version, b""),
            ("an order, a document and a query", frame(TEXT, order) + frame(BINARY, b"doc-1") + version,
             b""),
            ("the start of a query, the rest later", version[:3], version[3:]),
        ]
        for name, first, later in cases:
            with self.subTest(name):
                session = RawSession(self.service.port, first)
                self.assertEqual(session.status, 101)
                session.sock.sendall(later)
                self.assertEqual(session.receive(), VERSION_FRAME)
                session.close()
        self.assertEqual(self.printer_names(1), {"doc-1": "with the upgrade"})

    def test_broken_text_is_read_with_replacement_characters(self):
        cases = [
            (rb'"\ud83d"', "\ufffd"),  # JSON.stringify of half an emoji
            (rb'"\ude00"', "\ufffd"),
            (rb'"\ud83d\ude00"', "\U0001F600"),
            (rb'"a\ud83d\u0041"', "a\ufffdA"),
            (rb'"\ud83d\ud83d\ude00"', "\ufffd\U0001F600"),
            (rb'"\uD83Dz"', "\ufffdz"),
            (rb'"\\ud83d"', "\\ud83d"),  # an escaped backslash, no escape
            (b'"a\xffb"', "a\ufffdb"),  # invalid UTF-8
            (b'"x\xed\xa0\xbd"', "x\ufffd"),  # a surrogate written as UTF-8
        ]
        session = RawSession(self.service.port)
        for n, (name, _) in enumerate(cases):
            session.send(TEXT, b'{"type":"print","printerName":' + name + b"}")
            session.send(BINARY, b"doc-%d" % n)
        # Invalid UTF-8 in the last fragment of a text message, with a ping between fragments.
        session.send(TEXT, b'{"type":"print","printerName":"frag', fin=False)
        session.send(PING, b"p")
        session.send(CONTINUATION, b'mented\xc3"}')
        session.send(BINARY, b"doc-fragmented")
        self.assertEqual(session.receive(), (PONG, b"p"))
        self.assertEqual(session.ask_version(), VERSION_FRAME)  # the session stays open
        session.close()
        names = self.printer_names(len(cases) + 1)
        expected = {"doc-%d" % n: value for n, (_, value) in enumerate(cases)}
        expected["doc-fragmented"] = "fragmented\ufffd"
        self.assertEqual(names, expected)

    def test_a_frame_with_a_byte_order_mark_is_ignored(self):
        session = RawSession(self.service.port)
        session.send(TEXT, b'{"type":"print","printerName":"before"}')
        session.send(TEXT, b'\xef\xbb\xbf{"type":"print","printerName":"with a mark"}')
        session.send(TEXT, b'\xef\xbb\xbf{"type":"version"}')  # no reply
        session.send(BINARY, b"doc")
        self.assertEqual(session.ask_version(), VERSION_FRAME)
        session.close()
        self.assertEqual(self.printer_names(1), {"doc": "before"})


def vm_kib(pid, field):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    raise RuntimeError("no " + field)


class FrameBudgetTest(unittest.TestCase):
    """All sessions together hold at most the budget set in the settings file."""
    MIB = 1 << 20
    BUDGET = 16 * MIB

    def test_only_the_session_whose_frame_passes_the_budget_is_closed(self):
        service = Service(quiet=True, settings={"FrameBudget": self.BUDGET})
        zero = bytes(4)
        try:
            pid = service.process.pid
            warm = RawSession(service.port)
            self.assertEqual(warm.ask_version(), VERSION_FRAME)
            warm.close()
            start = vm_kib(pid, "VmRSS")
            # Four sessions each hold an unfinished order of just under 4 MiB, the quarter of the
            # budget that one session may hold: together nearly the whole budget.
            holders = [RawSession(service.port) for _ in range(4)]
            chunk = b"x" * self.MIB
            for session in holders:
                session.send(TEXT, b'{"type":"print","baseUrl":"', fin=False, mask=zero)
                for _ in range(4):
                    session.send(CONTINUATION, chunk[:self.MIB - 64], fin=False, mask=zero)
                session.send(PING, b"read")  # answered once the service has read all before it
                self.assertEqual(session.receive(), (PONG, b"read"))
            # The next frame, from any session, passes it; so does each later large document.
            for size in (self.MIB, 32 * self.MIB, 32 * self.MIB, 32 * self.MIB):
                late = RawSession(service.port)
                try:
                    late.send(BINARY, b"d" * size, mask=zero)
                except OSError:
                    pass  # closed before it had all of it
                opcode, payload = late.receive()
                self.assertEqual((opcode, payload[:2]), (CLOSE, (1009).to_bytes(2, "big")))
                late.close()
            peak = vm_kib(pid, "VmHWM") - start
            # The holders finish their orders and are served; nothing was printed.
            for session in holders:
                session.send(CONTINUATION, b'"}', mask=zero)
                self.assertEqual(session.ask_version(), VERSION_FRAME)
                session.close()
            self.assertEqual(service.viewer_runs(0, timeout=0), [])
            print("\nbudget %d KiB, resident growth at the peak %d KiB (%d KiB attempted)"
                  % (self.BUDGET >> 10, peak, (16 + 1 + 96) << 10), file=sys.stderr)
            # A message's buffer grows by doubling, and freed memory stays with the allocator;
            # without the budget the late frames alone would add 97 MiB.
            self.assertLess(peak * 1024, 3 * self.BUDGET + 16 * self.MIB)
            # The first late frame would fit the session's quarter but not what the holders
            # left of the budget; the others are larger than a quarter.
            log = service.log()
            self.assertEqual(log.count("passes FrameBudget of %d bytes (all sessions together)"
                                       % self.BUDGET), 1)
            self.assertEqual(log.count("passes the session's limit of %d bytes (a quarter of "
                                       "FrameBudget)" % (self.BUDGET // 4)), 3)
        finally:
            service.close()


class QueuedFramesBudgetTest(unittest.TestCase):
    BUDGET = 256 << 10

    def test_a_page_that_reads_nothing_is_closed_when_its_replies_pass_the_budget(self):
        service = Service(quiet=True, settings={"FrameBudget": self.BUDGET})
        try:
            bystander = RawSession(service.port)
            deaf = RawSession(service.port, receive_buffer=4096)
            queries = frame(TEXT, b'{"type":"version"}', mask=bytes(4)) * 10000
            done = threading.Event()

            def ask_without_reading():
                try:
                    while not done.is_set():
                        deaf.sock.sendall(queries)
                except OSError:
                    pass
            sender = threading.Thread(target=ask_without_reading)
            sender.start()
            # Whichever passes the budget first, a reply to queue or a query read, ends it.
            line = re.compile("pass(es)? the session's limit of %d bytes \\(a quarter of "
                              "FrameBudget\\): session closed" % (self.BUDGET // 4))
            deadline = time.time() + 60
            while not line.search(service.log()) and time.time() < deadline:
                time.sleep(0.1)
            done.set()
            self.assertTrue(line.search(service.log()), "no line about the budget")
            # The replies already on their way, then the close. A page that is still sending
            # when its connection ends may lose them all: its unread bytes reset the connection.
            try:
                while True:
                    opcode, payload = deaf.receive()
                    if opcode != TEXT:
                        break
                self.assertEqual((opcode, payload[:2]), (CLOSE, (1009).to_bytes(2, "big")))
            except ConnectionError:  # not a time-out: the session must end
                pass
            deaf.close()
            sender.join()
            self.assertEqual(bystander.ask_version(), VERSION_FRAME)
            bystander.close()
        finally:
            service.close()


def header(opcode, length, fin=True):
    """The header of a masked frame of `length` bytes, with a mask of zeros."""
    head = bytes([(0x80 if fin else 0) | opcode])
    if length < 126:
        head += bytes([0x80 | length])
    elif length < 65536:
        head += bytes([0x80 | 126]) + length.to_bytes(2, "big")
    else:
        head += bytes([0x80 | 127]) + length.to_bytes(8, "big")
    return head + bytes(4)


def closed_at_once(sock, timeout=5):
    """Whether the service ends the connection (end of stream or reset) within the time."""
    sock.settimeout(timeout)
    try:
        return sock.recv(65536) == b""
    except ConnectionResetError:
        return True
    except socket.timeout:
        return False


def upgrade_status(port, extra="", body=b""):
    sock = socket.create_connection(("127.0.0.1", port), timeout=10)
    sock.sendall(upgrade_request(port, extra=extra) + body)
    got = b""
    try:
        while b"\r\n\r\n" not in got:
            chunk = sock.recv(65536)
            if not chunk:
                break
            got += chunk
    finally:
        sock.close()
    return int(got.split()[1]) if got else None


class BoundsTest(unittest.TestCase):
    """The service's bounds, set small through the settings file: what passes them is refused
    with a word (a status, a close code or a log line) and every other page is still served."""
    MIB = 1 << 20

    def assertServing(self, service):
        self.assertIsNone(service.process.poll(), "the service ended")
        other = RawSession(service.port)
        self.assertEqual(other.ask_version(), VERSION_FRAME)
        other.close()

    def test_the_log_is_rotated_at_its_limit(self):
        limit = 64 << 10
        service = Service(quiet=True, settings={"LogFileLimit": limit})
        try:
            session = RawSession(service.port)
            # Each order writes its debug lines; 3,000 of them are far more than two files.
            orders = b"".join(frame(TEXT, b'{"type":"print","lang":"l%d"}' % i, mask=bytes(4))
                              for i in range(3000))
            session.sock.sendall(orders)
            self.assertEqual(session.ask_version(), VERSION_FRAME)
            session.close()
            folder = os.path.join(service.data, "vyr")
            sizes = {n: os.path.getsize(os.path.join(folder, n))
                     for n in os.listdir(folder) if n.startswith("vy4.log")}
            self.assertEqual(sorted(sizes), ["vy4.log", "vy4.log.1"])
            self.assertLessEqual(max(sizes.values()), limit)
            self.assertGreater(sizes["vy4.log.1"], limit - 1024)
            self.assertIn("Lang:l2999", service.log())
            self.assertEqual(os.stat(os.path.join(folder, "vy4.log.1")).st_mode & 0o777, 0o600)
            self.assertServing(service)
        finally:
            service.close()

    def test_a_request_that_passes_the_read_buffer_gets_400(self):
        service = Service(quiet=True)
        try:
            pid = service.process.pid
            self.assertServing(service)
            start = vm_kib(pid, "VmRSS")
            endless = b"a" * (16 * self.MIB)
            post = b"POST / HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n"
            cases = [
                ("a chunk size that never ends", post + b"1" * (16 * self.MIB)),
                ("a chunk extension that never ends", post + b"5;" + endless),
                ("a chunk extension value that never ends", post + b"5;name=" + endless),
                ("a trailer that never ends", post + b"5\r\nhello\r\n0\r\nX-Trailer: " + endless),
                ("trailers without end", post + b"0\r\n" + b"X-T: v\r\n" * (2 * self.MIB)),
                ("a body longer than any route reads",
                 b"POST / HTTP/1.1\r\nHost: x\r\nContent-Length: %d\r\n\r\n" % self.MIB
                 + b"b" * self.MIB),
                ("a chunked body longer than any route reads",
                 post + b"100000\r\n" + b"b" * self.MIB + b"\r\n0\r\n\r\n"),
            ]
            for name, request in cases:
                with self.subTest(name):
                    self.assertIn(raw_exchange(service.port, request), (400, 431))
                    self.assertServing(service)
            growth = vm_kib(pid, "VmHWM") - start
            print("\nresident growth after 5 endless chunk lines of 16 MiB and 2 long bodies: %d KiB"
                  % growth,
                  file=sys.stderr)
            self.assertLess(growth, 8 << 10)
        finally:
            service.close()

    def test_upgrade_requests_with_a_body_are_refused(self):
        service = Service(quiet=True)
        try:
            cases = [
                ("a body of 5 bytes", "Content-Length: 5\r\n", b"hello", 400),
                ("a body of 1 MiB", "Content-Length: %d\r\n" % self.MIB, b"b" * self.MIB, 400),
                ("a chunked body", "Transfer-Encoding: chunked\r\n", b"5\r\nhello\r\n0\r\n\r\n",
                 400),
                ("an empty chunked body", "Transfer-Encoding: chunked\r\n", b"0\r\n\r\n", 400),
                ("a length of 0", "Content-Length: 0\r\n", b"", 101),
                ("no body", "", b"", 101),
            ]
            for name, extra, body, status in cases:
                with self.subTest(name):
                    self.assertEqual(upgrade_status(service.port, extra, body), status)
            self.assertServing(service)
        finally:
            service.close()

    def test_stalled_frames_leave_other_pages_served(self):
        budget = 16 * self.MIB  # a session may hold a quarter of it: 4 MiB
        service = Service(quiet=True, settings={"FrameBudget": budget})
        zero = bytes(4)
        try:
            pid = service.process.pid
            self.assertServing(service)
            start = vm_kib(pid, "VmRSS")
            sessions = []

            def stalled(first):
                session = RawSession(service.port)
                session.sock.sendall(first)
                sessions.append(session)
                return session

            # Announced and never sent: 512 MiB, more than a session's part, refused at once.
            for _ in range(2):
                session = stalled(header(BINARY, 512 * self.MIB))
                opcode, payload = session.receive()
                self.assertEqual((opcode, payload[:2]), (CLOSE, (1009).to_bytes(2, "big")))
            # Announced within the part and stalled before any of their bytes: each holds
            # nothing. Eight of them announce nearly twice the budget.
            part = 7 * self.MIB // 2
            for _ in range(8):
                stalled(header(BINARY, part))

            def fragment(session, size):
                """The first frame of a message; the ping between fragments is answered once
                the service has read all before it."""
                session.send(BINARY, b"f" * size, fin=False, mask=zero)
                session.send(PING, b"read")
                self.assertEqual(session.receive(), (PONG, b"read"))
                return session

            # Stalled in the middle of a message, and of its second frame: each holds the 2 MiB
            # that it has sent.
            for _ in range(2):
                fragment(stalled(b""), 2 * self.MIB).sock.sendall(header(CONTINUATION, self.MIB))
            # Another page's order and document of 3 MiB are read, and the document printed.
            page = RawSession(service.port)
            page.send(TEXT, b'{"type":"print","printerName":"another page"}')
            page.send(BINARY, b"D" * (3 * self.MIB), mask=zero)
            self.assertEqual(page.ask_version(), VERSION_FRAME)
            runs = service.viewer_runs(1)
            self.assertEqual(len(runs), 1)
            self.assertEqual(len(runs[0]["document"]), 3 * self.MIB)
            page.close()
            # A frame cut off as it arrives: announced while there was room (read with the query
            # before it), sent once three other messages have taken most of the budget.
            late = RawSession(service.port)
            late.sock.sendall(frame(TEXT, b'{"type":"version"}') + header(BINARY, 3 * self.MIB))
            self.assertEqual(late.receive(), VERSION_FRAME)
            fillers = [fragment(RawSession(service.port), part) for _ in range(3)]
            try:
                late.sock.sendall(b"L" * (3 * self.MIB))
                opcode, payload = late.receive()
                self.assertEqual((opcode, payload[:2]), (CLOSE, (1009).to_bytes(2, "big")))
            except (ConnectionError, BrokenPipeError):
                pass  # the close may be lost when the page is still sending: the session ended
            # The other messages end and are printed.
            for session in fillers:
                session.send(CONTINUATION, b"", mask=zero)
                self.assertEqual(session.ask_version(), VERSION_FRAME)
                session.close()
            self.assertEqual(len(service.viewer_runs(4)), 4)
            late.close()
            self.assertServing(service)
            growth = vm_kib(pid, "VmHWM") - start
            print("\nbudget %d KiB, resident growth with stalled frames %d KiB"
                  % (budget >> 10, growth), file=sys.stderr)
            self.assertLess(growth * 1024, 3 * budget)
            # The refused sessions log their end once their pages have left.
            for session in sessions:
                session.close()
            own = "passes the session's limit of %d bytes" % (budget // 4)
            shared = "passes FrameBudget of %d bytes" % budget
            deadline = time.time() + 5
            while (service.log().count(own) + service.log().count(shared) < 3
                   and time.time() < deadline):
                time.sleep(0.05)
            # Larger than a session's part, the announced frames; the one cut off found the
            # budget taken by the others.
            self.assertEqual(service.log().count(own), 2)
            self.assertEqual(service.log().count(shared), 1)
        finally:
            service.close()

    def test_connections_past_the_limit_are_closed_at_once(self):
        service = Service(quiet=True, settings={"ConnectionLimit": 20})
        try:
            # Sessions keep their connections; the limit counts them as any other.
            sessions = [RawSession(service.port) for _ in range(19)]
            keep_alive = socket.create_connection(("127.0.0.1", service.port), timeout=10)
            keep_alive.sendall(b"GET / HTTP/1.1\r\nHost: x\r\n\r\n")
            self.assertTrue(keep_alive.recv(65536).startswith(b"HTTP/1.1 200"))
            for _ in range(3):
                extra = socket.create_connection(("127.0.0.1", service.port), timeout=10)
                self.assertTrue(closed_at_once(extra))
                extra.close()
            self.assertEqual(sessions[0].ask_version(), VERSION_FRAME)
            self.assertEqual(service.log().count("connections closed at once: 20 are open"), 1)
            sessions.pop().close()
            keep_alive.close()
            deadline = time.time() + 5
            while True:  # the service notices the closes a moment later
                try:
                    sessions.append(RawSession(service.port))
                    break
                except (ConnectionError, OSError):
                    if time.time() > deadline:
                        raise
                    time.sleep(0.05)
            self.assertEqual(sessions[-1].ask_version(), VERSION_FRAME)
            for session in sessions:
                session.close()
        finally:
            service.close()

    def test_a_first_request_must_come_within_the_time_limit(self):
        service = Service(quiet=True, tls=True, settings={"FirstRequestWait": 1})
        try:
            cases = [
                ("no TLS handshake", service.tls_port, b""),
                ("half a TLS hello", service.tls_port, b"\x16\x03\x01\x02\x00\x01"),
                ("nothing", service.port, b""),
                ("half a request", service.port, b"GET / HTTP/1.1\r\nHost: x\r\n"),
                ("half a body", service.port,
                 b"POST / HTTP/1.1\r\nHost: x\r\nContent-Length: 10\r\n\r\nhello"),
            ]
            socks = []
            for name, port, sent in cases:
                sock = socket.create_connection(("127.0.0.1", port), timeout=10)
                sock.sendall(sent)
                socks.append((name, sock))
            # A session and a connection that has had its first request keep no time limit.
            session = RawSession(service.port)
            served = socket.create_connection(("127.0.0.1", service.port), timeout=10)
            served.sendall(b"GET / HTTP/1.1\r\nHost: x\r\n\r\n")
            self.assertTrue(served.recv(65536).startswith(b"HTTP/1.1 200"))
            began = time.time()
            for name, sock in socks:
                with self.subTest(name):
                    self.assertTrue(closed_at_once(sock, timeout=10))
                    sock.close()
            self.assertLess(time.time() - began, 5)
            time.sleep(1.5)
            self.assertEqual(session.ask_version(), VERSION_FRAME)
            served.sendall(b"GET / HTTP/1.1\r\nHost: x\r\n\r\n")
            self.assertTrue(served.recv(65536).startswith(b"HTTP/1.1 200"))
            session.close()
            served.close()
            self.assertGreaterEqual(
                service.log().count("connection closed: no whole first request within 1 s"), 5)
        finally:
            service.close()


# Leaves a child behind that outlives any query, records its ID, then hangs itself.
HANGING_LISTER = r'''#!/bin/sh
sleep 300 &
echo $! > "$VY_STUB_RECORD/lister-child.part"
mv "$VY_STUB_RECORD/lister-child.part" "$VY_STUB_RECORD/lister-child"
exec sleep 300
'''


def running(pid):
    """Alive and no zombie (a killed orphan may wait for a reaper that never comes)."""
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().rsplit(") ", 1)[1][0] not in "ZX"
    except FileNotFoundError:
        return False


class HangingListerTest(unittest.TestCase):
    def test_a_lister_past_its_time_limit_is_killed_with_its_children(self):
        service = Service(lister=HANGING_LISTER)
        child = None
        try:
            session = RawSession(service.port)
            session.send(TEXT, b'{"type":"printers"}')
            child_file = os.path.join(service.record, "lister-child")
            deadline = time.time() + 10
            while not os.path.exists(child_file) and time.time() < deadline:
                time.sleep(0.02)
            with open(child_file) as f:
                child = int(f.read())
            self.assertTrue(running(child))
            # Other sessions are served meanwhile; this one gets its reply after the limit (60 s).
            self.assertServing(service)
            session.sock.settimeout(90)
            self.assertEqual(session.receive(), (TEXT, b'{"type":"printers","data":""}\n'))
            deadline = time.time() + 5
            while running(child) and time.time() < deadline:
                time.sleep(0.02)
            self.assertFalse(running(child), "the lister's child outlived it")
            self.assertEqual(session.ask_version(), VERSION_FRAME)
            session.close()
        finally:
            if child and running(child):
                os.kill(child, signal.SIGKILL)  # a failed run leaves nothing behind
            service.close()

    def assertServing(self, service):
        other = RawSession(service.port)
        self.assertEqual(other.ask_version(), VERSION_FRAME)
        other.close()


def resident_kib(pid):
    return vm_kib(pid, "VmRSS")


class ClosedSessionsTest(unittest.TestCase):
    SESSIONS, FIRST, CONCURRENCY = 10000, 1000, 20

    def test_closed_sessions_do_not_grow_the_service(self):
        service = Service(quiet=True)
        try:
            order = json.dumps({"type": "print", "lang": "en", "printerName": "P",
                                "baseUrl": "http://h/" + "x" * (64 << 10)})
            sizes = {}

            async def one():
                async with websockets.connect(service.url(), compression=None,
                                              max_size=None) as ws:
                    await ws.send(order)
                    await ws.send('{"type":"version"}')  # answered once the order is read
                    await ws.recv()

            async def sessions(count):
                left = [count]

                async def worker():
                    while left[0] > 0:
                        left[0] -= 1
                        await one()
                await asyncio.gather(*(worker() for _ in range(self.CONCURRENCY)))
                await asyncio.sleep(0.5)  # the last sessions' ends are served

            async def go():
                sizes["start"] = resident_kib(service.process.pid)
                await sessions(self.FIRST)
                sizes["first"] = resident_kib(service.process.pid)
                await sessions(self.SESSIONS - self.FIRST)
                sizes["end"] = resident_kib(service.process.pid)
            asyncio.run(asyncio.wait_for(go(), 600))
            per_session = (sizes["end"] - sizes["first"]) * 1024 / (self.SESSIONS - self.FIRST)
            print("\nresident KiB: at start %(start)d, after 1,000 sessions %(first)d, "
                  "after 10,000 %(end)d" % sizes, file=sys.stderr)
            print("memory per closed session: %.0f bytes" % per_session, file=sys.stderr)
            # One 64 KB order kept per session would add 9,000 x 64 KB; the ID alone stays.
            self.assertLess(per_session, 1024)
            self.assertIsNone(service.process.poll())
        finally:
            service.close()


if __name__ == "__main__":
    unittest.main(verbosity=2)
