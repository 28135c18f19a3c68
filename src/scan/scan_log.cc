// The scan log: heard frequencies kept in ascending order, each row shown live
// on its page of the results area, and handed out to be saved or printed.
#include "scan/scan_log.h"

#include "control/error_handlers.h"
#include "control/keys_line.h"
#include "control/state.h"
#include "log/freq_text.h"
#include "log/scan_log_table.h"
#include "platform/console.h"
#include "platform/errors.h"
#include "platform/numbers.h"
#include "radio/queries.h"
#include "results/print_results.h"
#include "results/save_results.h"

namespace korvel {

namespace {

const std::string kClearing(38, ' ');

bool is_save_action(const std::string& action) {
  return action == "S" || action == "W" || action == "F" || action == "Y";
}

/// Writes entry k at its place: page and slot from log_position, then the
/// frequency, hits, both readings and both times on their tab stops.
void draw_row(int k, bool clearing) {
  ScanLogTable& t = scan_log_table;
  float index = static_cast<float>(k);
  float slot = 0;
  log_position(index, slot);
  float row = 0;
  float c = 0;
  if (slot > 19) {
    row = slot - 16;
    c = 43;
  } else {
    row = slot + 3;
    c = 2;
  }
  locate(row, c);
  if (clearing) {
    print(kClearing);
    locate(row, c);
  }
  print(freq_screen_text(t.frequency[k]));
  print_tab(c + 8);
  print_number(t.hits[k]);
  print_tab(c + 14);
  print_number(t.smeter_min[k]);
  print_tab(c + 19);
  print_number(t.smeter_max[k]);
  print_tab(c + 26);
  print(t.first_heard[k]);
  print(" ");
  print(t.last_heard[k]);
}

/// A new entry at row k: one hit, both readings and both times the same.
void fill_row(int k, float frequency, float smeter_value, const std::string& time_text) {
  ScanLogTable& t = scan_log_table;
  t.frequency[k] = frequency;
  store_integer(t.smeter_min[k], smeter_value);
  store_integer(t.smeter_max[k], smeter_value);
  t.first_heard[k] = time_text;
  t.last_heard[k] = time_text;
  t.hits[k] = 1;
}

void copy_row(int from, int to) {
  ScanLogTable& t = scan_log_table;
  t.frequency[to] = t.frequency[from];
  t.smeter_min[to] = t.smeter_min[from];
  t.smeter_max[to] = t.smeter_max[from];
  t.first_heard[to] = t.first_heard[from];
  t.last_heard[to] = t.last_heard[from];
  t.hits[to] = t.hits[from];
}

void log_hit(float& frequency, float& smeter_value, std::string& time_text, float& max_page) {
  ScanLogTable& t = scan_log_table;
  last_error = 0;
  t.frequency[0] = 0;
  t.log_limit = (max_page == 3) ? 151 : 303;
  view_reset();
  time_text = time_text.substr(0, 5);

  for (int i = 1; i <= t.log_count; ++i) {
    if (t.frequency[i] != frequency) continue;
    merge_hit(t.smeter_min[i], t.smeter_max[i], t.last_heard[i], t.hits[i], smeter_value, time_text,
              int16_t{999}, [](int16_t& to, float v) { store_integer(to, v); });
    draw_row(i, true);
    return;
  }

  if (t.log_limit < t.log_count) {
    locate(24, 1);
    print(freq_screen_text(frequency));
    print("  ");
    print(smeter());
    print(" - scan log full      ");
    return;
  }

  if (t.frequency[t.log_count] < frequency) {
    t.log_count = static_cast<int16_t>(t.log_count + 1);
    fill_row(t.log_count, frequency, smeter_value, time_text);
    draw_row(t.log_count, false);
    return;
  }

  // Move every row above the new frequency one place on, redrawing each at its
  // new place before the next one moves.
  const int j = t.log_count;
  t.log_count = static_cast<int16_t>(t.log_count + 1);
  for (int i = j; i >= 1; --i) {
    if (t.frequency[i] > frequency) {
      copy_row(i, i + 1);
      draw_row(i + 1, true);
    }
    if (t.frequency[i - 1] < frequency) {
      fill_row(i, frequency, smeter_value, time_text);
      draw_row(i, true);
      return;
    }
  }
  // Only a frequency not above the sentinel's 0 gets here: it goes first rather
  // than leaving row 1 doubled.
  fill_row(1, frequency, smeter_value, time_text);
  draw_row(1, true);
}

/// A reading within a hold: the row's readings and last time, its hits kept.
void log_hold_reading(float frequency, float smeter_value, std::string& time_text) {
  ScanLogTable& t = scan_log_table;
  time_text = time_text.substr(0, 5);
  for (int i = 1; i <= t.log_count; ++i) {
    if (t.frequency[i] != frequency) continue;
    int16_t hits = t.hits[i];
    merge_hit(t.smeter_min[i], t.smeter_max[i], t.last_heard[i], hits, smeter_value, time_text,
              int16_t{0}, [](int16_t& to, float v) { store_integer(to, v); });
    draw_row(i, true);
    return;
  }
}

}  // namespace

void scan_log(float& frequency, float& smeter_value, std::string& time_text, std::string& action,
              float& top_page, std::string& mode_text) {
  install_scan_log_handler();
  ScanLogTable& t = scan_log_table;
  if (action == "H") {
    log_hold_reading(frequency, smeter_value, time_text);
    return;
  }
  if (t.log_count == 0 && action != "U") {
    color(0, 3);
    show_row_message("- Scan table is empty" + std::string(17, ' '), 1000);
    return;
  }
  if (is_save_action(action) && t.log_count > 0) {
    save_results(t.frequency, t.smeter_min, t.smeter_max, t.first_heard, t.last_heard, t.hits,
                 t.log_count, action, mode_text);
    return;
  }
  if (action == "P" && t.log_count > 0) {
    print_results(t.frequency, t.smeter_min, t.smeter_max, t.first_heard, t.last_heard, t.hits,
                  t.log_count);
    return;
  }
  log_hit(frequency, smeter_value, time_text, top_page);
}

void log_position(float& index, float& slot) {
  float page = 0;
  if (index < 39) {
    page = 0;
    slot = index;
  } else {
    bool placed = false;
    for (float p = 1; p <= 6; p += 1) {
      if (index > 38 * p && index < 38 * p + 39) {
        page = p;
        slot = index - 38 * p;
        placed = true;
      }
    }
    if (!placed && index > 266) {
      page = 7;
      slot = index - 266;
    }
  }
  select_page(page, shown_page);
  entry_page = page;
}

}  // namespace korvel
