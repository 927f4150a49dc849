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
import socket
import subprocess
import sys
import tempfile
import time
import unittest
import uuid

import websockets

PROGRAM_DIR = os.environ.get("VY_PROGRAM_DIR") or os.path.join(
    os.path.dirname(__file__), "..", "build", "bin")
SKIP = 77


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wait_for(predicate, seconds):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        value = predicate()
        if value:
            return value
        time.sleep(0.1)
    return None


class PrintRoadTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.home = tempfile.mkdtemp(prefix="vy-e2e-")
        cls.port = free_port()
        env = {k: v for k, v in os.environ.items() if not k.startswith("XDG_")}
        env.update(HOME=cls.home, TMPDIR=cls.home, VY_HTTP_PORT=str(cls.port),
                   QT_QPA_PLATFORM="offscreen")
        cls.service = subprocess.Popen([os.path.join(PROGRAM_DIR, "vy-service")], env=env,
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

        def listening():
            try:
                socket.create_connection(("127.0.0.1", cls.port), timeout=0.2).close()
                return True
            except OSError:
                return False
        if not wait_for(listening, 20):
            cls.service.kill()
            raise RuntimeError("the service did not start")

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


def read_ppm(path):
    with open(path, "rb") as f:
        data = f.read()
    fields, pos = [], 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        start = pos
        while not data[pos:pos + 1].isspace():
            pos += 1
        fields.append(data[start:pos])
    pos += 1
    return int(fields[1]), int(fields[2]), data[pos:]


if __name__ == "__main__":
    if not os.environ.get("CUPS_SERVER") or not os.environ.get("VY_CUPS_RECORD_DIR"):
        # scripts/test.sh starts the scheduler and sets VY_REQUIRE_ALL_TOOLS: there, a
        # missing one is a failure, not a skip.
        if os.environ.get("VY_REQUIRE_ALL_TOOLS", "0") not in ("", "0"):
            print("failed: the private CUPS scheduler is not running (scripts/cupsd-test.sh)")
            sys.exit(1)
        print("skipped: the private CUPS scheduler is not running (scripts/cupsd-test.sh)")
        sys.exit(SKIP)
    unittest.main()
