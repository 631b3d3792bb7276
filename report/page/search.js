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
  // Every entry in the order of the page, once a search needs them: the entry of its folder (-1
  // at the top), its place among that folder's entries, and its row: the element, or, while the
  // row is still text, which text and where its line begins there.
  var parents = null, places = null, elements = null, texts = null, inText = null, lineAt = null;
  var shown = null;       // their names as shown, one a line
  var names = null;       // the same folded
  var starts = null;      // where each entry's line begins in names, and where the last ends + 1
  var shownStarts = null; // the same in shown
  var marked = null;
  var waiting = 0;   // the timer of the search about to run
  var typed = null;  // the text it searches
  var searches = 0;  // searches run: the results of one before the last are not drawn

  var ENTITIES = { "&amp;": "&", "&lt;": "<", "&gt;": ">", "&quot;": "\"", "&#39;": "'" };

  // The text of markup as the page writes it: without its tags (a control character's span
  // keeps its "^A"), its five escapes undone.
  function textOf(markup) {
    return markup.replace(/<[^>]*>/g, "").replace(/&(?:amp|lt|gt|quot|#39);/g, function (e) {
      return ENTITIES[e];
    });
  }

  function markupOf(text) { return text.replace(/&/g, "&amp;").replace(/</g, "&lt;"); }

  // A row is an entry's item, or the summary of a folder that opens; its name is its text
  // before its first cell.
  function nameOf(row) {
    var node = row.firstChild;
    if (node && node.nodeType === 3 && node.nextSibling && node.nextSibling.nodeName === "I")
      return node.nodeValue;
    var text = "";
    for (; node && node.nodeName !== "I"; node = node.nextSibling) text += node.textContent;
    return text;
  }

  // A folder's list: its rows, or, below the first levels until the folder opens, its
  // <noscript>, whose text is the markup of the rows.
  function listOf(details) { return details.lastElementChild; }

  function isText(list) { return list.nodeName === "NOSCRIPT"; }

  function add(parent, place, text, line) {
    parents.push(parent);
    places.push(place);
    inText.push(text);
    lineAt.push(line);
    return parents.length - 1;
  }

  // The entries of a list of rows, and of the folders in it, each name's markup in parts; a note
  // that a folder could not be read in full is no entry.
  function readRows(list, parent, parts) {
    var place = 0;
    for (var item = list.firstElementChild; item; item = item.nextElementSibling) {
      if (item.className === "x") continue;
      var folder = item.className === "o";
      var row = folder ? item.firstElementChild.firstElementChild : item;
      var entry = add(parent, place++, -1, -1);
      elements[entry] = row;
      parts.push(markupOf(nameOf(row)));
      if (!folder) continue;
      var inner = listOf(item.firstElementChild);
      if (isText(inner)) readText(inner.textContent, entry, parts);
      else readRows(inner, entry, parts);
    }
  }

  // An entry's line from its first cell on, or a line without a tab (no entry's) whole. Not the
  // "m" flag for a line's start: it takes U+2028 and U+2029 inside a name for line ends too.
  var NOT_NAMES = /<i[^<\n]*\t[^\n]*|(?<![^\n])[^\t\n]*(?:\n|$)/g;

  // The entries of rows that are still text, as the page was written: one a line, the first
  // cell of an entry's opening with a tab (no name holds one: it is escaped), a folder's line
  // opening a list that a line "</ul></details>" closes. Nothing is made of each line but a few
  // numbers; the names' markup is what one pass of the browser's own pattern code leaves of the
  // text: the entries' lines up to their first cells.
  function readText(text, parent, parts) {
    var t = texts.push(text) - 1, folders = [parent], counts = [0], top = 0, tab = -1, end;
    for (var at = 0; at < text.length; at = end + 1) {
      end = text.indexOf("\n", at);
      if (end < 0) end = text.length;
      if (tab < at) {
        tab = text.indexOf("\t", at);
        if (tab < 0) tab = text.length;
      }
      if (tab < end) {
        var entry = add(folders[top], counts[top]++, t, at);
        if (text.startsWith("<li class=\"o\">", at)) {
          folders[++top] = entry;
          counts[top] = 0;
        }
      } else if (text.startsWith("</ul></details>", at)) {
        top--;
      }
    }
    var marks = text.replace(NOT_NAMES, "");
    if (marks.endsWith("\n")) marks = marks.slice(0, -1);
    if (marks !== "") parts.push(marks);
  }

  // Where each of count lines of the text begins, and where the last ends + 1.
  function linesOf(text, count) {
    var at = new Int32Array(count + 1), k = 1;
    for (var p = text.indexOf("\n"); p >= 0 && k < count; p = text.indexOf("\n", p + 1))
      at[k++] = p + 1;
    at[count] = text.length + 1;
    return at;
  }

  // Names and patterns are folded as --find folds them, with the program's folding carried in
  // the page (FOLDING, see CPageFolding): decomposed, each character of "fold" replaced by its
  // folded form and each of "gone" left out, then composed again. In a text of ASCII alone only
  // the capitals change.
  var foldedForms = FOLDING.fold, foldable = foldingExpression();

  function foldingExpression() {
    var set = "";
    Object.keys(foldedForms).forEach(function (c) { set += escapeInside(c); });
    FOLDING.gone.split(" ").forEach(function (range) {
      if (range) set += range.replace(/[0-9a-f]+/g, "\\u{$&}");
    });
    return new RegExp("[" + set + "]", "gu");
  }

  function fold(text) {
    if (!/[^\0-\x7f]/.test(text)) return text.replace(/[A-Z]+/g, lowerCase);
    return text.normalize("NFD").replace(foldable, function (c) {
      return foldedForms[c] || "";
    }).normalize("NFC");
  }

  function lowerCase(text) { return text.toLowerCase(); }

  // Every name, folded, one a line: a search is one pass of the browser's own string and
  // pattern code over it, rather than a test per name. Most names are read from the text of the
  // folders not yet opened, never made elements; the markup of all names is joined and its tags
  // and escapes undone at once.
  function index() {
    if (names !== null) return;
    parents = [];
    places = [];
    elements = [];
    texts = [];
    inText = [];
    lineAt = [];
    var parts = [];
    readRows(tree, -1, parts);
    shown = textOf(parts.join("\n"));
    // Folding may make a name longer or shorter, so its lines are found after it.
    names = fold(shown);
    starts = linesOf(names, parents.length);
    shownStarts = names.length === shown.length ? starts : linesOf(shown, parents.length);
  }

  function nameAt(entry) {
    return shown.slice(shownStarts[entry], shownStarts[entry + 1] - 1);
  }

  // The line of an entry whose row is still text.
  function lineOf(entry) {
    var text = texts[inText[entry]], at = lineAt[entry], end = text.indexOf("\n", at);
    return text.slice(at, end < 0 ? text.length : end);
  }

  // Makes rows of a folder's text when it opens: the rows of its own entries, the lists of the
  // folders among them kept as text of their own, so that opening a folder costs what it shows
  // however much lies below it. Everything says whether all below it is made rows as well.
  function expand(details, everything) {
    var holder = listOf(details);
    if (!isText(holder)) return;
    var text = holder.textContent, kept = "", inner = [], at = 0, depth = 0, start = 0, match;
    var tags = /<(\/?)details\b/g;
    while (!everything && (match = tags.exec(text)) !== null) {
      if (match[1] && --depth === 0) {
        inner.push(text.slice(start, match.index));
        at = match.index;
      } else if (!match[1] && depth++ === 0) {
        start = text.indexOf("</summary>", match.index) + "</summary>".length;
        kept += text.slice(at, start);
      }
    }
    holder.insertAdjacentHTML("afterend", everything ? text : kept + text.slice(at));
    var list = holder.nextElementSibling;
    details.removeChild(holder);
    var folders = inner.length ? list.querySelectorAll(":scope > li.o > details") : [];
    for (var i = 0; i < inner.length; i++) {
      var own = document.createElement("noscript");
      own.textContent = inner[i];
      folders[i].appendChild(own);
    }
  }

  // Before printing every folder's rows are made, as the printed page shows them all.
  function expandAll() {
    var holders = Array.prototype.slice.call(tree.getElementsByTagName("noscript"));
    for (var i = 0; i < holders.length; i++) expand(holders[i].parentNode, true);
  }

  // The entry's row, its folders' rows made first if they are still text.
  function rowAt(entry) {
    if (elements[entry]) return elements[entry];
    var list = tree;
    if (parents[entry] >= 0) {
      var details = rowAt(parents[entry]).parentNode;
      expand(details, false);
      list = listOf(details);
    }
    var first = list.firstElementChild;
    var item = list.children[places[entry] + (first && first.className === "x" ? 1 : 0)];
    elements[entry] = item.className === "o" ? item.firstElementChild.firstElementChild : item;
    return elements[entry];
  }

  // The entry whose line holds the position.
  function entryAt(position) {
    var low = 0, high = parents.length - 1;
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
                  blank: " \\t", cntrl: "\\p{Cc}", graph: "\\p{L}\\p{M}\\p{N}\\p{P}\\p{S}",
                  print: "\\p{L}\\p{M}\\p{N}\\p{P}\\p{S} " };

  // "[...]" from chars[start]: the regular expression's set and where it ends, or null when
  // the "[" has no "]" and is a character of its own. No set takes the line break between two
  // names, not even "[!x]" or "[[:space:]]": a match never runs on into the next name.
  function parseSet(chars, start) {
    var i = start + 1, out = "[";
    if (chars[i] === "!" || chars[i] === "^") { out += "^"; i++; }
    var first = i;
    for (; i < chars.length; i++) {
      var c = chars[i];
      if (c === "]" && i > first) return { text: "(?!\\n)" + out + "]", end: i };
      // A class reaches to the first ":]", as the program reads it; one whose name it does not
      // know holds no character.
      if (c === "[" && chars[i + 1] === ":") {
        var close = i + 2;
        while (close + 1 < chars.length && !(chars[close] === ":" && chars[close + 1] === "]"))
          close++;
        if (close + 1 < chars.length) {
          var name = chars.slice(i + 2, close).join("");
          if (CLASSES.hasOwnProperty(name)) out += CLASSES[name];
          i = close + 1;
          continue;
        }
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
    var pattern = fold(text), found = [], at, entry;
    if (parents.length === 0) return found;  // an empty listing has not even an empty name
    if (!/[*?[]/.test(pattern)) {
      for (at = names.indexOf(pattern); at >= 0; at = names.indexOf(pattern, at)) {
        entry = entryAt(at);
        found.push(entry);
        at = starts[entry + 1];  // the next line
      }
      return found;
    }
    // Not the "m" flag for a name's ends: it takes U+2028 and U+2029 inside a name for ends too.
    var chars = Array.from(pattern), out = "(?<![^\\n])";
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
      expression = new RegExp(out + "(?![^\\n])", "gu");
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

  function isFolder(entry) {
    var row = elements[entry];
    if (!row) return /^<li class="[od]/.test(lineOf(entry));
    return row.nodeName === "SUMMARY" || /\bd\b/.test(row.className);
  }

  function pathOf(entry) {
    var parts = [];
    for (var up = entry; up >= 0; up = parents[up]) parts.push(nameAt(up));
    return parts.reverse().join(separator) + (isFolder(entry) ? separator : "");
  }

  // The texts of the entry's cells, without the tab that opens the first.
  function cellsOf(entry) {
    var row = elements[entry], cells = [], i;
    if (!row) {
      var line = lineOf(entry);
      var parts = line.slice(line.lastIndexOf("<i", line.indexOf("\t"))).split("</i>");
      for (i = 0; i + 1 < parts.length; i++) cells.push(textOf(parts[i]).replace("\t", ""));
    } else {
      var tags = row.getElementsByTagName("i");
      for (i = 0; i < tags.length; i++) cells.push(tags[i].textContent.replace("\t", ""));
    }
    return cells;
  }

  function cell(cells, fromEnd) {
    return cells.length >= fromEnd ? cells[cells.length - fromEnd] : "";
  }

  function span(kind, text) {
    var element = document.createElement("span");
    element.className = kind;
    element.textContent = text;
    return element;
  }

  // Appends the results from first up to end.
  function draw(hits, first, end) {
    var fragment = document.createDocumentFragment();
    for (var i = first; i < end; i++) {
      var cells = cellsOf(hits[i]), item = document.createElement("li");
      var button = document.createElement("button");
      button.type = "button";
      button.value = hits[i];
      button.appendChild(span("path", pathOf(hits[i])));
      button.appendChild(span("size", cell(cells, dateFromEnd + 1)));
      button.appendChild(span("date", cell(cells, dateFromEnd)));
      item.appendChild(button);
      fragment.appendChild(item);
    }
    results.appendChild(fragment);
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
    // The field and its results stay over the top of the window: the row goes to the middle of
    // what they leave free, not behind them.
    var free = form.getBoundingClientRect().bottom, box = row.getBoundingClientRect();
    window.scrollBy(0, box.top - (free + Math.max(0, innerHeight - free - box.height) / 2));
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
  // A folder's rows are made as it opens: on the click, before the browser opens it, so that it
  // never shows empty; on the toggle, however else it opened.
  tree.addEventListener("click", function (event) {
    var summary = event.target.closest("summary");
    if (summary) expand(summary.parentNode, false);
  }, true);
  tree.addEventListener("toggle", function (event) {
    if (event.target.open) expand(event.target, false);
  }, true);
  window.addEventListener("beforeprint", expandAll);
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
