#include "CPageSearch.h"

using namespace std::string_view_literals;

const std::string_view CPageSearch::kStyle[7] = {
    "form.search { position: sticky; top: 0; z-index: 1; background: #fff; padding: .4em 0;"
    " border-bottom: 1px solid #ddd; margin-bottom: .5em; }"sv,
    "form.search input { width: 100%; max-width: 40em; box-sizing: border-box; font: inherit;"
    " padding: .25em .5em; }"sv,
    "#found { margin: .3em 0 0; color: #444; } #found:empty, #results:empty { display: none; }"sv,
    "#results { list-style: none; margin: .3em 0 0; padding: 0; max-height: 40vh;"
    " overflow: auto; } #results li { content-visibility: auto; contain-intrinsic-size: auto 1.5em; }"sv,
    "#results button { all: unset; box-sizing: border-box; display: flex; gap: 1em; width: 100%;"
    " padding: 1px .3em; cursor: pointer; } #results button:hover, #results button:focus"
    " { background: #eef3ff; } #results .path { flex: 1; overflow-wrap: anywhere; }"
    " #results .size { width: 10em; } #results .date { width: 5.5em; } #results .size,"
    " #results .date { text-align: right; white-space: nowrap; font-variant-numeric:"
    " tabular-nums; }"sv,
    ".tree .hit { background: #fff3a8; outline: 2px solid #e0b000; }"sv,
    "@media print { form.search { display: none; } .tree .hit { background: none;"
    " outline: none; } }"sv,
};

const std::string_view CPageSearch::kForm =
    R"(<form class="search" id="search" role="search" hidden>
<input type="search" id="find" aria-label="Find names" autocomplete="off" spellcheck="false" placeholder="Find names: a part of a name, or a pattern with * ? [ ]">
<p id="found" aria-live="polite"></p>
<ol id="results"></ol>
</form>)"sv;

