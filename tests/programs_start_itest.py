#!/usr/bin/python3
"""How the built programs start, as a user starts them from a shell: with standard streams
closed (nothing meant for one lands in a file the program opened since), with mistakes in the
settings file (each named once, on the standard error stream), and with names that hold control
characters (each message one line).
"""

import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
PROGRAMS = os.environ.get("VY_PROGRAM_DIR", os.path.join(ROOT, "build", "bin"))
DOCUMENT = ('<vyr paper-type="A6"><page><svg width="105mm" height="148mm" viewBox="0 0 105 148">'
            '<rect x="10" y="10" width="50" height="50"/></svg></page></vyr>')
VIEWER_KEY = "[Software\\\\vyr2]"


class Home:
    """A user's folders of their own, with a settings file and a document."""

    def __init__(self, settings=""):
        self.folder = tempfile.mkdtemp(prefix="vy-start-")
        self.config = os.path.join(self.folder, "config")
        self.data = os.path.join(self.folder, "data")
        os.makedirs(os.path.join(self.config, "vyr"))
        with open(os.path.join(self.config, "vyr", "vyr2.ini"), "w", encoding="utf-8") as out:
            out.write(settings)
        self.document = os.path.join(self.folder, "doc.xml")
        with open(self.document, "w", encoding="utf-8") as out:
            out.write(DOCUMENT)
        self.env = dict(os.environ, HOME=self.folder, XDG_CONFIG_HOME=self.config,
                        XDG_DATA_HOME=self.data, TMPDIR=self.folder, DISPLAY="",
                        WAYLAND_DISPLAY="", CUPS_SERVER="/nonexistent")

    def close(self):
        shutil.rmtree(self.folder, ignore_errors=True)

    def viewer_logs(self):
        folder = os.path.join(self.data, "vyr", "vyr-debug")
        if not os.path.isdir(folder):
            return b""
        text = b""
        for name in sorted(os.listdir(folder)):
            with open(os.path.join(folder, name), "rb") as log:
                text += log.read()
        return text

    def vyprint(self, pdf, redirects="", prefix=""):
        """vyprint doc.xml -pdf PDF run by a shell with `redirects` applied to it; its status,
        its standard error stream (when open) and what it wrote to its standard output."""
        out = os.path.join(self.folder, "stdout")
        command = '%s exec "$0" "$1" -pdf "$2" >"%s" %s' % (prefix, out, redirects)
        run = subprocess.run(["sh", "-c", command, os.path.join(PROGRAMS, "vyprint"),
                              self.document, pdf], env=self.env, cwd=self.folder,
                             stderr=subprocess.PIPE, timeout=60)
        with open(out, "rb") as written:
            return run.returncode, run.stderr.decode("utf-8", "replace"), written.read()


class ClosedStreamsTest(unittest.TestCase):
    def test_closed_descriptors(self):
        # redirects, PDF, log switched on, status, on the error stream, where the PDF goes
        cases = [
            (">&-", "/dev/stdout", True, 1, "Bad file descriptor", None),
            (">&-", "/dev/stdout", False, 1, "Bad file descriptor", None),
            ("3>&-", "/dev/fd/3", True, 1, "Bad file descriptor", None),
            ("<&- >&-", "/dev/fd/0", True, 1, "Bad file descriptor", None),
            ("<&- >&-", "out.pdf", True, 0, "", "out.pdf"),
            # An open one is written through, closed streams beside it or not.
            ("<&-", "/dev/stdout", True, 0, "", "stdout"),
        ]
        for redirects, pdf, log, status, message, written in cases:
            with self.subTest(redirects=redirects, pdf=pdf, log=log):
                home = Home(VIEWER_KEY + "\nlog=1\n" if log else "")
                try:
                    code, errors, out = home.vyprint(pdf, redirects)
                    self.assertEqual(code, status, errors)
                    self.assertIn(message, errors)
                    # The PDF went nowhere the user did not send it.
                    self.assertNotIn(b"%PDF", home.viewer_logs())
                    if written == "stdout":
                        self.assertTrue(out.startswith(b"%PDF"))
                    elif written:
                        with open(os.path.join(home.folder, written), "rb") as f:
                            self.assertTrue(f.read().startswith(b"%PDF"))
                    else:
                        self.assertEqual(out, b"")
                    # The log was written all the same.
                    self.assertEqual(b"INFO [" in home.viewer_logs(), log)
                finally:
                    home.close()

    def test_closed_error_stream_and_the_lister(self):
        home = Home(VIEWER_KEY + "\nlog=1\n")
        try:
            # With its error stream closed nothing tells why; the status still does.
            code, _, _ = home.vyprint("/dev/stderr", "2>&-")
            self.assertEqual(code, 1)
            self.assertNotIn(b"%PDF", home.viewer_logs())
            run = subprocess.run(["sh", "-c", 'exec "$0" <&- >&- 2>&-',
                                  os.path.join(PROGRAMS, "vyn")], env=home.env, timeout=60)
            self.assertEqual(run.returncode, 0)
        finally:
            home.close()

    def test_the_service_holds_its_closed_streams_on_dev_null(self):
        home = Home()
        with socket.socket() as probe:
            probe.bind(("127.0.0.1", 0))
            port = probe.getsockname()[1]
        env = dict(home.env, VY_HTTP_PORT=str(port), VY_HTTPS_PORT="0")
        env.pop("VY_HTTPS_PORT")
        service = subprocess.Popen(["sh", "-c", 'exec "$0" <&- >&- 2>&-',
                                    os.path.join(PROGRAMS, "vy-service")], env=env)
        try:
            log = os.path.join(home.data, "vyr", "vy4.log")
            deadline = time.time() + 20
            while time.time() < deadline:
                if os.path.exists(log) and "limits in force: " in open(log).read():
                    break
                time.sleep(0.1)
            for fd in (0, 1, 2):
                self.assertEqual(os.readlink("/proc/%d/fd/%d" % (service.pid, fd)), "/dev/null")
            # The trace meant for the standard output is not in the log.
            with open(log, encoding="utf-8") as text:
                self.assertFalse(any(line.startswith("log: ") for line in text))
        finally:
            service.send_signal(signal.SIGTERM)
            service.wait(timeout=20)
            home.close()


