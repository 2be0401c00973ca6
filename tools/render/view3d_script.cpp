// SPDX-License-Identifier: Apache-2.0
#include "tools/render/view3d_script.h"

namespace varno::render {

// Turns the page's embedded scene data into an interactive WebGL view. It decodes the JSON and
// base64 blocks, makes one three.js object per record kind, fits an orthographic camera around
// them and then wires the toolbar, dragging and clicks. The objects, the camera and radius are
// shared by drawing, fitting and picking. The data blocks, the toolbar elements, three.js and its
// orbit controls must all be in place before it runs. Without WebGL it leaves a note, marks the
// page and returns before building anything.
const char* const kView3dScript = R"PAGE((function () {
  var body = document.body;
  var meta = JSON.parse(document.getElementById("scene").textContent);
  function bytes(id) {
    var text = atob(document.getElementById(id).textContent);  // line breaks are skipped
    var n = text.length, out = new Uint8Array(n);
    for (var i = 0; i < n; ++i) out[i] = text.charCodeAt(i);
    return out.buffer;
  }
  var stage = document.getElementById("stage");
  var renderer;
  try {
    renderer = new THREE.WebGLRenderer({ antialias: true, preserveDrawingBuffer: true });
  } catch (e) {
    document.getElementById("note").textContent = "This browser shows no WebGL: " + e.message;
    body.setAttribute("data-ready", "no-webgl");
    window.varnoView = { ready: false };
    return;
  }
  renderer.setPixelRatio(window.devicePixelRatio || 1);
  stage.appendChild(renderer.domElement);
  var scene = new THREE.Scene();
  scene.background = new THREE.Color(meta.background);
  var camera = new THREE.OrthographicCamera(-1, 1, 1, -1, 0.01, 100);
  camera.up.set(0, 0, 1);
  scene.add(new THREE.AmbientLight(0xffffff, 0.45));
  var light = new THREE.DirectionalLight(0xffffff, 0.65);
  light.position.set(0.3, 0.5, 1);
  camera.add(light);
  scene.add(camera);
  // Every record lies in the first layer; the others are empty.
  var layers = meta.layers.map(function () { var g = new THREE.Group(); scene.add(g); return g; });
  if (layers.length === 0) { layers.push(new THREE.Group()); scene.add(layers[0]); }
  var objects = [], counts = {};
  meta.kinds.forEach(function (k) {
    var g = new THREE.BufferGeometry();
    g.setAttribute("position", new THREE.BufferAttribute(new Float32Array(bytes(k.positions)), 3));
    var o;
    if (k.primitive === "triangles") {
      g.computeVertexNormals();
      o = new THREE.Mesh(g, new THREE.MeshLambertMaterial({ color: meta.mesh, side: THREE.DoubleSide }));
    } else if (k.primitive === "segments") {
      o = new THREE.LineSegments(g, new THREE.LineBasicMaterial({ color: meta.ink }));
    } else {
      o = new THREE.Points(g, new THREE.PointsMaterial({ color: meta.ink, size: 4, sizeAttenuation: false }));
    }
    o.userData = { kind: k.name, owners: new Int32Array(bytes(k.owners)), primitive: k.primitive };
    g.computeBoundingBox();
    g.computeBoundingSphere();
    layers[0].add(o);
    objects.push(o);
    counts[k.name] = k.count;
  });

  var controls = new THREE.OrbitControls(camera, renderer.domElement);
  controls.screenSpacePanning = true;
  controls.enableKeys = false;
  var radius = 1;
  function draw() { renderer.render(scene, camera); }
  function frame() {
    var w = stage.clientWidth || 1, h = stage.clientHeight || 1;
    renderer.setSize(w, h);
    camera.left = -radius * w / h;
    camera.right = radius * w / h;
    camera.top = radius;
    camera.bottom = -radius;
    camera.updateProjectionMatrix();
  }
  // Everything, seen along (-1, 1, -1) as the 2-D iso view sees it.
  function fit() {
    var box = new THREE.Box3();
    objects.forEach(function (o) { if (o.geometry.boundingBox) box.union(o.geometry.boundingBox); });
    var centre = new THREE.Vector3(), size = new THREE.Vector3();
    if (box.isEmpty()) box.set(new THREE.Vector3(-1, -1, -1), new THREE.Vector3(1, 1, 1));
    box.getCenter(centre);
    box.getSize(size);
    radius = Math.max(size.length() / 2, 1e-9) * 1.05;
    camera.position.copy(centre).add(new THREE.Vector3(1, -1, 1).normalize().multiplyScalar(radius * 10));
    camera.near = radius * 0.01;
    camera.far = radius * 20;
    camera.zoom = 1;
    controls.target.copy(centre);
    frame();
    controls.update();
    draw();
  }
  controls.addEventListener("change", draw);
  window.addEventListener("resize", function () { frame(); draw(); });
  document.getElementById("fit").addEventListener("click", fit);
  window.addEventListener("keydown", function (e) { if (e.key === "0") fit(); });

