// settings-docs: writes the settings' blocks of the given documents from the
// table of settings (scripts/update_settings_docs runs it on the manual and
// the guide). Not installed: a tool of the source tree.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/linux/host/setting_docs.h"
#include "platform/linux/host/setting_table.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: settings-docs FILE...\n");
    return 2;
  }
  int status = 0;
  for (int i = 1; i < argc; ++i) {
    const char* path = argv[i];
    std::ifstream in(path, std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "settings-docs: cannot read %s\n", path);
      status = 1;
      continue;
    }
    std::ostringstream text;
    text << in.rdbuf();
    const korvel::SettingsDocument doc =
        korvel::with_settings_blocks(text.str(), korvel::setting_table());
    if (!doc.problem.empty() || doc.blocks == 0) {
      std::fprintf(
          stderr, "settings-docs: %s: %s\n", path,
          doc.blocks == 0 && doc.problem.empty() ? "no settings block" : doc.problem.c_str());
      status = 1;
      continue;
    }
    if (doc.text == text.str()) {
      std::printf("%s: up to date\n", path);
      continue;
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << doc.text;
    out.close();
    if (!out) {
      std::fprintf(stderr, "settings-docs: cannot write %s\n", path);
      status = 1;
      continue;
    }
    std::printf("%s: written\n", path);
  }
  return status;
}
