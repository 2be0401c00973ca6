#include "tools/render/view_command.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <variant>

#include "model/reader/mapped_file.h"
#include "tools/render/command_line.h"
#include "tools/render/files.h"
#include "tools/render/picture.h"
#include "tools/render/svg_canvas.h"
#include "tools/dump/dumper.h"

namespace varno::render {
namespace {

constexpr const char* kPageHead = R"PAGE(<!DOCTYPE html>
<html lang="en"><head><meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>)PAGE";

constexpr const char* kPageStyle = R"PAGE(</title>
<style>
html, body { margin: 0; height: 100%; font: 13px sans-serif; }
body { display: flex; flex-direction: column; }
#bar { display: flex; flex-wrap: wrap; gap: 6px 14px; align-items: center; padding: 4px 8px;
       border-bottom: 1px solid #bbb; background: #f2f2f2; }
#bar label { white-space: nowrap; }
#main { flex: 1; display: flex; min-height: 0; }
#stage { flex: 1; position: relative; overflow: hidden; cursor: grab; background: #d8d8d8; outline: none; }
#stage.dragging { cursor: grabbing; }
#stage > svg { position: absolute; left: 0; top: 0; width: 100%; height: 100%; transform-origin: 0 0; }
#stage.moving > svg { will-change: transform; }
#panel { width: 360px; overflow: auto; border-left: 1px solid #bbb; padding: 6px 8px; background: #fafafa; }
#picked { font-weight: bold; margin-bottom: 4px; }
#note { color: #a33; }
#fields { margin: 0; font: 12px monospace; white-space: pre-wrap; word-break: break-all; }
svg .picked, svg .picked * { stroke: #ff7f00 !important; }
</style></head>
<body>
<div id="bar"><b id="file">)PAGE";

constexpr const char* kPageBar = R"PAGE(</b>
<span id="layers">Layers:</span>
<span id="kinds">Kinds:</span>
<button id="fit" type="button" title="key 0">Fit</button>
<span>drag or arrow keys: pan &middot; wheel or + -: zoom &middot; click: a record's fields</span></div>
<div id="main"><div id="stage" tabindex="0">
)PAGE";

constexpr const char* kPagePanel = R"PAGE(</div>
<div id="panel"><div id="picked">Click a shape to see its record.</div><div id="note"></div><pre id="fields"></pre></div></div>
<script type="application/json" id="records">
)PAGE";

