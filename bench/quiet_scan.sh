# Sourced by the benches of a quiet scan step (step_instructions.sh,
# step_footprint.sh, cpu_side_by_side.sh): the plan they scan, and a program
# run on its own simulator as a user runs korvel. The caller sets $sim to
# ft736r-sim.
#
# quiet_plan DIR: DIR/plan.dat, 60 frequencies from 144.000 MHz 25 kHz apart,
#   FM, dwell 100 ms; DIR/quiet.band, nothing on the air.
# on_simulator DIR COMMAND [SIM_OPTION...]: in DIR, in the background,
#   COMMAND on $sim's line with DIR's quiet.band, a 5 ms reply delay and the
#   options, under script(1) on a 25 x 80 xterm-256color terminal; COMMAND's
#   shell first writes its pid to DIR/pid. Sets on_simulator_pid.

quiet_plan() {
  local i
  {
    printf 'FM\r\n100\r\n'
    for ((i = 0; i < 60; i++)); do awk -v f=$((144000 + 25 * i)) 'BEGIN { printf "%.3f\r\n", f / 1000 }'; done
  } >"$1/plan.dat"
  echo "# nothing on the air" >"$1/quiet.band"
}

on_simulator() {
  local dir=$1 command=$2
  shift 2
  (cd "$dir" && TERM=xterm-256color LC_ALL=C.UTF-8 SHELL=/bin/sh script -qfe -c \
    "stty rows 25 cols 80; $sim --band quiet.band --delay 5 $* -- sh -c 'echo \$\$ >pid; exec $command'" \
    typescript </dev/null >/dev/null 2>&1) &
  on_simulator_pid=$!
}
