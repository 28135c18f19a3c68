#!/usr/bin/python3
"""The live page in a real browser: korvel-report --serve follows a journal
that a real korvel scan writes (ft736r-sim as the radio) and a second one in
the JSON form, and a second server follows a real mosquitto where two
stations publish. Headless Chromium, driven by Selenium, checks that a new
hit shows within 2 s without a reload, that the picture follows, that the
station can be switched, that markup from a journal stays text, that a
damaged line is skipped with a warning, and that garbage on the broker is
ignored and counted. The page says "live" only while the scan it shows runs;
on a phone's width (360 and 390 px) the log table and the summary fit without
scrolling sideways, the picture keeps its labels' size, and the log sorts by
last heard. A page opened on a broker before any record shows no broken
image. A screenshot of the page is saved for a person to look at.

  tests/e2e/serve_page.py BUILD_DIR [SCREENSHOT_DIR]
"""
import csv
import json
import os
import signal
import subprocess
import sys
import time
import urllib.error
import urllib.request

sys.dont_write_bytecode = True  # the import leaves no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2e_support as e2e  # noqa: E402
from e2e_support import fail, free_port, start, until, wait_port  # noqa: E402

from selenium.webdriver.common.by import By  # noqa: E402
from selenium.webdriver.support.ui import Select  # noqa: E402

build = e2e.BUILD
shots = os.path.abspath(sys.argv[2] if len(sys.argv) > 2 else build)


def jsonl_record(kind, time_text, run_id, station, **fields):
    obj = {"record": kind, "time": time_text}
    obj.update(fields)
    obj["run_id"] = run_id
    obj["station"] = station
    return json.dumps(obj)


def table_mhz(driver):
    return [tr.get_attribute("data-mhz") for tr in driver.find_elements(By.CSS_SELECTOR, "#log tbody tr")]


def table_last(driver):
    return driver.execute_script(
        "return [...document.querySelectorAll('#log tbody tr')].map((tr) => tr.dataset.last);")


def live_text(driver):
    return driver.find_element(By.ID, "live").text


def no_broken_picture(driver):
    return driver.execute_script(
        "const i = document.querySelector('#picture img'); return i.hidden || (i.complete && i.naturalWidth > 0);")


def phone(driver, shots, width):
    """The page as a phone of this width shows it (a touch screen, three pixels a point)."""
    driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                           {"width": width, "height": 800, "deviceScaleFactor": 3, "mobile": True})
    driver.refresh()
    until(f"{width} px: the rows", lambda: len(table_mhz(driver)) >= 3, 10)
    until(f"{width} px: the picture", lambda: driver.execute_script(
        "const i = document.querySelector('#picture img'); return !i.hidden && i.naturalWidth > 0;"), 10)
    fits = driver.execute_script("""
        const over = (e) => e.scrollWidth - e.clientWidth;
        const img = document.querySelector('#picture img');
        return {page: document.documentElement.scrollWidth - innerWidth,
                log: over(document.querySelector('#log').parentElement),
                summary: over(document.querySelector('#summary')),
                scale: img.getBoundingClientRect().width / img.naturalWidth};""")
    if fits["page"] > 0 or fits["log"] > 0 or fits["summary"] > 0:
        fail(f"{width} px: sideways scrolling (pixels beyond the width): {fits}")
    # The picture's smallest labels are 10 px as drawn: shown at 9 px or more.
    if fits["scale"] < 0.9:
        fail(f"{width} px: the picture is shrunk to {fits['scale']:.2f}, its labels too small to read")
    driver.save_screenshot(f"{shots}/serve_page_phone_{width}.png")
    driver.execute_cdp_cmd("Emulation.clearDeviceMetricsOverride", {})


