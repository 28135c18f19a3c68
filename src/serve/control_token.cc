#include "serve/control_token.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>

#include "base/trim.h"

namespace korvel {
namespace {

bool token_character(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
         std::string_view("-._~+/=").find(c) != std::string_view::npos;
}

std::optional<std::string> checked(std::string token, const std::string& where,
                                   std::string& problem) {
  if (token.size() < kShortestToken || token.size() > kLongestToken ||
      !std::all_of(token.begin(), token.end(), token_character)) {
    // Never the token itself: this goes to standard error.
    problem = where + ": the token is not 16 to 256 characters of letters, digits and -._~+/=";
    return std::nullopt;
  }
  return token;
}

}  // namespace

std::optional<std::string> load_control_token(const std::string& path, const char* environment,
                                              std::string& problem) {
  if (path.empty()) {
    if (environment == nullptr) {
      problem =
          "a token is needed: --control-token-file FILE, or KORVEL_CONTROL_TOKEN in the "
          "environment";
      return std::nullopt;
    }
    return checked(std::string(trim(environment, " \t\r\n")), "KORVEL_CONTROL_TOKEN", problem);
  }
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  struct stat st {};
  if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    if (fd >= 0) ::close(fd);
    problem = path + ": cannot read it as a file";
    return std::nullopt;
  }
  if ((st.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
    ::close(fd);
    problem = path + ": its group or others may read it: chmod 600 " + path;
    return std::nullopt;
  }
  std::string text;
  std::array<char, 512> block{};
  ssize_t n = 0;
  // A line of a token, bounded: a file of gigabytes is not read in.
  while (text.size() <= kLongestToken + 2 && (n = ::read(fd, block.data(), block.size())) > 0) {
    text.append(block.data(), static_cast<std::size_t>(n));
  }
  ::close(fd);
  text = text.substr(0, text.find('\n'));
  return checked(std::string(trim(text, " \t\r")), path, problem);
}

bool bearer_matches(std::string_view header, std::string_view token) {
  constexpr std::string_view kScheme = "Bearer ";
  if (token.empty() || header.size() != kScheme.size() + token.size()) return false;
  unsigned char differ = 0;
  for (std::size_t i = 0; i < kScheme.size(); ++i) {
    differ |= static_cast<unsigned char>(header[i] ^ kScheme[i]);
  }
  const std::string_view given = header.substr(kScheme.size());
  // Every byte looked at, whatever came before: no early end to time.
  for (std::size_t i = 0; i < token.size(); ++i) {
    differ |= static_cast<unsigned char>(given[i] ^ token[i]);
  }
  volatile unsigned char result = differ;
  return result == 0;
}

}  // namespace korvel
