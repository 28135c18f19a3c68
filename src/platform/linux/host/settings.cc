#include "platform/linux/host/settings.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "base/parse_number.h"
#include "base/trim.h"
#include "platform/linux/host/setting_table.h"

namespace korvel {

namespace {

struct FileSettings {
  std::string path;
  std::map<std::string, FileSetting> values;
};

std::optional<FileSettings>& file_settings() {
  static std::optional<FileSettings> loaded;
  return loaded;
}

const FileSettings& current_file() {
  if (!file_settings()) load_settings();
  return *file_settings();
}

/// Blanks, tabs and the CR of a line ended by CR LF.
constexpr std::string_view kWhite = " \t\r";

std::string known_keys_text() {
  std::string out;
  for (const std::string_view k : setting_keys()) {
    if (!out.empty()) out += ", ";
    out += k;
  }
  return out;
}

const char* env_value(std::string_view key) {
  const char* v = std::getenv(setting_variable(key).c_str());
  return v != nullptr && *v != '\0' ? v : nullptr;
}

/// "off" in any letter case: the setting is not set, whatever a file under it says.
bool is_off(std::string_view value) {
  constexpr std::string_view kOff = "off";
  return std::equal(value.begin(), value.end(), kOff.begin(), kOff.end(), [](char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) == b;
  });
}

/// The value a variable set to "off" stands for, in a message: the default in use.
std::string off_text(std::string_view said, const std::string& value_in_use) {
  std::string out(said);
  if (!value_in_use.empty()) out += ", default " + value_in_use;
  return out;
}

/// A configuration file is a few lines; a longer one is some other file (a log
/// named by mistake), and a device such as /dev/zero would never end.
constexpr off_t kLargestFile = off_t{64} * 1024;

const char* file_type_text(mode_t mode) {
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a file";
}

/// The whole file into `text`; 0 or the errno of the failure, or the reason
/// in `refused` for a file that is no configuration file.
int read_file(const std::string& path, std::string& text, std::string& refused) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return errno;
  struct stat st {};
  int err = fstat(fd, &st) != 0 ? errno : 0;
  if (err == 0 && S_ISDIR(st.st_mode)) err = EISDIR;
  if (err == 0 && !S_ISREG(st.st_mode)) {
    refused = std::string("not a regular file (") + file_type_text(st.st_mode) + ")";
  } else if (err == 0 && st.st_size > kLargestFile) {
    refused = "larger than " + std::to_string(kLargestFile) + " bytes (" +
              std::to_string(st.st_size) + "); a configuration file is a few lines";
  }
  char buf[4096];
  while (err == 0 && refused.empty()) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n > 0) {
      text.append(buf, static_cast<std::size_t>(n));
      // A file that grows while it is read.
      if (text.size() > static_cast<std::size_t>(kLargestFile)) {
        refused = "larger than " + std::to_string(kLargestFile) + " bytes";
      }
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      err = n < 0 ? errno : 0;
      break;
    }
  }
  ::close(fd);
  return err;
}

/// Text of a line as a message shows it: a control character, a byte beyond
/// ASCII (a byte-order mark, a no-break space) and the backslash as escapes.
std::string visible(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char ch : text) {
    const auto b = static_cast<unsigned char>(ch);
    if (b == '\\') {
      out += "\\\\";
    } else if (b >= 0x20 && b < 0x7F) {
      out += ch;
    } else {
      out += "\\x";
      out += kHex[b >> 4];
      out += kHex[b & 15];
    }
  }
  return out;
}

/// The line without a comment: "#" at its start, or after a blank or a tab.
std::string_view without_comment(std::string_view line) {
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '#' && (i == 0 || line[i - 1] == ' ' || line[i - 1] == '\t')) {
      return line.substr(0, i);
    }
  }
  return line;
}

}  // namespace

const std::vector<std::string_view>& setting_keys() {
  static const std::vector<std::string_view> keys = [] {
    std::vector<std::string_view> out;
    for (const SettingRow& row : setting_table()) out.push_back(row.key);
    return out;
  }();
  return keys;
}

namespace {

std::optional<int> reconnect_value(const std::string& text) {
  const std::optional<int> seconds = parse_number<int>(text);
  if (!seconds || *seconds < 0 || *seconds > kMostReconnectSeconds) return std::nullopt;
  return seconds;
}

}  // namespace

int reconnect_seconds() {
  const std::string text = setting("reconnect");
  return text.empty() ? 0 : reconnect_value(text).value_or(0);
}

std::string reconnect_problem() {
  const std::string text = setting("reconnect");
  if (text.empty() || reconnect_value(text)) return "";
  return "korvel: " + setting_text("reconnect", text) + ": not whole seconds 0.." +
         std::to_string(kMostReconnectSeconds) + " (0: a line that hangs up is not dialled again)";
}

std::string port_setting_key(int port) {
  return port == 1 || port == 2 ? "com" + std::to_string(port) : "";
}

std::string setting(std::string_view key) {
  if (const char* v = env_value(key)) return is_off(v) ? "" : v;
  const auto& values = current_file().values;
  const auto it = values.find(std::string(key));
  return it == values.end() || is_off(it->second.value) ? "" : it->second.value;
}

bool setting_from_environment(std::string_view key) {
  const char* v = env_value(key);
  return v != nullptr && !is_off(v);
}

