#!/usr/bin/python3
"""Load client for the service's WebSocket sessions, loopback only and bounded.

Starts the built vy-service from a copied program folder beside a stub viewer (a shell script
that only records its start in a file, whose modification time is the start time), then
measures with 1 and with 100 concurrent sessions:
  - sessions opened per second (connect, WebSocket handshake, close),
  - version queries answered per second,
  - the time from sending a document frame to the viewer's start;
then bursts: documents sent all at once (100 from 100 sessions, 100 from one session, 1,000 from
100 sessions), each timed from its frame to its own viewer's start.

Usage: /usr/bin/python3 service/benchmarks/ws_load.py [program folder]   (default build/bin)
The Python client itself costs time; the figures are a lower bound of the service's speed.
"""

import asyncio
import os
import shutil
import socket
import statistics
import subprocess
import sys
import tempfile
import time

import websockets

# Records the document's first line (shell built-ins only, so that the record's time is the
# start's time): the burst cases number their documents there.
STUB_VIEWER = """#!/bin/sh
read -r line < "$1"
echo "$line" > "$VY_STUB_RECORD/$$"
"""


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


async def open_sessions(url, concurrency, total):
    left = total

    async def worker():
        nonlocal left
        while left > 0:
            left -= 1
            async with websockets.connect(url, compression=None):
                pass
    start = time.perf_counter()
    await asyncio.gather(*(worker() for _ in range(concurrency)))
    return total / (time.perf_counter() - start)


async def version_queries(url, concurrency, per_session):
    sessions = [await websockets.connect(url, compression=None) for _ in range(concurrency)]

    async def worker(ws):
        for _ in range(per_session):
            await ws.send('{"type":"version"}')
            await ws.recv()
    start = time.perf_counter()
    await asyncio.gather(*(worker(ws) for ws in sessions))
    elapsed = time.perf_counter() - start
    for ws in sessions:
        await ws.close()
    return concurrency * per_session / elapsed


async def document_latency(url, record, concurrency, per_session):
    sessions = [await websockets.connect(url, compression=None) for _ in range(concurrency)]
    document = b"<vyr>" + b"x" * 4096 + b"</vyr>"
    sent = {}

    async def worker(n, ws):
        await ws.send('{"type":"print","lang":"ja","baseUrl":"http://localhost/"}')
        for i in range(per_session):
            # The first document of each session waits until the order is surely read.
            await ws.send('{"type":"version"}')
            await ws.recv()
            sent[(n, i)] = time.time_ns()
            await ws.send(document)
    await asyncio.gather(*(worker(n, ws) for n, ws in enumerate(sessions)))
    expected = concurrency * per_session
    deadline = time.time() + 60
    while len(os.listdir(record)) < expected and time.time() < deadline:
        await asyncio.sleep(0.01)
    starts = sorted(os.stat(os.path.join(record, n)).st_mtime_ns for n in os.listdir(record))
    for ws in sessions:
        await ws.close()
    for n in os.listdir(record):
        os.remove(os.path.join(record, n))
    # Viewer starts are matched to sends in time order: both are sorted.
    sends = sorted(sent.values())
    return [(s - d) / 1e6 for s, d in zip(starts, sends)]


async def burst(url, record, sessions, per_session):
    """Sends every document at once; each document's time from its frame to its viewer."""
    clients = [await websockets.connect(url, compression=None) for _ in range(sessions)]
    for ws in clients:
        await ws.send('{"type":"print","lang":"ja","baseUrl":"http://localhost/"}')
        await ws.send('{"type":"version"}')
        await ws.recv()  # the order is read
    sent = {}

    async def worker(n, ws):
        for i in range(per_session):
            name = "%d-%d" % (n, i)
            sent[name] = time.time_ns()
            await ws.send(name.encode() + b"\n<vyr>" + b"x" * 4096 + b"</vyr>")
    await asyncio.gather(*(worker(n, ws) for n, ws in enumerate(clients)))
    expected = sessions * per_session
    deadline = time.time() + 120
    while len(os.listdir(record)) < expected and time.time() < deadline:
        await asyncio.sleep(0.01)
    await asyncio.sleep(0.1)  # the last records are written
    latencies = []
    for n in os.listdir(record):
        path = os.path.join(record, n)
        with open(path) as f:
            name = f.read().strip()
        if name in sent:
            latencies.append((os.stat(path).st_mtime_ns - sent[name]) / 1e6)
        os.remove(path)
    for ws in clients:
        await ws.close()
    return latencies


async def main(program_dir):
    root = tempfile.mkdtemp(prefix="vy-ws-load-")
    bin_dir, record, tmp = (os.path.join(root, d) for d in ("bin", "record", "tmp"))
    for d in (bin_dir, record, tmp):
        os.makedirs(d)
    shutil.copy2(os.path.join(program_dir, "vy-service"), bin_dir)
    viewer = os.path.join(bin_dir, "vyprint")
    with open(viewer, "w") as f:
        f.write(STUB_VIEWER)
    os.chmod(viewer, 0o755)
    port = free_port()
    env = dict(os.environ, HOME=root, XDG_DATA_HOME=os.path.join(root, "data"), TMPDIR=tmp + "/",
               VY_HTTP_PORT=str(port), VY_STUB_RECORD=record)
    service = subprocess.Popen([os.path.join(bin_dir, "vy-service")], env=env,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        for _ in range(500):
            try:
                socket.create_connection(("127.0.0.1", port), timeout=1).close()
                break
            except OSError:
                await asyncio.sleep(0.02)
        url = "ws://127.0.0.1:%d/api/vyr/2/connect" % port
        for concurrency in (1, 100):
            opened = await open_sessions(url, concurrency, 2000)
            answered = await version_queries(url, concurrency, 20000 // concurrency)
            latencies = await document_latency(url, record, concurrency, 20 if concurrency == 1 else 1)
            print("%3d session(s): %7.0f sessions opened/s, %7.0f version queries/s, "
                  "document to viewer start: median %.2f ms, max %.2f ms (%d documents)"
                  % (concurrency, opened, answered, statistics.median(latencies), max(latencies),
                     len(latencies)))
        for sessions, per_session in ((100, 1), (1, 100), (100, 10)):
            latencies = await burst(url, record, sessions, per_session)
            print("burst of %4d documents from %3d session(s): frame to viewer start: "
                  "median %.1f ms, max %.1f ms (%d started)"
                  % (sessions * per_session, sessions, statistics.median(latencies),
                     max(latencies), len(latencies)))
    finally:
        service.terminate()
        service.wait(10)
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    asyncio.run(main(sys.argv[1] if len(sys.argv) > 1 else "build/bin"))
