#!/usr/bin/python3
"""The whole road of a print order from a web page in a real browser, end to end.

Headless Chromium (driven through Debian's chromedriver) loads a test page from a web server of
this test on 127.0.0.1. The page opens a session with the real service, asks for the printer
and paper lists (the real lister reads them from the private CUPS scheduler), sends an order and
a document, and answers the service's download requests with fetch(), as a page of a web
application does. The real viewer prints the document to a recording queue; its OPEN,
PRINTSTART and PRINTEND reports reach this test's server through the page, and the next page,
with the print result appended, is shown in the page's frame. A PRINTSTART answered otherwise
than "ok" stops the job. Requests that the page itself makes to the viewer's routes are refused.

The example page of the web developers' guide (docs/example/) is served as it is and driven as
its user would: it lists the printers and papers, prints its two-page document, answers the
downloads, and shows the next page; the printed PDF's text, QR code and Code 128 are read back.

Needs the private scheduler of scripts/cupsd-test.sh (CUPS_SERVER, VY_CUPS_RECORD_DIR); without
it the test is skipped (exit code 77). Run with Debian's own python3 (selenium module).
Every process the test starts, and every viewer the service starts for it, is ended.
"""

import base64
import http.server
import json
import os
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import urllib.parse
import urllib.request
import uuid
import zlib

from selenium import webdriver
from selenium.webdriver.chrome.service import Service as DriverService
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import Select

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2e_support import (children_of, free_port, main, read_ppm, start_service,  # noqa: E402
                         wait_for)

PROGRAM_DIR = os.environ.get("VY_PROGRAM_DIR") or os.path.join(
    os.path.dirname(__file__), "..", "build", "bin")
EXAMPLE_DIR = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "docs", "example")
EXAMPLE_TYPES = {".html": "text/html; charset=utf-8", ".xml": "application/xml",
                 ".txt": "text/plain; charset=utf-8", ".png": "image/png"}
CHROMIUM = "/usr/bin/chromium"
CHROMEDRIVER = "/usr/bin/chromedriver"
REFUSAL = "refused: the paper tray is empty"

PAGE = r"""<!doctype html>
<html><head><meta charset="utf-8"><title>print road</title></head>
<body>
<iframe name="result" src="about:blank"></iframe>
<script>
"use strict";
// Everything the service sends is kept for the test to read.
window.vy = {messages: [], answered: [], ws: null};

function connect(port) {
  return new Promise((resolve, reject) => {
    const ws = new WebSocket("ws://127.0.0.1:" + port + "/api/vyr/2/connect");
    ws.binaryType = "arraybuffer";
    ws.onopen = () => resolve();
    ws.onerror = () => reject(new Error("the session did not open"));
    ws.onmessage = (event) => {
      const message = JSON.parse(event.data);
      vy.messages.push(message);
      if (message.type === "download" || message.type === "downloadText") answer(message);
      else if (message.type === "location") {
        const frame = document.querySelector('iframe[name="' + message.frame + '"]');
        if (frame) frame.src = message.url;
      }
    };
    vy.ws = ws;
  });
}

// The viewer asks for an address: the page fetches it and hands the content back, the type
// in a text frame and the bytes in one binary frame.
async function answer(message) {
  let bytes = new ArrayBuffer(0);
  try {
    const response = await fetch(message.url);
    bytes = await response.arrayBuffer();
  } catch (e) {
    vy.answered.push("fetch failed: " + message.url);
  }
  vy.ws.send(JSON.stringify({type: message.type}));
  vy.ws.send(bytes);
  vy.answered.push(message.url);
}

// A query and its reply, the next message of the same type.
function ask(query) {
  const seen = vy.messages.length;
  vy.ws.send(JSON.stringify(query));
  return new Promise((resolve) => {
    const look = () => {
      const reply = vy.messages.slice(seen).find((m) => m.type === query.type);
      if (reply) resolve(reply); else setTimeout(look, 20);
    };
    look();
  });
}

function print(order, documentText) {
  vy.ws.send(JSON.stringify(order));
  vy.ws.send(new TextEncoder().encode(documentText));
}

// Calls a route of the viewer from the page itself: once with fetch(), once as an image.
async function callFromPage(url) {
  const outcome = {};
  try {
    const response = await fetch(url);
    outcome.fetch = "status " + response.status + ": " + await response.text();
  } catch (e) {
    outcome.fetch = "failed";
  }
  outcome.image = await new Promise((resolve) => {
    const image = new Image();
    image.onload = () => resolve("loaded");
    image.onerror = () => resolve("error");
    image.src = url + "&image=1";
  });
  return outcome;
}
</script>
</body></html>
"""