std::string setting_text(std::string_view key, const std::string& value_in_use) {
  if (const char* v = env_value(key)) {
    if (is_off(v)) return off_text(setting_variable(key) + "=" + v, value_in_use);
    return setting_variable(key) + "=" + value_in_use;
  }
  const FileSettings& file = current_file();
  const auto it = file.values.find(std::string(key));
  if (it == file.values.end() || it->second.value.empty()) {
    return std::string(key) + " not set, default " + value_in_use;
  }
  const std::string where = " in " + file.path + ", line " + std::to_string(it->second.line);
  if (is_off(it->second.value)) {
    return off_text(std::string(key) + " = " + it->second.value + where, value_in_use);
  }
  return std::string(key) + " = " + value_in_use + where;
}

std::string settings_file_path() {
  // A relative XDG_CONFIG_HOME is to be ignored, as the XDG base directories say.
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  if (xdg != nullptr && xdg[0] == '/') return std::string(xdg) + "/korvel/korvel.conf";
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] != '\0') return std::string(home) + "/.config/korvel/korvel.conf";
  return "";
}

std::string parse_settings(std::string_view text, std::map<std::string, FileSetting>& out) {
  // Editors on some systems begin a UTF-8 file with a byte-order mark.
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
  int number = 0;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    const std::string_view raw = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    ++number;
    const std::string_view line = trim(without_comment(trim(raw, kWhite)), kWhite);
    const std::string where = "line " + std::to_string(number) + ": ";
    if (line.empty()) continue;
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) {
      return where + "no \"=\" in \"" + visible(line) + "\" (write key = value)";
    }
    const std::string key(trim(line.substr(0, eq), kWhite));
    if (find_setting(key) == nullptr) {
      return where + "unknown key \"" + visible(key) + "\" (known keys: " + known_keys_text() + ")";
    }
    if (out.count(key) != 0) {
      return where + key + " is already set on line " + std::to_string(out[key].line);
    }
    std::string value(trim(line.substr(eq + 1), kWhite));
    // A path in the file starts at the home directory as the shell's would.
    if (path_value(key, value) && (value == "~" || value.starts_with("~/"))) {
      const char* home = std::getenv("HOME");
      if (home == nullptr || *home == '\0') {
        return where + key + " = " + visible(value) + ", but HOME is not set";
      }
      value = std::string(home) + value.substr(1);
    }
    out[key] = FileSetting{std::move(value), number};
  }
  return "";
}

std::string load_settings() {
  FileSettings file;
  file.path = settings_file_path();
  file_settings() = file;  // a file that cannot be read sets nothing
  if (file.path.empty()) return "";
  std::string text;
  std::string refused;
  const int read_error = read_file(file.path, text, refused);
  if (!refused.empty()) return "korvel: " + file.path + ": cannot read it: " + refused;
  if (const int err = read_error) {
    if (err == ENOENT || err == ENOTDIR) return "";  // no configuration file: all defaults
    // A directory on the way that may not be searched is not this user's home
    // (HOME kept across su or setpriv): no file of theirs is there.
    struct stat st {};
    if (err == EACCES && stat(file.path.c_str(), &st) != 0) return "";
    return "korvel: " + file.path + ": cannot read it: " + std::strerror(err);
  }
  const std::string problem = parse_settings(text, file.values);
  if (!problem.empty()) return "korvel: " + file.path + ", " + problem;
  file_settings() = std::move(file);
  return "";
}

namespace {

/// Seconds, with a fraction, from `low` to `high` (the hold and hold_max settings).
std::optional<double> seconds_value(const std::string& text, double low, double high) {
  const std::optional<double> seconds = parse_number<double>(text);
  if (!seconds || !(*seconds >= low && *seconds <= high)) return std::nullopt;
  return seconds;
}

std::optional<double> hold_value(const std::string& text) {
  return seconds_value(text, kShortestHold, kLongestHold);
}

std::optional<double> hold_max_value(const std::string& text) {
  return seconds_value(text, kShortestHoldMax, kLongestHoldMax);
}

std::optional<double> priority_every_value(const std::string& text) {
  return seconds_value(text, kShortestPriorityEvery, kLongestPriorityEvery);
}

}  // namespace

double hold_seconds() {
  const std::string text = setting("hold");
  return text.empty() ? 0 : hold_value(text).value_or(0);
}

std::string hold_problem() {
  const std::string text = setting("hold");
  if (text.empty() || hold_value(text)) return "";
  return "korvel: " + setting_text("hold", text) +
         ": not a resume delay of 0.1 to 60 seconds (off: no hold)";
}

double hold_max_seconds() {
  const std::string text = setting("hold_max");
  return text.empty() ? 0 : hold_max_value(text).value_or(0);
}

std::string hold_max_problem() {
  const std::string text = setting("hold_max");
  if (text.empty() || hold_max_value(text)) return "";
  return "korvel: " + setting_text("hold_max", text) +
         ": not a longest hold of 1 to 86400 seconds (off: no limit)";
}

double priority_every_seconds() {
  const std::string text = setting("priority_every");
  if (text.empty()) return kDefaultPriorityEvery;
  return priority_every_value(text).value_or(kDefaultPriorityEvery);
}

std::string priority_every_problem() {
  const std::string text = setting("priority_every");
  if (text.empty() || priority_every_value(text)) return "";
  return "korvel: " + setting_text("priority_every", text) +
         ": not 0.5 to 60 seconds between priority looks (off: every 2 seconds)";
}

std::string station_name() {
  std::string name = setting("station");
  if (!name.empty()) return name;
  char host[256] = {};
  if (::gethostname(host, sizeof host - 1) != 0 || host[0] == '\0') return "korvel";
  name = host;
  return name.substr(0, name.find('.'));
}

}  // namespace korvel
