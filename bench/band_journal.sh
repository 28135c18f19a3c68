#!/usr/bin/env bash
# Writes a synthetic journal as korvel writes it: one run over FREQS
# frequencies (a range from 144.000 MHz in 12.5 kHz steps) for SECONDS, a
# pass every PASS_S seconds, until HITS hits are written (0: no limit). A few
# channels are busy (a beacon open in 61 % of the passes, a net for an hour
# every evening, a calling channel by day), the rest open now and then; the
# run is killed at the end (no end record) unless END=1.
#
#   bench/band_journal.sh FREQS SECONDS [PASS_S] [HITS] >journal.csv
set -euo pipefail
freqs=${1:?FREQS}
seconds=${2:?SECONDS}
pass_s=${3:-2}
hits=${4:-0}
awk -v F="$freqs" -v S="$seconds" -v P="$pass_s" -v H="$hits" -v E="${END:-0}" 'BEGIN {
  srand(7)
  id = "00000000c0ffee01"
  print "record,time,version,port,start_mhz,stop_mhz,step_khz,scan_file,count,mode,dwell_ms," \
        "frequency_mhz,frequency_khz,smeter,pass,action,ended,code,message,lost,run_id"
  t0 = 22 * 3600
  stop = 144000 + 12.5 * (F - 1)
  printf "run,2026-12-24T22:00:00+01:00,1.7.0,COM1=/dev/ttyUSB0,144.000,%d.%03d,12.5,,%d,FM,100,,,,,,,,,,%s\n",
         int(stop / 1000), int(stop % 1000), F, id
  beacon = int(F * 0.3); net = int(F * 0.55); call = int(F * 0.8)
  n = 0; pass = 0
  for (s = 0; s < S && (H == 0 || n < H); s += P) {
    pass++
    secs = t0 + s; day = 24 + int(secs / 86400); d = secs % 86400
    hour = int(d / 3600)
    stamp = sprintf("2026-12-%02dT%02d:%02d:%02d+01:00", day, hour, int(d / 60) % 60, d % 60)
    for (k = 0; k < F; k++) {
      open = 0
      if (k == beacon) open = rand() < 0.61
      else if (k == net) open = hour == 20 && rand() < 0.8
      else if (k == call) open = hour >= 7 && hour < 19 && rand() < 0.25
      else open = rand() < 0.002
      if (!open) continue
      khz = 144000 + 12.5 * k
      printf "hit,%s,,,,,,,,,,%d.%03d,%.1f,%d,%d,,,,,,%s\n", stamp, int(khz / 1000), int(khz % 1000),
             khz, 20 + int(rand() * 61), pass, id
      if (H > 0 && ++n >= H) break
    }
  }
  if (E == 1) printf "end,%s,,,,,,,,,,,,,%d,,esc,,,0,%s\n", stamp, pass, id
}'
