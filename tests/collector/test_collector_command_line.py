"""scripts/collector.sh as an operator uses it: its defaults, its stop on SIGTERM, and the
messages of command lines it cannot follow."""

import os
import socket
import subprocess
import time

import pytest

from collector import store as store_module, wire
from collector_client import (COLLECTOR_SCRIPT, GoodSender, frame_header, make_payload,
                              raw_connection, send_frame)


def run_script(*arguments, env=None):
    return subprocess.run([COLLECTOR_SCRIPT, *arguments], stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, text=True, timeout=60,
                          env=env if env is not None else os.environ)


@pytest.mark.parametrize("data_home, expected", [
    ("xdg", "xdg/pelora-collector/reports.sqlite3"),
    (None, "home/.local/share/pelora-collector/reports.sqlite3"),
])
def test_without_a_command_it_serves_into_the_users_data_folder(tmp_path, start_collector,
                                                                data_home, expected):
    env = {name: value for name, value in os.environ.items() if name != "XDG_DATA_HOME"}
    env["HOME"] = str(tmp_path / "home")
    if data_home:
        env["XDG_DATA_HOME"] = str(tmp_path / data_home)
    collector = start_collector(None, env=env, command=())
    assert send_frame(collector.port, make_payload()) == wire.ACKNOWLEDGEMENT
    assert collector.terminate() == 0
    path = tmp_path / expected
    assert store_module.open_store(str(path), create=False).count_events() == 1


def test_sigterm_stops_it_cleanly_while_senders_report(db, start_collector):
    collector = start_collector(db, frame_timeout=60)
    idle = raw_connection(collector.port)
    idle.sendall(frame_header(100) + b"half")  # waits for the rest until the stop
    senders = [GoodSender(collector.port, device="sender-%d" % index, interval=0)
               for index in range(4)]
    for sender in senders:
        sender.start()
    time.sleep(0.5)
    started = time.monotonic()
    assert collector.terminate(timeout=20) == 0
    assert time.monotonic() - started < 10, "the stop waited for the idle connection's time-out"
    for sender in senders:
        sender.stop()
    idle.settimeout(5)
    assert idle.recv(10) == b""
    idle.close()
    store = store_module.open_store(db)
    answered = sum(len(sender.answered) for sender in senders)
    assert answered > 0
    # Every answered report is stored; unanswered ones may be too (their sender retries).
    for sender in senders:
        stored = [row["client_seq"] for row in store.events() if row["device"] == sender.device]
        assert stored[:len(sender.answered)] == list(range(len(sender.answered)))
        assert len(stored) <= len(sender.answered) + 1
    assert "stored %d reports" % store.count_events() in collector.stderr()


@pytest.mark.parametrize("arguments, message", [
    (["serve", "--listen", "nowhere"], "expected HOST:PORT"),
    (["--listen", "127.0.0.1:99999"], "expected HOST:PORT"),
    (["serve", "--frame-timeout", "0"], "seconds > 0"),
    (["serve", "--http", "8080"], "expected HOST:PORT"),
    (["unknown-command"], "unrecognized arguments"),
])
def test_a_command_line_it_cannot_follow_fails_with_a_message(arguments, message):
    result = run_script(*arguments)
    assert result.returncode == 2 and message in result.stderr, result.stderr


def test_a_port_in_use_fails_with_a_message(tmp_path):
    with socket.socket() as taken:
        taken.bind(("127.0.0.1", 0))
        taken.listen()
        port = taken.getsockname()[1]
        result = run_script("--db", str(tmp_path / "r.sqlite3"), "--listen", "127.0.0.1:%d" % port,
                            "--http", "off")
    assert result.returncode == 2
    assert "collector:" in result.stderr and "address already in use" in result.stderr.lower()
    assert "Traceback" not in result.stderr


def test_a_report_on_a_database_never_written_says_so_and_creates_none(tmp_path):
    path = tmp_path / "absent.sqlite3"
    result = run_script("report", "--db", str(path))
    assert result.returncode == 2 and "no database at %s" % path in result.stderr
    assert not path.exists()


def test_a_postgresql_server_that_does_not_answer_fails_with_a_message():
    with socket.socket() as closed:
        closed.bind(("127.0.0.1", 0))
        port = closed.getsockname()[1]  # bound, never listening: connections are refused
        result = run_script("--db", "postgresql://collector:secret@127.0.0.1:%d/reports" % port,
                            "--listen", "127.0.0.1:0", "--http", "off")
    assert result.returncode == 2
    assert "cannot open postgresql://collector@127.0.0.1:%d/reports" % port in result.stderr
    assert "secret" not in result.stderr and "Traceback" not in result.stderr
