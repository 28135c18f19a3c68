"""What the Python benches share: the processes they start and end, a
percentile, the step periods of a simulator's frame log, the korvel an
ft736r-sim started, and a process's CPU time over all its threads."""
import os
import subprocess

procs = []  # every process start() started, in order


def start(args, **kw):
    p = subprocess.Popen(args, **kw)
    procs.append(p)
    return p


def stop_all():
    """SIGTERM to each process still running; SIGKILL after 10 s without an end."""
    for p in procs:
        if p.poll() is None:
            p.terminate()
            try:
                p.wait(timeout=10)
            except subprocess.TimeoutExpired:
                p.kill()
                p.wait()


def pct(values, p):
    v = sorted(values)
    return v[min(len(v) - 1, int(p / 100 * len(v)))]


def step_periods(log):
    """Milliseconds from one set-frequency frame to the next, past the first five."""
    t = [float(l.split()[0]) for l in open(log) if "set-frequency" in l]
    return [(b - a) * 1000 for a, b in zip(t[5:], t[6:])]


def korvel_pid(sim_pid):
    """The korvel that ft736r-sim started."""
    return int(open(f"/proc/{sim_pid}/task/{sim_pid}/children").read().split()[0])


def cpu_seconds(pid):
    """The CPU time of all the process's threads, from their schedstat (ns)."""
    tasks = os.listdir(f"/proc/{pid}/task")
    return sum(int(open(f"/proc/{pid}/task/{t}/schedstat").read().split()[0]) for t in tasks) / 1e9