// The page's script. Records' fields are lines "SEQ<tab>NOTE<tab>JSON" in
// the script element above, parsed when a record is picked.
constexpr const char* kPageScript = R"PAGE(</script>
<script>
"use strict";
(function () {
  var stage = document.getElementById("stage");
  var svg = stage.querySelector("svg");
  var box = svg.viewBox.baseVal;
  var home = { x: box.x, y: box.y, w: box.width, h: box.height };
  var drawn = copy(home);  // the viewBox the picture was last drawn with
  var view = copy(home);   // the one asked for; a CSS transform bridges the two
  var timer = 0;

  function copy(v) { return { x: v.x, y: v.y, w: v.w, h: v.h }; }
  // Pixels per unit of the drawn viewBox and its offset in the stage
  // (preserveAspectRatio meet).
  function fit() {
    var W = stage.clientWidth || 1, H = stage.clientHeight || 1;
    var k = Math.min(W / drawn.w, H / drawn.h);
    return { k: k, ox: (W - drawn.w * k) / 2, oy: (H - drawn.h * k) / 2 };
  }
  function show() {
    var f = fit(), s = drawn.w / view.w;
    var tx = f.ox - s * f.ox + (drawn.x - view.x) * f.k * s;
    var ty = f.oy - s * f.oy + (drawn.y - view.y) * f.k * s;
    svg.style.transform = "translate(" + tx + "px," + ty + "px) scale(" + s + ")";
    stage.classList.add("moving");
    clearTimeout(timer);
    timer = setTimeout(redraw, 200);
  }
  function redraw() {
    drawn = copy(view);
    svg.setAttribute("viewBox", view.x + " " + view.y + " " + view.w + " " + view.h);
    svg.style.transform = "";
    stage.classList.remove("moving");
  }
  // Pixels per unit of the asked view, and the view point under a stage point.
  function scaleOfView() { return fit().k * drawn.w / view.w; }
  function zoom(factor, sx, sy) {
    var f = fit(), k = scaleOfView();
    if (sx === undefined) { sx = stage.clientWidth / 2; sy = stage.clientHeight / 2; }
    var ux = view.x + (sx - f.ox) / k, uy = view.y + (sy - f.oy) / k;
    var w = Math.min(Math.max(view.w / factor, home.w / 1e5), home.w * 20);
    factor = view.w / w;
    view.w = w;
    view.h = view.h / factor;
    view.x = ux - (sx - f.ox) / (k * factor);
    view.y = uy - (sy - f.oy) / (k * factor);
    show();
  }
  function pan(dx, dy) {
    var k = scaleOfView();
    view.x -= dx / k;
    view.y -= dy / k;
    show();
  }
  function reset() { view = copy(home); show(); }

  var drag = null;
  stage.addEventListener("mousedown", function (e) {
    if (e.button !== 0) return;
    drag = { x: e.clientX, y: e.clientY, moved: 0 };
    stage.classList.add("dragging");
    stage.focus();
    e.preventDefault();
  });
  window.addEventListener("mousemove", function (e) {
    if (!drag) return;
    var dx = e.clientX - drag.x, dy = e.clientY - drag.y;
    drag.moved += Math.abs(dx) + Math.abs(dy);
    drag.x = e.clientX;
    drag.y = e.clientY;
    pan(dx, dy);
  });
  window.addEventListener("mouseup", function () {
    stage.classList.remove("dragging");
    setTimeout(function () { drag = null; }, 0);
  });
  stage.addEventListener("wheel", function (e) {
    var r = stage.getBoundingClientRect();
    zoom(Math.pow(1.0015, -e.deltaY * (e.deltaMode === 1 ? 30 : 1)), e.clientX - r.left, e.clientY - r.top);
    e.preventDefault();
  }, { passive: false });
  window.addEventListener("keydown", function (e) {
    if (e.target && e.target.tagName === "INPUT" && e.key === " ") return;
    var step = 0.1 * Math.min(stage.clientWidth, stage.clientHeight);
    switch (e.key) {
      case "ArrowLeft": pan(step, 0); break;
      case "ArrowRight": pan(-step, 0); break;
      case "ArrowUp": pan(0, step); break;
      case "ArrowDown": pan(0, -step); break;
      case "+": case "=": zoom(1.25); break;
      case "-": case "_": zoom(0.8); break;
      case "0": reset(); break;
      default: return;
    }
    e.preventDefault();
  });
  document.getElementById("fit").addEventListener("click", reset);
  window.addEventListener("resize", function () { show(); });

  // Toggles: one per layer, one per kind of record drawn.
  function toggle(parent, text, onChange) {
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
  var layerBar = document.getElementById("layers");
  Array.prototype.forEach.call(svg.querySelectorAll("g.layer"), function (layer) {
    var input = toggle(layerBar, layer.getAttribute("data-name") || layer.id, function (on) {
      layer.style.display = on ? "" : "none";
    });
    input.setAttribute("data-layer", layer.id);
  });
  var kinds = {};
  Array.prototype.forEach.call(svg.querySelectorAll("[data-seq]"), function (el) {
    var kind = el.getAttribute("class");
    if (kind && kind !== "group") kinds[kind] = true;
  });
  var kindStyle = document.createElement("style");
  document.head.appendChild(kindStyle);
  var hiddenKinds = {};
  var kindBar = document.getElementById("kinds");
  Object.keys(kinds).sort().forEach(function (kind) {
    var input = toggle(kindBar, kind, function (on) {
      if (on) delete hiddenKinds[kind]; else hiddenKinds[kind] = true;
      kindStyle.textContent = Object.keys(hiddenKinds).map(function (k) {
        return "svg ." + k + " { display: none; }";
      }).join("\n");
    });
    input.setAttribute("data-kind", kind);
  });

  // Picking: the record under the pointer, or near it (thin lines).
  var recordText = null, picked = null;
  function recordAt(x, y) {
    var offsets = [[0, 0], [3, 0], [-3, 0], [0, 3], [0, -3], [3, 3], [-3, -3], [3, -3], [-3, 3],
                   [6, 0], [-6, 0], [0, 6], [0, -6]];
    for (var i = 0; i < offsets.length; ++i) {
      var el = document.elementFromPoint(x + offsets[i][0], y + offsets[i][1]);
      var rec = el && el.closest ? el.closest("[data-seq]") : null;
      if (rec && svg.contains(rec)) return rec;
    }
    return null;
  }
  function fields(seq) {
    if (recordText === null) recordText = "\n" + document.getElementById("records").textContent;
    var at = recordText.indexOf("\n" + seq + "\t");
    if (at < 0) return null;
    var end = recordText.indexOf("\n", at + 1);
    var parts = recordText.slice(at + 1, end < 0 ? undefined : end).split("\t");
    return { note: parts[1], json: JSON.parse(parts.slice(2).join("\t")) };
  }
  function pick(rec) {
    if (picked) picked.classList.remove("picked");
    picked = rec;
    var title = document.getElementById("picked"), out = document.getElementById("fields");
    var note = document.getElementById("note");
    if (!rec) { title.textContent = "No record there."; out.textContent = ""; note.textContent = ""; return; }
    rec.classList.add("picked");
    var seq = rec.getAttribute("data-seq");
    var t = rec.querySelector("title");
    title.textContent = t ? t.textContent : "record " + seq;
    var f = fields(seq);
    note.textContent = f && f.note ? f.note : "";
    out.textContent = f ? JSON.stringify(f.json, null, 1) : "(no fields)";
  }
  stage.addEventListener("click", function (e) {
    if (drag && drag.moved > 4) return;
    pick(recordAt(e.clientX, e.clientY));
  });
})();
</script>
</body></html>
)PAGE";