def descendants_of(pid):
    found = []
    for child in children_of(pid):
        found.append(child)
        found.extend(descendants_of(child))
    return found


def kill_all(pids):
    for pid in pids:
        try:
            os.kill(pid, signal.SIGKILL)
        except ProcessLookupError:
            pass


def command_line(pid):
    try:
        with open("/proc/%d/cmdline" % pid, "rb") as f:
            return [a.decode("utf-8", "replace") for a in f.read().split(b"\0")[:-1]]
    except OSError:
        return []


def environment(pid):
    """The variables a process was started with, as the system shows them to its own user."""
    try:
        with open("/proc/%d/environ" % pid, "rb") as f:
            pairs = [a.decode("utf-8", "replace") for a in f.read().split(b"\0") if b"=" in a]
            return dict(p.split("=", 1) for p in pairs)
    except OSError:
        return {}


class WebServer:
    """The web application's server: the test page, the event reports and the next page."""

    def __init__(self):
        self.hits = []
        self.lock = threading.Lock()
        owner = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                url = urllib.parse.urlsplit(self.path)
                query = dict(urllib.parse.parse_qsl(url.query))
                with owner.lock:
                    owner.hits.append((url.path, query))
                if url.path == "/app/page.html":
                    self.reply(PAGE, "text/html; charset=utf-8")
                elif url.path == "/app/report":
                    # The print of document "refuse" is not allowed to start.
                    refused = query.get("ev") == "start" and query.get("doc") == "refuse"
                    self.reply(REFUSAL if refused else "ok", "text/plain; charset=utf-8")
                elif url.path == "/app/blue.png":
                    self.reply(BLUE_PNG, "image/png")
                elif url.path == "/app/done.html":
                    self.reply("<p>printed</p>", "text/html; charset=utf-8")
                elif url.path.startswith("/example/") and example_file(url.path[9:]):
                    name = url.path[9:]
                    with open(os.path.join(EXAMPLE_DIR, name), "rb") as f:
                        self.reply(f.read(), EXAMPLE_TYPES[os.path.splitext(name)[1]])
                else:
                    self.send_error(404)

            def reply(self, content, kind):
                body = content if isinstance(content, bytes) else content.encode("utf-8")
                self.send_response(200)
                self.send_header("Content-Type", kind)
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def log_message(self, *args):
                pass

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.port = self.server.server_address[1]
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

    def base(self):
        return "http://127.0.0.1:%d/app/" % self.port

    def reports(self, doc):
        with self.lock:
            return [q for path, q in self.hits if path == "/app/report" and q.get("doc") == doc]

    def pages(self, path):
        with self.lock:
            return [q for p, q in self.hits if p == path]

    def close(self):
        self.server.shutdown()
        self.server.server_close()
        self.thread.join(10)


def example_file(name):
    """Whether the name is one of the example's files (and nothing else of the disk)."""
    return name in os.listdir(EXAMPLE_DIR) and os.path.splitext(name)[1] in EXAMPLE_TYPES


def png(width, height, rgb):
    """A PNG of one colour."""
    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data
                + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))
    rows = b"".join(b"\0" + bytes(rgb) * width for _ in range(height))
    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
            + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


BLUE_PNG = png(8, 8, (0, 0, 255))


