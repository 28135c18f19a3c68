"""What the Python benches share: the processes they start and end, a
percentile, the step periods of a simulator's frame log, the korvel an
ft736r-sim started, a process's CPU time over all its threads, a free
loopback port, a private sound server, a broker, a quiet korvel on a
terminal, its threads' CPU and wake-ups, and a min / median / max."""
import os
import socket
import statistics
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


def _e2e():
    """tests/e2e/e2e_support, for the port helpers the end-to-end tests use too."""
    folder = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e")
    if folder not in sys.path:
        sys.path.insert(0, folder)
    import e2e_support
    return e2e_support


def start_mosquitto(work):
    """An anonymous mosquitto on a free loopback port, one of this module's processes; its port."""
    e2e = _e2e()
    port = e2e.free_port()
    with open(f"{work}/mosquitto.conf", "w") as f:
        f.write(f"listener {port} 127.0.0.1\nallow_anonymous true\n")
    start(["mosquitto", "-c", f"{work}/mosquitto.conf"], stdout=subprocess.DEVNULL,
          stderr=subprocess.DEVNULL)
    e2e.wait_port(port)
    return port


def quiet_korvel(build, folder, env, sim_log=None):
    """korvel as a user runs it (script(1) on a 25 x 80 terminal) on its own ft736r-sim
    with nothing on the air, 60 frequencies at a 100 ms dwell, in FOLDER (the
    simulator's frame log in FOLDER/SIM_LOG when given); its pid, None when it did not start."""
    os.makedirs(folder, exist_ok=True)
    with open(f"{folder}/plan.dat", "w") as f:
        f.write("FM\r\n100\r\n" + "".join(f"{144 + 0.025 * i:.3f}\r\n" for i in range(60)))
    with open(f"{folder}/quiet.band", "w") as f:
        f.write("# nothing on the air\n")
    log = f"--log {sim_log} " if sim_log else ""
    inner = (f"stty rows 25 cols 80; {build}/ft736r-sim --band quiet.band --delay 5 {log}-- "
             f"sh -c 'echo $$ >pid; exec {build}/korvel plan.dat/1'")
    start(["script", "-qfe", "-c", inner, "typescript"], cwd=folder, stdin=subprocess.DEVNULL,
          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
          env=dict(env, TERM="xterm-256color", LC_ALL="C.UTF-8", SHELL="/bin/sh"))
    for _ in range(200):
        try:
            return int(open(f"{folder}/pid").read())
        except (OSError, ValueError):
            time.sleep(0.05)
    return None


def thread_figures(pid):
    """{group: (CPU ns, wake-ups, threads)} of a process's threads, from their schedstat
    and voluntary context switches: the main thread is "scan", the others "others"."""
    out = {}
    for t in sorted(os.listdir(f"/proc/{pid}/task"), key=int):
        try:
            cpu = int(open(f"/proc/{pid}/task/{t}/schedstat").read().split()[0])
            woke = next(int(l.split()[1]) for l in open(f"/proc/{pid}/task/{t}/status")
                        if l.startswith("voluntary_ctxt_switches"))
        except (OSError, StopIteration):
            continue  # a thread (a name lookup's) that ended meanwhile
        name = "scan" if int(t) == pid else "others"
        c, w, n = out.get(name, (0, 0, 0))
        out[name] = (c + cpu, w + woke, n + 1)
    return out


def spread(values, fmt):
    """min / median / max of VALUES, each formatted with FMT."""
    v = sorted(values)
    return f"{fmt.format(v[0])} / {fmt.format(statistics.median(v))} / {fmt.format(v[-1])}"