// Text for HTML content: &, < and > escaped.
std::string htmlText(const std::string& s) {
  std::string r;
  for (char c : s) {
    if (c == '&') r += "&amp;";
    else if (c == '<') r += "&lt;";
    else if (c == '>') r += "&gt;";
    else r += c;
  }
  return r;
}

// A record's fields for the page: one line, nothing that ends the script
// element or changes how the page reads it. JSON holds raw line breaks and
// tabs only between tokens, where a space does as well, and '<' only inside
// strings, where "\u003c" is the same character ("</script" and "<!--"
// cannot appear).
void putFields(std::FILE* f, std::int32_t sequence, const std::string& note, const std::string& json) {
  std::fprintf(f, "%d\t%s\t", static_cast<int>(sequence), note.c_str());
  std::string line;
  line.reserve(json.size());
  for (std::size_t i = 0; i < json.size(); ++i) {
    const char c = json[i];
    if (c == '\n' || c == '\r' || c == '\t') {
      line += ' ';
    } else if (c == '<') {
      line += "\\u003c";
    } else {
      line += c;
    }
  }
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), f);
}

int view(const CommandLine& line, std::FILE* err) {
  std::string error;
  reader::MappedFile input;
  reader::Drawing drawing;
  if (const int rc = openInput("view", line, input, drawing, err); rc != kExitOk) return rc;
  DrawingSurvey survey;
  Picture picture;
  if (!surveyDrawing(drawing, true, survey, error) || !planPicture(drawing, survey, line.picture, picture, error)) {
    std::fprintf(err, "%s: %s\n", line.input.c_str(), error.c_str());
    return kExitFault;
  }
  OutputFile output;
  if (!output.create(line.output, error)) {
    std::fprintf(err, "varno view: %s\n", error.c_str());
    return kExitFault;
  }
  std::FILE* f = output.stream();
  const std::string name = htmlText(line.input);
  std::fputs(kPageHead, f);
  std::fputs(name.c_str(), f);
  std::fputs(kPageStyle, f);
  std::fputs(name.c_str(), f);
  std::fputs(kPageBar, f);
  {
    SvgCanvas::Document document;
    document.declaration = false;
    document.physicalSize = false;
    SvgCanvas canvas(f, picture.page.width, picture.page.height, backgroundColour(picture.style.background), document);
    const bool drawn = drawPicture(drawing, canvas, picture, &survey.groupParents, error);
    if (!canvas.finish() || !drawn) {
      if (!drawn)
        std::fprintf(err, "%s: %s\n", line.input.c_str(), error.c_str());
      else
        std::fprintf(err, "varno view: cannot write %s: %s\n", line.output.c_str(), std::strerror(errno ? errno : EIO));
      return kExitFault;
    }
  }
  std::fputs(kPagePanel, f);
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
  if (cursor.failed()) {  // the passes before read the same records
    std::fprintf(err, "%s: %s\n", line.input.c_str(), cursor.error().c_str());
    return kExitFault;
  }
  std::fputs(kPageScript, f);
  if (!output.commit(error)) {
    std::fprintf(err, "varno view: %s\n", error.c_str());
    return kExitFault;
  }
  return kExitOk;
}

