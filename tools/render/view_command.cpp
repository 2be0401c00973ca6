// SPDX-License-Identifier: Apache-2.0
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
#include "tools/render/view_page.h"
#include "tools/render/view3d_page.h"

namespace varno::render {
namespace {

// Writes the 2-D page of a drawing as one HTML stream, and cuts long arrays for the fields a page
// shows. viewCommand parses the words and passes them to view or to the 3-D page. view surveys and
// plans the picture before it creates the output, then writes head, styles, toolbar, inline SVG,
// record fields and script in that order, and commits last. The string constants open and close
// each other's elements, so their order is part of the markup. In the browser, the script joins a
// picked shape to its line of fields by the record's sequence number.
constexpr const char* kPageStyle = R"PAGE(
#stage > svg { position: absolute; left: 0; top: 0; width: 100%; height: 100%; transform-origin: 0 0; }
#stage.moving > svg { will-change: transform; }
svg .picked, svg .picked * { stroke: #ff7f00 !important; }
</style></head>
<body>
<div id="bar"><b id="file">)PAGE";

// Leaves #main and #stage open: the SVG written next becomes the stage's content, and kPagePanel
// starts with the tag that closes the stage. The script looks up layers, kinds, fit, cursor and
// stage by these ids, so an id changed here must change there too. The tabindex lets the stage
// take the focus on a mouse press.
constexpr const char* kPageBar = R"PAGE(</b>
<span id="layers">Layers:</span>
<span id="kinds">Kinds:</span>
<button id="fit" type="button" title="key 0">Fit</button>
<span>drag or arrow keys: pan &middot; wheel or + -: zoom &middot; click: a record's fields</span>
<span id="cursor" title="the cursor in drawing units"></span></div>
<div id="main"><div id="stage" tabindex="0">
)PAGE";

// The page's script: the shared functions, then the 2-D page's own.
constexpr const char* kPageScriptStart = R"PAGE(</script>
<script>
"use strict";
)PAGE";

// Records' fields are lines "SEQ<tab>NOTE<tab>JSON" in the script element
// above, parsed when a record is picked (varnoShow).
constexpr const char* kPageScript = R"PAGE((function () {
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
  var toggle = varnoToggle;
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
  var picked = null;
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
  function pick(rec) {
    if (picked) picked.classList.remove("picked");
    picked = rec;
    if (!rec) { varnoShow(null, null); return; }
    rec.classList.add("picked");
    var seq = rec.getAttribute("data-seq");
    var t = rec.querySelector("title");
    varnoShow(t ? t.textContent : "record " + seq, seq);
  }
  // The cursor in drawing units: the view's coordinates (x and y from the
  // top), to as many decimals as a pixel needs.
  var cursorText = document.getElementById("cursor");
  stage.addEventListener("mousemove", function (e) {
    var m = svg.getScreenCTM();
    if (!m) return;
    var p = svg.createSVGPoint();
    p.x = e.clientX;
    p.y = e.clientY;
    var u = p.matrixTransform(m.inverse());
    var x = varnoPage.left + u.x / varnoPage.scale, y = varnoPage.top - u.y / varnoPage.scale;
    var d = Math.min(10, Math.max(0, Math.ceil(Math.log10(varnoPage.scale * m.a))));
    cursorText.textContent = varnoPage.axes[0] + " " + x.toFixed(d) + "  " + varnoPage.axes[1] + " " + y.toFixed(d);
  });
  stage.addEventListener("mouseleave", function () { cursorText.textContent = ""; });
  stage.addEventListener("click", function (e) {
    if (drag && drag.moved > 4) return;
    pick(recordAt(e.clientX, e.clientY));
  });
})();
</script>
</body></html>
)PAGE";

