#!/usr/bin/python3
"""The clips on the live page, in a real browser: korvel scans ft736r-sim
with audio (a private PulseAudio server, hold on) and writes a clip a
transmission; korvel-report --serve follows its journal. Headless Chromium,
driven by Selenium, sees the clips listed and on the log's rows, plays one to
its end without an error, and with "auto-play new clips" on plays a clip that
arrives while the page is open; a clip of the list plays, then the newer one.
"listen live" plays the --stream-url address (a small server here stands
for Icecast); an address with a login is refused without being repeated. Over plain HTTP: a clip's file
comes with its type, whole, in a range (206 with the right bytes), or 416;
anything that no journal names, or that leads out of the clips folder (..,
an absolute path, a symlink out), is 404. On a phone's width (360 px) the
page does not scroll sideways; the dark theme colours the clips too. A
screenshot of the page playing a clip is saved.

  tests/e2e/serve_clips.py BUILD_DIR [SCREENSHOT_DIR]
"""
import http.client
import http.server
import json
import os
import shutil
import subprocess
import sys
import threading
import time
import urllib.parse

sys.dont_write_bytecode = True  # the import leaves no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2e_support as e2e  # noqa: E402
from e2e_support import fail, free_port, start, until, wait_port  # noqa: E402

from selenium.common.exceptions import StaleElementReferenceException  # noqa: E402
from selenium.webdriver.common.by import By  # noqa: E402

build = e2e.BUILD
shots = os.path.abspath(sys.argv[2] if len(sys.argv) > 2 else build)


def click_clip(driver, selector):
    """Clicks the play control SELECTOR finds and gives its data-url. The page
    draws its tables anew at each update, so an element found just before one
    is gone: it is found again."""
    for _ in range(10):
        try:
            button = driver.find_element(By.CSS_SELECTOR, selector)
            url = button.get_attribute("data-url")
            button.click()
            return url
        except StaleElementReferenceException:
            time.sleep(0.05)
    fail(f"{selector} was drawn anew ten times while it was clicked")


def get(port, path, method="GET", headers=None):
    """(status, headers, body) of one request, the path sent as it is written."""
    c = http.client.HTTPConnection("127.0.0.1", port, timeout=10)
    try:
        c.request(method, path, headers=headers or {})
        r = c.getresponse()
        return r.status, {k.lower(): v for k, v in r.getheaders()}, r.read()
    finally:
        c.close()


def state(port, station="shack"):
    return json.loads(get(port, f"/state.json?station={station}")[2])


def player_events(driver):
    return driver.execute_script("return window.heard || [];")


def listen_to(driver, element_id):
    """From now on window.heard holds the element's media events, each with its source then."""
    driver.execute_script("""
        window.heard = [];
        const a = document.getElementById(arguments[0]);
        if (a.dataset.heard) return;  // its listeners are there already
        a.dataset.heard = "1";
        for (const e of ["playing", "ended", "error"])
          a.addEventListener(e, () => window.heard.push([e, a.currentSrc]));""", element_id)


def clip_rows(driver):
    return driver.execute_script(
        "return [...document.querySelectorAll('#clips tbody tr')].map((tr) => tr.dataset.url || '');")


def played_to_end(driver, url, secs):
    """Waits until the player's `ended` fired for `url`; fails on an `error`."""
    def check():
        events = player_events(driver)
        if any(e == "error" for e, _ in events):
            fail(f"the player said error: {events}")
        return any(e == "ended" and src.endswith(url) for e, src in events), events
    return until(f"{url} played to its end", check, secs)


class StandInStream(http.server.BaseHTTPRequestHandler):
    """A listener's mount, as Icecast serves one: Ogg Opus (here a clip's bytes)."""
    body = b""
    asked = []

    def do_GET(self):  # noqa: N802 - the library's name
        StandInStream.asked.append(self.path)
        self.send_response(200)
        self.send_header("Content-Type", "audio/ogg")
        self.send_header("Content-Length", str(len(self.body)))
        self.end_headers()
        self.wfile.write(self.body)

    def log_message(self, *args):
        pass


