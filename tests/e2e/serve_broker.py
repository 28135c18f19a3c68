#!/usr/bin/python3
"""korvel-report --serve following a real mosquitto that asks for a password,
while a real korvel scan (ft736r-sim as the radio) publishes to it. The
server is started after the scan began: the page still knows the run's plan
(the scan asks for its run record retained, mqtt_retain = run) and calls the scan running until it ends. The
password is refused on the command line and taken from the mqtt setting (the
environment, or korvel.conf), never visible in /proc/PID/cmdline. Made-up
stations past the most kept are dropped and counted. No browser: the
server's /state.json is read.

  tests/e2e/serve_broker.py BUILD_DIR
"""
import getpass
import json
import os
import signal
import subprocess
import sys
import urllib.request

sys.dont_write_bytecode = True  # the import leaves no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2e_support as e2e  # noqa: E402
from e2e_support import fail, free_port, start, until, wait_port  # noqa: E402

build = e2e.BUILD
PASSWORD = "s3cr3t-pw"
MOST_STATIONS = 200  # kLiveStations


def state(port, station):
    with urllib.request.urlopen(f"http://127.0.0.1:{port}/state.json?station={station}", timeout=5) as r:
        return json.load(r)


def main(work):
    mport = free_port()
    subprocess.run(["mosquitto_passwd", "-b", "-c", f"{work}/passwd", "ham", PASSWORD], check=True, timeout=10)
    with open(f"{work}/mosquitto.conf", "w") as f:
        f.write(f"listener {mport} 127.0.0.1\nallow_anonymous false\npassword_file {work}/passwd\n"
                # As root it would become the mosquitto user, who cannot enter a 0700 work directory.
                f"user {getpass.getuser()}\n")
    start(["mosquitto", "-c", f"{work}/mosquitto.conf"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    wait_port(mport)
    login = ["-h", "127.0.0.1", "-p", str(mport), "-u", "ham", "-P", PASSWORD]
    setting = f"mqtt://ham:{PASSWORD}@127.0.0.1:{mport}/club"
    address = f"mqtt://ham@127.0.0.1:{mport}/club"  # what the command line may name

    # --- a scan that publishes, already running when the servers start
    with open(f"{work}/band.txt", "w") as f:
        f.write("145.100   30   100   0\n145.250   60   50    0\n")
    with open(f"{work}/plan.dat", "w") as f:
        f.write("FM\r\n100\r\n145.100\r\n145.250\r\n145.400\r\n")
    scan_env = dict(os.environ, KORVEL_HEADLESS="1", KORVEL_MQTT=setting, KORVEL_STATION="shack",
                    KORVEL_MQTT_RETAIN="run")
    # A value it does not know stops korvel before the scan, naming the setting.
    bad = subprocess.run([f"{build}/korvel", "plan.dat/1"], cwd=work, capture_output=True, text=True,
                         timeout=20, env=dict(scan_env, KORVEL_MQTT_RETAIN="hits"))
    if bad.returncode == 0 or "KORVEL_MQTT_RETAIN=hits: not run" not in bad.stderr:
        fail(f"mqtt_retain = hits: status {bad.returncode}, {bad.stderr!r}")
    korvel = start([f"{build}/ft736r-sim", "--band", f"{work}/band.txt", "--", f"{build}/korvel", "plan.dat/1"],
                   cwd=work, env=scan_env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    subprocess.run(["mosquitto_sub", *login, "-t", "club/shack/hit", "-C", "1", "-W", "30"],
                   check=True, stdout=subprocess.DEVNULL, timeout=40)

    # --- a password on the command line: refused, and not repeated
    try:
        refused = subprocess.run([f"{build}/korvel-report", "--serve", str(free_port()), setting],
                                 capture_output=True, text=True, timeout=10)
    except subprocess.TimeoutExpired:
        fail("a password on the command line was taken: the server ran on")
    if refused.returncode != 2 or "no password on the command line" not in refused.stderr:
        fail(f"a password on the command line: status {refused.returncode}, {refused.stderr!r}")
    if PASSWORD in refused.stderr:
        fail("the refusal shows the password")

    # --- the password from the environment, or from korvel.conf
    os.makedirs(f"{work}/config/korvel")
    with open(f"{work}/config/korvel/korvel.conf", "w") as f:
        f.write(f"mqtt = {setting}\n")
    plain = {k: v for k, v in os.environ.items() if k != "KORVEL_MQTT"}
    ways = [("the environment", dict(plain, KORVEL_MQTT=setting)),
            ("korvel.conf", dict(plain, XDG_CONFIG_HOME=f"{work}/config"))]
    port = None
    for way, env in ways:
        port = free_port()
        server = start([f"{build}/korvel-report", "--serve", str(port), address], env=env,
                       stderr=subprocess.DEVNULL)
        wait_port(port)
        with open(f"/proc/{server.pid}/cmdline", "rb") as f:
            if PASSWORD.encode() in f.read():
                fail(f"{way}: the password is in /proc/PID/cmdline")

        # Started mid-run: the plan is known (the retained run record), the scan is running.
        def knows_the_run():
            s = state(port, "shack")
            runs = s.get("runs") or [{}]
            return (s.get("scan") == "running" and runs[0].get("plan", "").startswith("scan file plan.dat")
                    and len(runs) == 1 and s["hits"] > 0, (s.get("scan"), runs))
        until(f"{way}: the run's plan and hits after the login", knows_the_run, 15)
        if "MHz, step  kHz" in state(port, "shack")["summary"]:
            fail(f"{way}: the summary shows an unknown plan as blanks")

    # --- made-up stations: only the most recently heard are kept, the rest counted
    script = "".join(
        f"mosquitto_pub {' '.join(login)} -q 1 -t club/fake{i:03d}/status -m online\n" for i in range(MOST_STATIONS + 20))
    subprocess.run(["sh", "-e", "-c", script], check=True, timeout=120)
    until("the stations bounded", lambda: (state(port, "shack")["dropped"] >= 21, state(port, "")["dropped"]), 10)
    s = state(port, "shack")
    if len(s["stations"]) != MOST_STATIONS or "shack" not in s["stations"]:
        fail(f"{len(s['stations'])} stations kept, shack among them: {'shack' in s['stations']}")

    # --- the scan ends: the page no longer calls it running
    korvel.send_signal(signal.SIGTERM)
    korvel.wait(timeout=20)
    until("the scan not running", lambda: (state(port, "shack")["scan"] in ("ended", "offline"),
                                           state(port, "shack")["scan"]), 15)
    e2e.terminate_all()
    print("serve_broker: ok")


if __name__ == "__main__":
    e2e.run(main)
