#!/usr/bin/python3
"""Names end to end: a real korvel scan (ft736r-sim as the radio) with a names
file and the hold setting writes each hit's and hold's name into its journal
(a single frequency's name over its band's, none where the file names
nothing); korvel-report --serve gives the names in state.json's rows and the
page shows them under the frequency, on a phone's 360 px too without
scrolling sideways, and marks a priority channel's hit "P"; korvel-report
--summary names them beside the frequency.
A screenshot of the phone's page is saved for a person to look at.

  tests/e2e/names_page.py BUILD_DIR [SCREENSHOT_DIR]
"""
import csv
import json
import os
import subprocess
import sys
import time
import urllib.request

sys.dont_write_bytecode = True  # the import leaves no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2e_support as e2e  # noqa: E402
from e2e_support import fail, free_port, start, until, wait_port  # noqa: E402

from selenium.webdriver.common.by import By  # noqa: E402

build = e2e.BUILD
shots = os.path.abspath(sys.argv[2] if len(sys.argv) > 2 else build)
# The names korvel is to give each frequency the scan hears: 145.400 is never heard.
WANT = {"145100": "Calling Ümlaut", "145250": "Two metres", "433500": ""}


def journal_rows(path):
    with open(path, newline="") as f:
        return list(csv.DictReader(f))


