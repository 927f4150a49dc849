#!/usr/bin/python3
"""A print that fails tells its page first, end to end, with the real service and viewer.

A WebSocket client plays the page: it sends an order and a document whose print-end event
reports to the page and names a next page, answers every report with "ok", and waits for the
`location`. Viewers run on the offscreen platform, where nobody ever closes a message box:

- at its CPU time cap (`ViewerCpuCap=1`), with its time in one long step of drawing (the preview
  painting a page of dashed lines, a print finishing its document), the viewer tells the page at
  once and ends with status 24, never killed;
- a print whose scheduler is down tells the page while its message waits for a click.

Needs the private scheduler of scripts/cupsd-test.sh (CUPS_SERVER, VY_CUPS_RECORD_DIR); without
it the test is skipped (exit code 77), or fails when VY_REQUIRE_ALL_TOOLS is set (scripts/test.sh).
"""

import asyncio
import json
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
import unittest
import uuid

import websockets

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2e_support import children_of, free_port, main, start_service, wait_for  # noqa: E402

PROGRAM_DIR = os.environ.get("VY_PROGRAM_DIR") or os.path.join(
    os.path.dirname(__file__), "..", "build", "bin")
BASE = "http://host.example/app/"
EVENTS = ('<event type="printend" report="end.php" to="done.html" frame="result"/>')


def dashed_page(title, auto_print):
    """One page whose single polyline of dashes takes the drawing library seconds to stroke,
    bounds and paint, and the viewer's own limits a few milliseconds to pay."""
    points = " ".join("%d,%.2f" % ((i % 2) * 297, i * 0.02) for i in range(12000))
    return ('<vyr paper-type="A4" title="%s"%s>%s<page><svg width="210mm" height="297mm" '
            'viewBox="0 0 210 297"><polyline fill="none" points="%s" stroke="#000" '
            'stroke-width="0.3" stroke-dasharray="0.3 0.3"/></svg></page></vyr>'
            % (title, ' auto-print="yes"' if auto_print else "", EVENTS, points))


def plain_page(title):
    return ('<vyr paper-type="A4" auto-print="yes" title="%s">%s<page><svg width="210mm" '
            'height="297mm"><rect width="10" height="10"/></svg></page></vyr>' % (title, EVENTS))


class Page:
    """The service with its own home and settings, and a page that sends one order."""

    def __init__(self, settings, environment=None):
        self.home = tempfile.mkdtemp(prefix="vy-e2e-")
        config = os.path.join(self.home, ".config", "vyr")
        os.makedirs(config)
        with open(os.path.join(config, "vyr2.ini"), "w", encoding="utf-8") as f:
            f.write(settings)
        self.port = free_port()
        self.service = start_service(PROGRAM_DIR, self.home, self.port, environment=environment)

    def close(self):
        viewers = children_of(self.service.pid)
        self.service.terminate()
        try:
            self.service.wait(10)
        except subprocess.TimeoutExpired:
            self.service.kill()
            self.service.wait()
        for pid in viewers:
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        shutil.rmtree(self.home, ignore_errors=True)

    def log(self):
        try:
            with open(os.path.join(self.home, ".local", "share", "vyr", "vy4.log"),
                      encoding="utf-8") as f:
                return f.read()
        except OSError:
            return ""

    def print(self, document, printer="vy-a4", seconds=30):
        """Sends the order; what the page heard, in order, up to its `location` (the time it came
        in seconds after the order), answering every report with "ok"."""
        heard = []

        async def run():
            async with websockets.connect("ws://127.0.0.1:%d/api/vyr/2/connect" % self.port) as ws:
                await ws.send(json.dumps({"type": "print", "index": 0, "printerName": printer,
                                          "lang": "en", "baseUrl": BASE}))
                await ws.send(document.encode("utf-8"))
                started = time.monotonic()
                while True:
                    message = json.loads(await asyncio.wait_for(ws.recv(), seconds))
                    heard.append((message.get("type"), message.get("url")))
                    if message.get("type") in ("download", "downloadText"):
                        await ws.send(json.dumps({"type": message["type"]}))
                        await ws.send(b"ok")
                    elif message.get("type") == "location":
                        return time.monotonic() - started
        try:
            after = asyncio.run(run())
        except asyncio.TimeoutError:
            after = None
        return heard, after


LIMITS = "[Software\\\\vyr2]\nPageWorkLimit=1000000000000\nDocumentWorkLimit=1000000000000\n"


class FailedRunTest(unittest.TestCase):
    def assert_told(self, heard, after):
        self.assertIsNotNone(after, heard)
        reports = [url for kind, url in heard if kind == "downloadText"]
        self.assertTrue(reports and reports[-1].startswith(BASE + "end.php?vyver="), heard)
        self.assertEqual(heard[-1], ("location", BASE + "done.html"), heard)

    def test_a_viewer_at_its_cpu_time_cap_in_one_long_step_tells_the_page_and_ends_with_24(self):
        for name, auto_print in (("the preview painting the page", False),
                                 ("a print finishing its document", True)):
            with self.subTest(name):
                page = Page("[service]\nViewerCpuCap=1\n" + LIMITS)
                try:
                    title = "e2e-cap-" + uuid.uuid4().hex
                    heard, after = page.print(dashed_page(title, auto_print))
                    self.assert_told(heard, after)

                    def ended():
                        log = page.log()
                        return log if "ended with status" in log or "by signal" in log else None
                    log = wait_for(ended, 20) or page.log()
                    self.assertIn("was stopped by the CPU time cap ViewerCpuCap=1 seconds\"", log)
                    self.assertIn("ended with status 24", log)
                    self.assertNotIn("killed", log)
                    self.assertIn("The viewer reached its CPU time cap; the document was not "
                                  "printed.", log)
                finally:
                    page.close()

    def test_a_print_whose_scheduler_is_down_tells_the_page_while_its_message_waits(self):
        # Nothing listens where the viewer looks for its scheduler.
        with socket.socket() as unused:
            unused.bind(("127.0.0.1", 0))
            down = "127.0.0.1:%d" % unused.getsockname()[1]
        page = Page("", environment={"CUPS_SERVER": down})
        try:
            heard, after = page.print(plain_page("e2e-down-" + uuid.uuid4().hex))
            self.assert_told(heard, after)
            # Its message still waits for a click: the viewer has not ended.
            self.assertEqual(len(children_of(page.service.pid)), 1)
            self.assertNotIn("the viewer of session", page.log())
        finally:
            page.close()


if __name__ == "__main__":
    main()
