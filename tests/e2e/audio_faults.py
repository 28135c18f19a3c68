#!/usr/bin/env python3
"""The audio setting's faults end to end, against a private PulseAudio server
and ft736r-sim playing into its null sink:

- what stops korvel before the screen: a source the server lacks (the
  sources there are listed), a clips folder that cannot be written, a
  clip_max out of range;
- the sound server killed mid-scan and started again, korvel in a tmux pane:
  row 24 says the source was lost and is back, the journal has both and a
  record of each clip lost, the scan goes on, clips come back, standard error
  and korvel-report --summary count the lost ones;
- the clips folder on a small tmpfs that fills (a mount namespace, as root):
  clips counted lost with the disk's reason, the scan and the journal go on;
- a transmission longer than clip_max: its clip is clip_max long, marked cut.

  audio_faults.py BUILD_DIR
"""
import csv
import os
import re
import shlex
import signal
import subprocess
import time

import e2e_support as e2e


def records(path):
    with open(path, newline="") as f:
        return list(csv.DictReader(f))


def of_kind(rows, kind, action=None):
    return [r for r in rows if r["record"] == kind and (action is None or r["action"] == action)]


def summary_line(journal):
    out = subprocess.run([f"{e2e.BUILD}/korvel-report", journal, "--summary"], capture_output=True,
                         text=True, timeout=30)
    if out.returncode != 0:
        e2e.fail(f"korvel-report --summary: {out.stderr}")
    found = [line for line in out.stdout.splitlines() if line.startswith("Clips:")]
    return found[0] if found else None


def lost_counts(err):
    """Clips lost by reason, from korvel's standard error at its end."""
    return {m.group(2): int(m.group(1))
            for m in re.finditer(r"^korvel: (\d+) clips? lost: (.*?)(?: \(.*\))?$", err, re.M)}


def refusals(work, env):
    """What stops korvel before the screen: exit status 1, the reason on
    standard error and nothing on the terminal (its standard output)."""
    with open(f"{work}/not-a-folder", "w") as f:
        f.write("a file\n")
    cases = [
        ("a source the server lacks", {"KORVEL_AUDIO": "nosuch"},
         [r"^korvel: audio nosuch: cannot record from it: .+$",
          r"^korvel: the sources there are:$", r"^  rx\.monitor$"]),
        ("a clips folder under a file", {"KORVEL_CLIPS": f"{work}/not-a-folder/clips"},
         [rf"^korvel: the clips folder {re.escape(work)}/not-a-folder/clips cannot be written: .+$"]),
        ("a clip_max too short", {"KORVEL_CLIP_MAX": "4"},
         [r"^korvel: KORVEL_CLIP_MAX=4: not a longest clip of 5 to 3600 seconds$"]),
    ]
    if os.geteuid() != 0:  # root writes into a folder of mode 0555 all the same
        os.makedirs(f"{work}/read-only", mode=0o555)
        cases.append(("a clips folder without write permission", {"KORVEL_CLIPS": f"{work}/read-only"},
                      [r"^korvel: the clips folder .*/read-only cannot be written: Permission denied$"]))
    for name, more, wanted in cases:
        run_env = {**env, "KORVEL_AUDIO": "rx.monitor", "KORVEL_JOURNAL": f"{work}/refused.csv",
                   **more}
        p = subprocess.run(e2e.sim_korvel(work), cwd=work, env=run_env, capture_output=True, text=True,
                           timeout=30)
        if p.returncode != 1:
            e2e.fail(f"{name}: exit status {p.returncode}, not 1: {p.stderr!r}")
        for w in wanted:
            if not re.search(w, p.stderr, re.M):
                e2e.fail(f"{name}: standard error lacks /{w}/: {p.stderr!r}")
        # Before the screen: no byte of it on the terminal, no journal begun.
        if "\x1b" in p.stdout or os.path.exists(f"{work}/refused.csv"):
            e2e.fail(f"{name}: korvel went on past its outputs: {p.stdout!r}")
        print(f"{name}: stopped before the screen")


class Pane:
    """korvel in an 80 x 25 tmux pane of a tmux server of its own."""

    def __init__(self, work, env, command):
        self.sock = f"korvel-audio-faults-{os.getpid()}"
        self.env = dict(env, TMUX_TMPDIR=work)
        self.exit_file = f"{work}/exit.txt"
        line = f"cd {shlex.quote(work)} && {shlex.join(command)} 2>{shlex.quote(work + '/korvel.err')}; " \
               f"echo $? >{shlex.quote(self.exit_file)}; sleep 600"
        self.tmux("new-session", "-d", "-s", "e2e", "-x", "80", "-y", "25", line)

    def tmux(self, *args):
        return subprocess.run(["tmux", "-L", self.sock, *args], env=self.env, capture_output=True,
                              text=True, timeout=10)

    def row(self, n):
        lines = self.tmux("capture-pane", "-p", "-t", "e2e").stdout.split("\n")
        return lines[n - 1] if len(lines) >= n else ""

    def watch(self, seconds, seen):
        """Row 24 looked at every 0.1 s for `seconds`; each text seen added to `seen`."""
        end = time.time() + seconds
        while time.time() < end:
            seen.add(self.row(24).rstrip())
            time.sleep(0.1)

    def close(self):
        self.tmux("kill-server")


