/*
 * Holds the live page as one string: markup, style and the script that keeps it current. An
 * "update" event carries no data that the script reads; it makes refresh fetch state.json for the
 * chosen station, and render redraws the log, runs, summary, picture and clips from that one
 * answer. The answer stays in `last`, so a new sort order or a change in the control panel is
 * drawn without another fetch. Searching works on the rows of the last drawing, and a command goes
 * out by its own POST.
 */
#include "serve/serve_page.h"

namespace korvel {

const std::string_view kServePage = R"PAGE(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<meta name="color-scheme" content="light dark">
<title>Korvel live</title>
<style>
:root { --bg: #fafafa; --fg: #1a1a1a; --dim: #5a5a5a; --line: #d0d0d0; --head: #e8eef4;
        --accent: #0b5cad; --new: #fff3b0; --warn: #9a3b00; }
@media (prefers-color-scheme: dark) {
  :root { --bg: #121417; --fg: #e4e6e8; --dim: #a0a4a8; --line: #3a3f44; --head: #1f262d;
          --accent: #6cb4ff; --new: #4a4210; --warn: #ffb070; }
}
* { box-sizing: border-box; }
body { margin: 0; padding: 0.75rem; background: var(--bg); color: var(--fg);
       font: 15px/1.4 system-ui, sans-serif; }
header { display: flex; flex-wrap: wrap; gap: 0.5rem 1rem; align-items: center; }
h1 { font-size: 1.2rem; margin: 0; }
h2 { font-size: 1rem; margin: 1.2rem 0 0.4rem; }
select { font: inherit; padding: 0.2rem; background: var(--bg); color: var(--fg);
         border: 1px solid var(--line); }
#live { color: var(--dim); font-size: 0.9rem; }
#live.on::before { content: "\25CF "; color: #2a9d3a; }
.scroll { overflow-x: auto; max-width: 100%; }
th.sort { cursor: pointer; text-decoration: underline dotted; }
th.sort[aria-sort]::after { content: " \25BE"; }
.fold { display: none; }
table { border-collapse: collapse; font-variant-numeric: tabular-nums; }
th, td { border-bottom: 1px solid var(--line); padding: 0.2rem 0.6rem; text-align: right;
         white-space: nowrap; }
th { background: var(--head); position: sticky; top: 0; }
td.text, th.text { text-align: left; }
td.wrap { white-space: normal; min-width: 12rem; }
tr.new td { background: var(--new); }
td .name { display: block; max-width: 9rem; font-size: 0.8rem; color: var(--dim);
           white-space: normal; overflow-wrap: anywhere; }
td .prio { font-weight: bold; color: var(--accent); text-decoration: none; }
#picture img { width: 100%; max-width: 1000px; height: auto; background: #fff;
               border: 1px solid var(--line); }
#picture img[hidden] { display: none; }
pre { overflow-x: auto; font-size: 0.85rem; }
#warnings { color: var(--warn); font-size: 0.9rem; overflow-wrap: anywhere; }
#warnings:empty { display: none; }
/* Clips: the log's play controls, the clips list, its player and listen live. */
button.clip { font: inherit; font-size: 0.85rem; padding: 0.05rem 0.45rem; cursor: pointer;
              color: var(--fg); background: var(--head); border: 1px solid var(--line);
              border-radius: 0.25rem; }
button.clip[aria-pressed="true"] { background: var(--accent); color: var(--bg); }
#clipsbox[hidden], #listen[hidden] { display: none; }
#clipsbox .player { display: flex; flex-wrap: wrap; gap: 0.4rem 0.8rem; align-items: center;
                    margin-bottom: 0.4rem; }
#player { width: 100%; max-width: 28rem; height: 2.2rem; }
#nowplaying, #clipsnote, #livestate { color: var(--dim); font-size: 0.9rem; }
#clips tr.playing td { background: var(--new); }
#clips td:first-child, #log td.play { padding-top: 0.1rem; padding-bottom: 0.1rem; }
@media (max-width: 600px) { body { font-size: 14px; padding: 0.4rem; }
  th, td { padding: 0.15rem 0.35rem; } }
/* A phone: S min and first heard fold under the frequency, the summary wraps,
   and the picture keeps its own size in a frame that scrolls, its labels read as drawn. */
@media (max-width: 480px) {
  .wide { display: none; }
  .fold { display: block; font-size: 0.75rem; color: var(--dim); white-space: normal; }
  td.mhz, #log th:first-child { text-align: left; }
  #summary { white-space: pre-wrap; overflow-wrap: anywhere; font-size: 0.75rem; }
  #picture { overflow-x: auto; }
  #picture img { width: auto; max-width: none; }
}
/* Control (with --control), find and CSV: blocks of their own. */
#control { border: 1px solid var(--line); padding: 0.4rem 0.6rem; margin-top: 0.6rem; }
#control h2 { margin-top: 0; }
#control button, #find button { font: inherit; padding: 0.35rem 0.7rem; margin: 0.15rem 0.1rem;
  background: var(--head); color: var(--fg); border: 1px solid var(--line); border-radius: 4px; }