def check_files(port, work, clip):
    """The clip's file over plain HTTP, and every path that must not reach a file."""
    url = "/" + clip["url"]
    data = open(f"{work}/clips/{clip['file']}", "rb").read()
    status, head, body = get(port, url)
    if status != 200 or body != data or head.get("content-type") != "audio/ogg; codecs=opus" \
            or head.get("accept-ranges") != "bytes":
        fail(f"GET {url}: {status} {head}, {len(body)} bytes of {len(data)}")
    for rng, first, last in (("bytes=100-199", 100, 199), ("bytes=-50", len(data) - 50, len(data) - 1),
                             (f"bytes={len(data) - 10}-", len(data) - 10, len(data) - 1)):
        status, head, body = get(port, url, headers={"Range": rng})
        if status != 206 or body != data[first:last + 1] or \
                head.get("content-range") != f"bytes {first}-{last}/{len(data)}":
            fail(f"Range {rng}: {status} {head.get('content-range')}, {len(body)} bytes")
    status, head, body = get(port, url, headers={"Range": f"bytes={len(data)}-"})
    if status != 416 or head.get("content-range") != f"bytes */{len(data)}":
        fail(f"a range past the end: {status} {head}")
    status, head, body = get(port, url, method="HEAD")
    if status != 200 or body or head.get("content-length") != str(len(data)):
        fail(f"HEAD {url}: {status} {head} {body[:20]!r}")

    # What must not be served: each a file that exists, reached some other way.
    day = clip["file"].split("/")[0]
    shutil.copy(f"{work}/clips/{clip['file']}", f"{work}/clips/{day}/unnamed.opus")
    station = "?station=shack"
    quoted = urllib.parse.quote(clip["file"])
    hostile = [
        f"/clips/{day}/unnamed.opus{station}",                 # a real clip no journal names
        f"/clips/../shack.csv{station}",                       # .. out of the folder
        f"/clips/{day}/../../shack.csv{station}",
        f"/clips/%2e%2e/shack.csv{station}",
        f"/clips/{day}%2F..%2F..%2Fshack.csv{station}",
        f"/clips/{work}/shack.csv{station}",                   # an absolute path
        f"/clips/%2F{work.lstrip('/')}/shack.csv{station}",
        f"/clips//etc/passwd{station}",
        f"/clips/{day}/out.opus?station=forged",               # named, but a symlink out
        f"/clips/away/secret.opus?station=forged",             # named, under a symlinked folder out
        f"/clips/{quoted}?station=roof",                       # another station's name
        f"/clips/{quoted}",
        "/clips/",
        f"/{work}/shack.csv",
    ]
    for path in hostile:
        status, _, body = get(port, path)
        if status != 404 or b"secret" in body or b"record,time" in body:
            fail(f"GET {path}: {status}, {body[:40]!r}")
    print(f"serve_clips: {clip['file']} served whole, in ranges and by HEAD; {len(hostile)} paths refused")


