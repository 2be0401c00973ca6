// SPDX-License-Identifier: Apache-2.0
#include "tools/render/view_page.h"

#include "tools/dump/dumper.h"
#include "tools/render/view_command.h"

namespace varno::render {

// Holds the text blocks and writers that the pages of the view command share. The blocks are
// fragments: the caller writes the title after the head, the style rules inside a style element,
// and the field lines after the panel, whose last tag stays open for them. writeRecordFields reads
// the drawing record by record, shortens each one and stores it through putFields as a line of its
// own. In the browser, varnoShow finds that line by sequence number and parses just that record,
// so the format written by putFields and the one read by varnoFields must change together.
const char* const kPageHead = R"PAGE(<!DOCTYPE html>
<html lang="en"><head><meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>)PAGE";

// The stage is positioned so that an absolutely placed picture is measured from it, and it clips
// what a pan or zoom moves outside. min-height: 0 lets #main shrink to the window, so that a long
// record scrolls inside the panel instead of stretching the page.
const char* const kPageCommonStyle = R"PAGE(html, body { margin: 0; height: 100%; font: 13px sans-serif; }
body { display: flex; flex-direction: column; }
#bar { display: flex; flex-wrap: wrap; gap: 6px 14px; align-items: center; padding: 4px 8px;
       border-bottom: 1px solid #bbb; background: #f2f2f2; }
#bar label { white-space: nowrap; }
#cursor { font: 12px monospace; min-width: 16em; }
#main { flex: 1; display: flex; min-height: 0; }
#stage { flex: 1; position: relative; overflow: hidden; cursor: grab; background: #d8d8d8; outline: none; }
#stage.dragging { cursor: grabbing; }
#panel { width: 360px; overflow: auto; border-left: 1px solid #bbb; padding: 6px 8px; background: #fafafa; }
#picked { font-weight: bold; margin-bottom: 4px; }
#note { color: #a33; }
#fields { margin: 0; font: 12px monospace; white-space: pre-wrap; word-break: break-all; }
)PAGE";

// Closes the stage, then the panel and #main. The type application/json keeps the browser from
// running the element's content as code; the script reads it as text.
const char* const kPagePanel = R"PAGE(</div>
<div id="panel"><div id="picked">Click a shape to see its record.</div><div id="note"></div><pre id="fields"></pre></div></div>
<script type="application/json" id="records">
)PAGE";

// varnoFields searches for a line break, the number and a tab, so 5 does not match the line of
// record 15. The line break put in front of the text lets the first line match too. The text is
// fetched once, at the first pick, and kept.
const char* const kPageCommonScript = R"PAGE(function varnoToggle(parent, text, onChange) {
  var label = document.createElement("label");
  var input = document.createElement("input");
  input.type = "checkbox";
  input.checked = true;
  input.addEventListener("change", function () { onChange(input.checked); });
  label.appendChild(input);
  label.appendChild(document.createTextNode(" " + text));
  parent.appendChild(document.createTextNode(" "));
  parent.appendChild(label);
  return input;
}
var varnoRecordText = null;
function varnoFields(seq) {
  if (varnoRecordText === null) varnoRecordText = "\n" + document.getElementById("records").textContent;
  var at = varnoRecordText.indexOf("\n" + seq + "\t");
  if (at < 0) return null;
  var end = varnoRecordText.indexOf("\n", at + 1);
  var parts = varnoRecordText.slice(at + 1, end < 0 ? undefined : end).split("\t");
  return { note: parts[1], json: JSON.parse(parts.slice(2).join("\t")) };
}
function varnoShow(title, seq) {
  var head = document.getElementById("picked"), out = document.getElementById("fields");
  var note = document.getElementById("note");
  if (seq === null) { head.textContent = "No record there."; out.textContent = ""; note.textContent = ""; return; }
  head.textContent = title;
  var f = varnoFields(seq);
  note.textContent = f && f.note ? f.note : "";
  out.textContent = f ? JSON.stringify(f.json, null, 1) : "(no fields)";
}
)PAGE";

// Works character by character, so "R&D" becomes "R&amp;D" and nothing is escaped twice. Quotes
// stay as they are: the result suits text between tags, not an attribute value.
std::string htmlText(const std::string& s) {
  std::string r;
  for (char c : s) {
    if (c == '&')
      r += "&amp;";
    else if (c == '<')
      r += "&lt;";
    else if (c == '>')
      r += "&gt;";
    else
      r += c;
  }
  return r;
}

namespace {

// A record's fields for the page: one line, nothing that ends the script
// element or changes how the page reads it. JSON holds raw line breaks and
// tabs only between tokens, where a space does as well, and '<' only inside
// strings, where "\u003c" is the same character ("</script" and "<!--"
// cannot appear).
void putFields(std::FILE* f, std::int32_t sequence, const std::string& note, const std::string& json) {
  // note is written as it stands, so it must hold no tab, line break or '<'. The notes made in
  // writeRecordFields are fixed words and counts.
  std::fprintf(f, "%d\t%s\t", static_cast<int>(sequence), note.c_str());
  std::string line;
  line.reserve(json.size());
  for (std::size_t i = 0; i < json.size(); ++i) {
    const char c = json[i];
    if (c == '\n' || c == '\r' || c == '\t') {
      line += ' ';
    } else if (c == '<') {
      // The doubled backslash puts a single one into the page, and JSON.parse turns the escape
      // back into '<'.
      line += "\\u003c";
    } else {
      line += c;
    }
  }
  // The only line break of the record: it marks where varnoFields stops reading.
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), f);
}

}  // namespace

bool writeRecordFields(const reader::Drawing& drawing, std::FILE* f, std::string& error) {
  reader::RecordCursor cursor(drawing);
  reader::Record record;
  while (cursor.next(record)) {
    std::string note;
    const reader::Record shown = shortenedRecord(record, kShownItems, note);
    std::string json = dump::recordJson(shown);
    if (json.size() > kMaxFieldsBytes) {
      json = "{\"sequence\":" + std::to_string(record.sequence) + "}";
      note = "the fields are too large to show here; varno dump --json shows them";
    }
    putFields(f, record.sequence, note, json);
  }
  // next() returns false at the end and at a fault alike; only this check tells them apart.
  if (cursor.failed()) {
    error = cursor.error();
    return false;
  }
  return true;
}

// The script computes left + x / scale and top - y / scale, since SVG's y grows downwards. With
// scale 2, left 10 and top 50, the SVG point (20, 30) reads as 20 and 35.
void writeCursorScript(std::FILE* f, const Picture& picture) {
  const char* axes = "\"x\", \"y\"";
  switch (picture.style.view) {
    case View::Top: break;
    case View::Front: axes = "\"x\", \"z\""; break;
    case View::Side: axes = "\"y\", \"z\""; break;
    case View::Iso: axes = "\"u\", \"v\""; break;
  }
  const PageTransform& t = picture.page.transform;
  // 17 significant digits are enough for the browser to read back the same double.
  std::fprintf(f, "var varnoPage = { scale: %.17g, left: %.17g, top: %.17g, axes: [%s] };\n", t.scale, t.left, t.top,
               axes);
}

}  // namespace varno::render