#control button:disabled { opacity: 0.5; }
#control input, #find input { font: inherit; padding: 0.25rem; background: var(--bg); color: var(--fg);
  border: 1px solid var(--line); max-width: 100%; }
#control-result { margin: 0.3rem 0 0; min-height: 1.4em; }
#control-result.refused { color: var(--warn); }
#log tr.picked td { box-shadow: inset 0 2px var(--accent), inset 0 -2px var(--accent); }
#log.pickable tbody tr { cursor: pointer; }
#find { display: flex; flex-wrap: wrap; gap: 0.3rem 0.8rem; align-items: center; margin-bottom: 0.4rem; }
#find input[aria-invalid="true"] { border-color: var(--warn); }
#find-text { width: 14rem; }
#find-from, #find-to { width: 9rem; }
#found { color: var(--dim); font-size: 0.9rem; }
</style>
</head>
<body>
<header>
<h1>Korvel live</h1>
<label>Station <select id="station"></select></label>
<span id="count"></span>
<span id="live">connecting</span>
</header>
<ul id="warnings"></ul>
<section id="control" hidden>
<h2>Control</h2>
<form id="token-form"><label>Token <input id="token" type="password" autocomplete="off"
spellcheck="false"></label> <button type="submit">Use</button></form>
<div id="steer" hidden>
<button type="button" data-command="skip" title="end the hold">Skip</button>
<button type="button" data-command="lockout" title="lock out the latest hit">Lock out latest</button>
<button type="button" data-command="pause">Pause</button>
<button type="button" data-command="resume">Resume</button><br>
<button type="button" id="lockout-row" data-command="lockout" data-row hidden></button>
<button type="button" id="hold-row" data-command="hold" data-row hidden></button>
<span id="pick-hint">Tap a row of the log to lock it out or hold it.</span><br>
<button type="button" id="forget" title="forget the token on this page">Forget token</button>
<span id="wrong-tokens"></span>
</div>
<p id="control-result" role="status"></p>
</section>
<h2>Log</h2>
<div id="find"><label>Find <input id="find-text" type="search" spellcheck="false"
placeholder="145.0, 144-146 or a name" title="a frequency's start, a range LOW-HIGH in MHz, or part of a name"></label>
<label>Last heard from <input id="find-from" spellcheck="false" placeholder="hh:mm"
title="hh:mm on the latest day, or YYYY-MM-DD hh:mm"></label>
<label>to <input id="find-to" spellcheck="false" placeholder="hh:mm"></label>
<button type="button" id="csv" title="the rows shown, as a CSV file">Download CSV</button>
<span id="found"></span></div>
<div class="scroll"><table id="log"><thead><tr><th class="sort" data-by="mhz"
title="sort by frequency">MHz</th><th>Hits</th><th class="wide">S min</th>
<th>S max</th><th class="text wide">First heard</th><th class="text sort" data-by="last"
title="sort by last heard, the latest first">Last heard</th><th class="text"
title="the latest clip of the frequency">Clip</th></tr></thead>
<tbody></tbody></table></div>
<section id="clipsbox" hidden>
<h2>Clips</h2>
<div id="listen" hidden><button class="clip" id="listenlive" aria-pressed="false">listen
live</button> <span id="livestate"></span><audio id="liveaudio" preload="none"></audio></div>
<div class="player"><audio id="player" controls preload="none"></audio>
<label><input type="checkbox" id="autoplay"> auto-play new clips</label>
<span id="nowplaying"></span></div>
<div class="scroll"><table id="clips"><thead><tr><th></th><th class="text">Time</th>
<th>MHz</th><th>Length</th></tr></thead><tbody></tbody></table></div>
<p id="clipsnote"></p>
</section>
<h2>Activity</h2>
<div id="picture"><p id="nopicture">No picture yet.</p><a target="_blank"
title="the picture at full size"><img alt="activity picture" hidden></a></div>
<h2>Summary</h2>
<pre id="summary"></pre>
<h2>Runs</h2>
<div class="scroll"><table id="runs"><thead><tr><th>Run</th><th class="text">Started</th>
<th class="text">Plan</th><th>Passes</th><th>Hits</th><th class="text">Ended</th></tr></thead>
<tbody></tbody></table></div>
<script>
"use strict";
let station = new URLSearchParams(location.search).get("station") || "";
let busy = false, again = false, seen = new Map();
let connected = false, last = null;
let order = new URLSearchParams(location.search).get("sort") === "last" ? "last" : "mhz";
const $ = (id) => document.getElementById(id);