void printUsage(std::FILE* f) {
  std::fprintf(f,
               "usage: varno %s\n"
               "  Writes PAGE.html: the drawing FILE as one self-contained page to pan, zoom and click in a\n"
               "  browser, with a check box per layer and per record kind.\n"
               "  --3d            a WebGL page instead: facet sets, curves and surfaces' iso-curves in 3-D,\n"
               "                  to orbit, pan and zoom (three.js from libjs-three, inlined)\n"
               "%s"
               "  --help          this text\n",
               kViewUsage, kPictureOptionHelp);
}

template <typename View>
View firstItems(const View& v, std::size_t keep, const char* what, std::string& note) {
  if (v.size() <= keep) return v;
  if (!note.empty()) note += "; ";
  note += std::string(what) + ": " + std::to_string(keep) + " of " + std::to_string(v.size()) + " shown";
  return View(v.data(), keep);
}

}  // namespace

reader::Record shortenedRecord(const reader::Record& record, std::size_t keep, std::string& note) {
  reader::Record r = record;
  note.clear();
  if (auto* list = std::get_if<reader::PointList>(&r.payload)) {
    list->points = firstItems(list->points, keep, "points", note);
  } else if (auto* facets = std::get_if<reader::FacetSetPayload>(&r.payload)) {
    facets->facets = firstItems(facets->facets, keep, "facets", note);
  } else if (auto* curve = std::get_if<reader::SplineCurvePayload>(&r.payload)) {
    curve->knots = firstItems(curve->knots, keep, "knots", note);
    curve->poles = firstItems(curve->poles, keep, "poles", note);
  } else if (auto* surface = std::get_if<reader::SplineSurfacePayload>(&r.payload)) {
    surface->uKnots = firstItems(surface->uKnots, keep, "u knots", note);
    surface->vKnots = firstItems(surface->vKnots, keep, "v knots", note);
    surface->poles = firstItems(surface->poles, keep, "poles", note);
  } else if (auto* group = std::get_if<reader::GroupPayload>(&r.payload)) {
    group->members = firstItems(group->members, keep, "members", note);
  }
  return r;
}

int viewCommand(const std::vector<std::string>& args, std::FILE* out, std::FILE* err) {
  CommandLine line;
  const int rc = parseCommandLine("view", kViewUsage, args, line, err);
  if (rc != kExitOk) return rc;
  if (line.help) {
    printUsage(out);
    return kExitOk;
  }
  if (!line.haveOutput || line.output.empty()) return usageError("view", kViewUsage, err, "no output given (-o PAGE.html)");
  return view(line, err);
}

}  // namespace varno::render
