// The calculator page: the form to a visit, the visit to /v1/calculate, the
// answer to a table. Every text from the answer goes in as text, never as markup.
"use strict";

const form = document.getElementById("visit");
const error = document.getElementById("error");
const results = document.getElementById("results");
const raceField = document.getElementById("race-field");
const setSelect = document.getElementById("set");
let raceSets = [];

function showRace() {
  raceField.hidden = !raceSets.includes(setSelect.value);
}

function show(message) {
  error.textContent = message;
  error.hidden = !message;
}

function number(value) {
  return value === "" ? null : Number(value);
}

function visitOf(data) {
  const visit = { patient: { sex: Number(data.get("sex")) } };
  // The race only where the chosen set's values depend on it.
  if (!raceField.hidden) visit.patient.race = Number(data.get("race"));
  if (data.get("age")) visit.age = Number(data.get("age"));
  if (data.get("birthDate")) visit.patient.birthDate = data.get("birthDate");
  visit.height = number(data.get("height"));
  visit.weight = number(data.get("weight"));
  if (data.get("set")) visit.predSetName = data.get("set");
  const spirometry = {};
  for (const name of ["FEV1", "FVC", "FEV1/FVC"]) if (data.get(name)) spirometry[name] = Number(data.get(name));
  const efforts = [];
  if (Object.keys(spirometry).length) efforts.push({ testType: 1, values: spirometry });
  // By variable number: DLCO 102 and VA 106 (test 4), TLC 77 and RV 76 (plethysmography, test 16).
  const more = [[4, { DLCO: "102", VA: "106" }], [16, { TLC: "77", RV: "76" }]];
  for (const [testType, names] of more) {
    const values = {};
    for (const [field, variable] of Object.entries(names)) if (data.get(field)) values[variable] = Number(data.get(field));
    if (Object.keys(values).length) efforts.push({ testType, values });
  }
  visit.efforts = efforts;
  return visit;
}

function fixed(value, decimals) {
  return value === null || value === undefined ? "" : value.toFixed(decimals);
}

function cell(row, text, low) {
  const td = row.insertCell();
  td.textContent = text;
  if (low) td.className = "low";
}

function table(answer) {
  document.getElementById("set-title").textContent = "Set \u201c" + answer.predSetName + "\u201d";
  const body = document.querySelector("#values tbody");
  body.replaceChildren();
  for (const r of answer.pf || []) {
    if (r.measured === null && r.predicted === null) continue;
    const decimals = r.unit === "%" ? 1 : 2;
    const row = body.insertRow();
    row.dataset.name = r.name;
    cell(row, r.name);
    cell(row, r.unit);
    cell(row, fixed(r.measured, decimals));
    cell(row, r.predicted === null ? (r.reason || "") : fixed(r.predicted, decimals));
    cell(row, fixed(r.lln, decimals));
    cell(row, fixed(r.zScore, 2), r.zScore !== null && r.zScore < -1.645);
    cell(row, fixed(r.percentPredicted, 0));
  }
  const list = document.getElementById("interpretation");
  list.replaceChildren();
  for (const sentence of (answer.interpretation && answer.interpretation.sentences) || []) {
    const item = document.createElement("li");
    item.textContent = sentence;
    list.appendChild(item);
  }
}

async function post(path, visit) {
  const response = await fetch(path, {
    method: "POST", headers: { "Content-Type": "application/json" }, body: JSON.stringify(visit) });
  if (!response.ok) {
    let message = "The server answered " + response.status + ".";
    try { message = (await response.json()).error; } catch (e) { /* not JSON */ }
    throw new Error(message);
  }
  return response;
}

form.addEventListener("submit", async (event) => {
  event.preventDefault();
  show("");
  const visit = visitOf(new FormData(form));
  try {
    const answer = await (await post("/v1/calculate", visit)).json();
    table(answer);
    // The report's picture (values and z-score chart) and its PDF, as files: an
    // image cannot run script.
    const svg = await (await post("/v1/report?format=svg", visit)).blob();
    document.getElementById("report").src = URL.createObjectURL(svg);
    const pdf = await (await post("/v1/report?format=pdf", visit)).blob();
    document.getElementById("pdf").href = URL.createObjectURL(pdf);
    results.hidden = false;
  } catch (e) {
    results.hidden = true;
    show(e.message);
  }
});

fetch("/v1/sets").then((r) => r.json()).then((sets) => {
  raceSets = sets.race || [];
  for (const name of sets.pf) {
    const option = document.createElement("option");
    option.value = name;
    option.textContent = name;
    if (name === "GLI 2012") option.selected = true;
    setSelect.appendChild(option);
  }
  showRace();
}).catch(() => show("The predicted sets cannot be read."));
setSelect.addEventListener("change", showRace);
