// ft736r-sim: a simulated Yaesu FT-736R on a pseudo-terminal.
//
//   ft736r-sim [options]                 prints the line's path, serves until SIGINT/SIGTERM
//   ft736r-sim [options] -- korvel /1    runs the command with KORVEL_COM1 set to the line
#include <fcntl.h>
#include <getopt.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/parse_number.h"
#include "sim/band.h"
#include "sim/pty_link.h"
#include "sim/speaker.h"
#include "sim/speaker_out.h"
#include "sim/transceiver.h"

namespace {

using namespace korvel::sim;

// Turns the command line into a simulated radio and serves it on a pseudo-terminal, either until a
// stop signal or for as long as a given command runs. parse() fills an Options with the band,
// settings and faults; main() builds the radio from it, hooks up the frame log and the speaker,
// and hands the line to serve(). Signal handlers do no more than set flags and write a byte to the
// wake pipe, whose read end serve() watches before asking its stop callback. The handlers
// therefore have to be installed before the line's path is printed or the command is started.
constexpr const char* kUsage = R"(Usage: ft736r-sim [options] [-- COMMAND [ARGS...]]

A simulated Yaesu FT-736R transceiver (its CAT side) on a pseudo-terminal.
Without a command it prints the path of its serial line on one line of standard
output and serves the line until SIGINT or SIGTERM. With "-- COMMAND ARGS..." it
sets KORVEL_COM1 to the line, runs the command on this terminal, serves the line
until the command ends and exits with the command's status.

The radio answers only after CAT on (opcode 00). It decodes set frequency (01),
mode (07), CAT off (80), 0x8E, the squelch query (E7, first reply byte 0x80 open,
0x00 closed) and the S-meter query (F7, the raw S-meter byte); replies are five
bytes, paced at 4800 baud 8N2.

Options:
  --band FILE            signals on the air (default: the built-in scene)
  --print-band           print the built-in scene in the band file format and exit
  --seed N               seed of duty cycles, S-meter spread and garbage (default 1)
  --delay MS             processing delay from a query to its reply (default 5)
  --frame-gap MS         a longer pause discards a partial frame (default 100)
  --log FILE             append every decoded frame and reply to FILE
  --com N                the command finds the line in KORVEL_COMN (1 or 2; default 1)
  --smeter-byte N        every S-meter reply carries raw byte N (0..255)
  --spread PCT           S-meter readings wander up to PCT either way (default 0)
  --audio SINK           play the receiver's speaker into a PulseAudio sink
                         ("default" for the default one): a tone while the
                         squelch is open, the n-th signal of the band (from 0)
                         at 400 + 100 n Hz, silence while it is closed
 Faults:
  --no-reply             answer no query
  --no-smeter-reply      answer the squelch query but not the S-meter query
  --short-reply N        send only N (1..4) bytes of each reply
  --garbage              random bytes at random moments (a quarter of the frames)
  --garbage-chance P     the same with chance P (0..1) per frame
  --garbage-before-reply N   N random bytes ahead of every reply
  --garbage-after-command N  N random bytes after every command without reply
  --latency MS           extra delay before every reply
  --silent-after N       ignore everything after N frames
  --hangup-after N       hang up the line after N frames
  --help                 this text

Band file: one signal a line, "frequency_MHz strength_percent duty_percent
[bandwidth_kHz]"; "#" starts a comment. The squelch is open when the radio is
tuned within half the bandwidth (default 10 kHz) of a signal that is on at that
query (chance duty_percent); the S-meter then reads strength_percent.
)";

[[noreturn]] void usage_error(const std::string& message) {
  std::fprintf(stderr, "ft736r-sim: %s\nRun 'ft736r-sim --help' for the options.\n",
               message.c_str());
  std::exit(2);
}

// Both bounds are accepted: for --short-reply, with bounds 1 and 4, "4" passes and "5" ends the
// program. usage_error() does not return, so the value is read only when there is one.
template <typename T>
T number(const std::string& option, const char* text, T low, T high) {
  const std::optional<T> value = korvel::parse_number<T>(text);
  if (!value || *value < low || *value > high) {
    usage_error(option + " needs a number from " + std::to_string(low) + " to " +
                std::to_string(high) + ", not '" + text + "'");
  }
  return *value;
}

// The defaults here are what a run without options gets. command holds pointers into argv, not
// copies, and com_variable points at a string literal, so neither needs freeing.
struct Options {
  Band band = default_band();
  Settings settings;
  Faults faults;
  std::string log_path;
  std::string audio_sink;  ///< --audio: "" for none
  const char* com_variable = "KORVEL_COM1";
  std::vector<char*> command;
};

