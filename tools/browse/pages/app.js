// prx browse's pages. Each page is an address of its own (so that back and bookmarks work); this
// script reads the address, asks the server for the page's JSON and draws it. Every text that
// comes from an archive (types, names, findings) is set as text, never as markup.
"use strict";

const HEX_PAGE = 4096;  // bytes of a resource shown at once: only they are read
const ROWS_PAGE = 100;  // rows of an archive's table shown at once

function el(tag, attributes, ...children) {
  const node = document.createElement(tag);
  for (const [name, value] of Object.entries(attributes || {})) {
    if (name === "class") node.className = value;
    else if (name === "on") for (const [event, handler] of Object.entries(value)) node.addEventListener(event, handler);
    else node.setAttribute(name, value);
  }
  for (const child of children.flat(Infinity)) {
    if (child === null || child === undefined) continue;
    node.appendChild(typeof child === "object" ? child : document.createTextNode(String(child)));
  }
  return node;
}

function page() { return document.getElementById("page"); }

function show(...nodes) {
  const main = page();
  main.replaceChildren(...nodes);
}

// A path's text that breaks after its slashes first, where a line must break.
function breakable(path) {
  return path.split("/").map((part, i, parts) => i < parts.length - 1 ? [part + "/", el("wbr")] : part);
}

function errorLine(text) { return el("p", {class: "error"}, text); }

// The token: the printed address carries it after '#', which the browser never sends. It is kept
// in this tab's session storage, which is this origin's alone (port and all), and sent with every
// question in a header of its own; no cookie, which every server on 127.0.0.1 would be given.
const TOKEN_KEY = "prx-browse-token";
const TOKEN_HEADER = "X-Prx-Token";
const TOKEN_CHANNEL = "prx-browse-token";
let token = null;

async function tokenHolds(candidate) {
  if (!/^[0-9a-f]{32}$/.test(candidate || "")) return false;
  const answer = await fetch(routePath("token"), {headers: {[TOKEN_HEADER]: candidate}, credentials: "omit"});
  return answer.status === 204;
}

// A token is kept only once the server takes it, so an address made elsewhere, with a token of
// its own, replaces nothing.
async function takeToken() {
  const given = new URLSearchParams(location.hash.slice(1)).get("token");
  if (given !== null) history.replaceState(null, "", location.pathname + location.search);
  token = sessionStorage.getItem(TOKEN_KEY);
  if (given !== null && given !== token && await tokenHolds(given)) {
    token = given;
    sessionStorage.setItem(TOKEN_KEY, token);
  } else if (token && !await tokenHolds(token)) {
    // A run before this one's: the tabs open may hold this run's.
    token = null;
    sessionStorage.removeItem(TOKEN_KEY);
  }
  // A tab opened from another of this origin starts without one: it asks those open for theirs.
  const channel = typeof BroadcastChannel === "function" ? new BroadcastChannel(TOKEN_CHANNEL) : null;
  if (!channel) return;
  if (!token) {
    const offered = await new Promise((resolve) => {
      const wait = setTimeout(() => resolve(null), 300);
      channel.onmessage = (event) => {
        if (event.data && typeof event.data.token === "string") {
          clearTimeout(wait);
          resolve(event.data.token);
        }
      };
      channel.postMessage({asking: true});
    });
    if (offered && await tokenHolds(offered)) {
      token = offered;
      sessionStorage.setItem(TOKEN_KEY, token);
    }
  }
  channel.onmessage = (event) => {
    if (token && event.data && event.data.asking) channel.postMessage({token: token});
  };
}

function withToken() { return {headers: token ? {[TOKEN_HEADER]: token} : {}, credentials: "omit"}; }

async function fetchJson(address) {
  const answer = await fetch(address, withToken());
  const text = await answer.text();
  if (!answer.ok) {
    try { return {error: JSON.parse(text).error || text}; } catch (e) { return {error: text.trim()}; }
  }
  return JSON.parse(text);
}

// Counts read in groups of three, resources as bytes: 32,766.
function countText(count) { return Number(count).toLocaleString("en"); }

function bytesText(count) { return countText(count) + " bytes"; }