function cell(tr, text, cls) {
  const td = document.createElement("td");
  td.textContent = String(text);  // text only: a journal's markup stays text
  if (cls) td.className = cls;
  tr.appendChild(td);
  return td;
}

// Whether the scan runs, as the server tells it: "live" only then.
function showLive() {
  const l = $("live");
  l.className = "";
  if (!connected) { l.textContent = last ? "reconnecting" : "connecting"; return; }
  const s = last;
  if (!s || s.station === null) { l.textContent = "waiting for records"; return; }
  const ended = s.runs.length ? s.runs[s.runs.length - 1].ended : "";
  if (s.scan === "running" && s.paused) l.textContent = "paused by " + s.paused;
  else if (s.scan === "running") { l.textContent = "live"; l.className = "on"; }
  else if (s.scan === "quiet") l.textContent = "not live: no record since " + s.latest;
  else if (s.scan === "ended") l.textContent = "not live: the scan ended " + (ended || s.latest);
  else if (s.scan === "offline") l.textContent = "not live: the station is off the broker";
  else l.textContent = "not live: no run seen yet";
}

// A row's name (the names setting) under its frequency, and "P" where a priority
// channel gave a hit: rows [6] and [7], sent only when there are any.
function markFrequency(td, r) {
  if (r[7]) {
    const p = document.createElement("abbr");
    p.className = "prio"; p.title = "a priority channel's hit"; p.textContent = " P";
    td.appendChild(p);
  }
  if (r[6]) {
    const n = document.createElement("span");
    n.className = "name"; n.textContent = r[6];
    td.appendChild(n);
  }
}

// "hh:mm:ss" on the newest hit's day, else "MM-DD hh:mm": two columns fit a phone.
function when(stamp, today) {
  return stamp.startsWith(today) ? stamp.slice(11) : stamp.slice(5, 16);
}