// Numbering starts above every character code, so these values cannot be confused with the '?',
// ':' and 'h' that getopt_long also returns.
enum OptionId {
  kBand = 256,
  kPrintBand,
  kSeed,
  kDelay,
  kFrameGap,
  kLog,
  kCom,
  kSmeterByte,
  kSpread,
  kNoReply,
  kNoSmeterReply,
  kShortReply,
  kGarbage,
  kGarbageChance,
  kGarbageBeforeReply,
  kGarbageAfterCommand,
  kLatency,
  kSilentAfter,
  kHangupAfter,
  kAudio,
};

// A null flag makes getopt_long return the last column. The all-zero row ends the table and must
// stay last; option_name() skips it by its null name.
const option kOptions[] = {
    {"band", required_argument, nullptr, kBand},
    {"print-band", no_argument, nullptr, kPrintBand},
    {"seed", required_argument, nullptr, kSeed},
    {"delay", required_argument, nullptr, kDelay},
    {"frame-gap", required_argument, nullptr, kFrameGap},
    {"log", required_argument, nullptr, kLog},
    {"com", required_argument, nullptr, kCom},
    {"smeter-byte", required_argument, nullptr, kSmeterByte},
    {"spread", required_argument, nullptr, kSpread},
    {"no-reply", no_argument, nullptr, kNoReply},
    {"no-smeter-reply", no_argument, nullptr, kNoSmeterReply},
    {"short-reply", required_argument, nullptr, kShortReply},
    {"garbage", no_argument, nullptr, kGarbage},
    {"garbage-chance", required_argument, nullptr, kGarbageChance},
    {"garbage-before-reply", required_argument, nullptr, kGarbageBeforeReply},
    {"garbage-after-command", required_argument, nullptr, kGarbageAfterCommand},
    {"latency", required_argument, nullptr, kLatency},
    {"silent-after", required_argument, nullptr, kSilentAfter},
    {"hangup-after", required_argument, nullptr, kHangupAfter},
    {"audio", required_argument, nullptr, kAudio},
    {"help", no_argument, nullptr, 'h'},
    {nullptr, 0, nullptr, 0},
};

/// "--name" of an option, by the value getopt_long returns for it.
std::string option_name(int id) {
  // Also serves a missing value: getopt_long then leaves the option's table value in optopt, so
  // kBand comes back as "--band".
  for (const option& o : kOptions)
    if (o.name != nullptr && o.val == id) return std::string("--") + o.name;
  return std::string("-") + static_cast<char>(id);
}

