// The run's records as InfluxDB 1.x line protocol: one point a record in the
// measurement korvel, tagged with the station and the record's kind, dated in
// nanoseconds by the record's time.
//
//   korvel,station=shack,kind=hit frequency_mhz=145.0125,s_meter=30,hits=1i,
//       duration_s=0.1,pass=3i,run_id="1a0bd24086e93946" 1798801323000000000
//
// A run, hit, lockout, line and end record each become a point; a save (a
// file written on this disk) is left out. A hit's duration_s is its hold's
// time on air with the hold setting, else the run's dwell: the time the scan
// heard it. InfluxDB keeps one point per series and time, and the journal's
// times are whole seconds: points of a kind in the same second are set apart
// by one nanosecond each, in the order they came.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "journal/record_form.h"

namespace korvel {

/// True when `station` can stand as a tag value: not empty, no control
/// character and no backslash (which the line protocol reads as an escape).
bool influx_tag_value(std::string_view station);

/// The form of points tagged with `station` (influx_tag_value).
std::unique_ptr<RecordForm> influx_form(std::string_view station);

}  // namespace korvel