def main(work):
    env, _pulse = e2e.start_pulse(work)
    e2e.write_keyed_scan(work)
    env = dict(env, KORVEL_HEADLESS="1", KORVEL_JOURNAL=f"{work}/shack.csv",
               KORVEL_AUDIO="rx.monitor", KORVEL_HOLD="1")
    start(e2e.sim_korvel(work), cwd=work, env=env, stdout=subprocess.DEVNULL,
          stderr=open(f"{work}/korvel.err", "w"))

    # A second journal that names files it must not get: a symlink in the
    # clips folder to a file outside, and one under a folder that is a symlink out.
    with open(f"{work}/secret.txt", "w") as f:
        f.write("secret\n")
    os.makedirs(f"{work}/outside", exist_ok=True)
    with open(f"{work}/outside/secret.opus", "w") as f:
        f.write("secret\n")
    stream_port = free_port()
    port = free_port()
    server = start([f"{build}/korvel-report", "--serve", str(port), f"{work}/shack.csv",
                    f"{work}/forged.csv", "--stream-url", f"http://127.0.0.1:{stream_port}/scanner"],
                   stderr=open(f"{work}/serve.err", "w"))
    wait_port(port)
    # A stream address with the source's login is refused, and not repeated.
    refused = subprocess.run([f"{build}/korvel-report", "--serve", "--stream-url",
                              "http://source:hackme@127.0.0.1:8000/scanner", str(free_port()),
                              f"{work}/shack.csv"], capture_output=True, text=True, timeout=10)
    if refused.returncode != 2 or "hackme" in refused.stderr or "user:password" not in refused.stderr:
        fail(f"a stream address with a password: status {refused.returncode}, {refused.stderr!r}")
    until("a clip in state.json", lambda: len(state(port).get("clips", [])) >= 1, 60)
    first = state(port)["clips"][-1]
    day = first["file"].split("/")[0]
    os.symlink(f"{work}/secret.txt", f"{work}/clips/{day}/out.opus")
    os.symlink(f"{work}/outside", f"{work}/clips/away")
    run_id = open(f"{work}/shack.csv").read().splitlines()[1].split(",")[-1]
    with open(f"{work}/forged.csv", "w") as f:
        f.write(e2e.JOURNAL_HEADER + "\n")
        for name in (f"{day}/out.opus", "away/secret.opus"):
            f.write(f"clip,2027-01-04T07:01:53+01:00,,,,,,{name},,,4955,145.500,145500,,3,whole,,,"
                    f"peak -10.5 dBFS,,{run_id}\n")
    until("the forged journal followed", lambda: len(state(port, "forged").get("clips", [])) == 2, 10)
    check_files(port, work, first)

    # The listener's stand-in for the live stream: a clip's bytes as Ogg.
    StandInStream.body = open(f"{work}/clips/{first['file']}", "rb").read()
    stream = http.server.ThreadingHTTPServer(("127.0.0.1", stream_port), StandInStream)
    threading.Thread(target=stream.serve_forever, daemon=True).start()
    try:
        browse(port, work)
    finally:
        stream.shutdown()
        stream.server_close()
    if "password" in open(f"{work}/serve.err").read():
        fail("standard error speaks of a password")
    print("serve_clips: ok")