Options parse(int argc, char** argv) {
  Options o;
  opterr = 0;  // the messages below name the option and the remedy
  // Holds optind as it was before the getopt_long call that ends the loop, which shows whether
  // that call stepped over "--". With "--seed 3 -- korvel /1", before is 3 and optind becomes 4,
  // and argv[3] is "--". With a stray word instead, optind stays equal to before.
  int before = optind;
  // "+": options end at the first word that is not one; ":": a missing value
  // is told apart from an unknown option.
  for (int id; (id = getopt_long(argc, argv, "+:h", kOptions, nullptr)) != -1; before = optind) {
    const std::string a = option_name(id);
    switch (id) {
      case '?':
        usage_error(std::string("unknown option '") + argv[optind - 1] + "'");
      case ':':
        usage_error(option_name(optopt) + " needs a value");
      case 'h':
        std::fputs(kUsage, stdout);
        std::exit(0);
      case kPrintBand:
        std::fputs(default_band_text().c_str(), stdout);
        std::exit(0);
      case kBand:
        // Caught here so that a bad band file ends like any other bad option, with status 2 and
        // the file, line and field in the message.
        try {
          o.band = load_band_file(optarg);
        } catch (const BandError& e) {
          usage_error(e.what());
        }
        break;
      case kSeed:
        o.settings.seed = number<std::uint32_t>(a, optarg, 0, 4294967295u);
        break;
      case kDelay:
        // Options give milliseconds, the model works in seconds: "5" becomes 0.005.
        o.settings.processing_delay = number<double>(a, optarg, 0, 60000) / 1000;
        break;
      case kFrameGap:
        o.settings.frame_gap = number<double>(a, optarg, 0, 60000) / 1000;
        break;
      case kCom:
        o.com_variable = number<int>(a, optarg, 1, 2) == 1 ? "KORVEL_COM1" : "KORVEL_COM2";
        break;
      case kLog:
        o.log_path = optarg;
        break;
      case kSmeterByte:
        o.settings.fixed_smeter_byte = static_cast<std::uint8_t>(number<int>(a, optarg, 0, 255));
        break;
      case kSpread:
        o.settings.smeter_spread_percent = number<double>(a, optarg, 0, 100);
        break;
      case kNoReply:
        o.faults.no_reply = true;
        break;
      case kNoSmeterReply:
        o.faults.no_smeter_reply = true;
        break;
      case kShortReply:
        o.faults.short_reply = number<int>(a, optarg, 1, 4);
        break;
      case kGarbage:
        // Sets the same field as --garbage-chance, so the later of the two on the command line
        // wins.
        o.faults.garbage_chance = 0.25;
        break;
      case kGarbageChance:
        o.faults.garbage_chance = number<double>(a, optarg, 0, 1);
        break;
      case kGarbageBeforeReply:
        o.faults.garbage_before_reply = number<int>(a, optarg, 0, 64);
        break;
      case kGarbageAfterCommand:
        o.faults.garbage_after_command = number<int>(a, optarg, 0, 64);
        break;
      case kLatency:
        o.faults.latency = number<double>(a, optarg, 0, 60000) / 1000;
        break;
      case kSilentAfter:
        o.faults.silent_after = number<long>(a, optarg, 0, 1'000'000'000);
        break;
      case kHangupAfter:
        o.faults.hangup_after = number<long>(a, optarg, 0, 1'000'000'000);
        break;
      case kAudio:
        // An empty sink name means no audio in Options, so an empty value would otherwise be taken
        // as if the option had not been given.
        if (*optarg == '\0') usage_error("--audio needs a sink's name, or default");
        o.audio_sink = optarg;
        break;
    }
  }
  // The options ended either at "--" (getopt_long stepped over it) or at a word
  // that is not an option.
  const bool dashes = optind == before + 1 && std::strcmp(argv[before], "--") == 0;
  if (!dashes && optind < argc) usage_error(std::string("unknown option '") + argv[optind] + "'");
  if (dashes) {
    for (int j = optind; j < argc; ++j) o.command.push_back(argv[j]);
    if (o.command.empty()) usage_error("no command after --");
  }
  o.settings.keep_log = false;  // the log goes to its file as it grows
  return o;
}

// Written by on_signal() and read by the serving side. A byte stays in the pipe until it is read,
// so a signal that lands just before a poll still wakes it.
int wake_pipe[2] = {-1, -1};
volatile sig_atomic_t got_stop = 0;     // SIGINT/SIGTERM/SIGHUP without a command
volatile sig_atomic_t got_child = 0;    // SIGCHLD
volatile sig_atomic_t forward_sig = 0;  // a signal someone sent us, for the command
// Stays -1 when there is no command; on_signal() uses this to choose between stopping the
// simulator and passing the signal on.
pid_t child_pid = -1;

// Runs in signal context, so it keeps to flags and write(). With a command, SIGTERM and SIGHUP are
// always passed on, but SIGINT and SIGQUIT only when si_code shows that a process sent them; the
// terminal's own go to the whole foreground group, and the command would get them twice.
void on_signal(int sig, siginfo_t* info, void*) {
  const int saved = errno;
  if (sig == SIGCHLD) {
    got_child = 1;
  } else if (child_pid < 0) {
    got_stop = 1;
  } else if (info->si_code == SI_USER || info->si_code == SI_QUEUE ||
             (sig != SIGINT && sig != SIGQUIT)) {
    // Ctrl-C and Ctrl-\ typed at the terminal reach the command by themselves.
    forward_sig = sig;
  }
  const char b = static_cast<char>(sig);
  (void)!write(wake_pipe[1], &b, 1);
  // write() may change errno, which the interrupted code could be about to test.
  errno = saved;
}

void install_signals() {
  // Non-blocking, so a full pipe cannot hang the handler; losing that byte does no harm, as those
  // already waiting wake the reader. Close-on-exec keeps both ends out of the command.
  if (pipe2(wake_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    std::perror("ft736r-sim: pipe");
    std::exit(1);
  }
  struct sigaction sa {};
  sa.sa_sigaction = on_signal;
  // SA_SIGINFO supplies the si_code that on_signal() tests. SA_RESTART resumes many interrupted
  // calls, but poll() still returns early with EINTR.
  sa.sa_flags = SA_SIGINFO | SA_RESTART;
  sigemptyset(&sa.sa_mask);
  for (int sig : {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGCHLD}) sigaction(sig, &sa, nullptr);
  signal(SIGPIPE, SIG_IGN);
}

// Follows the shell's convention for a command killed by a signal: SIGTERM, 15, gives 143.
int exit_status_of(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  Options o = parse(argc, argv);
  Transceiver radio(o.band, o.settings, o.faults);
  std::FILE* log = nullptr;
  if (!o.log_path.empty()) {
    log = std::fopen(o.log_path.c_str(), "ae");  // not for the command
    if (!log) {
      std::fprintf(stderr, "ft736r-sim: cannot write %s: %s\n", o.log_path.c_str(),
                   std::strerror(errno));
      return 2;
    }
    // Flushed after each entry, so another process can follow the file while the radio runs. The
    // log may be closed only after serve() has returned.
    radio.on_log = [log](const LogEntry& e) {
      std::fprintf(log, "%s\n", format_log_entry(e).c_str());
      std::fflush(log);
    };
  }
  std::optional<SpeakerOutput> speaker;
  if (!o.audio_sink.empty()) {
    speaker.emplace(o.band, o.audio_sink);
    std::string why;
    // Tried before the line exists, so an unusable sink ends the run before any client or command
    // starts.
    if (!speaker->check(why)) {
      std::fprintf(stderr, "ft736r-sim: --audio %s: cannot play there: %s\n", o.audio_sink.c_str(),
                   why.c_str());
      return 2;
    }
    // Each frame the radio takes or answers may change what its speaker sounds.
    radio.after_frame = [&radio, &speaker] {
      speaker->heard(audible_signal(radio.band, radio.frequency_hz(), radio.squelch_signal()));
    };
    speaker->start(std::chrono::steady_clock::now());
  }
  install_signals();
  try {
    PtyLine line;
    if (o.command.empty()) {
      std::printf("%s\n", line.path().c_str());
      // Standard output to a pipe is buffered, and serve() does not return until the end; without
      // the flush a program waiting for the path would not get it.
      std::fflush(stdout);
      serve(line, radio, wake_pipe[0], [] { return got_stop != 0; });
      if (log) std::fclose(log);
      return 0;
    }
    // execvp() needs a null pointer after the last argument.
    o.command.push_back(nullptr);
    child_pid = fork();
    if (child_pid < 0) {
      std::perror("ft736r-sim: fork");
      return 1;
    }
    if (child_pid == 0) {
      // Set in the child only, so the simulator's own environment is unchanged.
      setenv(o.com_variable, line.path().c_str(), 1);
      // An ignored signal stays ignored across exec, unlike a handled one, so the command would
      // otherwise inherit the simulator's SIGPIPE setting.
      signal(SIGPIPE, SIG_DFL);
      execvp(o.command[0], o.command.data());
      std::fprintf(stderr, "ft736r-sim: cannot run %s: %s\n", o.command[0], std::strerror(errno));
      // Reached only when execvp() fails. _exit() leaves out the exit handlers and stdio flushing
      // that belong to the parent; 127 is the shell's status for a command not found.
      _exit(127);
    }
    int status = 0;
    bool done = false;
    // The stop callback for serve(), also called directly after a hang-up. It does the work the
    // handler only noted: passes on a signal, then collects the command's status.
    const auto child_done = [&] {
      if (forward_sig != 0) {
        kill(child_pid, forward_sig);
        forward_sig = 0;
      }
      if (got_child != 0) {
        // Cleared before waitpid(), so a SIGCHLD arriving meanwhile is not lost. WNOHANG matters
        // because SIGCHLD also comes when the command is merely suspended; waitpid() then returns
        // 0 and done stays false.
        got_child = 0;
        done = waitpid(child_pid, &status, WNOHANG) == child_pid;
      }
      return done;
    };
    if (serve(line, radio, wake_pipe[0], child_done) == ServeEnd::kHungUp) {
      // The line is gone; wait for the command to notice and end.
      while (!done) {
        char b;
        pollfd p{wake_pipe[0], POLLIN, 0};
        // Sleeps until a signal arrives. The byte's value is not used, and child_done() runs even
        // when poll() was interrupted, since the flags may already be set.
        if (poll(&p, 1, -1) > 0) (void)!read(wake_pipe[0], &b, 1);
        child_done();
      }
    }
    if (log) std::fclose(log);
    // serve() ends with kStopped only once child_done() has returned true, and the loop above
    // waits for the same, so status is filled in on both paths.
    return exit_status_of(status);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "ft736r-sim: %s\n", e.what());
    return 1;
  }
}