function render(s) {
  const sel = $("station");
  if (sel.options.length !== s.stations.length ||
      s.stations.some((n, i) => sel.options[i].value !== n)) {
    sel.replaceChildren();
    for (const n of s.stations) {
      const o = document.createElement("option");
      o.value = n; o.textContent = n; sel.appendChild(o);
    }
  }
  last = s;
  showLive();
  showControl(s);
  if (s.station === null) { $("count").textContent = "no records yet"; return; }
  if (station !== s.station) seen = new Map();
  station = s.station; sel.value = station;
  $("count").textContent = s.hits + (s.hits === 1 ? " hit on " : " hits on ") + s.rows.length +
    (s.rows.length === 1 ? " frequency" : " frequencies") +
    (s.holding ? ", holding " + s.holding : "");
  let today = "";
  for (const r of s.rows) if (r[5] > today) today = r[5];
  today = today.slice(0, 10);
  const body = document.createElement("tbody");
  const fresh = new Map();
  const latestClip = clipsByMhz(s);
  // The server sends ascending frequency; last heard is the latest first, then by frequency.
  const rows = order === "last" ? s.rows.slice().sort((a, b) => b[5] < a[5] ? -1 : b[5] > a[5] ? 1 : 0)
                                : s.rows;
  for (const th of document.querySelectorAll("#log th.sort")) {
    if (th.dataset.by === order) th.setAttribute("aria-sort", order === "last" ? "descending" : "ascending");
    else th.removeAttribute("aria-sort");
  }
  for (const r of rows) {
    const tr = document.createElement("tr");
    tr.dataset.mhz = r[0];
    tr.dataset.last = r[5];
    if (seen.size && seen.get(r[0]) !== r[1]) tr.className = "new";
    fresh.set(r[0], r[1]);
    const f = cell(tr, r[0], "mhz");
    markFrequency(f, r);
    const fold = document.createElement("span");
    fold.className = "fold";
    fold.textContent = "S min " + r[2] + ", first " + when(r[4], today);
    f.appendChild(fold);
    cell(tr, r[1]); cell(tr, r[2], "wide"); cell(tr, r[3]);
    cell(tr, when(r[4], today), "text wide"); cell(tr, when(r[5], today), "text");
    tr.title = r[4] + " to " + r[5];
    playCell(tr, latestClip.get(r[0]));
    body.appendChild(tr);
  }
  seen = fresh;
  $("log").replaceChild(body, $("log").tBodies[0]);
  logShown(rows);
  const runs = document.createElement("tbody");
  for (const r of s.runs) {
    const tr = document.createElement("tr");
    cell(tr, r.number); cell(tr, r.started, "text"); cell(tr, r.plan, "text wrap");
    const latest = r === s.runs[s.runs.length - 1];
    cell(tr, r.passes); cell(tr, r.hits);
    cell(tr, r.ended || (latest && s.scan === "running" ? "running" : "not ended"), "text");
    runs.appendChild(tr);
  }
  $("runs").replaceChild(runs, $("runs").tBodies[0]);
  $("summary").textContent = s.summary;
  showPicture(s.version);
  renderClips(s);
  const w = $("warnings");
  w.replaceChildren();
  const notes = s.warnings.slice(-5);
  if (s.ignored) notes.push(s.ignored + " broker messages that are no record ignored");
  if (s.not_kept) {
    notes.push(s.not_kept + " records not kept: at most " + s.most_runs + " runs and " +
               s.most_frequencies + " frequencies are kept in all");
  }
  if (s.dropped) {
    notes.push(s.dropped + " quiet stations dropped: the " + s.most_stations +
               " heard from latest are kept");
  }
  for (const text of notes) {
    const li = document.createElement("li"); li.textContent = text; w.appendChild(li);
  }
}

// The picture is the heaviest part: fetched again at most every 1.5 s, the last change too.
let pictureAt = 0, pictureTimer = null, pictureOf = "";
function showPicture(version) {
  clearTimeout(pictureTimer);
  const wait = pictureOf === station ? pictureAt + 1500 - Date.now() : 0;
  if (wait > 0) { pictureTimer = setTimeout(() => showPicture(version), wait); return; }
  pictureAt = Date.now(); pictureOf = station;
  const picture = "picture.svg?station=" + encodeURIComponent(station) + "&v=" + version;
  $("picture").querySelector("img").src = picture;
  $("picture").querySelector("a").href = picture;
}

