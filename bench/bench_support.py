"""What the Python benches share: the processes they start and end, a
percentile, the step periods of a simulator's frame log, the korvel an
ft736r-sim started, a process's CPU time over all its threads, a free
loopback port and a private sound server."""
import os
import socket
import subprocess
import sys
import time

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


def free_port():
    """A loopback port nothing listens on now (the kernel's choice)."""
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def start_pulse(work, sinks):
    """A private PulseAudio server in WORK/pulse with a 16 kHz mono null sink of
    each name (its monitor: NAME.monitor); the environment that reaches it."""
    run = f"{work}/pulse"
    os.makedirs(run, mode=0o700)
    env = dict(os.environ, HOME=run, XDG_RUNTIME_DIR=run, PULSE_SERVER=f"unix:{run}/native")
    args = ["pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
            f"--log-target=file:{run}/log", "-L",
            f"module-native-protocol-unix socket={run}/native auth-anonymous=1"]
    for sink in sinks:
        args += ["-L", f"module-null-sink sink_name={sink} rate=16000 channels=1"]
    start(args, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    for _ in range(100):
        if subprocess.run(["pactl", "info"], env=env, capture_output=True).returncode == 0:
            return env
        time.sleep(0.1)
    sys.exit("the sound server did not start")
