# Sourced by the report benchmarks: make_journal HITS FILE writes a synthetic
# journal of one run over 200 frequencies, 50 hits a second, with run ids.
make_journal() {  # hits file
  awk -v n="$1" '
  # The civil date of a day counted from 1970-01-01 (valid at any count of hits).
  function civil(z,   era, doe, yoe, y, doy, mp, d, m) {
    z += 719468; era = int(z / 146097); doe = z - era * 146097
    yoe = int((doe - int(doe / 1460) + int(doe / 36524) - int(doe / 146096)) / 365)
    y = yoe + era * 400; doy = doe - (365 * yoe + int(yoe / 4) - int(yoe / 100))
    mp = int((5 * doy + 2) / 153); d = doy - int((153 * mp + 2) / 5) + 1
    m = mp < 10 ? mp + 3 : mp - 9
    return sprintf("%04d-%02d-%02d", m <= 2 ? y + 1 : y, m, d)
  }
  function stamp(s,   secs) {  # s seconds after 22:00 on 2026-12-24
    secs = 22 * 3600 + s
    return sprintf("%sT%02d:%02d:%02d+01:00", civil(20811 + int(secs / 86400)),
                   int(secs % 86400 / 3600), int(secs / 60) % 60, secs % 60)
  }
  BEGIN {
    id = "00000000c0ffee01"
    print "record,time,version,port,start_mhz,stop_mhz,step_khz,scan_file,count,mode,dwell_ms," \
          "frequency_mhz,frequency_khz,smeter,pass,action,ended,code,message,lost,run_id"
    print "run," stamp(0) ",1.7.0,COM1=/dev/ttyUSB0,144.000,148.975,25,,200,FM,100,,,,,,,,,," id
    for (i = 0; i < n; i++) {
      s = int(i / 50); k = (i * 7919) % 200
      khz = 144000 + 25 * k
      printf "hit,%s,,,,,,,,,,%.3f,%d,%d,%d,,,,,,%s\n", stamp(s), khz / 1000, khz, 20 + (i % 61),
             1 + int(i / 200), id
    }
    print "end," stamp(int(n / 50) + 60) ",,,,,,,,,,,,," int(n / 200) ",,esc,,,0," id
  }' >"$2"
}