// Shown once drawn: never a broken image while there is nothing to draw.
const img = $("picture").querySelector("img");
img.addEventListener("load", () => { img.hidden = false; $("nopicture").hidden = true; });
img.addEventListener("error", () => { img.hidden = true; $("nopicture").hidden = false; });

function sortBy(by) {
  order = by;
  const q = new URLSearchParams(location.search);
  if (by === "last") q.set("sort", "last"); else q.delete("sort");
  history.replaceState(null, "", "?" + q.toString());
  if (last) render(last);
}

// --- Clips: a play control on each log row with a clip, the clips list (the
// newest first; a clip played goes on with the newer ones after it), auto-play
// of clips that come while the page is open, and listen live.
let clipsKnown = null;  // the urls of the clips seen; null before the first answer
let clipQueue = [];     // the urls to play after the one playing, oldest first
let clipNow = null;     // the clip playing: {url, mhz, start}
let clipInfo = new Map();
const player = $("player");
const autoplay = $("autoplay");
autoplay.checked = localStorage.getItem("korvel-autoplay") === "1";
autoplay.addEventListener("change", () => {
  localStorage.setItem("korvel-autoplay", autoplay.checked ? "1" : "0");
});

// The latest clip of each frequency that the server can serve, by the log's MHz text.
function clipsByMhz(s) {
  const m = new Map();
  for (const c of s.clips || []) if (c.url && !m.has(c.mhz)) m.set(c.mhz, c);
  return m;
}

function clipLength(ms) {
  const t = ms / 1000;
  if (t < 60) return t.toFixed(1) + " s";
  return Math.floor(t / 60) + ":" + String(Math.floor(t % 60)).padStart(2, "0");
}

// `after`: the newer clips play after it (the list), or it alone (a log row).
function playButton(c, after) {
  const b = document.createElement("button");
  b.className = "clip";
  b.textContent = "\u25B6";
  b.title = "play the clip of " + c.mhz + " MHz at " + c.start + (after ? ", then the newer ones" : "");
  b.setAttribute("aria-label", b.title);
  b.setAttribute("aria-pressed", clipNow && clipNow.url === c.url ? "true" : "false");
  b.dataset.url = c.url;
  b.addEventListener("click", () => after ? playFrom(c.url) : playClips([c.url]));
  return b;
}

function playCell(tr, c) {
  const td = cell(tr, "", "text play");
  if (c) td.appendChild(playButton(c, false));
}

// A clip of the list, then the newer ones up to the newest.
let clipOrder = [];  // the urls listed, the newest first
function playFrom(url) {
  const i = clipOrder.indexOf(url);
  playClips(i < 0 ? [url] : clipOrder.slice(0, i + 1).reverse());
}

function playClips(urls) {
  clipQueue = urls.slice(1);
  startClip(urls[0]);
}

function startClip(url) {
  stopLive();
  clipNow = Object.assign({url}, clipInfo.get(url));
  player.src = url;
  markPlaying();
  // A browser holds sound back until the page has had a tap: say so, never fail silently.
  player.play().catch((e) => {
    if (e.name === "NotAllowedError") $("nowplaying").textContent = "tap \u25B6 to play: the browser waits for a tap";
  });
}

function nextClip() {
  const url = clipQueue.shift();
  if (url) startClip(url);
  else { clipNow = null; markPlaying(); }
}
player.addEventListener("ended", nextClip);
player.addEventListener("error", () => {
  if (!player.getAttribute("src")) return;
  $("clipsnote").textContent = "a clip could not be played (gone from the clips folder?)";
  nextClip();
});

function markPlaying() {
  const url = clipNow ? clipNow.url : null;
  for (const b of document.querySelectorAll("button.clip[data-url]"))
    b.setAttribute("aria-pressed", b.dataset.url === url ? "true" : "false");
  for (const tr of document.querySelectorAll("#clips tbody tr"))
    tr.classList.toggle("playing", tr.dataset.url === url);
  $("nowplaying").textContent = clipNow && clipNow.mhz ?
    "playing " + clipNow.mhz + " MHz, " + clipNow.start : "";
}

