#!/usr/bin/python3
"""The page that steers: korvel-report --serve --control on a real mosquitto
with a password file and an ACL in which only the user `page` may publish
commands, in headless Chromium driven by Selenium. korvel's command side is
stood in for by a subscriber that logs in as korvel's user and acks every
command it gets on PREFIX/STATION/command/+ as korvel does.

A click publishes the command as `page` and the page shows the ack; a wrong
token gets 401 after a second and nothing is published; another user's
command never reaches the station; the token shows in no URL, cookie,
page, state.json, standard error or command line. The search box filters the
rows shown and the CSV downloads exactly those. Over HTTPS (a self-signed
certificate made by openssl) the page loads and steers. A phone-size
screenshot of the controls is saved.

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
PASSWORDS = {"ham": "korvel-pw", "page": "page-pw", "intruder": "intruder-pw"}
TOKEN = "tok-" + secrets.token_urlsafe(24)
PLAN = {"145.0125", "145.250", "145.2625"}  # what the stand-in's scan holds: 2 m only
RUN_ID = "00000000000000c1"


def record(kind, time_text, **fields):
    obj = {"record": kind, "time": time_text, **fields, "run_id": RUN_ID, "station": "shack"}
    return json.dumps(obj)


class StandIn:
    """korvel's command side: every command on club/shack/command/+ is kept with
    its sender (the topic's last level) and acked on club/shack/ack."""

    def __init__(self, mport):
        self.mport = mport
        self.got = []
        self.lock = threading.Lock()
        self.sub = start(["stdbuf", "-oL", "mosquitto_sub", *self.login(), "-q", "1",
                          "-t", "club/shack/command/+", "-F", "%r %t %p"],
                         stdout=subprocess.PIPE, text=True)
        threading.Thread(target=self.serve, daemon=True).start()

    def login(self):
        return ["-h", "127.0.0.1", "-p", str(self.mport), "-u", "ham", "-P", PASSWORDS["ham"]]

    def serve(self):
        for line in self.sub.stdout:
            retained, topic, payload = line.rstrip("\n").split(" ", 2)
            user = topic.rsplit("/", 1)[1]
            with self.lock:
                self.got.append((user, payload))
            self.ack(retained == "1", payload)

    def ack(self, retained, payload):
        try:
            c = json.loads(payload)
        except ValueError:
            c = {}
        c = c if isinstance(c, dict) else {}
        a = {"id": c.get("id", ""), "command": c.get("command", "")}
        if retained:
            a.update(result="refused", reason="retained")
        elif a["command"] not in ("skip", "lockout", "pause", "resume", "hold"):
            a.update(result="refused", reason="not a command")
        elif "mhz" in c and c["mhz"] not in PLAN:
            a.update(result="refused", reason="not in the plan")
        else:
            a["result"] = "done"
        subprocess.run(["mosquitto_pub", *self.login(), "-q", "1", "-t", "club/shack/ack", "-m", json.dumps(a)],
                       check=True, timeout=10)

    def commands(self):
        with self.lock:
            return list(self.got)

    def forget(self):
        with self.lock:
            self.got.clear()


def start_broker(work):
    mport = free_port()
    for i, (user, pw) in enumerate(PASSWORDS.items()):
        subprocess.run(["mosquitto_passwd", "-b", *(["-c"] if i == 0 else []), f"{work}/passwd", user, pw],
                       check=True, timeout=10)
    with open(f"{work}/acl", "w") as f:
        f.write("user ham\ntopic write club/shack/+\ntopic read club/shack/command/+\n\n"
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


def state(port):
    with urllib.request.urlopen(f"http://127.0.0.1:{port}/state.json?station=shack", timeout=5) as r:
        return json.load(r)


def shown_rows(driver):
    return driver.execute_script(
        "return [...document.querySelectorAll('#log tbody tr')].filter((tr) => !tr.hidden)"
        ".map((tr) => tr.dataset.mhz);")


def result_text(driver):
    return driver.find_element(By.ID, "control-result").text


def click(driver, element_id):
    driver.find_element(By.ID, element_id).click()


def command_button(driver, command):
    return driver.find_element(By.CSS_SELECTOR, f"#steer button[data-command='{command}']:not([data-row])")


def enter_token(driver, token):
    until("the token field", lambda: driver.find_element(By.ID, "token").is_displayed(), 10)
    driver.find_element(By.ID, "token").send_keys(token)
    driver.find_element(By.CSS_SELECTOR, "#token-form button").click()
    until("the controls", lambda: command_button(driver, "skip").is_displayed(), 5)


def steer_and_see(driver, stand_in, button, expect_text, expect_command):
    """A click, the page's answer, and the one command the station got for it."""
    stand_in.forget()
    button.click()
    until(f"'{expect_text}' on the page", lambda: (result_text(driver) == expect_text, result_text(driver)), 10)
    got = stand_in.commands()
    if len(got) != 1 or got[0][0] != "page":
        fail(f"{expect_text}: the station got {got}")
    c = json.loads(got[0][1])
    if {k: v for k, v in c.items() if k != "id"} != expect_command or not 1 <= len(c["id"]) <= 32:
        fail(f"{expect_text}: the command published was {c}")


def check_refusals(work):
    """A token the group may read, or one on the command line: refused, never repeated."""
    bad_file = f"{work}/token-shared"
    with open(bad_file, "w") as f:
        f.write(TOKEN + "\n")
    os.chmod(bad_file, 0o640)
    for args, expect in (
            (["--control-token-file", bad_file], "its group or others may read it: chmod 600"),
            ([f"--control-token={TOKEN}"], "no token on the command line"),
            ([], "--control needs a token")):
        env = {k: v for k, v in os.environ.items() if k != "KORVEL_CONTROL_TOKEN"}
        r = subprocess.run([f"{build}/korvel-report", "--serve", "--control", *args, str(free_port()),
                            "mqtt://page@127.0.0.1:1/club"], capture_output=True, text=True, timeout=10, env=env)
        if r.returncode != 2 or expect not in r.stderr or TOKEN in r.stderr:
            fail(f"{args}: status {r.returncode}, {r.stderr!r}")


def check_page(work, mport, stand_in):
    port, server = serve(work, mport)
    # The retained run record has come: subscribed, so the hits that follow reach it.
    until("the station on the page's server", lambda: state(port)["station"] == "shack", 10)
    for t, mhz, s in (("22:00:02", "145.0125", 40), ("22:10:00", "145.250", 50), ("22:20:00", "145.2625", 60),
                      ("22:30:00", "433.500", 30)):
        publish(mport, "ham", "club/shack/hit", record(
            "hit", f"2026-12-24T{t}+01:00", frequency_mhz=mhz, frequency_khz=float(mhz) * 1000, smeter=s,
            **{"pass": 1}))
    until("the hits on the page's server", lambda: len(state(port)["rows"]) == 4, 10)
    rows = state(port)["rows"]
    mhz = [r[0] for r in rows]  # as the log shows them
    exact = dict(zip(mhz, state(port)["rows_mhz"]))  # as the scan holds them, which commands name
    if exact[mhz[0]] != "145.0125":
        fail(f"the rows' frequencies as the scan holds them: {exact}")
    downloads = f"{work}/downloads"
    os.mkdir(downloads)
    with e2e.chromium("--window-size=900,1200") as driver:
        driver.execute_cdp_cmd("Browser.setDownloadBehavior", {"behavior": "allow", "downloadPath": downloads})
        driver.get(f"http://127.0.0.1:{port}/?station=shack")
        until("the control section", lambda: driver.find_element(By.ID, "control").is_displayed(), 10)
        until("the rows", lambda: (shown_rows(driver) == mhz, shown_rows(driver)), 10)

        # --- a wrong token: 401 (after a second), nothing published, the page asks again
        enter_token(driver, "not-the-token-at-all")
        stand_in.forget()
        t0 = time.time()
        command_button(driver, "skip").click()
        until("the refusal", lambda: "token was refused" in result_text(driver), 10)
        if time.time() - t0 < 0.95:
            fail(f"a wrong token answered after {time.time() - t0:.2f} s, not slowed")
        if not driver.find_element(By.ID, "token").is_displayed():
            fail("after a refused token the page does not ask for it again")
        time.sleep(0.5)
        if stand_in.commands():
            fail(f"a wrong token published {stand_in.commands()}")
        if state(port)["control"]["wrong_tokens"] != 1:
            fail(f"wrong tokens counted: {state(port)['control']}")

        # --- the token: each control publishes its command as `page` and shows korvel's ack
        enter_token(driver, TOKEN)
        steer_and_see(driver, stand_in, command_button(driver, "skip"), "skip: done", {"command": "skip"})
        steer_and_see(driver, stand_in, command_button(driver, "pause"), "pause: done", {"command": "pause"})
        steer_and_see(driver, stand_in, command_button(driver, "resume"), "resume: done", {"command": "resume"})
        steer_and_see(driver, stand_in, command_button(driver, "lockout"), "lockout: done", {"command": "lockout"})
        row = driver.find_element(By.CSS_SELECTOR, f"#log tbody tr[data-mhz='{mhz[1]}']")
        row.click()
        steer_and_see(driver, stand_in, driver.find_element(By.ID, "lockout-row"), f"lockout {exact[mhz[1]]}: done",
                      {"command": "lockout", "mhz": exact[mhz[1]]})
        steer_and_see(driver, stand_in, driver.find_element(By.ID, "hold-row"), f"hold {exact[mhz[1]]}: done",
                      {"command": "hold", "mhz": exact[mhz[1]]})
        # A frequency the scan does not hold: korvel's refusal and its reason reach the page.
        driver.find_element(By.CSS_SELECTOR, f"#log tbody tr[data-mhz='{mhz[3]}']").click()
        steer_and_see(driver, stand_in, driver.find_element(By.ID, "hold-row"),
                      f"hold {exact[mhz[3]]}: refused: not in the plan", {"command": "hold", "mhz": exact[mhz[3]]})

        # --- the token is nowhere but in the tab's memory and sessionStorage
        for where, text in (("the page's HTML", driver.page_source), ("the address", driver.current_url),
                            ("a cookie", driver.execute_script("return document.cookie")),
                            ("state.json", json.dumps(state(port)))):
            if TOKEN in text:
                fail(f"the token is in {where}")
        if driver.execute_script("return sessionStorage.getItem('korvel-control-token')") != TOKEN:
            fail("the token is not kept for the tab")
        # A reload keeps it for the tab: the controls, not the token field.
        driver.refresh()
        until("the controls after a reload", lambda: command_button(driver, "pause").is_displayed(), 10)

        # --- search: a frequency's start, a range, a time range; the CSV has the rows shown
        def find(text, frm="", to=""):
            for element_id, value in (("find-text", text), ("find-from", frm), ("find-to", to)):
                box = driver.find_element(By.ID, element_id)
                box.clear()
                if value:
                    box.send_keys(value)
        for (text, frm, to), expect in (
                (("145.2", "", ""), [m for m in mhz if m.startswith("145.2")]),
                (("145.1-145.3", "", ""), [m for m in mhz if 145.1 <= float(m) <= 145.3]),
                (("433", "", ""), [m for m in mhz if m.startswith("433")]),
                (("", "22:10", "22:20"), [r[0] for r in rows if "22:10" <= r[5][11:16] <= "22:20"]),
                (("145", "", "22:10"), [r[0] for r in rows if r[0].startswith("145") and r[5][11:16] <= "22:10"]),
                (("Tower", "", ""), []),  # a name: no row has one here
        ):
            find(text, frm, to)
            until(f"find {text!r} {frm}..{to}", lambda: (shown_rows(driver) == expect, shown_rows(driver)), 5)
        find("145.1-145.3")
        until("the range again", lambda: len(shown_rows(driver)) == 2, 5)
        click(driver, "csv")
        until("the CSV downloaded", lambda: [f for f in os.listdir(downloads) if f.endswith(".csv")], 10)
        path = os.path.join(downloads, "korvel-shack.csv")
        until("the CSV written", lambda: os.path.exists(path) and open(path, newline="").read().endswith("\r\n"), 5)
        with open(path, newline="") as f:
            text = f.read()
        got = list(csv.reader(io.StringIO(text)))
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
        driver.refresh()
        until("the controls on a phone", lambda: command_button(driver, "skip").is_displayed(), 10)
        driver.find_element(By.CSS_SELECTOR, f"#log tbody tr[data-mhz='{mhz[0]}']").click()
        steer_and_see(driver, stand_in, driver.find_element(By.ID, "lockout-row"), f"lockout {exact[mhz[0]]}: done",
                      {"command": "lockout", "mhz": exact[mhz[0]]})
        wide = driver.execute_script("return document.documentElement.scrollWidth - innerWidth;")
        if wide > 0:
            fail(f"the controls scroll sideways on a phone: {wide} px")
        driver.save_screenshot(f"{shots}/control-page.png")

    # --- outside the page: a wrong token, a bad body, a form's type; nothing published
    stand_in.forget()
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
    time.sleep(0.5)
    if stand_in.commands():
        fail(f"refused requests published {stand_in.commands()}")

    # --- another broker user cannot steer: the ACL drops its commands, even under page's name
    for topic in ("club/shack/command/intruder", "club/shack/command/page"):
        publish(mport, "intruder", topic, '{"id":"x1","command":"pause"}')
    time.sleep(0.5)
    status, answer, _ = post(port, {"station": "shack", "command": "resume"}, TOKEN)
    if status != 200 or answer.get("result") != "done":
        fail(f"resume after the intruder: HTTP {status} {answer}")
    if [u for u, _ in stand_in.commands()] != ["page"]:
        fail(f"the station got {stand_in.commands()}, not page's resume alone")

    with open(f"/proc/{server.pid}/cmdline", "rb") as f:
        if TOKEN.encode() in f.read():
            fail("the token is in /proc/PID/cmdline")
    server.terminate()
    if server.wait(timeout=10) != 0:
        fail(f"SIGTERM ended the server with status {server.returncode}: {open(f'{work}/serve.err').read()!r}")
    err = open(f"{work}/serve.err").read()
    if TOKEN in err or PASSWORDS["page"] in err:
        fail(f"a secret on standard error: {err!r}")


def check_tls(work, mport, stand_in):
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
        steer_and_see(driver, stand_in, command_button(driver, "pause"), "pause: done", {"command": "pause"})
    server.terminate()
    if server.wait(timeout=10) != 0:
        fail(f"SIGTERM ended the HTTPS server with status {server.returncode}")
    if "serving https://127.0.0.1:" not in open(f"{work}/tls.err").read():
        fail("the server does not say it serves HTTPS")


def main(work):
    check_refusals(work)
    mport = start_broker(work)
    stand_in = StandIn(mport)
    # The stand-in is subscribed once a command reaches it.
    until("the stand-in subscribed", lambda: (
        publish(mport, "page", "club/shack/command/page", "probe"), bool(stand_in.commands()))[1], 10)
    publish(mport, "ham", "club/shack/run", record(
        "run", "2026-12-24T22:00:00+01:00", version="1.7.0", port="COM1=x", start_mhz=144.0, stop_mhz=146.0,
        step_khz=12.5, count=161, mode="FM", dwell_ms=100), retain=True)
    check_page(work, mport, stand_in)
    check_tls(work, mport, stand_in)
    e2e.terminate_all()
    print("serve_control: ok")


if __name__ == "__main__":
    e2e.run(main)
