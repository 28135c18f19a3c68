"""What the Python end-to-end scripts share: the build directory, a work
directory that is gone when the script ends (passed, failed, or stopped by
SIGTERM, SIGINT or SIGHUP), the servers it starts (all stopped by then),
free loopback ports and the waits for them, polling, a broker, a private
sound server, headless Chromium and the keyed scan the audio tests run.
Every server listens on loopback only, or in a network namespace of its own.

  import e2e_support as e2e
  def main(work): ...
  e2e.run(main)
"""
import contextlib
import os
import random
import signal
import socket
import subprocess
import sys
import tempfile
import time

NAME = os.path.splitext(os.path.basename(sys.argv[0]))[0]
BUILD = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
# The columns of a CSV journal with run ids, as korvel wrote its first line before the name and
# priority columns: the form of the tests' hand-written journals, which korvel-report still reads.
JOURNAL_HEADER = ("record,time,version,port,start_mhz,stop_mhz,step_khz,scan_file,count,mode,dwell_ms,"
                  "frequency_mhz,frequency_khz,smeter,pass,action,ended,code,message,lost,run_id")

_procs = []


def fail(text):
    print(f"{NAME}: FAIL: {text}", file=sys.stderr)
    sys.exit(1)


def _stopped_by(signum, _frame):
    # SystemExit unwinds through every finally, so the servers stop and the work directory goes.
    sys.exit(128 + signum)


def run(main):
    """Runs main(work) in a fresh work directory; afterwards every process that
    start() started is ended and the directory removed, whatever happened."""
    for s in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
        signal.signal(s, _stopped_by)
    with tempfile.TemporaryDirectory(prefix=f"korvel-{NAME}-") as work:
        try:
            main(work)
        finally:
            stop_all()


def start(args, **kw):
    """A process ended at the latest when run() ends."""
    p = subprocess.Popen(args, **kw)
    _procs.append(p)
    return p


def terminate_all(secs=10):
    """SIGTERM to each process still running, and its end awaited."""
    for p in _procs:
        if p.poll() is None:
            p.send_signal(signal.SIGTERM)
            p.wait(timeout=secs)


def own_network():
    """The command that runs a program in a network namespace of its own, where
    a server bound to every address is reachable from nowhere; None where no
    such namespace can be made."""
    for cmd in (["unshare", "--net"], ["unshare", "--net", "--map-root-user"]):
        if subprocess.run([*cmd, "true"], capture_output=True).returncode == 0:
            return cmd
    return None


def _descendants(pid):
    found = []
    try:
        for tid in os.listdir(f"/proc/{pid}/task"):
            with open(f"/proc/{pid}/task/{tid}/children") as f:
                for child in f.read().split():
                    found += [int(child)] + _descendants(int(child))
    except OSError:
        pass
    return found


def stop_all():
    """Kills what is still running, with its children (the simulator's korvel),
    so that nothing writes into the work directory while it is removed."""
    for p in _procs:
        if p.poll() is None:
            for pid in [p.pid] + _descendants(p.pid):
                with contextlib.suppress(ProcessLookupError):
                    os.kill(pid, signal.SIGKILL)
            p.wait()
    _procs.clear()


def free_port():
    """A loopback port below the ephemeral range that nothing listens on."""
    with open("/proc/sys/net/ipv4/ip_local_port_range") as f:
        low = int(f.read().split()[0])
    for p in range(10000 + random.randrange(low - 10000), low):
        with socket.socket() as s:
            if s.connect_ex(("127.0.0.1", p)) != 0:
                return p
    fail("no free port")


def wait_port(port, secs=10):
    end = time.time() + secs
    while time.time() < end:
        with socket.socket() as s:
            if s.connect_ex(("127.0.0.1", port)) == 0:
                return
        time.sleep(0.1)
    fail(f"nothing listens on {port}")