function renderClips(s) {
  const clips = s.clips || [];
  $("clipsbox").hidden = clips.length === 0 && !s.stream;
  $("listen").hidden = !s.stream;
  liveUrl = s.stream || null;
  const today = (s.latest || "").slice(0, 10);
  const body = document.createElement("tbody");
  const urls = [];  // the newest first, as listed
  clipInfo = new Map();
  for (const c of clips) {
    const tr = document.createElement("tr");
    const play = document.createElement("td");
    tr.appendChild(play);
    cell(tr, when(c.start, today), "text"); cell(tr, c.mhz);
    cell(tr, clipLength(c.ms) + (c.cut ? " (cut)" : ""));
    tr.title = c.start + ", peak " + c.peak + (c.cut ? ", cut at the longest clip" : "");
    if (c.url) {
      tr.dataset.url = c.url;
      clipInfo.set(c.url, {mhz: c.mhz, start: c.start});
      play.appendChild(playButton(c, true));
      urls.push(c.url);
    }
    body.appendChild(tr);
  }
  $("clips").replaceChild(body, $("clips").tBodies[0]);
  clipOrder = urls;
  $("clipsnote").textContent = s.clips_taken > clips.length ?
    "the latest " + clips.length + " of " + s.clips_taken + " clips" : "";
  // Clips new since the last answer, the oldest first: played when the switch is on.
  const fresh = urls.filter((u) => clipsKnown && !clipsKnown.has(u)).reverse();
  if (clipsKnown === null || station !== clipsOf) fresh.length = 0;
  clipsKnown = new Set(urls); clipsOf = station;
  if (autoplay.checked && fresh.length) {
    if (clipNow) clipQueue.push(...fresh);
    else playClips(fresh);
  }
  markPlaying();
}
let clipsOf = "";

// Listen live: the stream's address comes from the server (--stream-url); one control.
let liveUrl = null;
const liveAudio = $("liveaudio");
function stopLive() {
  if (!liveAudio.getAttribute("src")) return;
  liveAudio.pause();
  liveAudio.removeAttribute("src");
  liveAudio.load();  // the connection to the stream closes
  $("listenlive").setAttribute("aria-pressed", "false");
  $("livestate").textContent = "";
}
$("listenlive").addEventListener("click", () => {
  if (liveAudio.getAttribute("src")) { stopLive(); return; }
  if (!liveUrl) return;
  player.pause();
  clipNow = null; clipQueue = []; markPlaying();
  liveAudio.src = liveUrl;
  $("listenlive").setAttribute("aria-pressed", "true");
  $("livestate").textContent = "connecting";
  liveAudio.play().catch(() => {});
});
liveAudio.addEventListener("playing", () => { $("livestate").textContent = "on the air"; });
liveAudio.addEventListener("error", () => {
  if (liveAudio.getAttribute("src")) $("livestate").textContent = "the stream is not on the air";
});
// --- end of the clips

async function refresh() {
  if (busy) { again = true; return; }
  busy = true;
  try {
    // A station chosen while this was on its way: its answer is dropped, not drawn over the choice.
    const asked = station;
    const r = await fetch("state.json?station=" + encodeURIComponent(asked), {cache: "no-store"});
    const s = r.ok ? await r.json() : null;
    if (asked !== station) again = true;
    else if (s) render(s);
  } catch (e) {
  } finally {
    busy = false;
    if (again) { again = false; refresh(); }
  }
}

$("station").addEventListener("change", (e) => {
  station = e.target.value;
  const q = new URLSearchParams(location.search);
  q.set("station", station);
  history.replaceState(null, "", "?" + q.toString());
  refresh();
});
for (const th of document.querySelectorAll("#log th.sort")) {
  th.addEventListener("click", () => sortBy(th.dataset.by));
}
// ---- Find: the log's rows filtered by frequency, name and last heard; the CSV of those shown.
let findTerms = [], findFrom = "", findTo = "", foundRows = [];

