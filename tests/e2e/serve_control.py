#!/usr/bin/python3
"""The page that steers: korvel-report --serve --control on a real mosquitto
with a password file and an ACL in which only the user `page` may publish
commands, in headless Chromium driven by Selenium, steering a real korvel
(its control setting on) that scans ft736r-sim.

A click publishes the command as `page` and the page shows korvel's ack:
pause leaves the simulator's frame log silent and resume scans on, a row
locked out is never tuned again, hold stays on a row's frequency until skip,
and korvel's refusals show with their reason. A wrong token gets 401 after a
second and nothing reaches korvel; another broker user's commands never do
either; the token shows in no URL, cookie, page, state.json, standard error
or command line. The search box filters the rows shown and the CSV downloads
exactly those. Over HTTPS (a self-signed certificate made by openssl) the
page loads and steers. A phone-size screenshot of the controls is saved.

  tests/e2e/serve_control.py BUILD_DIR [SCREENSHOT_DIR]
"""
import csv
import getpass
import io
import json
import os
import secrets
import ssl
import subprocess
import sys
import threading
import time
import urllib.error
import urllib.request

sys.dont_write_bytecode = True  # the import leaves no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2e_support as e2e  # noqa: E402
from e2e_support import fail, free_port, start, until, wait_port  # noqa: E402

from selenium.webdriver.common.by import By  # noqa: E402

build = e2e.BUILD
shots = os.path.abspath(sys.argv[2] if len(sys.argv) > 2 else build)
PASSWORDS = {"korvel": "korvel-pw", "page": "page-pw", "intruder": "intruder-pw"}
TOKEN = "tok-" + secrets.token_urlsafe(24)
RUN_ID = "00000000000000c1"


def record(kind, time_text, **fields):
    """A record of the station "archive": fixed times and readings for the search."""
    obj = {"record": kind, "time": time_text, **fields, "run_id": RUN_ID, "station": "archive"}
    return json.dumps(obj)