def browse(port, work):
    with e2e.chromium("--window-size=1000,1300", "--autoplay-policy=no-user-gesture-required",
                      "--use-fake-ui-for-media-stream") as driver:
        driver.get(f"http://127.0.0.1:{port}/?station=shack")
        until("the clips listed", lambda: any(clip_rows(driver)), 20)
        s = state(port)
        listed = [u for u in clip_rows(driver) if u]
        served = [c["url"] for c in s["clips"] if c["url"]]
        if not listed or listed[0] not in served:
            fail(f"the clips listed {listed[:3]}, the server's {served[:3]}")
        # Each row of the log whose frequency has a clip has its play control.
        rows_with_play = driver.execute_script(
            "return [...document.querySelectorAll('#log tbody tr')].filter("
            "(tr) => tr.querySelector('button.clip')).map((tr) => tr.dataset.mhz);")
        want = sorted({c["mhz"] for c in s["clips"] if c["url"]})
        if sorted(rows_with_play) != want:
            fail(f"play controls on the log's rows {rows_with_play}, clips of {want}")

        # One clip played from the log's row, to its end without an error.
        listen_to(driver, "player")
        mhz = "145.500"
        url = click_clip(driver, f"#log tr[data-mhz='{mhz}'] button.clip")
        until("the clip playing", lambda: any(e == "playing" for e, _ in player_events(driver)), 10)
        length = next(c["ms"] for c in s["clips"] if c["url"] == url) / 1000
        t = played_to_end(driver, url, length + 15)
        if [e for e, _ in player_events(driver)].count("ended") != 1:
            fail(f"a log row's control played more than its clip: {player_events(driver)}")
        print(f"serve_clips: {url} ({length:.1f} s) played to its end")

        # From the list: a clip, then the newer ones one after another, up to the newest.
        until("two clips listed", lambda: len([u for u in clip_rows(driver) if u]) >= 2, 30)
        listen_to(driver, "player")
        driver.execute_script("window.scrollTo(0, 0)")
        older, newest = [u for u in clip_rows(driver) if u][1::-1]
        click_clip(driver, f"#clips tr[data-url='{older}'] button.clip")
        played_to_end(driver, older, 20)
        played_to_end(driver, newest, 20)
        order = [src.split("/clips/")[1] for e, src in player_events(driver) if e == "ended"]
        if order != [older.split("clips/")[1], newest.split("clips/")[1]]:
            fail(f"the list played {order}, not the older clip then the newer one")
        print(f"serve_clips: the list played {len(order)} clips one after another")

        # Auto-play: on, then a clip that arrives while the page is open plays by itself.
        driver.find_element(By.ID, "autoplay").click()
        listen_to(driver, "player")
        known = set(c["url"] for c in state(port)["clips"])
        until("a new clip", lambda: any(c["url"] not in known for c in state(port)["clips"]), 40)
        new = next(c for c in state(port)["clips"] if c["url"] not in known)
        until("the new clip playing", lambda: any(e == "playing" and src.endswith(new["url"])
                                                  for e, src in player_events(driver)), 10)
        time.sleep(0.8)
        driver.save_screenshot(f"{shots}/clips-page.png")
        played_to_end(driver, new["url"], new["ms"] / 1000 + 15)
        print(f"serve_clips: the new clip {new['file']} played by itself, {time.time() - t:.1f} s "
              "after the first ended")
        driver.find_element(By.ID, "autoplay").click()  # off again, so the stream is heard alone

        # Listen live: the one control plays the --stream-url address, which the page's policy lets in.
        listen_to(driver, "liveaudio")
        driver.find_element(By.ID, "listenlive").click()
        until("the stream playing", lambda: any(e == "playing" for e, _ in player_events(driver)), 10)
        if StandInStream.asked != ["/scanner"]:
            fail(f"the stream's server was asked for {StandInStream.asked}")
        if any(e == "error" for e, _ in player_events(driver)):
            fail(f"the stream did not play: {player_events(driver)}")
        driver.find_element(By.ID, "listenlive").click()
        if driver.execute_script("return document.getElementById('liveaudio').getAttribute('src')"):
            fail("listen live did not stop")

        # A phone's width and the dark theme.
        driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                               {"width": 360, "height": 800, "deviceScaleFactor": 3, "mobile": True})
        driver.execute_cdp_cmd("Emulation.setEmulatedMedia", {
            "features": [{"name": "prefers-color-scheme", "value": "dark"}]})
        driver.refresh()
        until("360 px: the clips", lambda: any(clip_rows(driver)), 10)
        fits = driver.execute_script("""
            const over = (e) => e.scrollWidth - e.clientWidth;
            return {page: document.documentElement.scrollWidth - innerWidth,
                    log: over(document.querySelector('#log').parentElement),
                    clips: over(document.querySelector('#clips').parentElement),
                    button: getComputedStyle(document.querySelector('button.clip')).backgroundColor};""")
        if fits["page"] > 0 or fits["log"] > 0 or fits["clips"] > 0:
            fail(f"360 px: sideways scrolling (pixels beyond the width): {fits}")
        if fits["button"] != "rgb(31, 38, 45)":
            fail(f"the play control is not in the dark theme: {fits['button']}")
        driver.save_screenshot(f"{shots}/clips-page-phone-dark.png")


if __name__ == "__main__":
    e2e.run(main)