// A row's name, where the server gives one (the seventh field).
function rowName(r) { return typeof r[6] === "string" ? r[6] : ""; }

// One word of the box: a range LOW-HIGH in MHz, the start of a frequency, or part of a name.
function findTerm(word) {
  const range = /^(\d+(?:\.\d*)?)-(\d+(?:\.\d*)?)$/.exec(word);
  if (range) {
    const lo = Math.min(+range[1], +range[2]), hi = Math.max(+range[1], +range[2]);
    return (r) => +r[0] >= lo && +r[0] <= hi;
  }
  if (/^\d+(?:\.\d*)?$/.test(word)) return (r) => r[0].startsWith(word);
  const part = word.toLowerCase();
  return (r) => rowName(r).toLowerCase().includes(part);
}

// "hh:mm[:ss]" on `day`, or "YYYY-MM-DD[ hh:mm[:ss]]", as the log's stamps are written; null if neither.
function findMoment(text, day) {
  const t = text.trim();
  if (t === "") return "";
  let m = /^(\d{1,2}):(\d{2})(:\d{2})?$/.exec(t);
  if (m && day) return day + " " + m[1].padStart(2, "0") + ":" + m[2] + (m[3] || "");
  m = /^\d{4}-\d{2}-\d{2}(?:[ T](\d{1,2}):(\d{2})(:\d{2})?)?$/.exec(t);
  if (m) return t.slice(0, 10) + (m[1] ? " " + m[1].padStart(2, "0") + ":" + m[2] + (m[3] || "") : "");
  return null;
}

function readFind(rows) {
  findTerms = $("find-text").value.trim().split(/\s+/).filter((w) => w).map(findTerm);
  let day = "";
  for (const r of rows) if (r[5] > day) day = r[5];
  day = day.slice(0, 10);
  for (const [id, set] of [["find-from", (v) => { findFrom = v; }], ["find-to", (v) => { findTo = v; }]]) {
    const v = findMoment($(id).value, day);
    $(id).setAttribute("aria-invalid", v === null ? "true" : "false");
    set(v === null ? "" : v);
  }
}

// The rows the search lets through, kept for the CSV, the others hidden; a bound's
// missing seconds take in the whole minute or day.
let logRows = [];
function logShown(rows) {
  logRows = rows;
  readFind(rows);
  foundRows = rows.filter((r) => findTerms.every((t) => t(r)) &&
    (!findFrom || r[5] >= findFrom) && (!findTo || r[5] <= findTo + "\uffff"));
  const shown = new Set(foundRows.map((r) => r[0]));
  for (const tr of $("log").tBodies[0].rows) tr.hidden = !shown.has(tr.dataset.mhz);
  $("found").textContent = foundRows.length === rows.length ? "" :
    foundRows.length + " of " + rows.length + " shown";
  markPicked();
}

