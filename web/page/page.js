"use strict";
// The page asks the same JSON API that scripts may use; every change sends
// the session's form token, which another site cannot know.

let formToken = "";
let nextStart = null;
let clockOffsetMs = 0;

const $ = (id) => document.getElementById(id);

function show(element, visible) {
  element.hidden = !visible;
}

function say(text, ok) {
  const box = $("message");
  box.textContent = text;
  box.className = ok ? "ok" : "";
  show(box, text !== "");
}

async function api(path, body) {
  const options = { credentials: "same-origin", headers: {} };
  if (body !== undefined) {
    options.method = "POST";
    options.headers["Content-Type"] = "application/json";
    options.headers["X-Belvane-Token"] = formToken;
    options.body = JSON.stringify(body);
  }
  const response = await fetch(path, options);
  let answer = {};
  try {
    answer = await response.json();
  } catch (e) {
    answer = { error: "no answer from Belvane" };
  }
  if (response.status === 401 && path !== "/api/login") {
    showLogin();
    throw new Error(answer.error || "log in first");
  }
  if (!response.ok) throw new Error(answer.error || response.statusText);
  return answer;
}

function timeOf(moment) {
  return moment ? moment.substring(11) : "";
}

function cell(row, text) {
  const td = document.createElement("td");
  td.textContent = text;
  row.appendChild(td);
}

function showLogin() {
  show($("main"), false);
  show($("logout"), false);
  show($("login"), true);
  $("password").focus();
}

async function start() {
  let session;
  try {
    session = await api("/api/session");
  } catch (e) {
    say(e.message);
    return;
  }
  if (!session.loggedIn && !session.readOnly) {
    showLogin();
    return;
  }
  formToken = session.token || "";
  show($("login"), false);
  show($("main"), true);
  show($("logout"), session.loggedIn);
  show($("read-only"), session.readOnly);
  for (const element of document.querySelectorAll(".changes")) show(element, session.loggedIn);
  // Today is Belvane's today, whatever the browser's clock says.
  const today = (await refreshStatus()).now.substring(0, 10);
  $("plan-date").value = today;
  $("history-date").value = today;
  await Promise.all([showPlan(), showHistory(), showDaysOff()]);
}

async function refreshStatus() {
  const status = await api("/api/status");
  clockOffsetMs = Date.parse(status.now) - Date.now();
  $("status-table").textContent = status.table;
  $("status-playing").textContent = status.alarm ? `ALARM (${status.alarm})` : status.playing || "nothing";
  $("status-next").textContent = status.next
    ? `${status.next} at ${timeOf(status.nextStart)}`
    : "nothing more today";
  nextStart = status.nextStart ? Date.parse(status.nextStart) : null;
  $("status-output").textContent = status.output;
  $("status-muted").textContent = status.muted ? "muted" : "on";
  const day = $("status-day");
  day.textContent = status.dayOff ? `no broadcast: ${status.dayOffRule}` : "broadcasting";
  day.className = status.dayOff ? "off" : "";
  const select = $("ring-sound");
  const chosen = select.value;
  select.replaceChildren();
  for (const sound of status.ringList) {
    const option = document.createElement("option");
    option.value = sound.index;
    option.textContent = sound.name;
    select.appendChild(option);
  }
  if (chosen !== "") select.value = chosen;
  $("ring").disabled = status.ringList.length === 0;
  showCountdown();
  return status;
}

function showCountdown() {
  const box = $("status-countdown");
  if (nextStart === null) {
    box.textContent = "";
    return;
  }
  const seconds = Math.max(0, Math.round((nextStart - (Date.now() + clockOffsetMs)) / 1000));
  const h = Math.floor(seconds / 3600);
  const m = Math.floor((seconds % 3600) / 60);
  const s = seconds % 60;
  box.textContent = h > 0 ? `${h} h ${m} min ${s} s` : `${m} min ${s} s`;
}

async function showPlan() {
  const answer = await api(`/api/plan?date=${encodeURIComponent($("plan-date").value)}`);
  const day = answer.days[0];
  $("plan-day").textContent = day.broadcasts
    ? `${day.table}: ${day.tableReason}${day.tableError ? ` (${day.tableError})` : ""}`
    : `No broadcast: ${day.offRule}`;
  $("plan-day").className = day.broadcasts ? "" : "off";
  const rows = $("plan-items");
  rows.replaceChildren();
  for (const item of day.items) {
    const row = document.createElement("tr");
    cell(row, timeOf(item.start));
    cell(row, timeOf(item.end));
    cell(row, day.broadcasts ? item.title : `${item.title} (silent)`);
    if (!day.broadcasts) row.className = "silent";
    rows.appendChild(row);
  }
}