def document(title, doc):
    """A4, auto print: the left half of the top half red, the left half of the bottom half an
    image that the page downloads; reports for three events, then the next page."""
    return (
        '<vyr auto-print="yes" paper-type="A4" title="%s">'
        '<event type="OPEN" report="report?ev=open&amp;doc=%s"/>'
        '<event type="PRINTSTART" report="report?ev=start&amp;doc=%s"/>'
        '<event type="PRINTEND" report="report?ev=end&amp;doc=%s" to="done.html" frame="result"/>'
        '<page><svg width="210mm" height="297mm" viewBox="0 0 210 297">'
        '<rect x="0" y="0" width="105" height="148.5" fill="#ff0000"/>'
        '<image x="0" y="148.5" width="105" height="148.5" preserveAspectRatio="none"'
        ' xlink:href="blue.png"/>'
        '</svg></page></vyr>' % (title, doc, doc, doc))


class BrowserRoadTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.home = tempfile.mkdtemp(prefix="vy-browser-e2e-")
        cls.web = None
        cls.service = None
        cls.driver = None
        cls.driver_pid = None
        try:
            cls.start()
        except BaseException:
            cls.stop()
            raise

    @classmethod
    def start(cls):
        cls.web = WebServer()
        # The viewer writes its log when the settings ask for it; the test reads how a run ended.
        config = os.path.join(cls.home, ".config", "vyr")
        os.makedirs(config)
        with open(os.path.join(config, "vyr2.ini"), "w") as f:
            f.write("[Software\\\\vyr2]\nlog=1\n")
        cls.port = free_port()
        cls.service_output = open(os.path.join(cls.home, "service-output.txt"), "wb")
        cls.service = start_service(PROGRAM_DIR, cls.home, cls.port, cls.service_output)

        options = webdriver.ChromeOptions()
        options.binary_location = CHROMIUM
        for flag in ("--headless", "--no-sandbox", "--disable-gpu", "--disable-quic",
                     "--no-first-run", "--disable-background-networking",
                     "--disable-component-update", "--disable-sync",
                     "--user-data-dir=" + os.path.join(cls.home, "chromium")):
            options.add_argument(flag)
        driver_service = DriverService(executable_path=CHROMEDRIVER,
                                       log_path=os.path.join(cls.home, "chromedriver.log"))
        cls.driver = webdriver.Chrome(service=driver_service, options=options)
        cls.driver_pid = driver_service.process.pid
        cls.driver.set_script_timeout(60)

    @classmethod
    def stop(cls):
        if cls.driver is not None:
            leftovers = descendants_of(cls.driver_pid)
            try:
                cls.driver.quit()
            except Exception:
                pass
            kill_all([cls.driver_pid] + leftovers)
        if cls.service is not None:
            # The viewers and listers the service started first: they outlive it otherwise.
            kill_all(descendants_of(cls.service.pid))
            cls.service.terminate()
            try:
                cls.service.wait(10)
            except subprocess.TimeoutExpired:
                cls.service.kill()
                cls.service.wait()
            cls.service_output.close()
        if cls.web is not None:
            cls.web.close()
        shutil.rmtree(cls.home, ignore_errors=True)

    @classmethod
    def tearDownClass(cls):
        cls.stop()

    def setUp(self):
        self.driver.get(self.web.base() + "page.html")
        failure = self.driver.execute_async_script(
            "connect(arguments[0]).then(() => arguments[1](null), (e) => arguments[1](String(e)));",
            self.port)
        self.assertIsNone(failure)

    def tearDown(self):
        self.driver.execute_script("if (window.vy && vy.ws) vy.ws.close();")

    def run_script(self, body, *args):
        """Runs an async function body in the page and returns its result."""
        return self.driver.execute_async_script(
            "const done = arguments[arguments.length - 1];"
            "(async (...a) => { %s })(...Array.from(arguments).slice(0, -1))"
            ".then(done, (e) => done('error: ' + e));" % body, *args)

    def messages(self):
        return self.driver.execute_script("return vy.messages;")

    def wait_for_messages(self, predicate, seconds=90):
        return wait_for(lambda: [m for m in self.messages() if predicate(m)], seconds)

    def viewers(self):
        return [pid for pid in children_of(self.service.pid)
                if os.path.basename(command_line(pid)[0] if command_line(pid) else "") == "vyprint"]

    def job_titled(self, title):
        records = os.environ["VY_CUPS_RECORD_DIR"]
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

    def viewer_logs(self):
        folder = os.path.join(self.home, ".local", "share", "vyr", "vyr-debug")
        texts = []
        if os.path.isdir(folder):
            for name in sorted(os.listdir(folder)):
                with open(os.path.join(folder, name), encoding="utf-8", errors="replace") as f:
                    texts.append(f.read())
        return texts

    def service_log(self):
        path = os.path.join(self.home, ".local", "share", "vyr", "vy4.log")
        with open(path, encoding="utf-8", errors="replace") as f:
            return f.read()

    def lists(self):
        """The printer list, then the paper list of the printer vy-a4."""
        printers = self.run_script("return await ask({type: 'printers'});")
        self.assertEqual(printers["type"], "printers", printers)
        names = [p["name"] for p in json.loads(printers["data"])]
        self.assertIn("vy-a4", names)
        papers = self.run_script("return await ask({type: 'papers', index: arguments[0]});",
                                 names.index("vy-a4"))
        self.assertEqual(papers["type"], "papers", papers)
        return names, json.loads(papers["data"])

    def test_a_page_prints_hears_every_report_and_shows_the_next_page(self):
        names, papers = self.lists()
        self.assertTrue(papers, "no paper listed for vy-a4")
        title = "browser-e2e-" + uuid.uuid4().hex
        self.driver.execute_script(
            "print(arguments[0], arguments[1]);",
            {"type": "print", "printerName": "vy-a4", "lang": "en", "baseUrl": self.web.base()},
            document(title, "print"))

        locations = self.wait_for_messages(lambda m: m["type"] == "location")
        self.assertIsNotNone(locations, "no next page: %s\n%s" % (self.messages(), self.logs()))
        job = wait_for(lambda: self.job_titled(title), 30)
        self.assertIsNotNone(job, "no job titled %s reached the queue" % title)

        # The reports in their order, each with the viewer's version, fetched by the page.
        reports = self.web.reports("print")
        self.assertEqual([r["ev"] for r in reports], ["open", "start", "end"])
        self.assertTrue(all(r["vyver"] == "4.0202" for r in reports), reports)
        asked = [m for m in self.messages() if m["type"] == "downloadText"]
        self.assertEqual([m["url"] for m in asked],
                         [self.web.base() + "report?ev=%s&doc=print&vyver=4.0202" % e
                          for e in ("open", "start", "end")])
        self.assertTrue(all(m["data"] == "" for m in asked), asked)
        # The image came through the page as a file download.
        self.assertEqual([m["url"] for m in self.messages() if m["type"] == "download"],
                         [self.web.base() + "blue.png"])

        # The next page with the print result, shown in the frame that the event names.
        self.assertEqual(len(locations), 1, locations)
        self.assertEqual(locations[0], {
            "type": "location", "data": "", "frame": "result",
            "url": self.web.base() + "done.html?copy=1&collate=1&from=1&to=1"})
        shown = wait_for(lambda: self.web.pages("/app/done.html"), 20)
        self.assertEqual(shown, [{"copy": "1", "collate": "1", "from": "1", "to": "1"}])
        frame_text = (lambda: self.driver.execute_script(
            "const frame = document.querySelector('iframe[name=result]');"
            "return frame.contentDocument && frame.contentDocument.body"
            " ? frame.contentDocument.body.textContent : '';"))
        self.assertEqual(wait_for(lambda: frame_text() == "printed", 20), True, frame_text())

        with open(os.path.join(job, "printer")) as f:
            self.assertEqual(f.read().strip(), "vy-a4")
        self.check_pdf(os.path.join(job, "document"))
        # The viewer has ended on its own.
        self.assertTrue(wait_for(lambda: not self.viewers(), 30), self.viewers())

    def test_a_refused_print_start_stops_the_job_and_the_page_cannot_call_the_viewers_routes(self):
        self.lists()
        title = "browser-e2e-" + uuid.uuid4().hex
        self.driver.execute_script(
            "print(arguments[0], arguments[1]);",
            {"type": "print", "printerName": "vy-a4", "lang": "en", "baseUrl": self.web.base()},
            document(title, "refuse"))

        # The viewer takes the answer as a refusal, tells the page the run has ended, then shows
        # the refusal and waits for its user.
        refused = wait_for(lambda: any("|onEvent.dl.false" in t for t in self.viewer_logs()), 90)
        self.assertTrue(refused, "the refusal did not reach the viewer:\n%s" % self.logs())
        self.assertTrue(wait_for(lambda: len(self.web.reports("refuse")) == 3, 20))
        self.assertEqual([r["ev"] for r in self.web.reports("refuse")], ["open", "start", "end"])
        viewers = self.viewers()
        self.assertEqual(len(viewers), 1, viewers)
        self.assertTrue(any(REFUSAL in t for t in self.viewer_logs()))

        # With the viewer's own session ID, the page's own requests are refused at the gate.
        session = environment(viewers[0])["VY_SESSION_ID"]
        self.assertFalse(any(session in a for a in command_line(viewers[0])))
        probe = "http://probe.example/"
        route = "http://127.0.0.1:%d/inapi/vyr/1/action?url=%s&s=%s&target=result" % (
            self.port, urllib.parse.quote(base64.b64encode(probe.encode()).decode(), safe=""),
            session)
        before = self.service_log().count("level=warning msg=10610301")
        outcome = self.run_script("return await callFromPage(arguments[0]);", route)
        self.assertEqual(outcome["image"], "error", outcome)
        self.assertIn(outcome["fetch"], ("failed", "status 200: "), outcome)
        self.assertEqual(self.service_log().count("level=warning msg=10610301"), before + 2)
        # The same request from outside a browser reaches the page: the ID was the real one.
        direct = urllib.request.build_opener(urllib.request.ProxyHandler({}))
        with direct.open(route, timeout=10) as reply:
            self.assertEqual(reply.read(), b"")
        # The run's next page came with its print-end report; then the probe's.
        locations = self.wait_for_messages(
            lambda m: m["type"] == "location" and m["url"] == probe, 20)
        self.assertEqual(locations, [{"type": "location", "url": probe, "data": "",
                                      "frame": "result"}])
        self.assertEqual([m["url"].split("?")[0] for m in self.messages()
                          if m["type"] == "location"], [self.web.base() + "done.html", probe])
        # A few seconds more than an accepted print needs to reach the queue.
        time.sleep(4)
        self.assertIsNone(self.job_titled(title))
        run_log = [t for t in self.viewer_logs() if title in t]
        self.assertEqual(len(run_log), 1)
        self.assertNotIn("send to printer", run_log[0])
        kill_all(viewers)
        self.assertTrue(wait_for(lambda: not self.viewers(), 20), self.viewers())

    def test_the_example_page_of_the_guide_prints_its_document(self):
        """docs/example/ as a user drives it: the page, the document and the files it names are
        the guide's own, served unchanged."""
        example = "http://127.0.0.1:%d/example/" % self.web.port
        self.driver.get(example + "index.html?port=%d" % self.port)
        by_id = self.driver.find_element
        self.assertTrue(wait_for(lambda: by_id(By.ID, "version").text == "4.0202", 20),
                        by_id(By.ID, "state").text)

        by_id(By.ID, "list-printers").click()
        printers = Select(by_id(By.ID, "printers"))
        self.assertTrue(wait_for(lambda: "vy-a4" in [o.text for o in printers.options], 60))
        printers.select_by_visible_text("vy-a4")
        by_id(By.ID, "list-papers").click()
        papers = lambda: [li.text for li in self.driver.find_elements(By.CSS_SELECTOR, "#papers li")]
        self.assertTrue(wait_for(papers, 60), "no paper listed")
        self.assertTrue(any("(number 9, 210 x 297 mm)" in p for p in papers()), papers())

        before = set(os.listdir(os.environ["VY_CUPS_RECORD_DIR"]))
        by_id(By.ID, "print").click()
        frame_text = (lambda: self.driver.execute_script(
            "const frame = document.querySelector('iframe[name=result]');"
            "return frame.contentDocument && frame.contentDocument.body"
            " ? frame.contentDocument.body.textContent.trim() : '';"))
        shown = wait_for(lambda: frame_text() == "Printed.", 120)
        messages = [json.loads(li.text) for li in
                    self.driver.find_elements(By.CSS_SELECTOR, "#messages li")]
        self.assertTrue(shown, "no next page: %s\n%s" % (messages, self.logs()))

        # Three reports and the picture, each fetched by the page for the viewer; the next page
        # with the print result of both pages.
        self.assertEqual([(m["type"], m["url"]) for m in messages
                          if m["type"] in ("download", "downloadText")],
                         [("downloadText", example + "report.txt?vyver=4.0202")] * 2 +
                         [("download", example + "stamp.png"),
                          ("downloadText", example + "report.txt?vyver=4.0202")])
        self.assertEqual([m for m in messages if m["type"] == "location"], [{
            "type": "location", "data": "", "frame": "result",
            "url": example + "done.html?copy=1&collate=1&from=1&to=2"}])

        job = wait_for(lambda: self.new_job_titled("vyr example", before), 30)
        self.assertIsNotNone(job, "the example's job did not reach the queue")
        with open(os.path.join(job, "printer")) as f:
            self.assertEqual(f.read().strip(), "vy-a4")
        self.check_example_pdf(os.path.join(job, "document"))
        self.assertTrue(wait_for(lambda: not self.viewers(), 30), self.viewers())

    def test_a_document_over_the_budget_closes_the_session_with_1009(self):
        """The page sees the close the service sends for a frame past its FrameBudget, not a
        broken connection: the service reads and drops the rest of the frame until the page
        has read the close."""
        home = tempfile.mkdtemp(prefix="vy-browser-budget-")
        service = None
        try:
            os.makedirs(os.path.join(home, ".config", "vyr"))
            with open(os.path.join(home, ".config", "vyr", "vyr2.ini"), "w") as f:
                f.write("[service]\nFrameBudget=1048576\n")  # a session holds 262144 bytes
            port = free_port()
            service = start_service(PROGRAM_DIR, home, port)
            codes = self.run_script("""
                const codes = [];
                for (const size of arguments[1]) {
                  codes.push(await new Promise((resolve) => {
                    const ws = new WebSocket("ws://127.0.0.1:" + arguments[0] + "/api/vyr/2/connect");
                    ws.onopen = () => ws.send(new Uint8Array(size));
                    ws.onclose = (event) => resolve(size + ": " + event.code);
                  }));
                }
                return codes;""", port, [300000, 2000000] * 3)
            self.assertEqual(codes, ["%d: 1009" % size for size in [300000, 2000000] * 3])
        finally:
            if service is not None:
                service.terminate()
                service.wait(10)
            shutil.rmtree(home, ignore_errors=True)

    def new_job_titled(self, title, before):
        records = os.environ["VY_CUPS_RECORD_DIR"]
        for name in sorted(set(os.listdir(records)) - before):
            args = os.path.join(records, name, "args")
            if os.path.exists(args):
                with open(args, encoding="utf-8") as f:
                    if title in f.read():
                        return os.path.join(records, name)
        return None

    def check_example_pdf(self, pdf):
        info = subprocess.run(["pdfinfo", pdf], capture_output=True, text=True).stdout
        self.assertRegex(info, r"Pages:\s+2")
        out = os.path.join(self.home, "example")
        subprocess.run(["pdftoppm", "-r", "150", "-png", pdf, out], check=True)
        # The symbols of page 1, read by zbar.
        found = subprocess.run(["zbarimg", "-q", out + "-1.png"], capture_output=True,
                               text=True).stdout.split("\n")
        self.assertIn("QR-Code:https://example.com/orders/2026-0417", found)
        self.assertIn("CODE-128:VY-2026-0417", found)
        # The text of both pages.
        self.check_text(pdf, out, [(1, "Delivery note 2026-0417", (20, 22, 129, 32)),
                                   (1, "Printed from a web page", (20, 40, 86, 47)),
                                   (2, "Page two", (20, 22, 62, 32))])
        # The picture the page downloaded: blue and white squares in its box on page 2.
        subprocess.run(["pdftoppm", "-r", "25.4", "-f", "2", "-l", "2", "-singlefile", pdf,
                        out + "-mm"], check=True)
        width, _, pixels = read_ppm(out + "-mm.ppm")
        colours = {tuple(pixels[(y * width + x) * 3:(y * width + x) * 3 + 3])
                   for y in range(47, 84) for x in range(22, 59)}
        self.assertTrue(any(b > 200 and r < 60 and g < 60 for r, g, b in colours), colours)

    def check_text(self, pdf, out, lines):
        """Each (page, text, box in mm): read back as text when the PDF carries its characters;
        a PDF whose text is drawn as outlines only (no font in it) shows ink in the box and none
        beside it."""
        fonts = subprocess.run(["pdffonts", pdf], capture_output=True, text=True).stdout
        if len(fonts.strip().splitlines()) > 2:
            for page, text, _ in lines:
                read = subprocess.run(["pdftotext", "-f", str(page), "-l", str(page), pdf, "-"],
                                      capture_output=True, text=True).stdout
                self.assertIn(text, " ".join(read.split()))
            return
        for page, text, (left, top, right, bottom) in lines:
            subprocess.run(["pdftoppm", "-r", "25.4", "-gray", "-f", str(page), "-l", str(page),
                            "-singlefile", pdf, out + "-text"], check=True)
            width, _, pixels = read_ppm(out + "-text.pgm")
            ink = sum(1 for y in range(top, bottom) for x in range(left, right)
                      if pixels[y * width + x] < 128)
            beside = sum(1 for y in range(top, bottom) for x in range(right + 5, right + 25)
                         if pixels[y * width + x] < 128)
            self.assertGreater(ink, (right - left) * (bottom - top) // 20, text)
            self.assertEqual(beside, 0, text)

    def check_pdf(self, pdf):
        info = subprocess.run(["pdfinfo", pdf], capture_output=True, text=True).stdout
        self.assertRegex(info, r"Pages:\s+1")
        # One pixel a millimetre: red in the top-left quarter, white in the bottom-right one.
        out = os.path.join(self.home, "page")
        subprocess.run(["pdftoppm", "-r", "25.4", "-singlefile", pdf, out], check=True)
        width, height, pixels = read_ppm(out + ".ppm")

        def at(x, y):
            i = (y * width + x) * 3
            return tuple(pixels[i:i + 3])
        red = at(width // 4, height // 4)
        blue = at(width // 4, 3 * height // 4)
        white = at(3 * width // 4, 3 * height // 4)
        self.assertTrue(red[0] > 200 and red[1] < 60 and red[2] < 60, red)
        self.assertTrue(blue[0] < 60 and blue[1] < 60 and blue[2] > 200, blue)
        self.assertTrue(min(white) > 200, white)

    def logs(self):
        return "service log:\n%s\nviewer logs:\n%s" % (self.service_log()[-4000:],
                                                       "\n".join(self.viewer_logs())[-4000:])


if __name__ == "__main__":
    main()