// One CSV cell (RFC 4180): quoted when it must be; a text a spreadsheet would take for a formula starts with '.
function csvCell(v) {
  let t = String(v);
  if (typeof v !== "number" && /^[=+\-@\t\r]/.test(t)) t = "'" + t;
  return /[",\r\n]/.test(t) ? '"' + t.replace(/"/g, '""') + '"' : t;
}

function csvText(rows) {
  const named = rows.some((r) => rowName(r));
  const head = ["mhz"].concat(named ? ["name"] : [], ["hits", "s_min", "s_max", "first_heard", "last_heard"]);
  const lines = [head.join(",")];
  for (const r of rows) {
    const cells = [r[0]].concat(named ? [rowName(r)] : [], [r[1], r[2], r[3], r[4], r[5]]);
    lines.push(cells.map(csvCell).join(","));
  }
  return lines.join("\r\n") + "\r\n";
}

function downloadCsv() {
  const a = document.createElement("a");
  a.href = URL.createObjectURL(new Blob([csvText(foundRows)], {type: "text/csv;charset=utf-8"}));
  a.download = "korvel-" + (station || "log").replace(/[^A-Za-z0-9_.-]/g, "_") + ".csv";
  document.body.appendChild(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(a.href), 10000);
}

for (const id of ["find-text", "find-from", "find-to"]) {
  $(id).addEventListener("input", () => logShown(logRows));
}
$("csv").addEventListener("click", downloadCsv);

// ---- Control (--control): the token kept in this tab only, commands posted, korvel's answer shown.
const tokenKey = "korvel-control-token";
let token = sessionStorage.getItem(tokenKey) || "", picked = "", sending = false;
let exactOf = new Map();  // a row's frequency as shown -> as the scan holds it, which commands name

function showControl(s) {
  const on = !!s.control;
  $("control").hidden = !on;
  exactOf = new Map((s.rows || []).map((r, i) => [r[0], (s.rows_mhz || [])[i] || r[0]]));
  $("log").classList.toggle("pickable", on);
  if (!on) return;
  $("token-form").hidden = !!token;
  $("steer").hidden = !token;
  const wrong = s.control.wrong_tokens;
  $("wrong-tokens").textContent = wrong ? wrong + (wrong === 1 ? " wrong token" : " wrong tokens") + " refused" : "";
  for (const b of document.querySelectorAll("#steer button[data-command]")) b.disabled = sending;
}

function markPicked() {
  for (const tr of $("log").tBodies[0].rows) tr.classList.toggle("picked", tr.dataset.mhz === picked);
  for (const [id, verb] of [["lockout-row", "Lock out "], ["hold-row", "Hold "]]) {
    $(id).hidden = !picked;
    $(id).textContent = verb + (exactOf.get(picked) || picked);
  }
  $("pick-hint").hidden = !!picked;
}

function controlSays(text, refused) {
  $("control-result").textContent = text;
  $("control-result").className = refused ? "refused" : "";
}

async function steer(command, mhz) {
  if (sending || !token) return;
  sending = true;
  if (last) showControl(last);
  const body = {station: station, command: command};
  if (mhz) body.mhz = mhz;
  const what = command + (mhz ? " " + mhz : "");
  controlSays(what + ": sent, waiting for korvel");
  try {
    const r = await fetch("control", {method: "POST", cache: "no-store", credentials: "omit",
      headers: {"Content-Type": "application/json", "Authorization": "Bearer " + token},
      body: JSON.stringify(body)});
    const a = await r.json().catch(() => ({}));
    if (r.status === 401) {
      forgetToken();
      controlSays("The token was refused: enter it again.", true);
    } else if (r.ok && a.result === "done") controlSays(what + ": done");
    else controlSays(what + ": refused" + (a.reason ? ": " + a.reason : " (HTTP " + r.status + ")"), true);
  } catch (e) {
    controlSays(what + ": the server did not answer", true);
  } finally {
    sending = false;
    if (last) showControl(last);
  }
}

function forgetToken() {
  token = "";
  sessionStorage.removeItem(tokenKey);
  if (last) showControl(last);
}

$("token-form").addEventListener("submit", (e) => {
  e.preventDefault();
  token = $("token").value.trim();
  $("token").value = "";
  if (token) sessionStorage.setItem(tokenKey, token);
  controlSays("");
  if (last) showControl(last);
});
$("forget").addEventListener("click", forgetToken);
for (const b of document.querySelectorAll("#steer button[data-command]")) {
  b.addEventListener("click", () => steer(b.dataset.command,
    "row" in b.dataset ? exactOf.get(picked) || picked : ""));
}
$("log").addEventListener("click", (e) => {
  const tr = e.target.closest("tbody tr");
  // A row's own controls (its clip's play) are not a pick.
  if (!tr || !last || !last.control || e.target.closest("button, a, audio")) return;
  picked = picked === tr.dataset.mhz ? "" : tr.dataset.mhz;
  markPicked();
});

const events = new EventSource("events");
events.addEventListener("update", refresh);
events.onopen = () => { connected = true; showLive(); refresh(); };
events.onerror = () => { connected = false; showLive(); };
refresh();
</script>
</body>
</html>
)PAGE";

}  // namespace korvel
