#include "radio/port_check.h"

#include "control/cat_switch.h"
#include "control/keys.h"
#include "control/state.h"
#include "platform/channels.h"
#include "platform/console.h"
#include "platform/errors.h"
#include "platform/keyboard.h"
#include "platform/numbers.h"
#include "platform/serial_channel.h"
#include "radio/cat.h"
#include "radio/queries.h"

namespace korvel {
namespace {

void write_lines(std::initializer_list<const char*> lines) {
  for (const char* line : lines) {
    print(line);
    print_line();
  }
}

/// Ends the program before the scan: the port closes, CAT is left as it is.
[[noreturn]] void end_program() {
  close_all();
  throw ProgramEnd{kEndedOnError};
}

/// Opens the port and takes the file name: the switch is expected at the end.
bool open_port_of_switch(const std::string& command_line, const char* port_switch,
                         const char* settings, std::string& file_name) {
  if (command_line.find(port_switch) == std::string::npos) return false;
  open_serial(settings);
  if (command_line.size() > 2) file_name = command_line.substr(0, command_line.size() - 2);
  return true;
}

}  // namespace

void open_cat_port(const std::string& command_line, std::string& file_name) {
  cls();
  color(0, 7);
  print("Korvel Version 1.7");
  print_line();
  color(7, 0);

  if (command_line.empty() || command_line.find('/') == std::string::npos) {
    write_lines({"Comport not specified.", "Run with comport switch", "      KORVEL /x",
                 "x=1 for COM 1 or x=2 for COM 2.", "Run: 'KORVEL ?' for help."});
    end_program();
  }

  const bool com1 = open_port_of_switch(command_line, "/1", "COM1:4800,N,8,2,CS,DS,CD", file_name);
  const bool com2 = open_port_of_switch(command_line, "/2", "COM2:4800,N,8,2,CS,DS,CD", file_name);
  if (!com1 && !com2) {
    write_lines({"", "- invalid comport.", "- RUN 'KORVEL ?' for help."});
    end_program();
  }

  cat_port = com1 ? 1 : 2;
  send_cat_on();
  // From now on a termination signal takes the ESC path: CAT off, then the end.
  set_interrupt_action([] { quit(); });

  if (char_code(squelch_status()) == kSquelchNoReply) {
    write_lines({"", "- Squelch not responding.", "- Is comport connected to CAT?"});
    end_program();
  }
  serial_print(command_8e(), false);
}

}  // namespace korvel