def main(work):
    with open(f"{work}/band.txt", "w") as f:
        f.write("145.100   30   100   0\n145.250   60   50    0\n433.500   45   100   0\n")
    with open(f"{work}/plan.dat", "w") as f:
        f.write("FM\r\n100\r\n145.100\r\n145.250\r\n145.400\r\n433.500\r\n")
    with open(f"{work}/names.txt", "w", encoding="utf-8") as f:
        f.write("# the shack's channels\n"
                "145-146     Two metres\n"
                "145.100     Calling Ümlaut   # a frequency of its own wins over its band\n"
                "1296.200    Beacon\n")
    env = dict(os.environ, KORVEL_HEADLESS="1", KORVEL_JOURNAL=f"{work}/shack.csv",
               KORVEL_NAMES=f"{work}/names.txt", KORVEL_HOLD="0.3", KORVEL_HOLD_MAX="1")
    korvel = start([f"{build}/ft736r-sim", "--band", f"{work}/band.txt", "--",
                    f"{build}/korvel", "plan.dat/1"], cwd=work, env=env,
                   stdout=subprocess.DEVNULL, stderr=open(f"{work}/korvel.err", "w"))

    def heard():
        if not os.path.exists(f"{work}/shack.csv"):
            return False, "no journal yet"
        rows = journal_rows(f"{work}/shack.csv")
        kinds = {(r["record"], r["frequency_khz"]) for r in rows}
        return all((k, f) in kinds for k in ("hit", "hold") for f in WANT), sorted(kinds)
    until("a hit and a hold record of each frequency heard", heard, 40)

    # --- the journal: its header, and every hit and hold record's name
    with open(f"{work}/shack.csv", encoding="utf-8") as f:
        header = f.readline().rstrip("\n")
    if not header.endswith(",lost,run_id,name,priority"):
        fail(f"the journal's header: {header}")
    named = 0
    for r in journal_rows(f"{work}/shack.csv"):
        if r["record"] not in ("hit", "hold"):
            if r["name"] or r["priority"]:
                fail(f"a {r['record']} record with a name or priority mark: {r}")
            continue
        if r["name"] != WANT[r["frequency_khz"]]:
            fail(f"{r['record']} of {r['frequency_khz']} named {r['name']!r}, not {WANT[r['frequency_khz']]!r}")
        if r["priority"]:
            fail(f"a priority mark without the priority setting: {r}")
        named += r["name"] != ""

    # --- the page's state.json, and the page itself on a phone
    port = free_port()
    start([f"{build}/korvel-report", "--serve", str(port), f"{work}/shack.csv"],
          stderr=open(f"{work}/serve.err", "w"))
    wait_port(port)

    def state_rows():
        with urllib.request.urlopen(f"http://127.0.0.1:{port}/state.json", timeout=5) as r:
            rows = json.load(r)["rows"]
        return len(rows) == 3, rows
    until("three rows in state.json", state_rows, 10)
    rows = state_rows()[1]
    by_mhz = {r[0]: r for r in rows}
    for mhz, name in (("145.100", WANT["145100"]), ("145.250", WANT["145250"])):
        if len(by_mhz[mhz]) != 7 or by_mhz[mhz][6] != name:
            fail(f"state.json row of {mhz}: {by_mhz[mhz]}, not named {name!r}")
    if len(by_mhz["433.500"]) != 6:
        fail(f"state.json row of the unnamed 433.500 grew: {by_mhz['433.500']}")

    with e2e.chromium("--window-size=420,1400") as driver:
        driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                               {"width": 360, "height": 800, "deviceScaleFactor": 3, "mobile": True})
        driver.get(f"http://127.0.0.1:{port}/")

        def shown():
            return driver.execute_script("""
                return [...document.querySelectorAll('#log tbody tr')].map((tr) => {
                  const n = tr.querySelector('td.mhz .name');
                  return [tr.dataset.mhz, n ? n.textContent : null];
                });""")
        want = [["145.100", WANT["145100"]], ["145.250", WANT["145250"]], ["433.500", None]]
        until("the names under their frequencies", lambda: (shown() == want, shown()), 10)
        fits = driver.execute_script("""
            const over = (e) => e.scrollWidth - e.clientWidth;
            const name = document.querySelector('#log td.mhz .name').getBoundingClientRect();
            const mhz = document.querySelector('#log td.mhz').getBoundingClientRect();
            return {page: document.documentElement.scrollWidth - innerWidth,
                    log: over(document.querySelector('#log').parentElement),
                    under: name.top >= mhz.top + 8};""")
        if fits["page"] > 0 or fits["log"] > 0:
            fail(f"360 px with names: sideways scrolling (pixels beyond the width): {fits}")
        if not fits["under"]:
            fail(f"the name is not under its frequency: {fits}")
        if driver.find_elements(By.CSS_SELECTOR, "#log .prio"):
            fail("a priority mark on a page without priority hits")
        # A priority channel's hit, as korvel writes one with the priority setting: marked "P".
        run_id = journal_rows(f"{work}/shack.csv")[0]["run_id"]
        with open(f"{work}/shack.csv", "a") as f:
            now = time.strftime("%Y-%m-%dT%H:%M:%S") + time.strftime("%z")[:3] + ":" + time.strftime("%z")[3:]
            f.write(f"hit,{now},,,,,,,,,,145.400,145400,20,1,,,,,,{run_id},Two metres,1\n")

        def marked():
            return driver.execute_script("""
                return [...document.querySelectorAll('#log tbody tr')].map((tr) => {
                  const p = tr.querySelector('td.mhz .prio');
                  return [tr.dataset.mhz, p ? p.textContent.trim() : null];
                });""")
        until("the priority hit marked P", lambda: (
            marked() == [["145.100", None], ["145.250", None], ["145.400", "P"], ["433.500", None]],
            marked()), 10)
        driver.save_screenshot(f"{shots}/names_page_phone_360.png")

    # --- the summary names the frequencies beside their MHz
    e2e.terminate_all()
    summary = subprocess.run([f"{build}/korvel-report", f"{work}/shack.csv", "--summary"],
                             capture_output=True, text=True, timeout=30)
    if summary.returncode != 0:
        fail(f"korvel-report --summary: status {summary.returncode}: {summary.stderr}")
    lines = summary.stdout.splitlines()
    head = next((l for l in lines if l.startswith("  MHz")), "")
    if not head.startswith("  MHz       Name"):
        fail(f"the summary's table has no name column: {summary.stdout}")
    for mhz, name in (("145.100", WANT["145100"]), ("145.250", WANT["145250"])):
        if not any(l.startswith(f"  {mhz}   {name} ") for l in lines):
            fail(f"the summary has no row of {mhz} named {name!r}: {summary.stdout}")
    print(f"names_page: ok ({named} named records, the page and the summary name them)")


e2e.run(main)
