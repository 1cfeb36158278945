/*
 * Serves the status page at "/" as one literal HTML document. The page's script fetches
 * status.json (relative to the page) every second, with caching off. From each answer it rebuilds
 * the header figures, one tile per box, and the passages table, replacing the old elements
 * wholesale. A failed or non-OK fetch only sets the "Tarvex not answering" notice and leaves the
 * last figures on screen; the next good answer clears it. Every value from the JSON is set through
 * textContent, so labels and runner names are never parsed as HTML.
 */
#include "statuspage/CStatusPageHtml.h"

// The function-local static is built once, on the first call. Its initialisation is thread-safe
// under C++11, so the server thread and any other caller share the one string.
const std::string& StatusPageHtml() {
    // In sparkline, x runs from 0 to 290 across the values. y is 38 minus 36 times the value over
    // the largest value, with that largest taken as at least 1. So [0, 5, 10] gives the points
    // 0,38 145,20 290,2, an all-zero row is a flat line at 38, and a single value sits at x 0.
    // Tile and pill colours come from classes. stateClass maps three box-state texts; anything
    // else, "Box undefined" included, gets the grey default border. A link that is neither
    // "connected" nor "connecting" gets the plain grey pill.
    static const std::string kPage = R"html(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>Tarvex checkpoint</title>
<style>
  :root { --ok: #1b7f3a; --warn: #b86e00; --bad: #b3261e; --off: #6b6b6b; }
  * { box-sizing: border-box; }
  body { margin: 0; font: 16px/1.4 system-ui, sans-serif; background: #f4f5f7; color: #111; }
  header { display: flex; flex-wrap: wrap; gap: .5rem 1.5rem; align-items: baseline;
           padding: .75rem 1rem; background: #102a43; color: #fff; }
  header h1 { font-size: 1.2rem; margin: 0; }
  #total { font-size: 1.6rem; font-weight: 700; }
  .pill { padding: .1rem .6rem; border-radius: 1rem; background: var(--off); }
  .pill.connected { background: var(--ok); }
  .pill.connecting { background: var(--warn); }
  #stale { color: #ffb4ab; }
  main { padding: 1rem; max-width: 70rem; margin: 0 auto; }
  #boxes { display: grid; gap: .75rem; grid-template-columns: repeat(auto-fit, minmax(15rem, 1fr)); }
  .tile { background: #fff; border-radius: .5rem; padding: .75rem; border-left: .5rem solid var(--off); }
  .tile.connected { border-left-color: var(--ok); }
  .tile.reconnecting { border-left-color: var(--warn); }
  .tile.notconnected { border-left-color: var(--bad); }
  .tile h2 { font-size: 1rem; margin: 0 0 .25rem; overflow-wrap: anywhere; }
  .tile .state, .tile .clock { color: #444; }
  .tile .count { font-size: 1.5rem; font-weight: 700; }
  .tile svg { width: 100%; height: 2.5rem; display: block; }
  .tile polyline { fill: none; stroke: #102a43; stroke-width: 1.5; }
  table { width: 100%; border-collapse: collapse; margin-top: 1rem; background: #fff; }
  th, td { text-align: left; padding: .3rem .5rem; border-bottom: 1px solid #e2e4e8;
           white-space: nowrap; }
  td:last-child { white-space: normal; overflow-wrap: anywhere; width: 100%; }
  th { background: #e9ecf1; }
  @media (max-width: 30rem) { body { font-size: 14px; } .tile .count { font-size: 1.2rem; } }
  @media print { body { background: #fff; } header { background: #fff; color: #000; }
                 .tile { border: 1px solid #999; } }
</style>
</head>
<body>
<header>
  <h1>Tarvex checkpoint</h1>
  <span><span id="total">&ndash;</span> detections</span>
  <span>Race software: <span id="link" class="pill">&ndash;</span></span>
  <span id="stale"></span>
  <span id="version"></span>
</header>
<main>
  <section id="boxes"></section>
  <table>
    <caption>Last passages</caption>
    <thead><tr><th>Time</th><th>Bib</th><th>Det.</th><th>Runner</th></tr></thead>
    <tbody id="recent"></tbody>
  </table>
</main>
<script>
"use strict";
const svgNs = "http://www.w3.org/2000/svg";

function cell(row, text) {
  const td = document.createElement("td");
  td.textContent = text;
  row.appendChild(td);
}

function stateClass(state) {
  if (state === "Box connected") return "connected";
  if (state === "Reconnecting...") return "reconnecting";
  if (state === "Box not connected") return "notconnected";
  return "undefined";
}

function sparkline(values) {
  const svg = document.createElementNS(svgNs, "svg");
  svg.setAttribute("viewBox", "0 0 290 40");
  svg.setAttribute("preserveAspectRatio", "none");
  const top = Math.max(1, ...values);
  const points = values.map((v, i) =>
    (i * 290 / Math.max(1, values.length - 1)).toFixed(1) + "," +
    (38 - 36 * Number(v) / top).toFixed(1));
  const line = document.createElementNS(svgNs, "polyline");
  line.setAttribute("points", points.join(" "));
  svg.appendChild(line);
  const title = document.createElementNS(svgNs, "title");
  title.textContent = "Reads per minute, last " + values.length + " minutes";
  svg.appendChild(title);
  return svg;
}

function tile(box) {
  const div = document.createElement("div");
  div.className = "tile " + stateClass(box.state);
  const h2 = document.createElement("h2");
  h2.textContent = box.state === "Box undefined" || !box.label
    ? "Box " + box.slot : "Box " + box.slot + " " + box.label;
  const state = document.createElement("div");
  state.className = "state";
  state.textContent = box.state;
  const count = document.createElement("div");
  count.className = "count";
  count.textContent = String(box.detections);
  div.append(h2, state, count, sparkline(box.per_minute || []));
  if (typeof box.clock_offset_ms === "number") {
    const clock = document.createElement("div");
    clock.className = "clock";
    clock.textContent = "Clock offset " + (box.clock_offset_ms < 0 ? "" : "+") +
      box.clock_offset_ms + " ms at " + box.clock_checked;
    div.append(clock);
  }
  return div;
}

function show(status) {
  document.getElementById("total").textContent = String(status.count);
  const link = document.getElementById("link");
  link.textContent = status.link;
  link.className = "pill " + (status.link === "connected" ? "connected"
                            : status.link === "connecting" ? "connecting" : "");
  document.getElementById("version").textContent = status.version;
  document.getElementById("boxes").replaceChildren(...status.boxes.map(tile));
  const rows = status.recent.map(passage => {
    const tr = document.createElement("tr");
    cell(tr, passage.time);
    cell(tr, passage.bib);
    cell(tr, passage.detector);
    cell(tr, passage.name);
    return tr;
  });
  document.getElementById("recent").replaceChildren(...rows);
  document.getElementById("stale").textContent = "";
}

async function refresh() {
  try {
    const response = await fetch("status.json", { cache: "no-store" });
    if (!response.ok) throw new Error("HTTP " + response.status);
    show(await response.json());
  } catch (error) {
    document.getElementById("stale").textContent = "Tarvex not answering";
  }
}

refresh();
setInterval(refresh, 1000);
</script>
</body>
</html>
)html";
    // Returned by reference, so callers read the single static string; it is never rebuilt or
    // copied here.
    return kPage;
}