def killed_server(work, env):
    """The sound server killed 6 s into the scan, back 8 s later."""
    env, pulse = e2e.start_pulse(work)
    env = dict(env, KORVEL_JOURNAL=f"{work}/j.csv", KORVEL_AUDIO="rx.monitor", KORVEL_HOLD="1")
    pane = Pane(work, env, e2e.sim_korvel(work))
    try:
        e2e.until("the scan's status screen", lambda: (pane.row(25).startswith("Screen 1"),
                                                       pane.row(25)), 20)
        time.sleep(6)
        pulse.kill()
        pulse.wait()
        killed = time.time()
        e2e.until("row 24 saying the source was lost", lambda: (
            pane.row(24).startswith("- sound source lost"), pane.row(24)), 5)
        seen = set()
        pane.watch(killed + 8 - time.time(), seen)
        if os.path.exists(pane.exit_file):
            e2e.fail(f"korvel ended without its sound server: {open(f'{work}/korvel.err').read()}")
        _, pulse = e2e.start_pulse(work)
        e2e.until("row 24 saying the source is back", lambda: (
            pane.row(24).startswith("- sound source back"), pane.row(24)), 8)
        pane.watch(12, seen)
        pane.tmux("send-keys", "-t", "e2e", "Escape")
        e2e.until("korvel's end after ESC", lambda: os.path.exists(pane.exit_file), 20)
    finally:
        pane.close()
    # The notice's width on row 24 keeps the start of the reason.
    if not any(r.startswith("- clip lost: no sound from the source ") for r in seen):
        e2e.fail(f"row 24 never said a clip was lost: {sorted(seen)}")
    err = open(f"{work}/korvel.err").read()
    rows = records(f"{work}/j.csv")
    clips = of_kind(rows, "clip")
    holds = of_kind(rows, "hold", "end")
    notes = of_kind(rows, "output", "audio")
    said = [n["message"] for n in notes if not n["message"].startswith("clip lost")]
    if said != ["sound source lost", "sound source back"]:
        e2e.fail(f"the journal's notes of the sound server: {said}")
    lost = [n for n in notes if n["message"] == "clip lost: no sound from the source then"]
    for n in lost:
        if n["frequency_mhz"] not in ("145.500", "145.600") or int(n["dwell_ms"]) <= 0:
            e2e.fail(f"a lost clip's record without its frequency or length: {n}")
    counted = lost_counts(err)
    if len(lost) < 1 or counted != {"no sound from the source then": len(lost)}:
        e2e.fail(f"{len(lost)} lost clips in the journal, standard error says {counted}: {err!r}")
    if len(clips) + len(lost) != len(holds):
        e2e.fail(f"{len(clips)} clips and {len(lost)} lost for {len(holds)} holds")
    back = rows.index(next(n for n in notes if n["message"] == "sound source back"))
    if not any(r["record"] == "clip" for r in rows[back:]):
        e2e.fail("no clip after the sound server came back")
    if not of_kind(rows[back:], "hit"):
        e2e.fail("no hit after the sound server came back: the scan stopped")
    for c in clips:
        if not os.path.isfile(f"{work}/clips/{c['scan_file']}"):
            e2e.fail(f"the journal names {c['scan_file']}, which is not in the clips folder")
    line = summary_line(f"{work}/j.csv")
    if not line or not re.fullmatch(rf"Clips:  {len(clips)} with \d+\.\d s of sound; {len(lost)} lost",
                                    line):
        e2e.fail(f"the summary's clips line: {line!r}")
    print(f"the sound server killed for 8 s: {len(clips)} clips, {len(lost)} lost, "
          f"{len(holds)} holds; {line}")
    return env


