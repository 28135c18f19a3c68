// korvel: a logging frequency scanner for the Yaesu FT-736R.
#include "platform/linux/real_machine.h"
#include "program/host_command.h"
#include "program/main_sequence.h"

int main(int argc, char** argv) {
  if (const auto status = korvel::answer_host_command(argc, argv, stdout, stderr)) return *status;
  const std::string tail = korvel::typed_command_line_tail(argc - 1, argv + 1);
  auto machine = korvel::make_real_machine();
  return korvel::run_program(*machine, tail);
}
