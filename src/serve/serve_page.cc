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
table { border-collapse: collapse; font-variant-numeric: tabular-nums; }
th, td { border-bottom: 1px solid var(--line); padding: 0.2rem 0.6rem; text-align: right;
         white-space: nowrap; }
th { background: var(--head); position: sticky; top: 0; }
td.text, th.text { text-align: left; }
td.wrap { white-space: normal; min-width: 12rem; }
tr.new td { background: var(--new); }
#picture img { width: 100%; max-width: 1000px; height: auto; background: #fff;
               border: 1px solid var(--line); }
pre { overflow-x: auto; font-size: 0.85rem; }
#warnings { color: var(--warn); font-size: 0.9rem; }
#warnings:empty { display: none; }
@media (max-width: 600px) { body { font-size: 14px; padding: 0.4rem; }
  th, td { padding: 0.15rem 0.35rem; } }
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
<h2>Log</h2>
<div class="scroll"><table id="log"><thead><tr><th>MHz</th><th>Hits</th><th>S min</th>
<th>S max</th><th class="text">First heard</th><th class="text">Last heard</th></tr></thead>
<tbody></tbody></table></div>
<h2>Activity</h2>
<div id="picture"><a href="" target="_blank" title="the picture at full size"><img
alt="activity picture" src=""></a></div>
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
const $ = (id) => document.getElementById(id);

function cell(tr, text, cls) {
  const td = document.createElement("td");
  td.textContent = String(text);  // text only: a journal's markup stays text
  if (cls) td.className = cls;
  tr.appendChild(td);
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
  for (const r of s.rows) {
    const tr = document.createElement("tr");
    tr.dataset.mhz = r[0];
    if (seen.size && seen.get(r[0]) !== r[1]) tr.className = "new";
    fresh.set(r[0], r[1]);
    cell(tr, r[0]); cell(tr, r[1]); cell(tr, r[2]); cell(tr, r[3]);
    cell(tr, when(r[4], today), "text"); cell(tr, when(r[5], today), "text");
    tr.title = r[4] + " to " + r[5];
    body.appendChild(tr);
  }
  seen = fresh;
  $("log").replaceChild(body, $("log").tBodies[0]);
  const runs = document.createElement("tbody");
  for (const r of s.runs) {
    const tr = document.createElement("tr");
    cell(tr, r.number); cell(tr, r.started, "text"); cell(tr, r.plan, "text wrap");
    cell(tr, r.passes); cell(tr, r.hits); cell(tr, r.ended || "running", "text");
    runs.appendChild(tr);
  }
  $("runs").replaceChild(runs, $("runs").tBodies[0]);
  $("summary").textContent = s.summary;
  showPicture(s.version);
  const w = $("warnings");
  w.replaceChildren();
  const notes = s.warnings.slice(-5);
  if (s.ignored) notes.push(s.ignored + " broker messages that are no record ignored");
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
  history.replaceState(null, "", "?station=" + encodeURIComponent(station));
  refresh();
});
const events = new EventSource("events");
events.addEventListener("update", refresh);
events.onopen = () => { $("live").textContent = "live"; $("live").className = "on"; refresh(); };
events.onerror = () => { $("live").textContent = "reconnecting"; $("live").className = ""; };
refresh();
</script>
</body>
</html>
)PAGE";

}  // namespace korvel