def main(work):
    # --- a real scan writing j.csv, and a second station in the JSON form
    with open(f"{work}/band.txt", "w") as f:
        f.write("145.100   30   100   0\n145.250   60   50    0\n")
    with open(f"{work}/plan.dat", "w") as f:
        f.write("FM\r\n100\r\n145.100\r\n145.250\r\n145.400\r\n")
    env = dict(os.environ, KORVEL_HEADLESS="1", KORVEL_JOURNAL=f"{work}/shack.csv")
    korvel = start([f"{build}/ft736r-sim", "--band", f"{work}/band.txt", "--",
                    f"{build}/korvel", "plan.dat/1"], cwd=work, env=env,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    other = f"{work}/roof.jsonl"
    evil = "<b>bold</b><script>window.evil=1</script>.dat"
    with open(other, "w") as f:
        f.write(jsonl_record("run", "2026-12-24T22:00:00+01:00", "00000000000000bb", "roof",
                             version="1.7.0", port="COM1=/dev/ttyUSB0", scan_file=evil, count=2,
                             mode="USB", dwell_ms=200) + "\n")
        f.write(jsonl_record("hit", "2026-12-24T22:00:01+01:00", "00000000000000bb", "roof",
                             frequency_mhz="1296.200", frequency_khz=1296200, smeter=40,
                             pass_=1).replace('"pass_"', '"pass"') + "\n")
    port = free_port()
    err = open(f"{work}/serve.err", "w")
    server = start([f"{build}/korvel-report", "--serve", str(port), f"{work}/shack.csv", other],
                   stderr=err)
    wait_port(port)

    # --- safety: GET only, the port taken
    req = urllib.request.Request(f"http://127.0.0.1:{port}/", method="POST", data=b"x")
    try:
        urllib.request.urlopen(req, timeout=5)
        fail("a POST was answered")
    except urllib.error.HTTPError as e:
        if e.code != 405:
            fail(f"a POST got {e.code}, not 405")
    taken = subprocess.run([f"{build}/korvel-report", "--serve", str(port), other],
                           capture_output=True, text=True, timeout=10)
    if taken.returncode != 1 or "cannot listen" not in taken.stderr:
        fail(f"a taken port: status {taken.returncode}, {taken.stderr!r}")
    # Bound to every address in a network namespace of its own: the warning,
    # and a page that nothing beyond this test can reach.
    alone = e2e.own_network()
    if alone is None:
        print("serve_page: no network namespace (unshare --net): the warning for every address is not checked")
    else:
        wide = start([*alone, f"{build}/korvel-report", "--serve", "0.0.0.0:8080", other],
                     stderr=subprocess.PIPE, text=True)
        time.sleep(1)
        wide.send_signal(signal.SIGTERM)
        if "warning" not in wide.communicate(timeout=10)[1]:
            fail("no warning when bound to all addresses")

    with e2e.chromium("--window-size=420,1400") as driver:
        driver.get(f"http://127.0.0.1:{port}/?station=shack")
        # A new hit must reach the page within 2 s (the figure the page promises);
        # the other waits leave room for a loaded machine and the sanitized build.
        until("the scan's rows", lambda: "145.100" in table_mhz(driver), 20)

        # A hit on a new frequency, written as korvel writes it: on the page within 2 s.
        with open(f"{work}/shack.csv") as f:
            run_id = next(csv.DictReader(f))["run_id"]
        src_before = driver.find_element(By.CSS_SELECTOR, "#picture img").get_attribute("src")
        t0 = time.time()
        with open(f"{work}/shack.csv", "a") as f:
            now = time.strftime("%Y-%m-%dT%H:%M:%S") + time.strftime("%z")[:3] + ":" + time.strftime("%z")[3:]
            f.write(f"hit,{now},,,,,,,,,,145.990,145990,77,1,,,,,,{run_id},,\n")
        t1 = until("the new hit", lambda: "145.990" in table_mhz(driver), 2)
        print(f"serve_page: a new hit shown after {(t1 - t0) * 1000:.0f} ms")
        until("the picture", lambda: driver.find_element(By.CSS_SELECTOR, "#picture img")
              .get_attribute("src") != src_before and driver.execute_script(
                  "const i = document.querySelector('#picture img'); return i.complete && i.naturalWidth > 0;"), 3)

        # A damaged line while following: skipped with a warning on the page.
        with open(f"{work}/shack.csv", "a") as f:
            f.write("hit,not a record\n")
        until("the warning", lambda: "damaged line skipped" in driver.find_element(By.ID, "warnings").text, 10)
        until("the running scan called live", lambda: (live_text(driver) == "live", live_text(driver)), 5)
        driver.save_screenshot(f"{shots}/serve_page_shack.png")

        # Sorted by last heard (the latest first) and back to frequency, kept in the address.
        driver.find_element(By.CSS_SELECTOR, "#log th[data-by=last]").click()
        until("sorted by last heard", lambda: (table_last(driver) == sorted(table_last(driver), reverse=True)
                                               and "sort=last" in driver.current_url, table_last(driver)), 5)
        for width in (360, 390):
            phone(driver, shots, width)
        if "sort=last" not in driver.current_url or table_last(driver) != sorted(table_last(driver), reverse=True):
            fail("the order by last heard did not outlast a reload")
        driver.find_element(By.CSS_SELECTOR, "#log th[data-by=mhz]").click()
        until("sorted by frequency", lambda: (table_mhz(driver) == sorted(table_mhz(driver), key=float),
                                              table_mhz(driver)), 5)

        # The other station: its rows, and its plan's markup shown as text.
        # Chosen while an answer for the first station is on its way (every
        # request held 600 ms): that answer must not put the first one back.
        driver.set_network_conditions(offline=False, latency=600, download_throughput=-1,
                                      upload_throughput=-1)
        driver.execute_script("refresh()")
        Select(driver.find_element(By.ID, "station")).select_by_value("roof")
        until("roof's rows", lambda: table_mhz(driver) == ["1296.200"], 10)
        time.sleep(1.5)
        if table_mhz(driver) != ["1296.200"] or driver.find_element(By.ID, "station").get_attribute("value") != "roof":
            fail("the first station came back after another was chosen")
        driver.delete_network_conditions()
        # The page draws its tables again at every update (the scan goes on): a
        # cell found may be gone when read, so the reading is tried again.
        def plan_text():
            return driver.find_element(By.CSS_SELECTOR, "#runs tbody tr td:nth-child(3)").text
        until("roof's plan", lambda: evil in plan_text(), 10)
        # A journal of a run long past that never ended: shown, but not as live.
        until("roof not live", lambda: (live_text(driver).startswith("not live: no record since 2026-12-24"),
                                        live_text(driver)), 5)
        if driver.find_elements(By.CSS_SELECTOR, "#runs b") or driver.execute_script("return window.evil"):
            fail("markup from a journal became part of the page")
        driver.save_screenshot(f"{shots}/serve_page_roof.png")
    server.send_signal(signal.SIGTERM)
    server.wait(timeout=10)
    korvel.send_signal(signal.SIGTERM)
    korvel.wait(timeout=10)
    err.close()
    if "damaged line skipped" not in open(f"{work}/serve.err").read():
        fail("no warning on standard error for the damaged line")

    # --- two stations through a broker, with garbage on the prefix
    mport = e2e.start_mosquitto(work)
    port2 = free_port()
    start([f"{build}/korvel-report", "--serve", str(port2), f"mqtt://127.0.0.1:{mport}/club"],
          stderr=subprocess.DEVNULL)
    wait_port(port2)
    time.sleep(0.5)  # subscribed
    with e2e.chromium("--window-size=420,1400") as driver:
        # Opened before anything was published: no broken image, and it says it waits.
        driver.get(f"http://127.0.0.1:{port2}/")
        until("waiting for records", lambda: (live_text(driver) == "waiting for records", live_text(driver)), 10)
        if not no_broken_picture(driver):
            fail("a broken image on a page with nothing to draw yet")

    def pub(topic, payload):
        subprocess.run(["mosquitto_pub", "-p", str(mport), "-q", "1", "-t", topic, "-m", payload],
                       check=True, timeout=10)

    for st, mhz in (("north", "145.500"), ("south", "433.500")):
        rid = "0000000000000" + ("0a1" if st == "north" else "0b2")
        pub(f"club/{st}/run", jsonl_record("run", "2026-12-24T22:00:00+01:00", rid, st, version="1.7.0",
                                           port="COM1=x", start_mhz=144.0, stop_mhz=146.0, step_khz=25,
                                           count=81, mode="FM", dwell_ms=100))
        pub(f"club/{st}/hit", jsonl_record("hit", "2026-12-24T22:00:02+01:00", rid, st,
                                           frequency_mhz=mhz, frequency_khz=float(mhz) * 1000,
                                           smeter=50, **{"pass": 1}))
    pub("club/north/hit", "garbage")
    pub("club/north/hit", '{"record":"end","time":"x"}')
    with e2e.chromium("--window-size=420,1400") as driver:
        driver.get(f"http://127.0.0.1:{port2}/?station=north")
        until("north's row", lambda: table_mhz(driver) == ["145.500"], 10)
        until("the garbage counted", lambda: "2 broker messages" in driver.find_element(By.ID, "warnings").text, 10)
        t0 = time.time()
        pub("club/north/hit", jsonl_record("hit", "2026-12-24T22:00:05+01:00", "00000000000000a1", "north",
                                           frequency_mhz="145.600", frequency_khz=145600, smeter=60,
                                           **{"pass": 2}))
        t1 = until("north's new hit", lambda: "145.600" in table_mhz(driver), 2)
        print(f"serve_page: a hit through the broker shown after {(t1 - t0) * 1000:.0f} ms")
        Select(driver.find_element(By.ID, "station")).select_by_value("south")
        until("south's row", lambda: table_mhz(driver) == ["433.500"], 10)
        if not no_broken_picture(driver):
            fail("a broken image on the broker's page")
        # The dark theme, as a phone set to it shows the page.
        driver.execute_cdp_cmd("Emulation.setEmulatedMedia", {
            "features": [{"name": "prefers-color-scheme", "value": "dark"}]})
        if driver.execute_script("return getComputedStyle(document.body).backgroundColor") != "rgb(18, 20, 23)":
            fail("the page has no dark theme")
        driver.save_screenshot(f"{shots}/serve_page_broker_dark.png")
    e2e.terminate_all()
    print("serve_page: ok")


if __name__ == "__main__":
    e2e.run(main)