class Korvel:
    """korvel scanning ft736r-sim, headless, with the control setting: its
    frame log, its journal's command records and its lockout file."""

    def __init__(self, work, mport):
        self.work = work
        with open(f"{work}/band.txt", "w") as f:
            f.write("145.0125  60  100  0\n145.250   50  100  0\n145.400   40  100  0\n")
        with open(f"{work}/plan.dat", "w") as f:
            f.write("FM\r\n100\r\n145.0125\r\n145.250\r\n145.400\r\n146.000\r\n")
        open(f"{work}/lockout.txt", "w").close()
        env = dict(os.environ, KORVEL_HEADLESS="1", KORVEL_CONTROL="on", KORVEL_STATION="shack",
                   KORVEL_MQTT=f"mqtt://korvel:{PASSWORDS['korvel']}@127.0.0.1:{mport}/club",
                   KORVEL_MQTT_RETAIN="run", KORVEL_JOURNAL="j.csv", KORVEL_LOCKOUT="lockout.txt")
        self.proc = start([f"{build}/ft736r-sim", "--band", f"{work}/band.txt", "--log", f"{work}/sim.log", "--",
                           f"{build}/korvel", "plan.dat/1"], cwd=work, env=env,
                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def frames(self):
        with open(f"{self.work}/sim.log") as f:
            return f.read().splitlines()

    def tunes(self, since, mhz):
        """Set-frequency frames for `mhz` after the first `since` lines of the frame log."""
        return sum(1 for line in self.frames()[since:] if f"set-frequency {mhz}" in line)

    def commands(self):
        """The journal's command records: (action, message)."""
        with open(f"{self.work}/j.csv", newline="") as f:
            return [(r["action"], r["message"]) for r in csv.DictReader(f) if r["record"] == "command"]

    def stop(self):
        self.proc.terminate()
        if self.proc.wait(timeout=20) != 0:
            fail(f"korvel ended with status {self.proc.returncode}")


def start_broker(work):
    mport = free_port()
    for i, (user, pw) in enumerate(PASSWORDS.items()):
        subprocess.run(["mosquitto_passwd", "-b", *(["-c"] if i == 0 else []), f"{work}/passwd", user, pw],
                       check=True, timeout=10)
    with open(f"{work}/acl", "w") as f:
        f.write("user korvel\ntopic write club/#\ntopic read club/+/command/+\n\n"
                "user page\ntopic read club/#\ntopic write club/+/command/page\n\n"
                "user intruder\ntopic read club/#\n")
    with open(f"{work}/mosquitto.conf", "w") as f:
        f.write(f"listener {mport} 127.0.0.1\nallow_anonymous false\npassword_file {work}/passwd\n"
                f"acl_file {work}/acl\n"
                # As root it would become the mosquitto user, who cannot enter a 0700 work directory.
                f"user {getpass.getuser()}\n")
    start(["mosquitto", "-c", f"{work}/mosquitto.conf"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    wait_port(mport)
    return mport


def publish(mport, user, topic, payload, retain=False):
    subprocess.run(["mosquitto_pub", "-h", "127.0.0.1", "-p", str(mport), "-u", user, "-P", PASSWORDS[user],
                    "-q", "1", "-t", topic, "-m", payload, *(["-r"] if retain else [])], check=True, timeout=10)


def serve(work, mport, *options, name="serve"):
    """korvel-report --serve --control with the token from a 0600 file; its port and process."""
    port = free_port()
    token_file = f"{work}/token"
    with open(token_file, "w") as f:
        f.write(TOKEN + "\n")
    os.chmod(token_file, 0o600)
    env = dict(os.environ, KORVEL_MQTT=f"mqtt://page:{PASSWORDS['page']}@127.0.0.1:{mport}/club")
    env.pop("KORVEL_CONTROL_TOKEN", None)
    err = open(f"{work}/{name}.err", "w")
    p = start([f"{build}/korvel-report", "--serve", "--control", "--control-token-file", token_file, *options,
               str(port), f"mqtt://page@127.0.0.1:{mport}/club"], env=env, stderr=err)
    err.close()
    wait_port(port)
    return port, p


def post(port, body, token, content_type="application/json"):
    """The status and the answer of POST /control; the seconds it took."""
    headers = {"Content-Type": content_type}
    if token is not None:
        headers["Authorization"] = "Bearer " + token
    req = urllib.request.Request(f"http://127.0.0.1:{port}/control", data=json.dumps(body).encode(),
                                 headers=headers, method="POST")
    t0 = time.time()
    try:
        with urllib.request.urlopen(req, timeout=10) as r:
            return r.status, json.load(r), time.time() - t0
    except urllib.error.HTTPError as e:
        return e.code, json.loads(e.read() or b"{}"), time.time() - t0


def state(port, station):
    with urllib.request.urlopen(f"http://127.0.0.1:{port}/state.json?station={station}", timeout=5) as r:
        return json.load(r)


def shown_rows(driver):
    return driver.execute_script(
        "return [...document.querySelectorAll('#log tbody tr')].filter((tr) => !tr.hidden)"
        ".map((tr) => tr.dataset.mhz);")


def live(driver):
    return driver.find_element(By.ID, "live").text


def result_text(driver):
    return driver.find_element(By.ID, "control-result").text


def click(driver, element_id):
    driver.find_element(By.ID, element_id).click()


def command_button(driver, command):
    return driver.find_element(By.CSS_SELECTOR, f"#steer button[data-command='{command}']:not([data-row])")


def pick_row(driver, shown, exact):
    """Taps the log's row of `shown` until the page has it picked: the rows are
    drawn anew at each change, so a tap may find the row it aimed at replaced."""
    def picked():
        button = driver.find_element(By.ID, "hold-row")
        if button.is_displayed() and button.text == f"Hold {exact}":
            return True
        driver.find_element(By.CSS_SELECTOR, f"#log tbody tr[data-mhz='{shown}']").click()
        return False
    until(f"the row {shown} picked", picked, 10)


def enter_token(driver, token):
    until("the token field", lambda: driver.find_element(By.ID, "token").is_displayed(), 10)
    driver.find_element(By.ID, "token").send_keys(token)
    driver.find_element(By.CSS_SELECTOR, "#token-form button").click()
    until("the controls", lambda: command_button(driver, "skip").is_displayed(), 5)


def check_refusals(work):
    """A token the group may read, or one on the command line: refused, never repeated."""
    bad_file = f"{work}/token-shared"
    with open(bad_file, "w") as f:
        f.write(TOKEN + "\n")
    os.chmod(bad_file, 0o640)
    for args, expect in (
            (["--control-token-file", bad_file], "its group or others may read it: chmod 600"),
            ([f"--control-token={TOKEN}"], "no token on the command line"),
            ([], "--control: a token is needed")):
        env = {k: v for k, v in os.environ.items() if k != "KORVEL_CONTROL_TOKEN"}
        r = subprocess.run([f"{build}/korvel-report", "--serve", "--control", *args, str(free_port()),
                            "mqtt://page@127.0.0.1:1/club"], capture_output=True, text=True, timeout=10, env=env)
        if r.returncode != 2 or expect not in r.stderr or TOKEN in r.stderr:
            fail(f"{args}: status {r.returncode}, {r.stderr!r}")


def steer_and_see(driver, korvel, button, expect_text):
    """A click, the page's answer, and korvel's journal record of the one command it got."""
    before = len(korvel.commands())
    button.click()
    until(f"'{expect_text}' on the page", lambda: (result_text(driver) == expect_text, result_text(driver)), 10)
    what, _, result = expect_text.partition(": ")
    until(f"{expect_text}: korvel's record", lambda: (
        korvel.commands()[before:] == [(what.split(" ")[0], f"by page: {result}")], korvel.commands()[before:]), 5)


def wait_frames(korvel, what, check, secs):
    """Polls the frame log: check(lines) is true within secs."""
    until(what, lambda: (check(korvel.frames()), len(korvel.frames())), secs)


def check_page(work, mport, korvel):
    port, server = serve(work, mport)
    until("korvel's hits on the page's server", lambda: len(state(port, "shack")["rows"]) == 3, 30)
    shack = state(port, "shack")
    mhz = [r[0] for r in shack["rows"]]  # as the log shows them
    exact = dict(zip(mhz, shack["rows_mhz"]))  # as the scan holds them, which commands name
    if [exact[m] for m in mhz] != ["145.0125", "145.250", "145.400"]:
        fail(f"the rows' frequencies as the scan holds them: {exact}")
    # A station of fixed records for the search and the CSV.
    publish(mport, "korvel", "club/archive/run", record(
        "run", "2026-12-24T22:00:00+01:00", version="1.7.0", port="COM1=x", start_mhz=144.0, stop_mhz=146.0,
        step_khz=12.5, count=161, mode="FM", dwell_ms=100))
    for t, f, s in (("22:00:02", "145.0125", 40), ("22:10:00", "145.250", 50), ("22:20:00", "145.2625", 60),
                    ("22:30:00", "433.500", 30)):
        publish(mport, "korvel", "club/archive/hit", record(
            "hit", f"2026-12-24T{t}+01:00", frequency_mhz=f, frequency_khz=float(f) * 1000, smeter=s,
            **{"pass": 1}))
    until("the archive's rows", lambda: len(state(port, "archive")["rows"]) == 4, 10)
    rows = state(port, "archive")["rows"]
    archive = [r[0] for r in rows]
    downloads = f"{work}/downloads"
    os.mkdir(downloads)
    with e2e.chromium("--window-size=900,1200") as driver:
        driver.execute_cdp_cmd("Browser.setDownloadBehavior", {"behavior": "allow", "downloadPath": downloads})
        driver.get(f"http://127.0.0.1:{port}/?station=shack")
        until("the control section", lambda: driver.find_element(By.ID, "control").is_displayed(), 10)
        until("the rows", lambda: (shown_rows(driver) == mhz, shown_rows(driver)), 10)

        # --- a wrong token: 401 (after a second), nothing reaches korvel, the page asks again
        enter_token(driver, "not-the-token-at-all")
        records = len(korvel.commands())
        t0 = time.time()
        command_button(driver, "pause").click()
        until("the refusal", lambda: "token was refused" in result_text(driver), 10)
        if time.time() - t0 < 0.95:
            fail(f"a wrong token answered after {time.time() - t0:.2f} s, not slowed")
        if not driver.find_element(By.ID, "token").is_displayed():
            fail("after a refused token the page does not ask for it again")
        if state(port, "shack")["control"]["wrong_tokens"] != 1:
            fail(f"wrong tokens counted: {state(port, 'shack')['control']}")

        # --- the token: pause stops the line, resume scans on
        enter_token(driver, TOKEN)
        steer_and_see(driver, korvel, command_button(driver, "pause"), "pause: done")
        time.sleep(0.5)
        paused_at = len(korvel.frames())
        time.sleep(2)
        if len(korvel.frames()) != paused_at:
            fail(f"frames while paused: {korvel.frames()[paused_at:]}")
        # Every page of the station says so, from korvel's command record.
        until("paused on the page", lambda: (live(driver) == "paused by page", live(driver)), 5)
        steer_and_see(driver, korvel, command_button(driver, "pause"), "pause: refused: paused already")
        steer_and_see(driver, korvel, command_button(driver, "resume"), "resume: done")
        until("live again", lambda: (live(driver) == "live", live(driver)), 5)
        wait_frames(korvel, "the scan after resume", lambda f: len(f) > paused_at + 20, 5)

        # --- a row locked out is never tuned again; a hold of it is refused
        pick_row(driver, mhz[1], exact[mhz[1]])
        steer_and_see(driver, korvel, driver.find_element(By.ID, "lockout-row"), "lockout 145.250: done")
        locked_at = len(korvel.frames())
        with open(f"{work}/lockout.txt") as f:
            if not f.read().startswith("145.250"):
                fail("the lockout file does not name 145.250")
        wait_frames(korvel, "three passes after the lockout", lambda f: korvel.tunes(locked_at, "145.400") >= 3, 10)
        if korvel.tunes(locked_at, "145.250"):
            fail("145.250 was tuned after its lockout")
        steer_and_see(driver, korvel, driver.find_element(By.ID, "hold-row"), "hold 145.250: refused: locked out")

        # --- hold a row's frequency: the scan stays on it until skip
        pick_row(driver, mhz[0], exact[mhz[0]])
        steer_and_see(driver, korvel, driver.find_element(By.ID, "hold-row"), "hold 145.0125: done")
        time.sleep(0.5)
        held_at = len(korvel.frames())
        time.sleep(1.5)
        if korvel.tunes(held_at, "145.400") or korvel.tunes(held_at, "146.000"):
            fail("the scan went on during the hold")
        steer_and_see(driver, korvel, command_button(driver, "skip"), "skip: done")
        wait_frames(korvel, "the scan after skip", lambda f: korvel.tunes(held_at, "145.400") >= 2, 10)
        steer_and_see(driver, korvel, command_button(driver, "skip"), "skip: refused: no hold")
        steer_and_see(driver, korvel, command_button(driver, "lockout"), "lockout: done")
        if records != len(korvel.commands()) - 9:
            fail(f"korvel's command records: {korvel.commands()}")

        # --- the token is nowhere but in the tab's memory and sessionStorage
        for where, text in (("the page's HTML", driver.page_source), ("the address", driver.current_url),
                            ("a cookie", driver.execute_script("return document.cookie")),
                            ("state.json", json.dumps(state(port, "shack")))):
            if TOKEN in text:
                fail(f"the token is in {where}")
        if driver.execute_script("return sessionStorage.getItem('korvel-control-token')") != TOKEN:
            fail("the token is not kept for the tab")

        # --- search: a frequency's start, a range, a time range; the CSV has the rows shown
        driver.get(f"http://127.0.0.1:{port}/?station=archive")
        until("the archive's rows on the page", lambda: (shown_rows(driver) == archive, shown_rows(driver)), 10)
        if not command_button(driver, "pause").is_displayed():
            fail("a reload lost the tab's token")

        def find(text, frm="", to=""):
            for element_id, value in (("find-text", text), ("find-from", frm), ("find-to", to)):
                box = driver.find_element(By.ID, element_id)
                box.clear()
                if value:
                    box.send_keys(value)
        for (text, frm, to), expect in (
                (("145.2", "", ""), [m for m in archive if m.startswith("145.2")]),
                (("145.1-145.3", "", ""), [m for m in archive if 145.1 <= float(m) <= 145.3]),
                (("433", "", ""), [m for m in archive if m.startswith("433")]),
                (("", "22:10", "22:20"), [r[0] for r in rows if "22:10" <= r[5][11:16] <= "22:20"]),
                (("145", "", "22:10"), [r[0] for r in rows if r[0].startswith("145") and r[5][11:16] <= "22:10"]),
                (("Tower", "", ""), []),  # a name: no row has one here
        ):
            find(text, frm, to)
            until(f"find {text!r} {frm}..{to}", lambda: (shown_rows(driver) == expect, shown_rows(driver)), 5)
        find("145.1-145.3")
        until("the range again", lambda: len(shown_rows(driver)) == 2, 5)
        click(driver, "csv")
        path = os.path.join(downloads, "korvel-archive.csv")
        until("the CSV downloaded", lambda: os.path.exists(path) and open(path, newline="").read().endswith("\r\n"),
              10)
        with open(path, newline="") as f:
            got = list(csv.reader(io.StringIO(f.read())))
        expect = [["mhz", "hits", "s_min", "s_max", "first_heard", "last_heard"]] + [
            [str(c) for c in r[:6]] for r in rows if 145.1 <= float(r[0]) <= 145.3]
        if got != expect:
            fail(f"the CSV {got} is not the rows shown {expect}")
        # Cells as RFC 4180 quotes them, and a formula-looking text defused.
        cells = driver.execute_script(
            "return csvText([['145.000', 1, -2, 3, '=HYPERLINK(\"x\")', 'a,b', '@x\\nline']]);")
        if cells != 'mhz,name,hits,s_min,s_max,first_heard,last_heard\r\n' \
                    '145.000,"\'@x\nline",1,-2,3,"\'=HYPERLINK(""x"")","a,b"\r\n':
            fail(f"the CSV's quoting: {cells!r}")
        find("")

        # --- the phone's view of the controls, a row picked and its answer shown
        driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                               {"width": 360, "height": 740, "deviceScaleFactor": 2, "mobile": True})
        driver.get(f"http://127.0.0.1:{port}/?station=shack")
        until("the controls on a phone", lambda: command_button(driver, "skip").is_displayed(), 10)
        until("the rows on a phone", lambda: len(shown_rows(driver)) == 3, 10)
        pick_row(driver, mhz[0], exact[mhz[0]])
        steer_and_see(driver, korvel, command_button(driver, "pause"), "pause: done")
        wide = driver.execute_script("return document.documentElement.scrollWidth - innerWidth;")
        if wide > 0:
            fail(f"the controls scroll sideways on a phone: {wide} px")
        driver.save_screenshot(f"{shots}/control-page.png")
        steer_and_see(driver, korvel, command_button(driver, "resume"), "resume: done")

    # --- outside the page: a wrong token, no token, a form's type, a bad body; nothing reaches korvel
    records = len(korvel.commands())
    for body, token, ctype, code in (
            ({"station": "shack", "command": "pause"}, "wrong-token-0123456789", "application/json", 401),
            ({"station": "shack", "command": "pause"}, None, "application/json", 401),
            ({"station": "shack", "command": "pause"}, TOKEN, "text/plain", 415),
            ({"station": "shack", "command": "halt"}, TOKEN, "application/json", 400)):
        status, answer, took = post(port, body, token, ctype)
        if status != code:
            fail(f"{body} {ctype}: HTTP {status} {answer}, not {code}")
        if code == 401 and took < 0.95:
            fail(f"a wrong token's 401 came after {took:.2f} s")

    # --- another broker user cannot steer: the ACL drops its commands, even under page's name
    for topic in ("club/shack/command/intruder", "club/shack/command/page"):
        publish(mport, "intruder", topic, '{"id":"x1","command":"pause"}')
    at = len(korvel.frames())
    time.sleep(2)
    if len(korvel.commands()) != records:
        fail(f"refused requests or another user reached korvel: {korvel.commands()[records:]}")
    if korvel.tunes(at, "146.000") < 2:  # never heard, so never locked out
        fail("the scan stopped after another user's command")
    answered = []
    for _ in range(10):
        status, answer, took = post(port, {"station": "shack", "command": "skip"}, TOKEN)
        if status != 200 or answer != {"id": answer.get("id"), "command": "skip", "result": "refused",
                                       "reason": "no hold"}:
            fail(f"skip outside the page: HTTP {status} {answer}")
        answered.append(took * 1000)
    answered.sort()
    print(f"serve_control: POST /control to korvel's ack, 10 commands: median {answered[5]:.0f} ms, "
          f"slowest {answered[-1]:.0f} ms")

    with open(f"/proc/{server.pid}/cmdline", "rb") as f:
        if TOKEN.encode() in f.read():
            fail("the token is in /proc/PID/cmdline")
    server.terminate()
    if server.wait(timeout=10) != 0:
        fail(f"SIGTERM ended the server with status {server.returncode}: {open(f'{work}/serve.err').read()!r}")
    err = open(f"{work}/serve.err").read()
    if TOKEN in err or PASSWORDS["page"] in err:
        fail(f"a secret on standard error: {err!r}")


def check_tls(work, mport, korvel):
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1", "-subj",
                    "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1", "-keyout", f"{work}/key.pem",
                    "-out", f"{work}/cert.pem"], check=True, capture_output=True, timeout=60)
    port, server = serve(work, mport, "--tls-cert", f"{work}/cert.pem", "--tls-key", f"{work}/key.pem",
                         name="tls")
    trusting = ssl.create_default_context(cafile=f"{work}/cert.pem")
    with urllib.request.urlopen(f"https://127.0.0.1:{port}/", context=trusting, timeout=10) as r:
        if r.status != 200 or b"Korvel live" not in r.read():
            fail("the page over HTTPS")
    try:
        urllib.request.urlopen(f"http://127.0.0.1:{port}/", timeout=5)
        fail("plain HTTP answered on the HTTPS port")
    except (urllib.error.URLError, ConnectionError, OSError):
        pass
    with e2e.chromium("--ignore-certificate-errors", "--window-size=900,1000") as driver:
        driver.get(f"https://127.0.0.1:{port}/?station=shack")
        enter_token(driver, TOKEN)
        steer_and_see(driver, korvel, command_button(driver, "pause"), "pause: done")
        steer_and_see(driver, korvel, command_button(driver, "resume"), "resume: done")
    server.terminate()
    if server.wait(timeout=10) != 0:
        fail(f"SIGTERM ended the HTTPS server with status {server.returncode}")
    if "serving https://127.0.0.1:" not in open(f"{work}/tls.err").read():
        fail("the server does not say it serves HTTPS")


def main(work):
    check_refusals(work)
    mport = start_broker(work)
    korvel = Korvel(work, mport)
    check_page(work, mport, korvel)
    check_tls(work, mport, korvel)
    korvel.stop()
    e2e.terminate_all()
    print("serve_control: ok")


if __name__ == "__main__":
    e2e.run(main)