// Returns kExitOk only after the commit; a failure before it returns with the output uncommitted.
// A fault in the drawing is reported under the input's name, a failed write under the command's.
int view(const CommandLine& line, std::FILE* err) {
  std::string error;
  reader::MappedFile input;
  reader::Drawing drawing;
  if (const int rc = openInput("view", line, input, drawing, err); rc != kExitOk) return rc;
  DrawingSurvey survey;
  Picture picture;
  // The order matters: planPicture reads the survey that surveyDrawing fills, and || skips it when
  // the survey fails, so error holds the message of the step that stopped.
  if (!surveyDrawing(drawing, true, survey, error) || !planPicture(drawing, survey, line.picture, picture, error)) {
    std::fprintf(err, "%s: %s\n", line.input.c_str(), error.c_str());
    return kExitFault;
  }
  OutputFile output;
  // Created only now, so a drawing that cannot be surveyed or planned ends the command before
  // there is any output.
  if (!createOutput("view", line, output, err)) return kExitFault;
  std::FILE* f = output.stream();
  // Escaped once and used twice, in the title and in the toolbar's #file.
  const std::string name = htmlText(line.input);
  std::fputs(kPageHead, f);
  std::fputs(name.c_str(), f);
  std::fputs("</title>\n<style>\n", f);
  std::fputs(kPageCommonStyle, f);
  // Continues the style element opened above and closes it together with the head. Its
  // transform-origin of 0 0 belongs to the arithmetic of the script's show(), which computes the
  // shift from the stage's top left corner; another origin would make the picture jump while it is
  // moved.
  std::fputs(kPageStyle, f);
  std::fputs(name.c_str(), f);
  std::fputs(kPageBar, f);
  {
    // The SVG stands inside the HTML body and takes its size from kPageStyle (100% of the stage),
    // so it is asked for without a declaration of its own and without a physical size.
    SvgCanvas::Document document;
    document.declaration = false;
    document.physicalSize = false;
    SvgCanvas canvas(f, picture.page.width, picture.page.height, backgroundColour(picture.style.background), document);
    const bool drawn = drawPicture(drawing, canvas, picture, &survey.groupParents, error);
    // finish() stands first so that it runs even when drawing failed. If both fail, the message
    // below is the drawing's, as the cause that came first.
    if (!canvas.finish() || !drawn) {
      if (!drawn)
        std::fprintf(err, "%s: %s\n", line.input.c_str(), error.c_str());
      else
        std::fprintf(err, "varno view: cannot write %s: %s\n", line.output.c_str(), std::strerror(errno ? errno : EIO));
      return kExitFault;
    }
  }
  // Closes the stage around the finished SVG, adds the panel, and opens the script element that
  // the field lines go into.
  std::fputs(kPagePanel, f);
  if (!writeRecordFields(drawing, f, error)) {  // the passes before read the same records
    std::fprintf(err, "%s: %s\n", line.input.c_str(), error.c_str());
    return kExitFault;
  }
  // Ends the records' element before any code follows. "use strict" has to be the first statement
  // of the new script element, or the browser ignores it as a directive.
  std::fputs(kPageScriptStart, f);
  std::fputs(kPageCommonScript, f);
  // Defines varnoPage, which the page's script reads to turn the cursor's place into drawing
  // units.
  writeCursorScript(f, picture);
  // Runs as soon as it is parsed, so the SVG, varnoToggle and varnoShow must already exist. show()
  // only moves the picture already drawn; redraw() sets the new viewBox 200 ms after the last
  // move. zoom() keeps the point under the pointer in place and the width between home.w / 1e5 and
  // 20 times home.w. A mouse-up clears drag in a zero timeout, so the click that follows can still
  // see a drag of more than 4 pixels and pick nothing.
  std::fputs(kPageScript, f);
  // Last, once the whole page has been written; a failure here still fails the command.
  if (!output.commit(error)) {
    std::fprintf(err, "varno view: %s\n", error.c_str());
    return kExitFault;
  }
  return kExitOk;
}

// kViewUsage already starts with the word "view", so only "varno" is put before it. The two
// arguments fill the first and the last part of the text, in that order.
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

// Cuts v to its first keep items and adds a remark to note; a view of keep items or fewer comes
// back as it is, without a remark. With keep 64, 64 facets pass unchanged and 65 give "facets: 64
// of 65 shown". Remarks are joined by "; ", so one note can cover several arrays of a record.
template <typename View>
View firstItems(const View& v, std::size_t keep, const char* what, std::string& note) {
  if (v.size() <= keep) return v;
  if (!note.empty()) note += "; ";
  note += std::string(what) + ": " + std::to_string(keep) + " of " + std::to_string(v.size()) + " shown";
  return View(v.data(), keep);
}

}  // namespace

// Works on a copy, so the caller's record keeps its full arrays. A payload of a type not named in
// the chain below is returned uncut.
reader::Record shortenedRecord(const reader::Record& record, std::size_t keep, std::string& note) {
  reader::Record r = record;
  // firstItems appends, so text left from an earlier record would otherwise stay in front.
  note.clear();
  if (auto* list = std::get_if<reader::PointList>(&r.payload)) {
    list->points = firstItems(list->points, keep, "points", note);
  } else if (auto* facets = std::get_if<reader::FacetSetPayload>(&r.payload)) {
    facets->facets = firstItems(facets->facets, keep, "facets", note);
  } else if (auto* curve = std::get_if<reader::SplineCurvePayload>(&r.payload)) {
    // Knots and poles are cut separately. With keep 64, a curve of 100 knots and 96 poles gives
    // "knots: 64 of 100 shown; poles: 64 of 96 shown". The cut curve is for display: its arrays
    // need no longer fit together.
    curve->knots = firstItems(curve->knots, keep, "knots", note);
    curve->poles = firstItems(curve->poles, keep, "poles", note);
  } else if (auto* surface = std::get_if<reader::SplineSurfacePayload>(&r.payload)) {
    // Three arrays, three possible remarks; a short knot array stays whole beside cut poles.
    surface->uKnots = firstItems(surface->uKnots, keep, "u knots", note);
    surface->vKnots = firstItems(surface->vKnots, keep, "v knots", note);
    surface->poles = firstItems(surface->poles, keep, "poles", note);
  } else if (auto* group = std::get_if<reader::GroupPayload>(&r.payload)) {
    group->members = firstItems(group->members, keep, "members", note);
  }
  return r;
}

// Checks the words and picks the page; the reading and writing happen in view or view3d.
int viewCommand(const std::vector<std::string>& args, std::FILE* out, std::FILE* err) {
  CommandLine line;
  const int rc = parseCommandLine("view", kViewUsage, args, line, err);
  if (rc != kExitOk) return rc;
  // Comes before the check for an output, so that --help works alone. The varno front end relies
  // on this: it passes "--help" on to a command that has no details text of its own.
  if (line.help) {
    printUsage(out);
    return kExitOk;
  }
  // A missing -o and an empty name are both wrong usage, found before the input is opened.
  if (!line.haveOutput || line.output.empty())
    return usageError("view", kViewUsage, err, "no output given (-o PAGE.html)");
  return line.threeD ? view3d(line, err) : view(line, err);
}

}  // namespace varno::render
