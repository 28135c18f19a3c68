#include "serve/serve_model.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <sstream>

#include "base/parse_number.h"
#include "log/freq_text.h"
#include "report/band_svg.h"
#include "report/plan_text.h"
#include "serve/clip_file.h"
#include "serve/pause_state.h"

namespace korvel {
namespace {

using C = JournalColumn;

std::string stamp(const JournalTime& t) {
  return t.date + " " + t.time;
}

std::string checked_hit(const JournalRecord& r, float& khz, float& smeter, int32_t& pass) {
  const auto k = parse_number<float>(field(r, C::frequency_khz));
  const auto s = parse_number<float>(field(r, C::smeter));
  const auto p = parse_number<int32_t>(field(r, C::pass));
  if (!k || !std::isfinite(*k) || *k <= 0 || *k >= 10'000'000) return "bad frequency_khz";
  if (!s || !std::isfinite(*s)) return "bad smeter";
  if (!p || *p < 0) return "bad pass";
  khz = *k;
  smeter = *s;
  pass = *p;
  return "";
}

/// 145.0125 for 145012.5 kHz, 145.030 for 145030: three decimals at least, and the fraction kept.
std::string mhz_text(float khz) {
  char text[32];
  std::snprintf(text, sizeof text, "%.4f", static_cast<double>(khz) / 1000.0);
  std::string t = text;
  if (t.back() == '0') t.pop_back();
  return t;
}

/// A clip record's own fields sound: its file's name, its length and whether it was cut.
std::string checked_clip(const JournalRecord& r, float& khz) {
  const auto k = parse_number<float>(field(r, C::frequency_khz));
  if (!k || !std::isfinite(*k) || *k <= 0 || *k >= 10'000'000) return "bad frequency_khz";
  const auto ms = parse_number<int64_t>(field(r, C::dwell_ms));
  if (!ms || *ms < 0) return "bad clip length";
  if (!clip_name_sound(field(r, C::scan_file))) return "bad clip file name";
  if (field(r, C::action) != "whole" && field(r, C::action) != "cut") return "bad action";
  khz = *k;
  return "";
}

/// A clip's name in a URL's path: its "/" kept, any other byte but the unreserved ones escaped.
std::string url_escaped(std::string_view text, bool keep_slash) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (std::isalnum(u) || c == '-' || c == '.' || c == '_' || c == '~' ||
        (keep_slash && c == '/')) {
      out += c;
    } else {
      out += '%';
      out += kHex[u >> 4];
      out += kHex[u & 15];
    }
  }
  return out;
}