def full_disk(work, env):
    """The clips folder a 24 KiB tmpfs: a clip or two fit, then the disk is full."""
    if subprocess.run(["unshare", "-m", "true"], capture_output=True).returncode != 0:
        print("full disk: SKIPPED: no mount namespace can be made here (not root)")
        return
    run = f"{work}/full"
    os.makedirs(f"{run}/clips")
    e2e.write_keyed_scan(run)
    mounted = 'mount -t tmpfs -o size=24k tmpfs "$1" || exit 77; shift; exec "$@"'
    korvel = e2e.start(["unshare", "-m", "sh", "-c", mounted, "sh", f"{run}/clips",
                        *e2e.sim_korvel(run)], cwd=run,
                       env=dict(env, KORVEL_HEADLESS="1", KORVEL_JOURNAL=f"{run}/j.csv"),
                       stdout=subprocess.DEVNULL, stderr=open(f"{run}/korvel.err", "w"))
    time.sleep(40)
    korvel.send_signal(signal.SIGTERM)
    status = korvel.wait(timeout=20)
    err = open(f"{run}/korvel.err").read()
    if status == 77:
        print("full disk: SKIPPED: a tmpfs cannot be mounted in a mount namespace here")
        return
    rows = records(f"{run}/j.csv")
    clips = of_kind(rows, "clip")
    holds = of_kind(rows, "hold", "end")
    lost = [n for n in of_kind(rows, "output", "audio") if n["message"].startswith("clip lost")]
    full = [n for n in lost if re.fullmatch(r"clip lost: No space left on device \(.*/clips/"
                                            r"\d{4}-\d\d-\d\d/145\.[56]000_\d{6}\.opus\)",
                                            n["message"])]
    counted = lost_counts(err)
    if not clips or not full or counted.get("No space left on device") != len(full):
        e2e.fail(f"{len(clips)} clips, {len(full)} lost to the full disk in the journal; "
                 f"standard error: {err!r}")
    if len(clips) + len(lost) != len(holds):
        e2e.fail(f"{len(clips)} clips and {len(lost)} lost for {len(holds)} holds")
    first_lost = rows.index(full[0])
    if not of_kind(rows[first_lost:], "hit") or rows[-1]["record"] != "end" or rows[-1]["lost"] != "0":
        e2e.fail(f"the scan or the journal stopped at the full disk: {rows[-3:]}")
    print(f"a full clips folder: {len(clips)} clips, {len(full)} lost to it, {len(holds)} holds, "
          f"status {status}")


def cut_clip(work, env):
    """One channel on the air 14 s at a time, clip_max 5: clips of 5 s, cut. The
    first may begin before the source's first sample, and so be shorter."""
    run = f"{work}/cut"
    os.makedirs(run)
    with open(f"{run}/band.txt", "w") as f:
        f.write("145.500 80 100 12.5 14/8\n")
    with open(f"{run}/plan.dat", "w") as f:
        f.write(e2e.KEYED_PLAN)
    korvel = e2e.start(e2e.sim_korvel(run), cwd=run,
                       env=dict(env, KORVEL_HEADLESS="1", KORVEL_JOURNAL=f"{run}/j.csv",
                                KORVEL_CLIP_MAX="5"),
                       stdout=subprocess.DEVNULL, stderr=open(f"{run}/korvel.err", "w"))
    time.sleep(42)
    korvel.send_signal(signal.SIGTERM)
    korvel.wait(timeout=20)
    rows = records(f"{run}/j.csv")
    clips = of_kind(rows, "clip")
    holds = of_kind(rows, "hold", "end")
    if len(clips) != 2 or len(holds) != 2 or min(int(h["dwell_ms"]) for h in holds) < 10000:
        e2e.fail(f"{len(clips)} clips for {len(holds)} holds: {holds}")
    c = clips[1]
    if any(k["action"] != "cut" for k in clips) or abs(int(c["dwell_ms"]) - 5000) > 20:
        e2e.fail(f"clips of holds {holds[0]['dwell_ms']} and {holds[1]['dwell_ms']} ms: {clips}")
    if os.path.getsize(f"{run}/clips/{c['scan_file']}") > 5 * 4000:
        e2e.fail(f"{c['scan_file']} holds more than 5 s of sound")
    line = summary_line(f"{run}/j.csv")
    first = int(clips[0]["dwell_ms"])
    ms = first + 5000
    tenths = ms // 100 + (1 if ms % 100 >= 50 else 0)
    if not line or line != f"Clips:  2 with {tenths // 10}.{tenths % 10} s of sound, 2 cut":
        e2e.fail(f"the summary's clips line: {line!r}")
    print(f"a hold of {holds[1]['dwell_ms']} ms: {c['scan_file']}, {c['dwell_ms']} ms, cut "
          f"(the first: {first} ms)")


def main(work):
    e2e.write_keyed_scan(work)
    env, pulse = e2e.start_pulse(work)
    refusals(work, env)
    pulse.kill()
    pulse.wait()
    env = killed_server(work, env)
    full_disk(work, env)
    cut_clip(work, env)


if __name__ == "__main__":
    e2e.run(main)