def until(what, check, secs):
    """Polls check() until it is true and returns the time it was; fails after
    secs with the last thing seen: check() may return (ok, seen), and an
    exception it raised (a page element gone stale) is what it saw."""
    end = time.time() + secs
    seen = None
    while time.time() < end:
        try:
            got = check()
            ok, seen = got if isinstance(got, tuple) else (got, seen)
            if ok:
                return time.time()
        except Exception as e:  # noqa: BLE001 - tried again until the time is up
            seen = e
        time.sleep(0.05)
    fail(f"{what} not within {secs} s" + (f"; last seen: {seen}" if seen is not None else ""))


def start_mosquitto(work):
    """An anonymous mosquitto on a free loopback port; its port."""
    port = free_port()
    with open(f"{work}/mosquitto.conf", "w") as f:
        f.write(f"listener {port} 127.0.0.1\nallow_anonymous true\n")
    start(["mosquitto", "-c", f"{work}/mosquitto.conf"], stdout=subprocess.DEVNULL,
          stderr=subprocess.DEVNULL)
    wait_port(port)
    return port


def start_pulse(work, sinks=("rx",)):
    """A private PulseAudio server with a null sink of each name (16 kHz mono; its
    monitor source is NAME.monitor) and no other client; the environment that
    reaches it (PULSE_SERVER) and its process, to stop and start again."""
    run_dir = f"{work}/pulse"
    os.makedirs(run_dir, mode=0o700, exist_ok=True)
    socket_path = f"{run_dir}/native"
    env = dict(os.environ, HOME=run_dir, XDG_RUNTIME_DIR=run_dir, PULSE_SERVER=f"unix:{socket_path}")
    args = ["pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
            "--log-target=file:" + f"{run_dir}/log",
            "-L", f"module-native-protocol-unix socket={socket_path} auth-anonymous=1"]
    for sink in sinks:
        args += ["-L", f"module-null-sink sink_name={sink} rate=16000 channels=1"]
    proc = start(args, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    until("the sound server", lambda: subprocess.run(
        ["pactl", "info"], env=env, capture_output=True).returncode == 0, 10)
    return env, proc


def icecast_config(port, password, source_timeout=10, burst_size=65535):
    """The configuration of a private Icecast on a loopback port: logs on its
    standard error, no files of its own. As root it must change its owner,
    and it does so before it reads anything of the caller's."""
    owner = ("<changeowner><user>nobody</user><group>nogroup</group></changeowner>"
             if os.geteuid() == 0 else "")
    return f"""<icecast>
  <location>loopback</location><admin>nobody@localhost</admin>
  <limits><clients>20</clients><sources>2</sources><queue-size>524288</queue-size>
    <client-timeout>30</client-timeout><header-timeout>15</header-timeout>
    <source-timeout>{source_timeout}</source-timeout><burst-size>{burst_size}</burst-size></limits>
  <authentication><source-password>{password}</source-password>
    <admin-user>admin</admin-user><admin-password>{password}-admin</admin-password></authentication>
  <hostname>127.0.0.1</hostname>
  <listen-socket><port>{port}</port><bind-address>127.0.0.1</bind-address></listen-socket>
  <fileserve>0</fileserve>
  <paths><basedir>/usr/share/icecast2</basedir><logdir>/tmp</logdir>
    <webroot>/usr/share/icecast2/web</webroot><adminroot>/usr/share/icecast2/admin</adminroot></paths>
  <logging><accesslog>-</accesslog><errorlog>-</errorlog><loglevel>3</loglevel></logging>
  <security><chroot>0</chroot>{owner}</security>
</icecast>
"""


def start_icecast(work, port, password, log, **config):
    """Debian's icecast2 in the foreground on loopback `port`, its log into
    the file object `log`; its process, to stop and start again."""
    conf = f"{work}/icecast.xml"
    with open(conf, "w") as f:
        f.write(icecast_config(port, password, **config))
    proc = start(["icecast2", "-c", conf], stdout=log, stderr=log)
    wait_port(port)
    return proc


def pulse_record(env, source, secs, rate=16000):
    """secs of 16-bit mono samples read from a PulseAudio source, through
    libpulse-simple: exactly that many, as they come (parec, stopped by a
    signal, may hand over nothing)."""
    import array
    import ctypes

    lib = ctypes.CDLL("libpulse-simple.so.0")

    class SampleFormat(ctypes.Structure):
        _fields_ = [("format", ctypes.c_int), ("rate", ctypes.c_uint32), ("channels", ctypes.c_uint8)]

    lib.pa_simple_new.restype = ctypes.c_void_p
    lib.pa_simple_new.argtypes = [ctypes.c_char_p, ctypes.c_char_p, ctypes.c_int, ctypes.c_char_p,
                                  ctypes.c_char_p, ctypes.POINTER(SampleFormat), ctypes.c_void_p,
                                  ctypes.c_void_p, ctypes.POINTER(ctypes.c_int)]
    lib.pa_simple_read.argtypes = [ctypes.c_void_p, ctypes.c_void_p, ctypes.c_size_t,
                                   ctypes.POINTER(ctypes.c_int)]
    lib.pa_simple_free.argtypes = [ctypes.c_void_p]
    error = ctypes.c_int(0)
    sample_format = SampleFormat(3, rate, 1)  # PA_SAMPLE_S16LE
    server = env["PULSE_SERVER"].encode()
    s = lib.pa_simple_new(server, b"korvel-test", 2, source.encode(), b"record",  # PA_STREAM_RECORD
                          ctypes.byref(sample_format), None, None, ctypes.byref(error))
    if not s:
        fail(f"cannot record {source}: error {error.value}")
    try:
        n = int(secs * rate)
        buf = ctypes.create_string_buffer(2 * n)
        if lib.pa_simple_read(s, buf, 2 * n, ctypes.byref(error)) < 0:
            fail(f"recording {source} failed: error {error.value}")
        return array.array("h", buf.raw)
    finally:
        lib.pa_simple_free(s)


@contextlib.contextmanager
def chromium(*arguments):
    """Headless Chromium driven by Selenium, quit at the end. Its temporary
    files (a singleton socket it leaves when quit) go in a directory of its
    own, removed after it: a short path, as a socket's must be under 108 bytes."""
    from selenium import webdriver
    from selenium.webdriver.chrome.options import Options
    from selenium.webdriver.chrome.service import Service

    opts = Options()
    # No cast or DIAL discovery: a page with media would open mDNS and SSDP
    # sockets beyond loopback.
    quiet = ("--disable-background-networking",
             "--disable-features=MediaRouter,DialMediaRouteProvider,CastMediaRouteProvider")
    for a in ("--headless=new", "--no-sandbox", "--disable-gpu", *quiet, *arguments):
        opts.add_argument(a)
    with tempfile.TemporaryDirectory(prefix="chr-") as tmp:
        service = Service("/usr/bin/chromedriver", env=dict(os.environ, TMPDIR=tmp))
        driver = webdriver.Chrome(service=service, options=opts)
        try:
            yield driver
        finally:
            driver.quit()


# Two keyed channels with ft736r-sim's audio: signal 0 (400 Hz) keyed 3 s of every
# 6, signal 1 (500 Hz) 2 s of every 4; the plan scans them and a quiet one between.
KEYED_BAND = "145.500 80 100 12.5 3/6\n145.600 80 100 12.5 2/4\n"
KEYED_PLAN = "FM\r\n100\r\n145.500\r\n145.550\r\n145.600\r\n"


def write_keyed_scan(folder):
    """FOLDER/band.txt (KEYED_BAND) and FOLDER/plan.dat (KEYED_PLAN)."""
    for name, text in (("band.txt", KEYED_BAND), ("plan.dat", KEYED_PLAN)):
        with open(f"{folder}/{name}", "w") as f:
            f.write(text)


def sim_korvel(folder, band="band.txt"):
    """The command of korvel scanning FOLDER's plan.dat on ft736r-sim with FOLDER/BAND,
    the simulator's speaker on the sink "rx"; run it in FOLDER."""
    return [f"{BUILD}/ft736r-sim", "--band", f"{folder}/{band}", "--audio", "rx", "--",
            f"{BUILD}/korvel", "plan.dat/1"]
