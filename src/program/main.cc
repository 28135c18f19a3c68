// korvel: a logging frequency scanner for the Yaesu FT-736R.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "outputs/mqtt_output.h"
#include "outputs/output_table.h"
#include "plan/channel_names.h"
#include "plan/lockout_list.h"
#include "plan/priority_list.h"
#include "platform/linux/host/settings.h"
#include "platform/linux/real_journal.h"
#include "platform/linux/real_lockout_file.h"
#include "platform/linux/real_machine.h"
#include "platform/linux/real_names_file.h"
#include "program/host_command.h"
#include "program/main_sequence.h"

namespace {
// An end that is none of the program's own (sysexits' EX_SOFTWARE).
constexpr int kInternalError = 70;
// A run that ended as asked but could not write every record to its journal.
constexpr int kRecordsLost = 3;

/// The lockout setting's file, read and checked; false after a message on `err`.
bool open_lockout_setting(std::unique_ptr<korvel::LockoutSink>& lockout, std::FILE* err) {
  const std::string path = korvel::setting("lockout");
  if (path.empty()) return true;
  const std::string source = korvel::setting_text("lockout", path);
  std::string reason;
  lockout = korvel::open_lockout_file(path, reason);
  if (!lockout) {
    std::fprintf(err, "korvel: cannot read the lockout file %s (%s): %s\n", path.c_str(),
                 source.c_str(), reason.c_str());
    return false;
  }
  korvel::LockoutList list;
  const std::string fault = list.parse(lockout->text());
  if (!fault.empty()) {
    std::fprintf(err, "korvel: lockout file %s (%s), %s\n", path.c_str(), source.c_str(),
                 fault.c_str());
    return false;
  }
  return true;
}

/// Ten lines with comments fit many times over; a larger file is no priority file.
constexpr std::size_t kMostPriorityFileBytes = std::size_t{64} * 1024;

/// The text of the priority file, or "" and why not: a regular file only,
/// opened without blocking, so a FIFO in its place cannot hang the start.
std::optional<std::string> read_priority_file(const std::string& path, std::string& reason) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    reason = std::strerror(errno);
    return std::nullopt;
  }
  std::string text;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    reason = "not a regular file";
  } else {
    char buffer[4096];
    for (;;) {
      const ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) reason = std::strerror(errno);
      if (n <= 0) break;
      text.append(buffer, static_cast<std::size_t>(n));
      if (text.size() > kMostPriorityFileBytes) {
        reason = "larger than 64 KiB";
        break;
      }
    }
  }
  ::close(fd);
  if (!reason.empty()) return std::nullopt;
  return text;
}

/// The priority setting's channels, read and checked; false after a message on `err`.
bool read_priority_setting(std::vector<float>& khz, std::FILE* err) {
  const std::string path = korvel::setting("priority");
  if (path.empty()) return true;
  const std::string source = korvel::setting_text("priority", path);
  std::string reason;
  const std::optional<std::string> text = read_priority_file(path, reason);
  if (!text) {
    std::fprintf(err, "korvel: cannot read the priority file %s (%s): %s\n", path.c_str(),
                 source.c_str(), reason.c_str());
    return false;
  }
  const std::string fault = korvel::parse_priority_channels(*text, khz);
  if (!fault.empty()) {
    std::fprintf(err, "korvel: priority file %s (%s), %s\n", path.c_str(), source.c_str(),
                 fault.c_str());
    return false;
  }
  return true;
}

/// The names setting's file, read and checked into `names`; false after a message on `err`.
bool read_names_setting(korvel::ChannelNames& names, bool& named, std::FILE* err) {
  const std::string path = korvel::setting("names");
  named = !path.empty();
  if (!named) return true;
  const std::string source = korvel::setting_text("names", path);
  std::string reason;
  const std::optional<std::string> text = korvel::read_names_file(path, reason);
  if (!text) {
    std::fprintf(err, "korvel: cannot read the names file %s (%s): %s\n", path.c_str(),
                 source.c_str(), reason.c_str());
    return false;
  }
  if (const std::string fault = names.parse(*text); !fault.empty()) {
    std::fprintf(err, "korvel: names file %s (%s), %s\n", path.c_str(), source.c_str(),
                 fault.c_str());
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  // The machine is gone (terminal and line restored, CAT off sent) before a
  // message is written on the normal screen.
  try {
    if (const auto status = korvel::answer_host_command(argc, argv, stdout, stderr)) return *status;
    const std::string tail = korvel::typed_command_line_tail(argc - 1, argv + 1);
    // The lockout and priority files are read before anything starts: a line that
    // cannot be read stops the run.
    korvel::RunSetup setup;
    std::unique_ptr<korvel::LockoutSink> lockout;
    if (!open_lockout_setting(lockout, stderr)) return 1;
    setup.steering.lockout = lockout.get();
    setup.steering.hold_seconds = korvel::hold_seconds();
    setup.steering.hold_max_seconds = korvel::hold_max_seconds();
    if (!read_priority_setting(setup.steering.priority_khz, stderr)) return 1;
    setup.steering.priority_every_seconds = korvel::priority_every_seconds();
    // So is the names file, and for the same reason.
    korvel::ChannelNames names;
    bool named = false;
    if (!read_names_setting(names, named, stderr)) return 1;
    if (named) setup.steering.names = &names;
    // The outputs are opened before the terminal and the port: a run that cannot keep its
    // journal never starts. They outlive the machine: a broker may wait to drain at the end,
    // and says what it could not send once the terminal is back.
    std::string control_fault;
    if (!korvel::control_setting_usable(control_fault)) {
      std::fprintf(stderr, "%s\n", control_fault.c_str());
      return 1;
    }
    korvel::Outputs outputs;
    if (!outputs.open(korvel::output_rows(), korvel::host_records(), stderr)) return 1;
    setup.outputs = outputs.observers();
    setup.steering.commands = outputs.commands();
    int status = 0;
    {
      auto machine = korvel::make_real_machine();
      status = korvel::run_program(*machine, tail, setup);
    }
    // Said once the terminal is back, after what the machine had to say.
    if (outputs.close() > 0 && status == 0) status = kRecordsLost;
    if (korvel::CommandQueue* commands = outputs.commands()) {
      if (const long n = commands->refused(); n > 0) {
        std::fprintf(stderr, "korvel: %ld command%s from the broker refused\n", n,
                     n == 1 ? "" : "s");
      }
    }
    return status;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "korvel: ended by an internal error: %s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "korvel: ended by an internal error\n");
  }
  return kInternalError;
}