async function showHistory() {
  const date = $("history-date").value;
  const answer = await api(`/api/history?from=${encodeURIComponent(date)}&to=${encodeURIComponent(date)}`);
  $("history-summary").textContent =
    `${answer.events.length} ${answer.events.length === 1 ? "event" : "events"}, ` +
    `${answer.missed} missed or failed` +
    (answer.error ? ` (${answer.error})` : "");
  const rows = $("history-events");
  rows.replaceChildren();
  for (const event of answer.events) {
    const row = document.createElement("tr");
    if (event.missed) row.className = "missed";
    cell(row, timeOf(event.at));
    cell(row, event.kind);
    cell(row, event.title);
    cell(row, event.detail);
    rows.appendChild(row);
  }
}

function removeButton(body) {
  const button = document.createElement("button");
  button.type = "button";
  button.textContent = "Remove";
  button.className = "changes";
  button.hidden = formToken === "";
  button.addEventListener("click", () =>
    change(async () => {
      await api("/api/days-off/remove", body);
      return "Removed.";
    }),
  );
  return button;
}

async function showDaysOff() {
  const answer = await api("/api/days-off");
  $("days-off-weekly").textContent = answer.weekdays.length
    ? `Every week: ${answer.weekdays.join(", ")}`
    : "No weekly day off.";
  const list = $("days-off-list");
  list.replaceChildren();
  for (const date of answer.dates) {
    const item = document.createElement("li");
    item.textContent = answer.datesEveryYear ? `${date} (every year)` : date;
    item.appendChild(removeButton({ from: date }));
    list.appendChild(item);
  }
  for (const range of answer.ranges) {
    const item = document.createElement("li");
    item.textContent =
      (range.from === range.to ? range.from : `${range.from} to ${range.to}`) +
      (range.everyYear ? " (every year)" : "") +
      (range.label ? `: ${range.label}` : "") +
      (range.imported ? " (imported)" : "");
    item.appendChild(
      removeButton({ range: true, from: range.from, to: range.to, everyYear: range.everyYear, label: range.label }),
    );
    list.appendChild(item);
  }
  if (answer.problem) say(answer.problem);
}

async function change(action) {
  try {
    say(await action(), true);
  } catch (e) {
    say(e.message);
  }
  await Promise.all([refreshStatus(), showPlan(), showDaysOff()]).catch((e) => say(e.message));
}

function wire() {
  $("login-form").addEventListener("submit", async (event) => {
    event.preventDefault();
    try {
      const answer = await api("/api/login", { password: $("password").value });
      formToken = answer.token;
      $("password").value = "";
      say("");
      await start();
    } catch (e) {
      say(e.message);
    }
  });
  $("logout").addEventListener("click", async () => {
    try {
      await api("/api/logout", {});
    } catch (e) {
      // Logged out either way.
    }
    formToken = "";
    say("Logged out.", true);
    showLogin();
  });
  $("ring").addEventListener("click", () =>
    change(async () => {
      await api("/api/ring", { index: Number($("ring-sound").value) });
      return "Ringing.";
    }),
  );
  $("stop").addEventListener("click", () =>
    change(async () => ((await api("/api/stop", {})).stopped ? "Stopped." : "Nothing was playing.")),
  );
  $("alarm-start").addEventListener("click", () => {
    if (!window.confirm("Sound the alarm in every room now?")) return;
    change(async () => {
      await api("/api/alarm", { on: true });
      return "The alarm sounds.";
    });
  });
  $("alarm-stop").addEventListener("click", () =>
    change(async () => ((await api("/api/alarm", { on: false })).changed ? "Alarm stopped." : "No alarm was sounding.")),
  );
  $("plan-form").addEventListener("submit", (event) => {
    event.preventDefault();
    showPlan().catch((e) => say(e.message));
  });
  $("history-form").addEventListener("submit", (event) => {
    event.preventDefault();
    showHistory().catch((e) => say(e.message));
  });
  $("days-off-form").addEventListener("submit", (event) => {
    event.preventDefault();
    // Stored as a range, even of one day, so that its label is kept.
    const from = $("off-from").value;
    const body = {
      range: true,
      from,
      to: $("off-to").value || from,
      everyYear: $("off-every-year").checked,
      label: $("off-label").value,
    };
    change(async () => {
      await api("/api/days-off/add", body);
      $("off-label").value = "";
      return "Day off added.";
    });
  });
  setInterval(showCountdown, 1000);
  setInterval(() => {
    if (!document.hidden && !$("main").hidden) refreshStatus().catch((e) => say(e.message));
  }, 5000);
}

wire();
start();