class SettingsMistakesTest(unittest.TestCase):
    def test_each_mistake_is_named_once_on_the_error_stream(self):
        cases = [
            (VIEWER_KEY + "\nSheetLimit=5\n" + ";" * (1 << 20),
             "the settings file %s/config/vyr/vyr2.ini is ignored, defaults apply: larger than "
             "1048576 bytes"),
            ("[Software\\vyr2]\nlog=1\n",
             "the section [Software\\vyr2] is read by no program: ignored; the nearest section "
             "that is read is [Software\\\\vyr2]"),
            ("[servce]\nViewerLimit=2\n",
             "the section [servce] is read by no program: ignored; the nearest section that is "
             "read is [service]"),
            (VIEWER_KEY + "\nSheetLimit=5\n\nSheetLimit=x\n",
             "the setting SheetLimit in [Software\\\\vyr2] is given 2 times: the last one, on "
             "line 4, is used"),
            (VIEWER_KEY + "\nSheetLimit=18446744073709551615\n",
             "SheetLimit=18446744073709551615 is more than the most it may be, "
             "1000000000000000000: 100000 used"),
            (VIEWER_KEY + "\nPageWorkLimit=1000000000000000000\n", None),
        ]
        for settings, line in cases:
            with self.subTest(line=line):
                home = Home(settings)
                try:
                    code, errors, _ = home.vyprint("out.pdf")
                    self.assertEqual(code, 0, errors)
                    if line is None:
                        self.assertEqual(errors, "")
                        continue
                    line = "vyprint: " + line.replace("%s", home.folder, 1)
                    self.assertEqual(errors.splitlines().count(line), 1, errors)
                finally:
                    home.close()


class DataPicturesTest(unittest.TestCase):
    def test_a_data_picture_that_cannot_be_read_is_named_as_given_in_the_document(self):
        home = Home()
        try:
            pictures = ['data:image/png;base64,iVBORw0KGgo=', "data:;base64,@@@"]
            with open(home.document, "w", encoding="utf-8") as out:
                out.write('<vyr paper-type="A6"><page><svg width="105mm" height="148mm" '
                          'viewBox="0 0 105 148">%s</svg></page></vyr>' % "".join(
                              '<image width="9" height="9" xlink:href="%s"/>' % p
                              for p in pictures))
            code, errors, _ = home.vyprint("out.pdf")
            self.assertEqual(code, 0, errors)
            self.assertEqual(errors.splitlines(), [
                "vyprint: picture given in the document not drawn: a data address is read only "
                "when it begins data:;base64, (with nothing between data: and ;)",
                "vyprint: picture given in the document not drawn: refused: no data"])
        finally:
            home.close()


class ControlCharactersTest(unittest.TestCase):
    def test_a_name_with_a_line_break_is_one_line(self):
        home = Home()
        try:
            pdf = os.path.join(home.folder, "new\nfolder\x1b", "out.pdf")
            code, errors, _ = home.vyprint(pdf)
            self.assertEqual(code, 1)
            expected = ("vyprint: Cannot write the PDF file %s/new\\nfolder\\x1b/out.pdf: No such "
                        "file or directory" % home.folder)
            self.assertIn(expected + "\n", errors)
        finally:
            home.close()


if __name__ == "__main__":
    if not os.path.exists(os.path.join(PROGRAMS, "vyprint")):
        print("no vyprint in " + PROGRAMS, file=sys.stderr)
        sys.exit(77)
    unittest.main()