// Plain script of the kind every browser of the last years runs, without modules or libraries.
const std::string_view CPageSearch::kScript = R"js(<script>
(function () {
  "use strict";
  var LIMIT = 1000;
  var AT_ONCE = 100;
  var tree = document.querySelector("ul.tree");
  var form = document.getElementById("search");
  var field = document.getElementById("find");
  var found = document.getElementById("found");
  var results = document.getElementById("results");
  var separator = tree.getAttribute("data-separator");
  // Which cell of a row, counted from its end, is the date (a checksum may come after it).
  var dateFromEnd = tree.hasAttribute("data-checksums") ? 2 : 1;
  var items = null;  // every entry's item, in the order of the page, once a result is shown
  var names = null;  // their names as shown, in lower case, one a line
  var starts = null; // where each entry's line begins in names
  var marked = null;
  var waiting = 0;   // the timer of the search about to run
  var typed = null;  // the text it searches
  var searches = 0;  // searches run: the results of one before the last are not drawn

  // A row is an entry's item, or the summary of a folder that opens; its name is its text
  // before its first cell.
  function rowAt(entry) {
    if (!items) items = tree.querySelectorAll("li:not(.x)");
    var item = items[entry];
    return item.className === "o" ? item.firstElementChild.firstElementChild : item;
  }

  function nameOf(row) {
    var node = row.firstChild;
    if (node && node.nodeType === 3 && node.nextSibling && node.nextSibling.nodeName === "I")
      return node.nodeValue;
    var text = "";
    for (; node && node.nodeName !== "I"; node = node.nextSibling) text += node.textContent;
    return text;
  }

  // Every name, lower case, one a line: a search is one pass of the browser's own string and
  // pattern code over it, rather than a test per name. The names come from the tree's text in
  // one piece, where each row stands on a line of its own and its first cell opens with a tab:
  // reading a quarter of a million rows one by one takes seconds, the text a fraction of one.
  // A line without a tab is a folder's note that it could not be read in full: no entry.
  function index() {
    if (names !== null) return;
    var lines = tree.textContent.split("\n"), shown = [];
    for (var i = 0; i < lines.length; i++) {
      var tab = lines[i].indexOf("\t");
      if (tab >= 0) shown.push(lines[i].slice(0, tab));
    }
    // Lower case may change a name's length, so the lines are found after it.
    names = shown.join("\n").toLowerCase();
    starts = [0];
    for (var at = names.indexOf("\n"); at >= 0; at = names.indexOf("\n", at + 1))
      starts.push(at + 1);
  }

  // The entry whose line holds the position.
  function entryAt(position) {
    var low = 0, high = starts.length - 1;
    while (low < high) {
      var middle = (low + high + 1) >> 1;
      if (starts[middle] <= position) low = middle; else high = middle - 1;
    }
    return low;
  }

  function escapeOutside(c) { return /[\\^$.*+?()[\]{}|\/]/.test(c) ? "\\" + c : c; }
  function escapeInside(c) { return /[\\\]\[^-]/.test(c) ? "\\" + c : c; }

  var CLASSES = { alnum: "\\p{L}\\p{N}", alpha: "\\p{L}", digit: "0-9", lower: "\\p{L}",
                  upper: "\\p{L}", space: "\\s", punct: "\\p{P}\\p{S}", xdigit: "0-9a-f",
                  blank: " \\t", cntrl: "\\p{Cc}" };

  // "[...]" from chars[start]: the regular expression's set and where it ends, or null when
  // the "[" has no "]" and is a character of its own.
  function parseSet(chars, start) {
    var i = start + 1, out = "[";
    if (chars[i] === "!" || chars[i] === "^") { out += "^"; i++; }
    var first = i;
    for (; i < chars.length; i++) {
      var c = chars[i];
      if (c === "]" && i > first) return { text: out + "]", end: i };
      if (c === "[" && chars[i + 1] === ":") {
        var close = chars.indexOf(":", i + 2);
        var name = close > 0 && chars[close + 1] === "]" ? chars.slice(i + 2, close).join("") : "";
        if (CLASSES.hasOwnProperty(name)) { out += CLASSES[name]; i = close + 1; continue; }
      }
      if (c === "\\" && i + 1 < chars.length) c = chars[++i];
      if (c === "-" && i > first && i + 1 < chars.length && chars[i + 1] !== "]") out += "-";
      else out += escapeInside(c);
    }
    return null;
  }

  // The entries whose names match, in the order of the page: a glob on the whole name, or a
  // substring. Each entry's line is its name, so a match never runs past it.
  function matches(text) {
    var pattern = text.toLowerCase(), found = [], at, entry;
    if (!/[*?[]/.test(pattern)) {
      for (at = names.indexOf(pattern); at >= 0; at = names.indexOf(pattern, at)) {
        entry = entryAt(at);
        found.push(entry);
        at = entry + 1 < starts.length ? starts[entry + 1] : names.length;  // the next line
      }
      return found;
    }
    var chars = Array.from(pattern), out = "^";
    for (var i = 0; i < chars.length; i++) {
      var c = chars[i], set;
      if (c === "*") out += "[^\\n]*";
      else if (c === "?") out += "[^\\n]";
      else if (c === "\\" && i + 1 < chars.length) out += escapeOutside(chars[++i]);
      else if (c === "[" && (set = parseSet(chars, i))) { out += set.text; i = set.end; }
      else out += escapeOutside(c);
    }
    var expression, match;
    try {
      expression = new RegExp(out + "$", "gmu");
    } catch (e) {
      return found;  // a set such as [z-a] holds no character
    }
    while ((match = expression.exec(names)) !== null) {
      found.push(entryAt(match.index));
      // A line ends where the next begins: past its end, so that an empty match moves on.
      expression.lastIndex = names.indexOf("\n", match.index) + 1 || names.length + 1;
      if (expression.lastIndex > names.length) break;
    }
    return found;
  }

  function pathOf(row) {
    var item = row.nodeName === "SUMMARY" ? row.parentNode.parentNode : row;
    var parts = [nameOf(row)];
    for (var up = item.parentNode; up !== tree; up = up.parentNode)
      if (up.nodeName === "DETAILS") parts.push(nameOf(up.firstElementChild));
    var folder = row.nodeName === "SUMMARY" || /\bd\b/.test(item.className);
    return parts.reverse().join(separator) + (folder ? separator : "");
  }

  // The cell's text without the tab that opens a row's first.
  function cell(row, fromEnd) {
    var cells = row.getElementsByTagName("i");
    return cells.length >= fromEnd ? cells[cells.length - fromEnd].textContent.replace("\t", "")
                                   : "";
  }

  function span(kind, text) {
    var element = document.createElement("span");
    element.className = kind;
    element.textContent = text;
    return element;
  }

  // Appends the results from first up to end.
  function draw(hits, first, end) {
    var shown = document.createDocumentFragment();
    for (var i = first; i < end; i++) {
      var row = rowAt(hits[i]), item = document.createElement("li");
      var button = document.createElement("button");
      button.type = "button";
      button.value = hits[i];
      button.appendChild(span("path", pathOf(row)));
      button.appendChild(span("size", cell(row, dateFromEnd + 1)));
      button.appendChild(span("date", cell(row, dateFromEnd)));
      item.appendChild(button);
      shown.appendChild(item);
    }
    results.appendChild(shown);
  }

  // The first results, more than the list shows, are drawn with the count; the others after
  // that frame, unless the text changes before: a key need not wait for a thousand rows.
  function search(text) {
    var mine = ++searches;
    results.textContent = "";
    results.removeAttribute("aria-busy");
    if (text === "") {
      found.textContent = "";
      return;
    }
    index();
    var hits = matches(text), count = hits.length, end = Math.min(count, LIMIT);
    found.textContent = count.toLocaleString("en-US") + " found" +
        (count > LIMIT ? "; the first " + LIMIT.toLocaleString("en-US") + " are shown" : "");
    draw(hits, 0, Math.min(end, AT_ONCE));
    if (end <= AT_ONCE) return;
    results.setAttribute("aria-busy", "true");
    requestAnimationFrame(function () {
      setTimeout(function () {
        if (mine !== searches) return;
        draw(hits, AT_ONCE, end);
        results.removeAttribute("aria-busy");
      }, 0);
    });
  }

  // Opens the folders above the row, marks it and brings it into view.
  function reveal(row) {
    var item = row.nodeName === "SUMMARY" ? row.parentNode.parentNode : row;
    for (var up = item.parentNode; up && up !== tree; up = up.parentNode)
      if (up.nodeName === "DETAILS") up.open = true;
    if (marked) marked.classList.remove("hit");
    row.classList.add("hit");
    marked = row;
    row.scrollIntoView({ block: "center" });
  }

  function run() {
    var text = field.value;
    var address = text === "" ? location.pathname + location.search
                              : "#find=" + encodeURIComponent(text);
    try {
      history.replaceState(null, "", address);
    } catch (e) {
      // A page opened from a file may keep its address as it is; the search still runs.
    }
    soon(text);
  }

  // The search runs once the keys that came meanwhile have been taken: while one search runs,
  // a quick typist's next keys wait, and only the last text is searched, not each on the way.
  // The form is busy until then.
  function soon(text) {
    typed = text;
    form.setAttribute("aria-busy", "true");
    clearTimeout(waiting);
    waiting = setTimeout(flush, 0);
  }

  // Runs the search that waits, if one does.
  function flush() {
    if (typed === null) return;
    clearTimeout(waiting);
    var text = typed;
    typed = null;
    search(text);
    form.removeAttribute("aria-busy");
  }

  function fromAddress() {
    var hash = location.hash;
    if (hash.indexOf("#find=") !== 0) return;
    var text = hash.slice(6);
    try {
      text = decodeURIComponent(text);
    } catch (e) {
      // Not percent-encoded as UTF-8: the text as it stands.
    }
    if (text === field.value) return;
    field.value = text;
    typed = text;
    flush();
  }

  form.hidden = false;
  field.addEventListener("input", run);
  form.addEventListener("submit", function (event) {
    event.preventDefault();
    flush();
    var first = results.querySelector("button");
    if (first) reveal(rowAt(+first.value));
  });
  results.addEventListener("click", function (event) {
    var button = event.target.closest("button");
    if (button) reveal(rowAt(+button.value));
  });
  window.addEventListener("hashchange", fromAddress);
  fromAddress();
  // The names are gathered while the reader looks at the page, so that the first search waits
  // for none of it.
  (window.requestIdleCallback || setTimeout)(index);
})();
</script>)js"sv;
