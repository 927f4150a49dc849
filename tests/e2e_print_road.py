#!/usr/bin/python3
"""The whole road of a print order, end to end, with the real programs.

A WebSocket client plays the web page: it asks the real service for the printer list (which the
real lister reads from the private CUPS scheduler), then sends a print order and a document that
asks for automatic printing. The service starts the real viewer, which renders the page and
prints it to a recording queue; the test reads the recorded job back.

Needs the private scheduler of scripts/cupsd-test.sh (CUPS_SERVER, VY_CUPS_RECORD_DIR); without
it the test is skipped (exit code 77), or fails when VY_REQUIRE_ALL_TOOLS is set (scripts/test.sh).
Run with Debian's own python3 (websockets module).
"""

import asyncio
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest
import uuid

import websockets

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2e_support import free_port, main, read_ppm, start_service, wait_for  # noqa: E402

PROGRAM_DIR = os.environ.get("VY_PROGRAM_DIR") or os.path.join(
    os.path.dirname(__file__), "..", "build", "bin")


class PrintRoadTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.home = tempfile.mkdtemp(prefix="vy-e2e-")
        cls.port = free_port()
        cls.service = start_service(PROGRAM_DIR, cls.home, cls.port)

    @classmethod
    def tearDownClass(cls):
        cls.service.terminate()
        try:
            cls.service.wait(10)
        except subprocess.TimeoutExpired:
            cls.service.kill()
        shutil.rmtree(cls.home, ignore_errors=True)

    def url(self):
        return "ws://127.0.0.1:%d/api/vyr/2/connect" % self.port

    def test_printer_list_comes_from_the_scheduler(self):
        async def ask():
            async with websockets.connect(self.url()) as ws:
                await ws.send(json.dumps({"type": "printers", "index": 0, "printerName": "",
                                          "lang": "en", "baseUrl": ""}))
                return json.loads(await asyncio.wait_for(ws.recv(), 60))
        reply = asyncio.run(ask())
        self.assertEqual(reply["type"], "printers")
        names = [p["name"] for p in json.loads(reply["data"])]
        self.assertIn("vy-many", names)
        self.assertIn("vy-a4", names)

    def test_a_document_is_rendered_and_printed(self):
        title = "e2e-" + uuid.uuid4().hex
        # A4 page; the left half of the top half red (0.1 mm units at 96 dpi: 1 px = 0.2646 mm).
        document = (
            '<vyr auto-print="yes" paper-type="A4" title="%s">'
            '<page><svg width="210mm" height="297mm" viewBox="0 0 210 297">'
            '<rect x="0" y="0" width="105" height="148.5" fill="#ff0000"/>'
            '</svg></page><page><svg width="210mm" height="297mm"/></page></vyr>' % title)

        async def send():
            async with websockets.connect(self.url()) as ws:
                await ws.send(json.dumps({"type": "print", "index": 0, "printerName": "vy-a4",
                                          "lang": "en", "baseUrl": "http://host.example/app/"}))
                await ws.send(document.encode("utf-8"))
                await asyncio.sleep(0.5)
        asyncio.run(send())

        records = os.environ["VY_CUPS_RECORD_DIR"]

        def job_folder():
            for name in os.listdir(records):
                if name.endswith(".part"):  # the recorder renames the job's folder once complete
                    continue
                folder = os.path.join(records, name)
                args = os.path.join(folder, "args")
                if os.path.exists(args):
                    with open(args, encoding="utf-8") as f:
                        if title in f.read():
                            return folder
            return None
        job = wait_for(job_folder, 90)
        self.assertIsNotNone(job, "no job titled %s reached the queue" % title)
        with open(os.path.join(job, "printer")) as f:
            self.assertEqual(f.read().strip(), "vy-a4")
        pdf = os.path.join(job, "document")
        info = subprocess.run(["pdfinfo", pdf], capture_output=True, text=True).stdout
        self.assertRegex(info, r"Pages:\s+2")
        # One pixel a millimetre: red in the top-left quarter, white in the bottom-right one.
        out = os.path.join(self.home, "page")
        subprocess.run(["pdftoppm", "-r", "25.4", "-f", "1", "-l", "1", "-singlefile", pdf, out],
                       check=True)
        width, height, pixels = read_ppm(out + ".ppm")
        def at(x, y):
            i = (y * width + x) * 3
            return tuple(pixels[i:i + 3])
        red = at(width // 4, height // 4)
        white = at(3 * width // 4, 3 * height // 4)
        self.assertTrue(red[0] > 200 and red[1] < 60 and red[2] < 60, red)
        self.assertTrue(min(white) > 200, white)
        # The document that the service wrote for the viewer (a "zz" file in its temporary
        # folder, the home here) is gone once the viewer has read it.
        def documents_left():
            return [name for name in os.listdir(self.home) if name.startswith("zz")]
        self.assertTrue(wait_for(lambda: not documents_left(), 30), documents_left())

    def test_a_filter_that_leaves_no_printer_still_ends_the_attempt(self):
        """Nothing is printed, and the page gets its next page all the same; the service's log
        says why nothing was printed."""
        title = "e2e-filter-" + uuid.uuid4().hex
        document = (
            '<vyr auto-print="yes" paper-type="A4" title="%s">'
            '<event type="printend" to="done.html" frame="result"/>'
            '<printerFilter><disable printer="*"/></printerFilter>'
            '<page><svg width="210mm" height="297mm"/></page></vyr>' % title)

        async def send():
            async with websockets.connect(self.url()) as ws:
                await ws.send(json.dumps({"type": "print", "index": 0, "printerName": "vy-a4",
                                          "lang": "en", "baseUrl": "http://host.example/app/"}))
                await ws.send(document.encode("utf-8"))
                while True:
                    message = json.loads(await asyncio.wait_for(ws.recv(), 60))
                    if message.get("type") == "location":
                        return message
        location = asyncio.run(send())
        self.assertEqual(location["url"], "http://host.example/app/done.html")
        self.assertEqual(location["frame"], "result")
        log_path = os.path.join(self.home, ".local", "share", "vyr", "vy4.log")

        def reason():
            with open(log_path, encoding="utf-8") as f:
                text = f.read()
            return "printer filter: nothing was printed" in text
        self.assertTrue(wait_for(reason, 30))
        records = os.environ["VY_CUPS_RECORD_DIR"]
        for name in os.listdir(records):
            args = os.path.join(records, name, "args")
            if os.path.exists(args):
                with open(args, encoding="utf-8") as f:
                    self.assertNotIn(title, f.read())


class FailedViewerTest(unittest.TestCase):
    """The real viewer, started by the service where no window can open, ends with its reason,
    and the service's log shows it."""

    def test_a_preview_without_a_display_is_logged_with_the_viewers_message(self):
        home = tempfile.mkdtemp(prefix="vy-e2e-")
        port = free_port()
        service = start_service(PROGRAM_DIR, home, port, offscreen=False)
        try:
            async def send():
                async with websockets.connect("ws://127.0.0.1:%d/api/vyr/2/connect" % port) as ws:
                    await ws.send(json.dumps({"type": "print", "printerName": "vy-a4",
                                              "lang": "en", "baseUrl": "http://host.example/"}))
                    await ws.send(b'<vyr paper-type="A4"><page/></vyr>')
                    await asyncio.sleep(0.5)
            asyncio.run(send())
            log_path = os.path.join(home, ".local", "share", "vyr", "vy4.log")

            def failure_lines():
                with open(log_path, encoding="utf-8") as f:
                    lines = [line for line in f if "the viewer of session" in line]
                return lines if len(lines) >= 2 else None
            lines = wait_for(failure_lines, 60)
            self.assertIsNotNone(lines)
            self.assertRegex(lines[0], r"the viewer of session \w{20} ended with status 1")
            self.assertIn("wrote: vyprint: the document opens in the preview, which needs a "
                          "display", "".join(lines))
        finally:
            service.terminate()
            service.wait(10)
            shutil.rmtree(home, ignore_errors=True)


if __name__ == "__main__":
    main()
