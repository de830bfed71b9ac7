"""The funnel page over HTTP: what a browser gets from a store, that it follows the store at
each request, that reports cannot inject markup, and how the server treats requests it does not
serve, oversized ones and slow ones. The last test photographs the page with headless chromium."""

import asyncio
import json
import logging
import os
import re
import shutil
import struct
import subprocess
import sys
import time
import xml.etree.ElementTree as ET
from datetime import datetime, timezone
from html.parser import HTMLParser
from pathlib import Path

import pytest

REPO = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(REPO))
sys.path.insert(0, str(Path(__file__).resolve().parent))

from collector import web  # noqa: E402
from collector.funnel import compute_funnel  # noqa: E402
from collector.page import database_label  # noqa: E402
from funnel_fixtures import MemoryStore, SqliteFileStore, event  # noqa: E402

DAY = "2024-05-01"
NS = "{http://www.w3.org/2000/svg}"
HOSTILE_CHANNEL = "<script>alert(1)</script>"
SCREENSHOT = REPO / "scripts" / "collector-screenshot.sh"


def reports():
    rows = []
    for number, (when, ending) in enumerate([
            (f"{DAY}T08:00:00", ("installer_done", {"duration_s": 40})),
            (f"{DAY}T09:00:00", ("installer_error", {"error_code": 3001})),
            (f"{DAY}T10:00:00", ("installer_error", {"error_code": 3001})),
            (f"{DAY}T11:00:00", ("installer_abort", {})),
            ("2024-05-03T08:00:00", ("installer_done", {"duration_s": 75})),
            ("2024-05-03T09:00:00", None)]):
        device = f"D{number}"
        rows.append(event("installer_start", device, when,
                          os_version="10.0.19045" if number % 2 else ""))
        if ending:
            rows.append(event(ending[0], device, when, **ending[1]))
    rows.append(event("installer_start", "X", "2024-05-03T10:00:00", channel=HOSTILE_CHANNEL,
                      os_version="<b>11</b>"))
    return rows


async def exchange(port, request, timeout=10.0):
    """Sends raw request bytes and reads until the server closes: (status, headers, body), or
    None when it closed without an answer."""
    reader, writer = await asyncio.open_connection("127.0.0.1", port)
    try:
        writer.write(request)
        await writer.drain()
        answer = await asyncio.wait_for(reader.read(), timeout)
    except ConnectionResetError:  # closed with part of the request unread
        answer = b""
    writer.close()
    if not answer:
        return None
    head, _, body = answer.partition(b"\r\n\r\n")
    lines = head.decode("latin-1").split("\r\n")
    headers = {name.lower(): value for name, value in (line.split(": ", 1) for line in lines[1:])}
    return int(lines[0].split()[1]), headers, body


def get(port, path, method="GET"):
    return exchange(port, f"{method} {path} HTTP/1.1\r\nHost: localhost\r\n\r\n".encode())


def serving(store, scenario, **options):
    """Runs scenario(port) against the page server on a free loopback port."""
    async def main():
        server = await web.serve_http(store, "127.0.0.1", 0, **options)
        try:
            return await scenario(server.sockets[0].getsockname()[1])
        finally:
            server.close()
            await server.wait_closed()
    return asyncio.run(main())


class PageReader(HTMLParser):
    """The table cells and the inline SVG documents of a page."""

    def __init__(self, page):
        super().__init__()
        self.rows, self._cell = [], None
        self.feed(page)
        self.plots = [ET.fromstring(text) for text in re.findall(r"<svg .*?</svg>", page, re.S)]

    def handle_starttag(self, tag, attrs):
        if tag == "tr":
            self.rows.append([])
        elif tag == "td":
            self._cell = ""

    def handle_data(self, data):
        if self._cell is not None:
            self._cell += data

    def handle_endtag(self, tag):
        if tag == "td":
            self.rows[-1].append(self._cell)
            self._cell = None


def bar_titles(plot):
    return [element.find(NS + "title").text for element in plot.iter(NS + "rect")
            if element.get("class") == "bar"]