// The server's addresses are its own (ROUTES, given by routes.js): a page or a question is named
// by the table's name for it, each '#' of its shape filled in with a number.
function routePath(name, ...numbers) {
  let next = 0;
  return ROUTES[name].replace(/#/g, () => String(numbers[next++]));
}

// The table's name for `path` and the numbers it holds; null when it names nothing.
function routeOf(path) {
  for (const [name, shape] of Object.entries(ROUTES)) {
    const pattern = "^" + shape.split("#").map((part) => part.replace(/[.*+?^${}()|[\]\\\/]/g, "\\$&")).join("(\\d{1,9})") + "$";
    const match = path.match(new RegExp(pattern));
    if (match) return {name: name, numbers: match.slice(1).map(Number)};
  }
  return null;
}

// An archive is named by its path under what was named on the command line, so that an address
// stays good across a restart and archives coming and going.
function withArchive(path, parameters) { return path + "?" + new URLSearchParams(parameters); }
function archiveAddress(name) { return withArchive(routePath("archive"), {a: name}); }
function resourceAddress(name, index) { return withArchive(routePath("resource"), {a: name, index: index}); }
function diffAddress(a, b) { return withArchive(routePath("diff"), {a: a, b: b}); }
function findAddress(selection, data) {
  const parameters = {};
  if (selection) parameters.select = selection;
  if (data) parameters.data = data;
  return withArchive(routePath("find"), parameters);
}
function compareAddress(a, b) { return routePath("compare", a, b); }

function query() { return new URLSearchParams(location.search); }

function setQuery(changes) {
  const parameters = query();
  for (const [name, value] of Object.entries(changes)) {
    if (value === "" || value === null || value === undefined) parameters.delete(name);
    else parameters.set(name, value);
  }
  const text = parameters.toString();
  history.replaceState(null, "", location.pathname + (text ? "?" + text : ""));
}

function setWhere(text) {
  document.getElementById("where").textContent = text;
  document.title = text ? "prx browse: " + text : "prx browse";
}

// Colours for the types' bars, by the type's place in its archive's list.
const BAR_COLOURS = ["#4e79a7", "#f28e2b", "#e15759", "#76b7b2", "#59a14f", "#edc948", "#b07aa1", "#ff9da7",
                     "#9c755f", "#bab0ac"];

function verdictClass(verdict) {
  return verdict === "ok" ? "verdict-ok" : verdict === "notes" ? "verdict-notes" : "verdict-bad";
}

// Links to compare a folder with each other folder named: the folder compared is the first.
function folderComparisons(folder, groups) {
  if (!folder.name) return null;
  const others = groups.filter((group) => group.name && group.number !== folder.number);
  if (others.length === 0) return null;
  return el("ul", {class: "folder-comparisons"}, others.map((other) =>
    el("li", {}, el("a", {href: compareAddress(folder.number, other.number), class: "compare-folders"},
                    "Compare " + folder.name + " with " + other.name))));
}

function folderSection(folder, groups) {
  const title = folder.name ? folder.name : "Archives named on the command line";
  const section = el("section", {class: "folder", "data-folder": folder.number},
                     el("h2", {}, el("a", {href: routePath("folder", folder.number)}, title)));
  const comparisons = folderComparisons(folder, groups || []);
  if (comparisons) section.appendChild(comparisons);
  if (folder.error) section.appendChild(errorLine(folder.error));
  if (folder.archives.length === 0) {
    section.appendChild(el("p", {class: "muted"}, "No archive (*.prx) here, nor in its Resource and Override folders."));
    return section;
  }
  const rows = folder.archives.map((archive) => {
    const bar = el("div", {class: "bar"});
    const legend = el("div", {class: "legend"});
    (archive.types || []).forEach((type, i) => {
      const colour = BAR_COLOURS[i % BAR_COLOURS.length];
      const part = el("span", {title: type.type + ": " + bytesText(type.bytes)});
      part.style.width = (archive.bytes > 0 ? (100 * type.bytes / archive.bytes) : 0) + "%";
      part.style.background = colour;
      bar.appendChild(part);
      const key = el("i");
      key.style.background = colour;
      legend.appendChild(el("span", {}, key, type.type + " " + countText(type.resources) + " (" + bytesText(type.bytes) + ")"));
    });
    const findings = (archive.problems || []).concat(archive.notes || []);
    return el("tr", {"data-archive": archive.name},
      el("td", {"data-label": "Archive"}, el("a", {href: archiveAddress(archive.name), class: "archive-link"}, breakable(archive.name)),
         archive.error ? errorLine(archive.error) : null),
      el("td", {class: "number", "data-label": "Resources"}, archive.resources === undefined ? "" : countText(archive.resources)),
      el("td", {class: "number", "data-label": "Bytes"}, archive.bytes === undefined ? "" : bytesText(archive.bytes)),
      el("td", {"data-label": "Bytes by type"}, archive.types ? [bar, legend] : null),
      el("td", {class: "verdict", "data-label": "verify"}, el("span", {class: verdictClass(archive.verdict)}, archive.verdict),
         findings.length ? el("ul", {class: "findings"}, findings.map((text) => el("li", {}, text))) : null));
  });
  section.appendChild(el("table", {class: "archives cards"},
    el("thead", {}, el("tr", {}, ["Archive", "Resources", "Bytes", "Bytes by type", "verify"].map((h) => el("th", {}, h)))),
    el("tbody", {}, rows)));
  return section;
}

// Two archives to compare: any of those shown.
function diffPicker(archives) {
  if (archives.length < 2) return null;
  const pick = (name, chosen) => el("select", {name: name, id: "diff-" + name,
                                               "aria-label": name === "a" ? "Archive to compare from" : "Archive to compare with"},
    archives.map((archive, i) => {
      const option = el("option", {value: archive.name}, archive.name);
      if (i === chosen) option.selected = true;
      return option;
    }));
  const a = pick("a", 0);
  const b = pick("b", 1);
  const go = el("button", {id: "diff-go", on: {click: () => { location.href = diffAddress(a.value, b.value); }}},
                "Compare");
  return el("section", {class: "diff-picker"}, el("h2", {}, "Compare two archives"),
            el("div", {class: "controls"}, a, el("span", {}, "with"), b, go));
}

async function showFolders(numbers) {
  const overview = await fetchJson(routePath("overview"));
  if (overview.error) return show(errorLine(overview.error));
  const wanted = numbers || overview.groups.map((group) => group.number);
  const folders = await Promise.all(wanted.map((number) => fetchJson(routePath("folderDocument", number))));
  const nodes = [];
  for (const folder of folders) {
    nodes.push(folder.error && !folder.archives ? errorLine(folder.error) : folderSection(folder, overview.groups));
  }
  const archives = [].concat(...overview.groups.map((group) => group.archives));
  if (!numbers) {
    setWhere("");
    if (archives.length === 2) {
      nodes.unshift(el("p", {}, el("a", {href: diffAddress(archives[0].name, archives[1].name), id: "diff-pair"},
                                   "Compare " + archives[0].name + " with " + archives[1].name)));
    }
  } else {
    setWhere(folders[0].name || "archives");
  }
  const picker = diffPicker(archives);
  if (picker) nodes.push(picker);
  show(...nodes);
}

const COLUMNS = [
  ["index", "Index"], ["type", "Type"], ["id", "ID"], ["flags", "Flags"], ["length", "Length"], ["offset", "Offset"],
  ["agrees", "Agrees"],
];

async function showArchive(name) {
  const state = query();
  const selection = el("input", {type: "text", id: "selection", value: state.get("select") || "",
                                 placeholder: "-t XPK -i 600 --name '*.xpk' or --index 3", spellcheck: "false"});
  const status = el("span", {id: "status", class: "muted", role: "status"});
  const problem = el("div", {id: "problem"});
  const head = el("tr", {});
  const body = el("tbody", {});
  const pager = el("div", {class: "controls", id: "pager"});
  const title = el("h1", {}, "");
  show(title, el("div", {class: "controls"}, el("label", {for: "selection"}, "Select:"), selection, status), problem,
       el("div", {class: "wide"}, el("table", {class: "resources", id: "resources"}, el("thead", {}, head), body)), pager);

  let asked = 0;
  // The column whose header was last used, so that its button keeps the focus as the table is
  // drawn again.
  let focused = null;
  async function draw() {
    const now = query();
    const sort = now.get("sort") || "index";
    const order = now.get("order") || "up";
    const first = Number(now.get("first") || 0);
    const ticket = ++asked;
    const table = await fetchJson(withArchive(routePath("archiveDocument"), {a: name, select: selection.value, sort: sort, order: order,
                                                               first: first, count: ROWS_PAGE}));
    if (ticket !== asked) return;  // a later keystroke asked again
    if (!table.archive) return show(errorLine(table.error));
    title.textContent = table.archive.name;
    setWhere(table.archive.name);
    problem.replaceChildren();
    if (table.error) {
      problem.appendChild(errorLine(table.error));
      return;
    }
    if (table.walk_error) problem.appendChild(errorLine(table.walk_error));
    if (table.selection_error) problem.appendChild(errorLine(table.selection_error));
    status.textContent = table.selection_error ? "" :
        countText(table.matched) + " of " + countText(table.resources) + " resources (" + table.selection + ")";
    head.replaceChildren(...COLUMNS.map(([key, label]) => {
      const sorted = key === sort;
      const next = sorted && order === "up" ? "down" : "up";
      // A button in the header: Enter and Space sort by it, as a click does.
      const button = el("button", {type: "button", class: "sort", "data-column": key,
                                   "aria-label": label + ": sort " + (next === "up" ? "up" : "down")}, label);
      const cell = el("th", {class: "sortable" + (sorted ? " sorted-" + order : ""), "data-column": key,
                             "aria-sort": sorted ? (order === "up" ? "ascending" : "descending") : "none"}, button);
      cell.addEventListener("click", () => {
        focused = key;
        setQuery({sort: key, order: next, first: ""});
        draw();
      });
      return cell;
    }));
    if (focused) {
      const button = head.querySelector("button[data-column=" + focused + "]");
      if (button) button.focus();
    }
    body.replaceChildren(...table.rows.map((row) => el("tr", {"data-index": row.index},
      el("td", {class: "number"}, el("a", {href: resourceAddress(name, row.index)}, row.index)),
      el("td", {class: "mono"}, row.shown_type),
      el("td", {class: "mono"}, row.id_hex + " ", el("span", {class: "muted"}, "(" + row.id + ")")),
      el("td", {class: "number"}, row.flags === null ? "?" : row.flags),
      el("td", {class: "number"}, countText(row.length)),
      el("td", {class: "number"}, countText(row.offset)),
      el("td", {}, row.agrees === true ? "yes" : row.disagreements.join(" ") || "no"))));
    const last = Math.max(0, Math.floor((table.matched - 1) / ROWS_PAGE) * ROWS_PAGE);
    const goTo = (start) => () => { setQuery({first: start || ""}); draw(); };
    pager.replaceChildren(
      el("button", {id: "rows-first", on: {click: goTo(0)}}, "First"),
      el("button", {id: "rows-previous", on: {click: goTo(Math.max(0, first - ROWS_PAGE))}}, "Previous"),
      el("span", {id: "rows-shown"}, table.matched ?
         "rows " + countText(table.first + 1) + " to " + countText(table.first + table.rows.length) + " of " +
         countText(table.matched) : "no rows"),
      el("button", {id: "rows-next", on: {click: goTo(Math.min(last, first + ROWS_PAGE))}}, "Next"),
      el("button", {id: "rows-last", on: {click: goTo(last)}}, "Last"));
    document.body.dataset.drawn = String(ticket);
  }
  let typing = 0;
  selection.addEventListener("input", () => {
    clearTimeout(typing);
    typing = setTimeout(() => { setQuery({select: selection.value, first: ""}); draw(); }, 60);
  });
  await draw();
}

function hexLines(bytes, start, other) {
  const lines = [];
  for (let row = 0; row < bytes.length; row += 16) {
    const line = el("div", {class: "hex-line"}, el("span", {class: "offset"}, (start + row).toString(16).padStart(8, "0")), "  ");
    let text = "";
    for (let i = row; i < row + 16; i++) {
      if (i < bytes.length) {
        const cell = el("span", {}, bytes[i].toString(16).padStart(2, "0"));
        if (other && (i >= other.length || other[i] !== bytes[i])) cell.className = "differs";
        line.appendChild(cell);
        line.appendChild(document.createTextNode(i === row + 7 ? "  " : " "));
        text += bytes[i] >= 0x20 && bytes[i] < 0x7f ? String.fromCharCode(bytes[i]) : ".";
      } else {
        line.appendChild(document.createTextNode(i === row + 7 ? "    " : "   "));
      }
    }
    line.appendChild(el("span", {class: "text"}, " " + text));
    lines.push(line);
  }
  return lines;
}

// One page of a resource's bytes: the server reads only these.
async function readBytes(archive, index, at) {
  const answer = await fetch(withArchive(routePath("bytes"), {a: archive, index: index, at: at, length: HEX_PAGE}), withToken());
  if (!answer.ok) {
    const text = await answer.text();
    try { return {error: JSON.parse(text).error}; } catch (e) { return {error: text.trim()}; }
  }
  return {bytes: new Uint8Array(await answer.arrayBuffer())};
}

// A download is a navigation, which carries no header: it takes a ticket, good once, for it.
async function download(archive, index, name) {
  const given = await fetchJson(withArchive(routePath("ticket"), {a: archive, index: index}));
  if (!given.ticket) return show(errorLine(given.error || "The download could not start."));
  const link = el("a", {href: withArchive(routePath("download"), {a: archive, index: index, ticket: given.ticket}), download: name});
  document.body.appendChild(link);
  link.click();
  link.remove();
}

// An offset as typed: decimal, or hexadecimal after 0x or $; null when it is neither.
function readOffset(text) {
  const typed = text.trim();
  if (/^[0-9]+$/.test(typed)) return Number(typed);
  const hex = typed.match(/^(?:0x|\$)([0-9a-f]+)$/i);
  return hex ? parseInt(hex[1], 16) : null;
}

// Controls drawn again keep the focus where it was: on the control of the same id.
function replaceKeepingFocus(place, ...nodes) {
  const had = document.activeElement && place.contains(document.activeElement) ? document.activeElement.id : "";
  place.replaceChildren(...nodes);
  const again = had ? document.getElementById(had) : null;
  if (again) again.focus();
}

function hexPager(length, at, onGo, prefix) {
  const last = Math.max(0, Math.floor((length - 1) / HEX_PAGE) * HEX_PAGE);
  const offset = el("input", {type: "text", id: prefix + "-offset", size: "12", placeholder: "offset, e.g. 0x1000",
                              "aria-label": "Go to offset", spellcheck: "false"});
  const said = el("span", {id: prefix + "-offset-problem", class: "problem", role: "alert"});
  const go = () => {
    const wanted = readOffset(offset.value);
    if (wanted === null || !Number.isSafeInteger(wanted)) {
      said.textContent = offset.value.trim() === "" ? "Type an offset first." :
          "\u201c" + offset.value.trim() + "\u201d is not an offset: type it in decimal (4096) or hexadecimal (0x1000).";
      return;
    }
    if (length > 0 && wanted >= length) {
      said.textContent = "Offset " + countText(wanted) + " is past the last byte (" + countText(length - 1) + ").";
      return;
    }
    said.textContent = "";
    onGo(Math.min(last, Math.floor(wanted / 16) * 16));
  };
  offset.addEventListener("keydown", (event) => {
    if (event.key === "Enter") {
      event.preventDefault();
      go();
    }
  });
  return el("div", {class: "controls"},
    el("button", {id: prefix + "-first", on: {click: () => onGo(0)}}, "First"),
    el("button", {id: prefix + "-previous", on: {click: () => onGo(Math.max(0, at - HEX_PAGE))}}, "Previous"),
    el("span", {id: prefix + "-shown"}, length === 0 ? "no data" :
       "bytes " + countText(at) + " to " + countText(Math.min(length, at + HEX_PAGE)) + " of " + countText(length)),
    el("button", {id: prefix + "-next", on: {click: () => onGo(Math.min(last, at + HEX_PAGE))}}, "Next"),
    el("button", {id: prefix + "-last", on: {click: () => onGo(last)}}, "Last"),
    offset,
    el("button", {id: prefix + "-go", on: {click: go}}, "Go"),
    said);
}

async function showResource(name, index) {
  const resource = await fetchJson(withArchive(routePath("resourceDocument"), {a: name, index: index}));
  if (!resource.archive) return show(errorLine(resource.error || "no such resource"));
  setWhere(resource.archive.name + " #" + index);
  const nodes = [el("p", {}, el("a", {href: archiveAddress(name), id: "back-to-archive"}, resource.archive.name)),
                 el("h1", {}, "Resource " + index + (resource.shown_type !== undefined ?
                                                     ": " + resource.shown_type + " " + resource.id_hex : ""))];
  if (resource.shown_type === undefined) {
    nodes.push(errorLine(resource.error));
    return show(...nodes);
  }
  const facts = [["Index", index + " of " + countText(resource.resources)], ["Type", resource.shown_type],
                 ["ID", resource.id_hex + " (" + resource.id + ")"], ["Offset", countText(resource.offset)],
                 ["Length", bytesText(resource.length)], ["Extracted as", resource.file_name]];
  if (resource.header) {
    facts.push(["Its header", resource.header.type + " " + resource.header.id_hex + ", flags " + resource.header.flags +
                ", reserved " + resource.header.reserved]);
    facts.push(["Agrees with the table", resource.agrees ? "yes" : "no: " + resource.disagreements.join(" ")]);
  }
  nodes.push(el("dl", {class: "facts", id: "identification"}, facts.map(([name, value]) => [el("dt", {}, name), el("dd", {}, value)])));
  if (resource.error) nodes.push(errorLine(resource.error));
  const neighbours = el("div", {class: "controls"});
  if (index > 1) neighbours.appendChild(el("a", {href: resourceAddress(name, index - 1)}, "Previous resource"));
  if (index < resource.resources) neighbours.appendChild(el("a", {href: resourceAddress(name, index + 1)}, "Next resource"));
  if (resource.header && resource.agrees) {
    neighbours.appendChild(el("a", {href: withArchive(routePath("download"), {a: name, index: index}), id: "download",
                                    download: resource.file_name, class: "button",
                                    on: {click: (event) => { event.preventDefault(); download(name, index, resource.file_name); }}},
                              "Download " + resource.file_name));
  }
  nodes.push(neighbours);
  if (resource.palette || resource.palette_error) {
    nodes.push(el("h2", {}, "Palette (from data byte 16)"));
    if (resource.palette_error) nodes.push(errorLine(resource.palette_error));
    const swatches = el("div", {class: "swatches", id: "swatches"});
    for (const [r, g, b, value] of resource.palette || []) {
      const swatch = el("span", {class: "swatch", title: "$" + value.toString(16).padStart(4, "0") + ": " + r + " " + g + " " + b});
      swatch.style.background = "rgb(" + [r, g, b].map((c) => (c << 3) | (c >> 2)).join(",") + ")";
      swatches.appendChild(swatch);
    }
    nodes.push(swatches);
  }
  const hex = el("div", {class: "hex", id: "hex"});
  const pagerPlace = el("div", {});
  nodes.push(el("h2", {}, "Data"), pagerPlace, hex);
  show(...nodes);
  async function go(at) {
    setQuery({at: at || ""});
    const read = await readBytes(name, index, at);
    replaceKeepingFocus(pagerPlace, hexPager(resource.length, at, go, "hex"));
    if (read.error) {
      hex.replaceChildren(errorLine(read.error));
    } else {
      hex.replaceChildren(...hexLines(read.bytes, at));
    }
    hex.dataset.at = String(at);
  }
  await go(Number(query().get("at") || 0));
}

const DIFF_PAGE = 100;  // changes shown at once: the server tells only these

async function showDiff(a, b) {
  const state = query();
  const shownAtFirst = state.get("show");
  // A bookmark of a change's bytes opens the page that holds the change.
  let first = Number(state.get("first") || (shownAtFirst !== null ? Math.floor(Number(shownAtFirst) / DIFF_PAGE) * DIFF_PAGE : 0));
  const diff = await fetchJson(withArchive(routePath("diffDocument"), {a: a, b: b, first: first, count: DIFF_PAGE}));
  if (!diff.a) return show(errorLine(diff.error || "no such archives"));
  setWhere(diff.a.name + " and " + diff.b.name);
  const nodes = [el("h1", {}, "From ", el("a", {href: archiveAddress(a)}, diff.a.name), " to ",
                    el("a", {href: archiveAddress(b)}, diff.b.name))];
  if (diff.error) {
    nodes.push(errorLine(diff.error));
    return show(...nodes);
  }
  if (diff.same) nodes.push(el("p", {id: "same"}, "They hold the same resources in the same order."));
  const compare = el("section", {id: "compare"});
  const body = el("tbody", {});
  const pager = el("div", {class: "controls", id: "diff-pager"});
  let page = diff;
  function drawRows() {
    body.replaceChildren(...page.differences.map((difference) => {
      const k = difference.number;
      const link = (archive, index) => index > 0 ? el("a", {href: resourceAddress(archive, index)}, index) : "";
      return el("tr", {class: "change-" + difference.change, "data-change": difference.change},
        el("td", {"data-label": "Change"}, difference.change),
        el("td", {class: "mono", "data-label": "Resource"}, difference.name || ""),
        el("td", {"data-label": "What"}, difference.text),
        el("td", {class: "number", "data-label": "Index in A"}, link(a, difference.before)),
        el("td", {class: "number", "data-label": "Index in B"}, link(b, difference.after)),
        el("td", {}, difference.change === "changed" && difference.before > 0 ?
           el("button", {class: "show-bytes", "aria-label": "Bytes of " + (difference.name || "change " + (k + 1)),
                         on: {click: () => { setQuery({show: k, at: ""}); sideBySide(difference, 0); }}}, "Bytes") : ""));
    }));
    const last = Math.max(0, Math.floor((page.total - 1) / DIFF_PAGE) * DIFF_PAGE);
    const goTo = (start) => async () => {
      const next = await fetchJson(withArchive(routePath("diffDocument"), {a: a, b: b, first: start, count: DIFF_PAGE}));
      if (!next.differences) return;
      page = next;
      first = next.first;
      setQuery({first: first || "", show: "", at: ""});
      drawRows();
    };
    replaceKeepingFocus(pager,
      el("button", {id: "changes-first", on: {click: goTo(0)}}, "First"),
      el("button", {id: "changes-previous", on: {click: goTo(Math.max(0, first - DIFF_PAGE))}}, "Previous"),
      el("span", {id: "changes-shown"}, "changes " + countText(page.first + 1) + " to " +
         countText(page.first + page.differences.length) + " of " + countText(page.total)),
      el("button", {id: "changes-next", on: {click: goTo(Math.min(last, first + DIFF_PAGE))}}, "Next"),
      el("button", {id: "changes-last", on: {click: goTo(last)}}, "Last"));
  }
  if (!diff.same) {
    const kinds = ["added", "removed", "changed", "moved"].filter((kind) => diff.counts[kind]);
    nodes.push(el("p", {id: "counts"}, kinds.map((kind) => countText(diff.counts[kind]) + " " + kind).join(", ")));
    nodes.push(el("div", {class: "wide"}, el("table", {id: "differences", class: "cards"},
      el("thead", {}, el("tr", {}, ["Change", "Resource", "What", "Index in A", "Index in B", ""].map((h) => el("th", {}, h)))),
      body)));
    if (diff.total > DIFF_PAGE) nodes.push(pager);
    drawRows();
  }
  nodes.push(compare);
  show(...nodes);
  async function sideBySide(difference, at) {
    if (!difference || difference.before <= 0 || difference.after <= 0) return;
    setQuery({show: difference.number, at: at || ""});
    const [left, right] = await Promise.all([readBytes(a, difference.before, at), readBytes(b, difference.after, at)]);
    const pane = (title, read, other) => el("div", {class: "pane"}, el("h3", {}, title),
      read.error ? errorLine(read.error) : el("div", {class: "hex"}, hexLines(read.bytes, at, other && other.bytes)));
    const longest = Math.max(...[left, right].map((read) => read.bytes ? at + read.bytes.length : 0),
                             Number((difference.text.match(/(\d+) bytes -> (\d+) bytes/) || [0, 0, 0])[1]),
                             Number((difference.text.match(/(\d+) bytes -> (\d+) bytes/) || [0, 0, 0])[2]));
    replaceKeepingFocus(compare, el("h2", {}, "Bytes of " + difference.name),
      hexPager(longest, at, (next) => sideBySide(difference, next), "diffhex"),
      el("div", {class: "side-by-side", id: "side-by-side"},
         pane(diff.a.name + " #" + difference.before, left, right),
         pane(diff.b.name + " #" + difference.after, right, left)));
  }
  if (shownAtFirst !== null) {
    const wanted = page.differences.find((difference) => difference.number === Number(shownAtFirst));
    await sideBySide(wanted, Number(query().get("at") || 0));
  }
}


const FIND_PAGE = 100;  // hits shown at once: the server searches only as far as they need

// What every archive shown holds that the selection and the data text choose, as prx find tells it.
async function showFind() {
  const state = query();
  const selection = state.get("select") || "";
  const data = state.get("data") || "";
  const first = Math.max(0, Number(state.get("first") || 0)) || 0;
  const title = el("h1", {}, "Find");
  if (!selection && !data) {
    setWhere("find");
    show(title, el("p", {}, "Type a selection (as prx find takes it: -t XPK -i 600, --name '*.lvs') and/or a text " +
                           "the data holds, in the boxes above, then press Enter."));
    document.getElementById("find-select").focus();
    return;
  }
  const found = await fetchJson(withArchive(routePath("findDocument"), {select: selection, data: data, first: first, count: FIND_PAGE}));
  const asked = [selection ? "selection " + selection : "", data ? "data holding \u201c" + data + "\u201d" : ""];
  setWhere("find " + asked.filter(Boolean).join(", "));
  const nodes = [title, el("p", {id: "find-asked"}, "Resources chosen by " + asked.filter(Boolean).join(" and "))];
  if (found.error) return show(...nodes, errorLine(found.error));
  if (found.selection_error) return show(...nodes, el("div", {id: "find-problem"}, errorLine(found.selection_error)));
  const troubles = el("ul", {id: "find-troubles", class: "findings"},
                      found.troubles.map((trouble) => el("li", {class: "error"}, trouble.archive + ": " + trouble.error)));
  if (found.troubles.length) nodes.push(el("p", {}, "Not searched:"), troubles);
  const last = found.first + found.hits.length;
  nodes.push(el("p", {id: "find-shown", role: "status"}, found.hits.length === 0 ?
                (found.first > 0 ? "No more found." : "Nothing found.") :
                "Found " + countText(found.first + 1) + " to " + countText(last) + (found.more ? ", and more" : "") + "."));
  if (found.hits.length) {
    const withOffset = data !== "";
    const headings = ["Archive", "Index", "Type", "ID", "Length", "Extracted as"].concat(withOffset ? ["Found at"] : []);
    nodes.push(el("div", {class: "wide"}, el("table", {id: "hits", class: "hits cards"},
      el("thead", {}, el("tr", {}, headings.map((h) => el("th", {}, h)))),
      el("tbody", {}, found.hits.map((hit) => el("tr", {"data-archive": hit.archive, "data-index": hit.index},
        el("td", {"data-label": "Archive"}, el("a", {href: archiveAddress(hit.archive)}, breakable(hit.archive))),
        el("td", {class: "number", "data-label": "Index"},
           el("a", {href: resourceAddress(hit.archive, hit.index) + (withOffset ? "&at=" + Math.floor(hit.offset_found / HEX_PAGE) * HEX_PAGE : ""),
                    class: "hit-link", "aria-label": "Resource " + hit.index + " of " + hit.archive}, hit.index)),
        el("td", {class: "mono", "data-label": "Type"}, hit.shown_type),
        el("td", {class: "mono", "data-label": "ID"}, hit.id_hex + " ", el("span", {class: "muted"}, "(" + hit.id + ")")),
        el("td", {class: "number", "data-label": "Length"}, countText(hit.length)),
        el("td", {class: "mono", "data-label": "Extracted as"}, hit.file_name),
        withOffset ? el("td", {class: "number", "data-label": "Found at"}, countText(hit.offset_found)) : null))))));
  }
  const goTo = (start) => findAddress(selection, data) + (start ? "&first=" + start : "");
  const pager = el("div", {class: "controls", id: "find-pager"});
  if (found.first > 0) {
    pager.appendChild(el("a", {href: goTo(0), id: "find-first", class: "button"}, "First"));
    pager.appendChild(el("a", {href: goTo(Math.max(0, found.first - FIND_PAGE)), id: "find-previous", class: "button"}, "Previous"));
  }
  if (found.more) pager.appendChild(el("a", {href: goTo(last), id: "find-next", class: "button"}, "Next"));
  if (pager.childNodes.length) nodes.push(pager);
  show(...nodes);
}

// Two folders compared as prx diff of two folders compares them: archives paired by the names the
// game knows them by, those only in one, and each pair's changes, each pair linked to its diff.
async function showFolderComparison(a, b) {
  const compared = await fetchJson(routePath("compareDocument", a, b));
  if (!compared.a) return show(errorLine(compared.error || "no such folders"));
  setWhere(compared.a.name + " and " + compared.b.name);
  const nodes = [el("h1", {}, "From ", el("a", {href: routePath("folder", a)}, compared.a.name), " to ",
                    el("a", {href: routePath("folder", b)}, compared.b.name)),
                 el("p", {}, el("a", {href: compareAddress(b, a), id: "compare-other-way"},
                                "Compare the other way: from " + compared.b.name + " to " + compared.a.name))];
  for (const error of compared.errors) nodes.push(errorLine(error));
  for (const names of compared.shared_names) {
    nodes.push(el("p", {class: "problem shared-name"}, "The game takes " + names.slice(1).join(", ") + " for " + names[0] +
                                                  ": their names differ only in case."));
  }
  if (compared.same) nodes.push(el("p", {id: "same"}, "They hold the same archives, and those the same resources."));
  const rows = compared.archives.map((pair) => {
    let told;
    if (pair.a === null || pair.b === null) {
      told = "only in " + (pair.a === null ? compared.b.name : compared.a.name);
    } else if (pair.error) {
      told = errorLine(pair.error);
    } else if (pair.same) {
      told = "the same";
    } else {
      const kinds = ["added", "removed", "changed", "moved"].filter((kind) => pair.counts[kind]);
      told = [el("a", {href: diffAddress(pair.a, pair.b), class: "pair-diff"},
                 kinds.map((kind) => countText(pair.counts[kind]) + " " + kind).join(", ")),
              el("ul", {class: "findings"}, pair.changes.map((change) =>
                el("li", {}, change.change + " " + (change.name ? change.name + ": " : "") + change.text))),
              pair.total > pair.changes.length ? el("p", {class: "muted"}, "and " + countText(pair.total - pair.changes.length) +
                                                    " more: see the diff") : null];
    }
    const name = (archive) => archive === null ? "" : el("a", {href: archiveAddress(archive)}, breakable(archive));
    return el("tr", {class: pair.a === null || pair.b === null ? "only" : pair.same ? "same" : "differs",
                     "data-a": pair.a === null ? "" : pair.a, "data-b": pair.b === null ? "" : pair.b},
      el("td", {"data-label": "In " + compared.a.name}, name(pair.a)),
      el("td", {"data-label": "In " + compared.b.name}, name(pair.b)),
      el("td", {"data-label": "Changes"}, told));
  });
  nodes.push(el("div", {class: "wide"}, el("table", {id: "folder-pairs", class: "cards"},
    el("thead", {}, el("tr", {}, ["In " + compared.a.name, "In " + compared.b.name, "Changes"].map((h) => el("th", {}, h)))),
    el("tbody", {}, rows))));
  show(...nodes);
}

// The search box of every page: it opens the find page of what it holds, and shows what was asked.
function setUpSearch() {
  const form = document.getElementById("find-form");
  const selection = document.getElementById("find-select");
  const data = document.getElementById("find-data");
  const here = routeOf(location.pathname);
  if (here !== null && here.name === "find") {
    selection.value = query().get("select") || "";
    data.value = query().get("data") || "";
  }
  form.addEventListener("submit", (event) => {
    event.preventDefault();
    location.href = findAddress(selection.value, data.value);
  });
}

async function route() {
  const here = routeOf(location.pathname) || {name: null, numbers: []};
  try {
    await takeToken();
    if (!token) {
      show(errorLine("prx browse: no token: open the address prx browse printed, in this tab."));
      document.body.dataset.ready = "yes";
      return;
    }
    setUpSearch();
    const given = query();
    const index = Number(given.get("index"));
    const [first, second] = here.numbers;
    if (here.name === "folders") await showFolders(null);
    else if (here.name === "folder") await showFolders([first]);
    else if (here.name === "archive" && given.get("a") !== null) await showArchive(given.get("a"));
    else if (here.name === "resource" && given.get("a") !== null && Number.isInteger(index) && index > 0) {
      await showResource(given.get("a"), index);
    } else if (here.name === "diff" && given.get("a") !== null && given.get("b") !== null) {
      await showDiff(given.get("a"), given.get("b"));
    } else if (here.name === "find") await showFind();
    else if (here.name === "compare") await showFolderComparison(first, second);
    else show(errorLine("No such page."));
  } catch (failure) {
    show(errorLine("The page could not be shown: " + failure));
  }
  document.body.dataset.ready = "yes";
}

route();