std::string dumped(const nlohmann::json& j) {
  return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

LiveModel::Station& LiveModel::station_of(const std::string& name) {
  if (const auto it = stations_.find(name); it != stations_.end()) return it->second;
  if (stations_.size() >= most_stations_ && !stations_.empty()) {
    const auto quietest = std::min_element(
        stations_.begin(), stations_.end(),
        [](const auto& a, const auto& b) { return a.second.heard < b.second.heard; });
    forget(quietest);
    ++dropped_;
  }
  return stations_[name];
}

bool LiveModel::past_bounds(const std::string& station, const std::string& id, bool hit,
                            float khz) const {
  const auto it = stations_.find(station);
  const bool new_run = it == stations_.end() || !it->second.ids.contains(id);
  const bool new_frequency = hit && (it == stations_.end() || !it->second.rows.contains(khz));
  return (new_run && runs_ >= kLiveRuns) || (new_frequency && frequencies_ >= kLiveFrequencies);
}

void LiveModel::forget(std::map<std::string, Station>::iterator it) {
  runs_ -= it->second.runs.size();
  frequencies_ -= it->second.rows.size();
  stations_.erase(it);
}

void LiveModel::changed() {
  ++version_;
  change_.notify_all();
}

std::string LiveModel::take(const std::string& station, const JournalRecord& r, int clips_folder) {
  const auto when = parse_journal_time(field(r, C::time));
  std::string fault;
  if (!when) fault = "bad time \"" + field(r, C::time) + "\"";
  float khz = 0;
  float smeter = 0;
  int32_t pass = 0;
  const std::string& kind = field(r, C::record);
  const std::string& action = field(r, C::action);
  const bool held = kind == "hold";
  if (fault.empty() && (kind == "hit" || held)) fault = checked_hit(r, khz, smeter, pass);
  if (fault.empty() && held && action != "reading" && action != "end") fault = "bad action";
  if (fault.empty() && kind == "clip") fault = checked_clip(r, khz);
  if (!fault.empty()) return fault;
  if (kind != "run" && kind != "hit" && !held)
    pass = parse_number<int32_t>(field(r, C::pass)).value_or(0);

  const std::lock_guard lock(mutex_);
  if (past_bounds(station, field(r, C::run_id), kind == "hit", khz)) {
    ++not_kept_;
    changed();
    return "";
  }
  Station& s = station_of(station);
  s.heard = version_ + 1;
  if (when->utc >= s.latest.utc) s.latest = *when;
  const std::string& id = field(r, C::run_id);
  auto it = s.ids.find(id);
  if (kind == "run" && it != s.ids.end()) {
    // A run first seen by its other records gets its plan now; the same run
    // record again (the broker's retained one, after a reconnection) is no new run.
    JournalRun& known = s.runs[it->second];
    if (field(known.record, C::record).empty()) {
      known.record = r;
      known.started = *when;
    }
    changed();
    return "";
  }
  if (kind == "run" || it == s.ids.end()) {
    // A record of a run begun before the page could see it still gets a run of its own.
    JournalRun run;
    run.number = static_cast<int>(s.runs.size()) + 1;
    run.station = station;
    run.started = *when;
    if (kind == "run") run.record = r;
    s.runs.push_back(std::move(run));
    ++runs_;
    it = s.ids.insert_or_assign(id, s.runs.size() - 1).first;
  }
  JournalRun& run = s.runs[it->second];
  // Every record is a moment of its run, as the journal reader hands it on.
  const JournalMoment moment{*when, pass};
  s.selector.moment(run, moment);
  if (kind == "end" || kind == "run") s.holding.reset();
  s.paused = paused_after(s.paused, kind, action, field(r, C::message));
  if (kind == "end") run.end = r;
  if (kind == "save") s.selector.save(run, moment, field(r, C::action), field(r, C::scan_file));
  if (kind == "clip") keep_clip(s, r, *when, khz, clips_folder);
  const std::string& name = field(r, C::name);
  if (held) {
    JournalHit h{*when, khz, smeter, pass, ++s.records};
    h.name = name;
    h.kind = action == "end" ? HitKind::hold_end : HitKind::hold_reading;
    h.held_ms = parse_number<int64_t>(field(r, C::dwell_ms));
    if (h.kind == HitKind::hold_end) {
      h.hold_began = run.holding;
      run.holding.reset();
      s.holding.reset();
    }
    // The held hit's row: its readings and its last time heard, no hit more.
    if (const auto row = s.rows.find(khz); row != s.rows.end()) {
      row->second.last = stamp(*when);
      row->second.smeter_min = std::min(row->second.smeter_min, smeter);
      row->second.smeter_max = std::max(row->second.smeter_max, smeter);
      if (!name.empty()) row->second.name = name;
    }
    s.selector.hit(run, h);
  }
  if (kind == "hit") {
    JournalHit h{*when, khz, smeter, pass, ++s.records};
    h.name = name;
    h.priority = field(r, C::priority) == "1";
    ++s.hits;
    h.opens_hold = action == "hold";
    run.holding.reset();
    s.holding.reset();
    if (h.opens_hold) {
      run.holding = when->utc;
      s.holding = khz;
    }
    Row& row = s.rows[khz];
    if (row.hits == 0) {
      ++frequencies_;
      row.first = stamp(*when);
      row.smeter_min = row.smeter_max = smeter;
    }
    ++row.hits;
    row.last = stamp(*when);
    row.smeter_min = std::min(row.smeter_min, smeter);
    row.smeter_max = std::max(row.smeter_max, smeter);
    if (!name.empty()) row.name = name;
    if (h.priority) row.priority = true;
    s.selector.hit(run, h);
  }
  changed();
  return "";
}

void LiveModel::keep_clip(Station& s, const JournalRecord& r, const JournalTime& when, float khz,
                          int clips_folder) {
  Clip c;
  c.file = field(r, C::scan_file);
  c.folder = clips_folder == kDefaultClips ? default_clips_ : clips_folder;
  // The same clip told twice (a message the broker sends again) is one clip.
  for (const Clip& known : s.clips) {
    if (known.file == c.file && known.folder == c.folder) return;
  }
  c.khz = khz;
  c.start = stamp(when);
  c.ms = *parse_number<int64_t>(field(r, C::dwell_ms));
  std::string peak = field(r, C::message);
  if (peak.starts_with("peak ")) peak.erase(0, 5);
  c.peak = peak.substr(0, 32);
  c.cut = field(r, C::action) == "cut";
  s.clips.push_back(std::move(c));
  ++s.clips_taken;
  if (s.clips.size() > kLiveClips) s.clips.pop_front();
}

std::string LiveModel::clip_url(const std::string& station, const Clip& c) const {
  return "clips/" + url_escaped(c.file, true) + "?station=" + url_escaped(station, false);
}

int LiveModel::add_clips_folder(const std::string& path) {
  const std::lock_guard lock(mutex_);
  for (std::size_t i = 0; i < clip_folders_.size(); ++i) {
    if (clip_folders_[i] == path) return static_cast<int>(i);
  }
  clip_folders_.push_back(path);
  return static_cast<int>(clip_folders_.size() - 1);
}

void LiveModel::set_default_clips(int clips_folder) {
  const std::lock_guard lock(mutex_);
  default_clips_ = clips_folder;
}

void LiveModel::set_stream(const std::string& url) {
  const std::lock_guard lock(mutex_);
  stream_ = url;
  changed();
}

std::optional<std::string> LiveModel::clip_folder(const std::string& station,
                                                  std::string_view file) {
  const std::lock_guard lock(mutex_);
  const auto it = stations_.find(station);
  if (it == stations_.end()) return std::nullopt;
  for (const Clip& c : it->second.clips) {
    if (c.file != file) continue;
    if (c.folder < 0 || static_cast<std::size_t>(c.folder) >= clip_folders_.size()) continue;
    return clip_folders_[static_cast<std::size_t>(c.folder)];
  }
  return std::nullopt;
}

void LiveModel::reset(const std::string& station) {
  const std::lock_guard lock(mutex_);
  if (const auto it = stations_.find(station); it != stations_.end()) forget(it);
  changed();
}

void LiveModel::warn(const std::string& text) {
  std::fprintf(stderr, "korvel-report: %s\n", text.c_str());
  const std::lock_guard lock(mutex_);
  warnings_.push_back(text);
  if (warnings_.size() > kPageWarnings) warnings_.pop_front();
  changed();
}

void LiveModel::unwarn(const std::string& text) {
  const std::lock_guard lock(mutex_);
  if (std::erase(warnings_, text) > 0) changed();
}

void LiveModel::status(const std::string& station, const std::string& text) {
  const std::lock_guard lock(mutex_);
  Station& s = station_of(station);
  s.heard = version_ + 1;
  s.online = text;
  changed();
}

void LiveModel::ignore_message() {
  const std::lock_guard lock(mutex_);
  ++ignored_;
  changed();
}

Selected LiveModel::selected_of(const Station& s) const {
  return s.selector.selected(s.runs);
}

std::string LiveModel::scan_state(const Station& s, int64_t now) {
  if (!s.runs.empty() && s.runs.back().end) return "ended";
  if (s.online == "offline") return "offline";
  if (s.online == "online") return "running";
  if (s.runs.empty()) return "unknown";
  return now - s.latest.utc > kQuietSeconds ? "quiet" : "running";
}

std::string LiveModel::state_json(const std::string& wanted) {
  const std::lock_guard lock(mutex_);
  nlohmann::json j;
  j["version"] = version_;
  j["stations"] = nlohmann::json::array();
  for (const auto& [name, s] : stations_) j["stations"].push_back(name);
  j["warnings"] = warnings_;
  j["ignored"] = ignored_;
  j["dropped"] = dropped_;
  j["most_stations"] = most_stations_;
  j["not_kept"] = not_kept_;
  j["most_runs"] = kLiveRuns;
  j["most_frequencies"] = kLiveFrequencies;
  j["stream"] = stream_.empty() ? nlohmann::json(nullptr) : nlohmann::json(stream_);
  j["most_clips"] = kLiveClips;
  if (control_) j["control"] = {{"wrong_tokens", wrong_tokens_}};
  auto it = stations_.find(wanted);
  if (it == stations_.end()) it = stations_.begin();
  if (it == stations_.end()) {
    j["station"] = nullptr;
    return dumped(j);
  }
  const Station& s = it->second;
  j["station"] = it->first;
  j["hits"] = s.hits;
  const int64_t now = std::chrono::duration_cast<std::chrono::seconds>(
                          std::chrono::system_clock::now().time_since_epoch())
                          .count();
  j["scan"] = scan_state(s, now);
  j["latest"] = s.latest.date.empty() ? "" : stamp(s.latest);
  // The frequency a hold keeps the scan on now, in MHz as exactly as the scan holds it.
  j["holding"] = s.holding ? nlohmann::json(mhz_text(*s.holding)) : nlohmann::json(nullptr);
  // Only once a command record came: a run without the control setting is shown as it was.
  if (s.paused)
    j["paused"] = s.paused->empty() ? nlohmann::json(nullptr) : nlohmann::json(*s.paused);
  auto& rows = j["rows"] = nlohmann::json::array();
  for (const auto& [khz, row] : s.rows) {
    float f = khz;
    auto& out = rows.emplace_back(
        nlohmann::json::array({freq_file_text(f), row.hits, std::lround(row.smeter_min),
                               std::lround(row.smeter_max), row.first, row.last}));
    // A row grows only where the records name it or a priority channel gave a hit, so
    // the page of a scan without the names and priority settings stays as it was.
    if (!row.name.empty() || row.priority) out.push_back(row.name);
    if (row.priority) out.push_back(1);
  }
  if (control_) {
    // What a command names a row by: the frequency as the scan holds it, not as the log shows it.
    auto& exact = j["rows_mhz"] = nlohmann::json::array();
    for (const auto& [khz, row] : s.rows) exact.push_back(mhz_text(khz));
  }
  const Selected selected = selected_of(s);
  auto& runs = j["runs"] = nlohmann::json::array();
  for (std::size_t i = 0; i < s.runs.size() && i < selected.run_info.size(); ++i) {
    const JournalRun& r = s.runs[i];
    const RunInSelection& in = selected.run_info[i];
    runs.push_back({{"number", r.number},
                    {"started", stamp(r.started)},
                    {"plan", plan_text(r)},
                    {"passes", in.max_pass},
                    {"hits", in.hits},
                    {"ended", r.end ? field(*r.end, C::ended) : ""}});
  }
  // The clips, the newest first; a clip whose folder is not known is listed, not served.
  auto& clips = j["clips"] = nlohmann::json::array();
  for (auto c = s.clips.rbegin(); c != s.clips.rend(); ++c) {
    float f = c->khz;
    const bool served = c->folder >= 0;
    clips.push_back(
        {{"file", c->file},
         {"url", served ? nlohmann::json(clip_url(it->first, *c)) : nlohmann::json(nullptr)},
         {"mhz", freq_file_text(f)},
         {"start", c->start},
         {"ms", c->ms},
         {"peak", c->peak},
         {"cut", c->cut}});
  }
  j["clips_taken"] = s.clips_taken;
  j["summary"] = s.hits == 0 || s.runs.empty() ? "No hits yet.\n" : s.summary.text(selected);
  return dumped(j);
}

std::string LiveModel::picture_svg(const std::string& wanted) {
  const std::lock_guard lock(mutex_);
  auto it = stations_.find(wanted);
  if (it == stations_.end()) it = stations_.begin();
  if (it == stations_.end()) return band_svg(BandData{});
  return band_svg(it->second.band.data(selected_of(it->second)));
}

void LiveModel::allow_control() {
  const std::lock_guard lock(mutex_);
  control_ = true;
  changed();
}

void LiveModel::wrong_token() {
  const std::lock_guard lock(mutex_);
  ++wrong_tokens_;
  changed();
}

uint64_t LiveModel::wait_change(uint64_t seen, int ms) {
  std::unique_lock lock(mutex_);
  change_.wait_for(lock, std::chrono::milliseconds(ms), [&] { return version_ != seen; });
  return version_;
}

uint64_t LiveModel::version() {
  const std::lock_guard lock(mutex_);
  return version_;
}

}  // namespace korvel