def test_the_page_shows_the_stores_funnel_its_source_and_plots_drawn_from_it(tmp_path):
    store = SqliteFileStore(tmp_path / "reports.sqlite3", reports(), ["bad_header"])
    before = datetime.now(timezone.utc).replace(microsecond=0)
    status, headers, body = serving(store, lambda port: get(port, "/"))
    assert status == 200 and headers["content-type"] == "text/html; charset=utf-8"
    assert int(headers["content-length"]) == len(body)
    assert "script-src" not in headers["content-security-policy"]
    page = body.decode("utf-8")
    assert f"sqlite:{tmp_path / 'reports.sqlite3'}" in page
    drawn = re.search(r'<time class="drawn">([^<]+) UTC</time>', page).group(1)
    drawn_at = datetime.strptime(drawn, "%Y-%m-%d %H:%M:%S").replace(tzinfo=timezone.utc)
    assert before <= drawn_at <= datetime.now(timezone.utc)

    reader = PageReader(page)
    cells = [row for row in reader.rows if row]
    assert [row[:7] for row in cells] == [
        [DAY, "1.14.301", "30004", "4", "1", "1", "3001×2"],
        ["2024-05-03", "1.14.301", "30004", "2", "1", "0", "none×1"],
        ["2024-05-03", "1.14.301", HOSTILE_CHANNEL, "1", "0", "0", "none×1"]]

    rate, codes, times, windows = reader.plots
    points = [element.find(NS + "title").text for element in rate.iter(NS + "circle")]
    assert points == [f"{DAY}: 25.0% (1 of 4 runs finished)",
                      "2024-05-03: 33.3% (1 of 3 runs finished)"]
    assert bar_titles(codes) == ["3001: 2 runs", "none (no error sent): 2 runs"]
    assert sorted(bar_titles(times)) == ["40–45 s: 1 install", "75–80 s: 1 install"]
    assert bar_titles(windows) == ["10.0.19045: 3 runs", "not reported: 3 runs", "<b>11</b>: 1 run"]


def test_text_from_reports_reaches_the_page_only_as_text_and_in_bounded_length():
    megabyte = "x" * 1_000_000
    store = MemoryStore(reports() + [event("installer_start", "M", f"{DAY}T12:00:00",
                                           channel=megabyte, os_version=megabyte)])
    started = time.monotonic()
    _, _, body = serving(store, lambda port: get(port, "/"))
    assert time.monotonic() - started < 5
    page = body.decode("utf-8")
    assert "<script" not in page.lower()
    assert "<b>11" not in page
    assert "&lt;script&gt;alert(1)&lt;/script&gt;" in page
    assert len(page) < 100_000
    assert "x" * 200 + "…" in page and "x" * 201 not in page


def test_every_request_reads_the_store_again(tmp_path):
    store = SqliteFileStore(tmp_path / "reports.sqlite3", reports()[:2])

    async def scenario(port):
        first = json.loads((await get(port, "/funnel.json"))[2])
        store.add([event("installer_start", "N", f"{DAY}T12:00:00"),
                   event("installer_error", "N", f"{DAY}T12:00:01", error_code=5005)],
                  ["too_long"])
        return first, await get(port, "/funnel.json?fresh=1")

    first, (status, headers, body) = serving(store, scenario)
    assert headers["content-type"] == "application/json; charset=utf-8"
    second = json.loads(body)
    assert [row["started"] for row in first["rows"]] == [1]
    assert [(row["started"], row["failed_by_code"]) for row in second["rows"]] == [
        (2, {"5005": 1})]
    assert second["rejects"] == {"too_long": 1}
    assert second == json.loads(json.dumps(compute_funnel(store).as_dict()))


def test_only_the_page_and_the_json_are_served_and_only_to_get_and_head():
    store = MemoryStore(reports())

    async def scenario(port):
        return {name: await request for name, request in [
            ("missing", get(port, "/funnel.csv")),
            ("above", get(port, "/../etc/passwd")),
            ("post", exchange(port, b"POST / HTTP/1.1\r\nContent-Length: 3\r\n\r\nabc")),
            ("delete", get(port, "/funnel.json", "DELETE")),
            ("head", get(port, "/", "HEAD")),
            ("page", get(port, "/")),
            ("garbage", exchange(port, b"\x16\x03\x01 hello\r\n\r\n")),
        ]}

    answers = serving(store, scenario)
    assert answers["missing"][0] == answers["above"][0] == 404
    assert answers["post"][0] == answers["delete"][0] == 405
    assert answers["post"][1]["allow"] == "GET, HEAD"
    status, headers, body = answers["head"]
    assert status == 200 and body == b""
    # The page differs only in its drawing time, whose text has a fixed length.
    assert int(headers["content-length"]) == len(answers["page"][2])
    assert answers["garbage"][0] == 400