  var layerBar = document.getElementById("layers");
  (meta.layers.length ? meta.layers : ["0"]).forEach(function (name, i) {
    varnoToggle(layerBar, name, function (on) { layers[i].visible = on; draw(); }).setAttribute("data-layer", "layer-" + i);
  });
  var kindBar = document.getElementById("kinds");
  objects.forEach(function (o) {
    varnoToggle(kindBar, o.userData.kind, function (on) { o.visible = on; draw(); }).setAttribute("data-kind", o.userData.kind);
  });

  // Picking: the record whose primitive the ray meets first; lines and
  // points within 4 pixels.
  var raycaster = new THREE.Raycaster();
  function ownerOf(o, i) {
    var t = o.userData.owners, lo = 0, hi = t.length / 3 - 1;
    while (lo <= hi) {
      var mid = (lo + hi) >> 1, first = t[3 * mid + 1];
      if (i < first) hi = mid - 1;
      else if (i >= first + t[3 * mid + 2]) lo = mid + 1;
      else return t[3 * mid];
    }
    return null;
  }
  function shown(o) { return o.visible && o.parent.visible; }
  function pickAt(x, y) {
    var r = renderer.domElement.getBoundingClientRect();
    var ndc = new THREE.Vector2((x - r.left) / r.width * 2 - 1, -(y - r.top) / r.height * 2 + 1);
    var perPixel = (camera.right - camera.left) / camera.zoom / r.width;
    raycaster.params.Line.threshold = 4 * perPixel;
    raycaster.params.Points.threshold = 4 * perPixel;
    raycaster.setFromCamera(ndc, camera);
    var hits = raycaster.intersectObjects(objects.filter(shown), false);
    for (var i = 0; i < hits.length; ++i) {
      var o = hits[i].object, u = o.userData;
      var at = u.primitive === "triangles" ? hits[i].faceIndex : u.primitive === "segments" ? hits[i].index >> 1 : hits[i].index;
      var seq = ownerOf(o, at);
      if (seq !== null) return { seq: seq, kind: u.kind };
    }
    return null;
  }
  function screenOf(seq) {
    for (var n = 0; n < objects.length; ++n) {
      var o = objects[n], t = o.userData.owners;
      for (var k = 0; k < t.length; k += 3) {
        if (t[k] !== seq) continue;
        var per = o.userData.primitive === "triangles" ? 3 : o.userData.primitive === "segments" ? 2 : 1;
        var p = o.geometry.attributes.position, v = new THREE.Vector3();
        for (var j = 0; j < per; ++j) v.add(new THREE.Vector3().fromBufferAttribute(p, t[k + 1] * per + j));
        v.divideScalar(per).project(camera);
        var r = renderer.domElement.getBoundingClientRect();
        return [r.left + (v.x + 1) / 2 * r.width, r.top + (1 - v.y) / 2 * r.height];
      }
    }
    return null;
  }
  var down = null;
  renderer.domElement.addEventListener("mousedown", function (e) { down = { x: e.clientX, y: e.clientY }; });
  renderer.domElement.addEventListener("click", function (e) {
    if (down && Math.abs(e.clientX - down.x) + Math.abs(e.clientY - down.y) > 4) return;
    var hit = pickAt(e.clientX, e.clientY);
    if (hit) varnoShow("record " + hit.seq + ": " + hit.kind, String(hit.seq));
    else varnoShow(null, null);
  });

  fit();
  window.varnoView = { ready: true, counts: counts, screenOf: screenOf, pickAt: pickAt };
  body.setAttribute("data-ready", JSON.stringify(counts));
  body.setAttribute("data-drawn-ms", String(Math.round(performance.now())));
})();
)PAGE";

}  // namespace varno::render