def test_oversized_requests_are_closed_without_waiting_for_their_end(caplog):
    caplog.set_level(logging.WARNING, logger="collector.web")

    async def scenario(port):
        started = time.monotonic()
        whole = await exchange(port, b"GET / HTTP/1.1\r\nX-Pad: " + b"a" * 9000 + b"\r\n\r\n")
        # A head that never ends: closed once the limit is passed, not at the time-out.
        endless = await exchange(port, b"GET / HTTP/1.1\r\nX-Pad: " + b"a" * 20000)
        return whole, endless, time.monotonic() - started

    whole, endless, waited = serving(MemoryStore(reports()), scenario)
    assert whole is None and endless is None
    assert waited < web.HEAD_TIMEOUT_S / 2
    messages = [record.getMessage() for record in caplog.records]
    assert sum("request head over 8192 bytes" in message for message in messages) == 2, messages


def test_a_slow_request_is_closed_at_its_time_out_while_others_are_served(caplog):
    caplog.set_level(logging.WARNING, logger="collector.web")

    async def scenario(port):
        reader, writer = await asyncio.open_connection("127.0.0.1", port)
        writer.write(b"GET / HTTP/1.1\r\n")
        await writer.drain()
        started = time.monotonic()
        answered_meanwhile = await get(port, "/funnel.json")
        slow_answer = await asyncio.wait_for(reader.read(), 5)
        return answered_meanwhile, slow_answer, time.monotonic() - started

    meanwhile, slow, waited = serving(MemoryStore(reports()), scenario, head_timeout=0.5)
    assert meanwhile[0] == 200
    assert slow == b"" and 0.4 < waited < 4
    messages = [record.getMessage() for record in caplog.records]
    assert any("no complete request head within 0.5 s" in message for message in messages)


def test_a_store_that_fails_gives_an_error_page_and_the_server_goes_on(caplog):
    class BrokenStore(MemoryStore):
        fail = True

        def events(self, since_us=None, until_us=None):
            if self.fail:
                self.fail = False
                raise OSError("disk I/O error")
            return super().events(since_us, until_us)

    async def scenario(port):
        return await get(port, "/"), await get(port, "/")

    failed, served = serving(BrokenStore(reports()), scenario)
    assert failed[0] == 500 and b"disk" not in failed[2]
    assert served[0] == 200
    assert any("disk I/O error" in record.getMessage() for record in caplog.records)


def test_the_source_is_named_without_a_password():
    class PostgresStore(MemoryStore):
        url = "postgresql://collector:s3cret@db.example:5432/reports"

    assert database_label(PostgresStore()) == "postgresql://collector:***@db.example:5432/reports"


def png_size(path):
    header = Path(path).read_bytes()[:24]
    assert header[:8] == b"\x89PNG\r\n\x1a\n"
    return struct.unpack(">II", header[16:24])


def test_the_screenshot_script_refuses_clearly_without_chromium(tmp_path):
    result = subprocess.run([str(SCREENSHOT), "http://127.0.0.1:1/", str(tmp_path / "page.png")],
                            env=dict(os.environ, CHROMIUM="no-such-browser"),
                            capture_output=True, text=True)
    assert result.returncode == 3
    assert "'no-such-browser' not found" in result.stderr
    assert not (tmp_path / "page.png").exists()


@pytest.mark.skipif(not shutil.which("chromium"), reason="Debian's chromium is not installed")
def test_headless_chromium_photographs_the_page(tmp_path):
    store = SqliteFileStore(tmp_path / "reports.sqlite3", reports())
    out = tmp_path / "page.png"
    profiles_before = set(Path("/tmp").glob("collector-screenshot.*"))

    async def scenario(port):
        process = await asyncio.create_subprocess_exec(
            str(SCREENSHOT), f"http://127.0.0.1:{port}/", str(out), "1024x1400",
            stdout=asyncio.subprocess.PIPE, stderr=asyncio.subprocess.PIPE,
            env=dict(os.environ, TMPDIR=str(tmp_path)))
        stdout, stderr = await asyncio.wait_for(process.communicate(), 120)
        return process.returncode, stdout.decode(), stderr.decode()

    code, stdout, stderr = serving(store, scenario)
    assert code == 0, stderr
    assert stdout.strip() == str(out)
    assert png_size(out) == (1024, 1400)
    # The throwaway profile is gone, also under a pytest worker's deep TMPDIR.
    assert set(Path("/tmp").glob("collector-screenshot.*")) <= profiles_before
    assert sorted(path.name for path in tmp_path.iterdir()) == ["page.png", "reports.sqlite3"]
