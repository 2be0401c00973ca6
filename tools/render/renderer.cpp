#include "tools/render/renderer.h"

#include <algorithm>
#include <cmath>
#include <variant>

#include "tools/render/spline.h"

namespace varno::render {
namespace {

using reader::Point3;

constexpr double kPi = 3.14159265358979323846;
// Device coordinates are kept within this range (the page is at most
// kMaxPageSide wide); segments reaching beyond are clipped.
constexpr double kSafeMin = -1.0e5;
constexpr double kSafeMax = 1.0e5 + kMaxPageSide;
// Text records longer than this are cut.
constexpr std::size_t kMaxTextBytes = 4096;
// Iso-parameter curves drawn across a spline surface in each direction.
constexpr int kIsoCurves = 3;
// Crossings of one iso-parameter line with the trim loops that are kept;
// lines with more are not drawn.
constexpr std::size_t kMaxCrossings = 100000;

bool finite(const Vec2& v) { return std::isfinite(v.x) && std::isfinite(v.y); }
bool inSafeRange(const Vec2& v) { return v.x >= kSafeMin && v.x <= kSafeMax && v.y >= kSafeMin && v.y <= kSafeMax; }

// Clips a to b against the safe range; false when nothing is left.
bool clipSegment(Vec2& a, Vec2& b) { return clipSegmentToBox(a.x, a.y, b.x, b.y, kSafeMin, kSafeMin, kSafeMax, kSafeMax); }

}  // namespace

// --- Views and page. ---

Vec2 projectPoint(View view, const Point3& p) {
  switch (view) {
    case View::Top: return {p.x, p.y};
    case View::Front: return {p.x, p.z};
    case View::Side: return {p.y, p.z};
    case View::Iso: return {(p.x + p.y) * 0.70710678118654752, (-p.x + p.y + 2.0 * p.z) * 0.40824829046386302};
  }
  return {p.x, p.y};
}

void Box2::add(double x, double y) {
  if (!std::isfinite(x) || !std::isfinite(y)) return;
  xmin = std::min(xmin, x);
  xmax = std::max(xmax, x);
  ymin = std::min(ymin, y);
  ymax = std::max(ymax, y);
}

bool extentsPage(View view, const double (&e)[6], Box2& page) {
  for (int i = 0; i < 6; ++i)
    if (!std::isfinite(e[i]) || std::fabs(e[i]) > 1e15) return false;
  for (int i = 0; i < 6; i += 2)
    if (e[i] > e[i + 1]) return false;
  Box2 box;
  for (int corner = 0; corner < 8; ++corner) {
    const Point3 p{e[(corner & 1) ? 1 : 0], e[(corner & 2) ? 3 : 2], e[(corner & 4) ? 5 : 4]};
    const Vec2 v = projectPoint(view, p);
    box.add(v.x, v.y);
  }
  if (!(box.xmax > box.xmin) || !(box.ymax > box.ymin)) return false;
  page = box;
  return true;
}

Page fitPage(Box2 box, int widthPx) {
  if (box.empty()) box = Box2{0.0, 100.0, 0.0, 100.0};
  // Sides below a millionth of a millionth of the coordinates' size count as
  // none (they would give a scale beyond any number).
  auto tiny = [](double size, double a, double b) {
    return !(size > 1e-12 * std::max({1.0, std::fabs(a), std::fabs(b)}));
  };
  double w = box.xmax - box.xmin;
  double h = box.ymax - box.ymin;
  if (tiny(w, box.xmin, box.xmax)) w = 0.0;
  if (tiny(h, box.ymin, box.ymax)) h = 0.0;
  if (!(w > 0.0) && !(h > 0.0)) {
    const double mx = box.xmin / 2.0 + box.xmax / 2.0, my = box.ymin / 2.0 + box.ymax / 2.0;
    box = Box2{mx - 0.5, mx + 0.5, my - 0.5, my + 0.5};
  } else if (!(h > 0.0)) {
    const double mid = box.ymin / 2.0 + box.ymax / 2.0;
    box.ymin = mid - w / 20.0, box.ymax = mid + w / 20.0;
  } else if (!(w > 0.0)) {
    const double mid = box.xmin / 2.0 + box.xmax / 2.0;
    box.xmin = mid - h / 20.0, box.xmax = mid + h / 20.0;
  }
  w = box.xmax - box.xmin;
  h = box.ymax - box.ymin;
  const double margin = kPageMargin * std::max(w, h);
  const double fullW = w + 2.0 * margin, fullH = h + 2.0 * margin;
  Page page;
  widthPx = std::clamp(widthPx, 1, kMaxPageSide);
  double scale = widthPx / fullW;
  double height = std::ceil(fullH * scale - 1e-9);
  if (!(height <= kMaxPageSide)) {
    scale = kMaxPageSide / fullH;
    height = kMaxPageSide;
    widthPx = static_cast<int>(std::clamp(std::ceil(fullW * scale - 1e-9), 1.0, double(kMaxPageSide)));
  }
  page.width = widthPx;
  page.height = static_cast<int>(std::clamp(height, 1.0, double(kMaxPageSide)));
  page.transform.scale = scale;
  page.transform.left = box.xmin - margin;
  page.transform.top = box.ymax + margin;
  return page;
}

Rgb inkColour(std::int32_t index, Background background) {
  if (index < 0 || index >= format::kPaletteSize) index = format::kColourBlack;
  if (background == Background::White && index == format::kColourWhite) index = format::kColourBlack;
  else if (background == Background::Black && index == format::kColourBlack) index = format::kColourWhite;
  const format::PaletteEntry& entry = format::kPalette[index];
  return Rgb{entry.red, entry.green, entry.blue};
}

Rgb backgroundColour(Background background) {
  return background == Background::White ? Rgb{1, 1, 1} : Rgb{0, 0, 0};
}

Rgb facetTint(const Rgb& ink, Background background, double facing) {
  facing = std::isfinite(facing) ? std::clamp(facing, 0.0, 1.0) : 0.0;
  const double f = background == Background::White ? 0.5 - 0.35 * facing : 0.15 + 0.35 * facing;
  const Rgb paper = backgroundColour(background);
  return {paper.r + (ink.r - paper.r) * f, paper.g + (ink.g - paper.g) * f, paper.b + (ink.b - paper.b) * f};
}

double facetFacing(View view, const reader::Facet& f) {
  const Point3& a = f.vertex[0];
  const Point3& b = f.vertex[1];
  const Point3& c = f.vertex[2];
  const double ux = b.x - a.x, uy = b.y - a.y, uz = b.z - a.z;
  const double vx = c.x - a.x, vy = c.y - a.y, vz = c.z - a.z;
  const double nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
  const double length = std::sqrt(nx * nx + ny * ny + nz * nz);
  if (!(length > 0.0) || !std::isfinite(length)) return 0.0;
  double d = 0.0;
  switch (view) {
    case View::Top: d = nz; break;
    case View::Front: d = ny; break;
    case View::Side: d = nx; break;
    case View::Iso: d = (nx - ny + nz) * 0.57735026918962576; break;
  }
  return std::fabs(d) / length;
}

double strokeWidth(double penWidthMm, double scale, double maxWidth) {
  double pen = std::isfinite(penWidthMm) && penWidthMm > 0.0 ? std::min(penWidthMm, 10.0) : 0.0;
  double w = pen * scale;
  if (!std::isfinite(w) || !(w > 1.0)) return 1.0;
  if (maxWidth > 1.0) w = std::min(w, maxWidth);
  return w;
}

double maxStrokeWidth(int pageWidth, int pageHeight) {
  return 2.0 * std::hypot(static_cast<double>(pageWidth), static_cast<double>(pageHeight));
}

double crossHalfSize(double width) { return std::max(4.0, 2.0 * width); }

bool clipSegmentToBox(double& ax, double& ay, double& bx, double& by, double x0, double y0, double x1, double y1) {
  double t0 = 0.0, t1 = 1.0;
  const double dx = bx - ax, dy = by - ay;
  const double p[4] = {-dx, dx, -dy, dy};
  const double q[4] = {ax - x0, x1 - ax, ay - y0, y1 - ay};
  for (int i = 0; i < 4; ++i) {
    if (p[i] == 0.0) {
      if (q[i] < 0.0) return false;
      continue;
    }
    const double r = q[i] / p[i];
    if (p[i] < 0.0) {
      if (r > t1) return false;
      t0 = std::max(t0, r);
    } else {
      if (r < t0) return false;
      t1 = std::min(t1, r);
    }
  }
  const double sx = ax, sy = ay;
  if (t1 < 1.0) bx = sx + t1 * dx, by = sy + t1 * dy;
  if (t0 > 0.0) ax = sx + t0 * dx, ay = sy + t0 * dy;
  return true;
}

std::size_t dashPattern(std::int32_t lineStyle, double width, double (&dashes)[4]) {
  const double unit = std::max(width, 2.0);
  switch (lineStyle) {
    case kLineDashed:
      dashes[0] = 6.0 * unit, dashes[1] = 3.0 * unit;
      return 2;
    case kLineDashDot:
      dashes[0] = 6.0 * unit, dashes[1] = 2.5 * unit, dashes[2] = 0.5 * unit, dashes[3] = 2.5 * unit;
      return 4;
    default:
      return 0;
  }
}

std::vector<std::string_view> layerNames(const reader::Drawing& drawing) {
  std::vector<std::string_view> names;
  const reader::LayerSection& layers = drawing.layers();
  for (std::int32_t i = 0; i < layers.layerCount; ++i) names.push_back(layers.layerName(i));
  return names;
}

std::string latin1ToUtf8(std::string_view bytes, std::size_t maxBytes) {
  std::string out;
  const std::size_t n = std::min(bytes.size(), maxBytes);
  out.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    if (c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0)) {
      out += '?';
    } else if (c < 0x80) {
      out += static_cast<char>(c);
    } else {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// --- Paths: projection, clipping and pieces. ---

// Builds one record's path on the canvas from drawing coordinates: projects
// and maps every point, drops points that are not finite (the path resumes
// at the next good point), clips to the safe range and strokes long paths in
// pieces when the canvas asks for it.
class Renderer::Path {
 public:
  Path(Canvas& canvas, View view, const PageTransform& transform, const Stroke& stroke)
      : canvas_(canvas),
        view_(view),
        transform_(transform),
        stroke_(stroke),
        clip_(canvas.clipsToSafeRange()),
        maxSegments_(canvas.maxSegmentsPerStroke()) {}

  Vec2 device(const Point3& p) const { return transform_.apply(projectPoint(view_, p)); }

  void moveTo(const Point3& p) { moveToDevice(device(p)); }
  void lineTo(const Point3& p) { lineToDevice(device(p)); }

  void moveToDevice(const Vec2& d) {
    if (maxSegments_ && segments_ >= maxSegments_) flush();
    if (!finite(d)) {
      has_ = false;
      return;
    }
    has_ = true;
    last_ = start_ = d;
    onCanvas_ = false;
    intact_ = true;
  }

  void lineToDevice(const Vec2& d) {
    if (!finite(d)) {
      has_ = false;
      return;
    }
    if (!has_) {
      moveToDevice(d);
      return;
    }
    Vec2 a = last_, b = d;
    last_ = d;
    if (clip_ && !(inSafeRange(a) && inSafeRange(b))) {
      intact_ = false;
      if (!clipSegment(a, b)) {
        onCanvas_ = false;
        return;
      }
    }
    if (!onCanvas_ || a.x != pen_.x || a.y != pen_.y) {
      if (onCanvas_) intact_ = false;
      canvas_.moveTo(a.x, a.y);
    }
    canvas_.lineTo(b.x, b.y);
    pen_ = b;
    onCanvas_ = b.x == d.x && b.y == d.y;
    if (!onCanvas_) intact_ = false;
    drawn_ = true;
    if (maxSegments_ && ++segments_ >= 4 * maxSegments_) {
      // A very long single run: stroke what there is and go on from here.
      flush();
      intact_ = false;
    }
  }

  void curveTo(const Point3& p1, const Point3& p2, const Point3& p3) {
    const Vec2 d1 = device(p1), d2 = device(p2), d3 = device(p3);
    if (!finite(d1) || !finite(d2) || !finite(d3)) {
      lineToDevice(d3);
      return;
    }
    if (!has_) {
      moveToDevice(d3);
      return;
    }
    if (!clip_ || (inSafeRange(last_) && inSafeRange(d1) && inSafeRange(d2) && inSafeRange(d3))) {
      if (!onCanvas_) canvas_.moveTo(last_.x, last_.y);
      onCanvas_ = true;
      canvas_.curveTo(d1.x, d1.y, d2.x, d2.y, d3.x, d3.y);
      pen_ = last_ = d3;
      drawn_ = true;
      ++segments_;
      return;
    }
    // Flattened where clipping or a fresh start is needed.
    const Vec2 d0 = last_;
    constexpr int kSteps = 16;
    for (int i = 1; i <= kSteps; ++i) {
      const double t = static_cast<double>(i) / kSteps, s = 1.0 - t;
      const double b0 = s * s * s, b1 = 3 * s * s * t, b2 = 3 * s * t * t, b3 = t * t * t;
      lineToDevice({b0 * d0.x + b1 * d1.x + b2 * d2.x + b3 * d3.x, b0 * d0.y + b1 * d1.y + b2 * d2.y + b3 * d3.y});
    }
  }

  void close() {
    if (!has_) return;
    if (intact_ && onCanvas_) {
      canvas_.closePath();
      pen_ = last_ = start_;
    } else {
      lineToDevice(start_);
    }
  }

  // A dot: a zero-length segment, which round caps draw as a disc.
  void dot(const Point3& p) {
    moveTo(p);
    lineTo(p);
  }

  void finish() {
    if (drawn_) canvas_.stroke(stroke_);
    drawn_ = false;
    segments_ = 0;
  }

  // Fills what there is (one closed outline) and strokes it.
  void finishFilled(const Rgb& fill) {
    if (drawn_) canvas_.fillAndStroke(fill, stroke_);
    drawn_ = false;
    onCanvas_ = false;
    segments_ = 0;
  }

 private:
  void flush() {
    if (drawn_) {
      canvas_.stroke(stroke_);
      drawn_ = false;
      onCanvas_ = false;
    }
    segments_ = 0;
  }

  Canvas& canvas_;
  View view_;
  PageTransform transform_;
  Stroke stroke_;
  bool clip_;
  std::size_t maxSegments_;
  bool has_ = false;       // last_ is a good point to draw from
  bool onCanvas_ = false;  // the canvas's current point is last_
  bool intact_ = true;     // the subpath since start_ is whole on the canvas
  bool drawn_ = false;     // something to stroke
  std::size_t segments_ = 0;
  Vec2 last_, start_, pen_;
};

// --- Records. ---

Renderer::Renderer(Canvas& canvas, View view, Background background, const PageTransform& transform,
                   const GroupParents* groupParents)
    : canvas_(canvas), view_(view), background_(background), transform_(transform), groupParents_(groupParents) {}

namespace {

Point3 mapArcPoint(const double (&m)[16], double x, double y, double z) {
  return {m[0] * x + m[1] * y + m[2] * z + m[3], m[4] * x + m[5] * y + m[6] * z + m[7],
          m[8] * x + m[9] * y + m[10] * z + m[11]};
}

template <typename Path>
void drawArc(const reader::ArcPayload& a, Path& path) {
  bool ok = std::isfinite(a.centre.x) && std::isfinite(a.centre.y) && std::isfinite(a.centre.z) &&
            std::isfinite(a.radius) && std::isfinite(a.startAngle) && std::isfinite(a.endAngle);
  for (int i = 0; i < 12; ++i) ok = ok && std::isfinite(a.matrix[i]);
  if (!ok) return;
  const double r = std::fabs(a.radius);
  double span = a.endAngle - a.startAngle;
  bool full = false;
  if (span >= 360.0 || span <= -360.0) {
    span = 360.0;
    full = true;
  } else if (span < 0.0) {
    span += 360.0;
  }
  if (!(span > 0.0)) return;
  const double start = std::fmod(a.startAngle, 360.0) * kPi / 180.0;
  const int pieces = std::max(1, static_cast<int>(std::ceil(span / 90.0 - 1e-9)));
  const double step = span * kPi / 180.0 / pieces;
  const double k = 4.0 / 3.0 * std::tan(step / 4.0) * r;
  const double cx = a.centre.x, cy = a.centre.y, cz = a.centre.z;
  double a0 = start;
  path.moveTo(mapArcPoint(a.matrix, cx + r * std::cos(a0), cy + r * std::sin(a0), cz));
  for (int i = 0; i < pieces; ++i) {
    const double a1 = start + step * (i + 1);
    const double c0 = std::cos(a0), s0 = std::sin(a0), c1 = std::cos(a1), s1 = std::sin(a1);
    path.curveTo(mapArcPoint(a.matrix, cx + r * c0 - k * s0, cy + r * s0 + k * c0, cz),
                 mapArcPoint(a.matrix, cx + r * c1 + k * s1, cy + r * s1 - k * c1, cz),
                 mapArcPoint(a.matrix, cx + r * c1, cy + r * s1, cz));
    a0 = a1;
  }
  if (full) path.close();
}

template <typename Path>
void drawSplineCurve(const reader::SplineCurvePayload& s, Path& path) {
  const std::size_t n = s.poles.size();
  if (n == 0) return;
  if (!splineBasisUsable(s.degree, s.knots, n) || !polesUsable(s.poles)) {
    // Not evaluable: its control polygon.
    bool first = true;
    for (const reader::Pole& p : s.poles) {
      if (first)
        path.moveTo({p.x, p.y, p.z});
      else
        path.lineTo({p.x, p.y, p.z});
      first = false;
    }
    if (n == 1) path.lineTo({s.poles[0].x, s.poles[0].y, s.poles[0].z});
    return;
  }
  const auto d = static_cast<std::size_t>(s.degree);
  std::size_t spans = 0;
  for (std::size_t k = d; k < n; ++k)
    if (s.knots[k] < s.knots[k + 1]) ++spans;
  const std::size_t perSpan = s.degree == 1 ? 1 : std::clamp<std::size_t>(65536 / spans, 1, 16);
  bool first = true;
  for (std::size_t k = d; k < n; ++k) {
    const double lo = s.knots[k], hi = s.knots[k + 1];
    if (!(lo < hi)) continue;
    if (first) {
      path.moveTo(curvePoint(s.degree, s.knots, s.poles, k, lo));
      first = false;
    }
    for (std::size_t i = 1; i <= perSpan; ++i) {
      const double u = i == perSpan ? hi : lo + (hi - lo) * static_cast<double>(i) / static_cast<double>(perSpan);
      // The span's end belongs to the next span; evaluating it in this one
      // gives the same point (the curve is continuous), and the last span
      // must end there.
      path.lineTo(curvePoint(s.degree, s.knots, s.poles, k, u));
    }
  }
}

// v positions (when alongV is false: u positions) where the line u = c
// (v = c) crosses the trim loops, each loop closed from its last point to
// its first. False when there are too many to keep.
bool trimCrossings(const reader::TrimLoops& loops, bool lineIsU, double c, std::vector<double>& out) {
  out.clear();
  for (const reader::TrimLoop& loop : loops) {
    bool have = false;
    reader::Uv first, prev;
    auto edge = [&](const reader::Uv& a, const reader::Uv& b) {
      const double a0 = lineIsU ? a.u : a.v, b0 = lineIsU ? b.u : b.v;
      const double a1 = lineIsU ? a.v : a.u, b1 = lineIsU ? b.v : b.u;
      if ((a0 <= c) == (b0 <= c)) return true;
      const double t = (c - a0) / (b0 - a0);
      const double x = a1 + t * (b1 - a1);
      if (std::isfinite(x)) {
        if (out.size() >= kMaxCrossings) return false;
        out.push_back(x);
      }
      return true;
    };
    for (const reader::TrimPolyline& poly : loop) {
      for (const reader::Uv& p : poly.points) {
        if (!std::isfinite(p.u) || !std::isfinite(p.v)) continue;
        if (have) {
          if (!edge(prev, p)) return false;
        } else {
          first = p;
          have = true;
        }
        prev = p;
      }
    }
    if (have && !edge(prev, first)) return false;
  }
  std::sort(out.begin(), out.end());
  return true;
}

template <typename Path>
void drawSurfaceCurve(const SurfaceBasis& s, Path& path, bool alongV, double c, double from, double to,
                      int samples) {
  for (int i = 0; i <= samples; ++i) {
    const double t = from + (to - from) * i / samples;
    const Point3 p = alongV ? s.point(c, t) : s.point(t, c);
    if (i == 0)
      path.moveTo(p);
    else
      path.lineTo(p);
  }
}

template <typename Path>
void drawSplineSurface(const reader::SplineSurfacePayload& payload, Path& path) {
  SurfaceBasis s;
  s.uDegree = payload.uDegree;
  s.vDegree = payload.vDegree;
  s.uKnots = payload.uKnots;
  s.vKnots = payload.vKnots;
  s.rows = static_cast<std::size_t>(std::max(0, payload.rows));
  s.columns = static_cast<std::size_t>(std::max(0, payload.columns));
  s.poles = payload.poles;
  if (s.poles.empty() || s.poles.size() != s.rows * s.columns) return;
  if (!s.usable()) {
    // Not evaluable: its control net, row by row and column by column.
    for (std::size_t i = 0; i < s.rows; ++i)
      for (std::size_t j = 0; j < s.columns; ++j) {
        const reader::Pole p = s.poles[i * s.columns + j];
        if (j == 0) path.moveTo({p.x, p.y, p.z});
        else path.lineTo({p.x, p.y, p.z});
      }
    for (std::size_t j = 0; j < s.columns; ++j)
      for (std::size_t i = 0; i < s.rows; ++i) {
        const reader::Pole p = s.poles[i * s.columns + j];
        if (i == 0) path.moveTo({p.x, p.y, p.z});
        else path.lineTo({p.x, p.y, p.z});
      }
    return;
  }
  const bool trimmed = payload.trimLoops.size() > 0;
  // Trim loops through the surface; short polylines get their segments split
  // so that they follow its curvature.
  for (const reader::TrimLoop& loop : payload.trimLoops) {
    for (const reader::TrimPolyline& poly : loop) {
      const std::size_t q = poly.points.size();
      if (q == 0) continue;
      const std::size_t split = std::clamp<std::size_t>(256 / q, 1, 16);
      reader::Uv prev = poly.points[0];
      path.moveTo(s.point(prev.u, prev.v));
      for (std::size_t i = 1; i < q; ++i) {
        const reader::Uv p = poly.points[i];
        for (std::size_t k = 1; k <= split; ++k) {
          const double t = static_cast<double>(k) / static_cast<double>(split);
          path.lineTo(s.point(prev.u + (p.u - prev.u) * t, prev.v + (p.v - prev.v) * t));
        }
        prev = p;
      }
      if (q == 1) path.lineTo(s.point(prev.u, prev.v));
    }
  }
  // Iso-parameter curves inside the trimmed region (the whole domain, with
  // its boundary, when there are no loops).
  constexpr int kSamples = 64;
  std::vector<double> crossings;
  for (int dir = 0; dir < 2; ++dir) {
    const bool lineIsU = dir == 0;  // u = c, running along v
    const double lo = lineIsU ? s.uMin() : s.vMin(), hi = lineIsU ? s.uMax() : s.vMax();
    const double runLo = lineIsU ? s.vMin() : s.uMin(), runHi = lineIsU ? s.vMax() : s.uMax();
    const int first = trimmed ? 1 : 0, last = trimmed ? kIsoCurves : kIsoCurves + 1;
    for (int i = first; i <= last; ++i) {
      const double c = lo + (hi - lo) * i / (kIsoCurves + 1);
      if (!trimmed) {
        drawSurfaceCurve(s, path, lineIsU, c, runLo, runHi, kSamples);
        continue;
      }
      if (!trimCrossings(payload.trimLoops, lineIsU, c, crossings)) continue;
      for (std::size_t k = 0; k + 1 < crossings.size(); k += 2) {
        const double a = std::max(crossings[k], runLo), b = std::min(crossings[k + 1], runHi);
        if (a < b) drawSurfaceCurve(s, path, lineIsU, c, a, b, kSamples);
      }
    }
  }
}

}  // namespace

void Renderer::draw(const reader::Record& record) {
  const reader::CommonHeader& h = record.header;
  if (canvas_.keepsStructure() && groupParents_) {
    if (h.kind == format::kRecordGroup) {
      groupRecord(record.sequence, h.parentGroup);
      return;
    }
    enterGroups(h.parentGroup);
  }
  if (h.kind == format::kRecordGroup) return;

  Stroke stroke;
  stroke.colour = inkColour(h.colourIndex, background_);
  stroke.width = strokeWidth(h.penWidth, transform_.scale, maxStrokeWidth_);
  stroke.lineStyle = h.lineStyle;
  Path path(canvas_, view_, transform_, stroke);

  const bool shadedFacets = shade_ && h.kind == format::kRecordFacetSet;
  canvas_.beginRecord(record.sequence, format::recordKindToken(h.kind), shadedFacets);
  if (const auto* point = std::get_if<reader::PointPayload>(&record.payload)) {
    const Vec2 c = path.device(point->position);
    if (!crossArms_) {
      path.moveToDevice(c);
      path.lineToDevice(c);
    } else if (finite(c) && inSafeRange(c)) {
      const double arm = crossHalfSize(stroke.width);
      path.moveToDevice({c.x - arm, c.y});
      path.lineToDevice({c.x + arm, c.y});
      path.moveToDevice({c.x, c.y - arm});
      path.lineToDevice({c.x, c.y + arm});
    }
  } else if (const auto* list = std::get_if<reader::PointList>(&record.payload)) {
    const reader::Point3Array& pts = list->points;
    if (!pts.empty()) {
      path.moveTo(pts[0]);
      std::size_t i = 1;
      if (h.kind == format::kRecordBezier) {
        for (; i + 2 < pts.size(); i += 3) path.curveTo(pts[i], pts[i + 1], pts[i + 2]);
      }
      // Polylines, and what a Bézier run leaves over, as straight lines.
      for (; i < pts.size(); ++i) path.lineTo(pts[i]);
      if (pts.size() == 1) path.lineTo(pts[0]);
    }
  } else if (const auto* arc = std::get_if<reader::ArcPayload>(&record.payload)) {
    drawArc(*arc, path);
  } else if (const auto* text = std::get_if<reader::TextPayload>(&record.payload)) {
    const Vec2 p = path.device(text->position);
    const double size = text->height * transform_.scale;
    const bool drawable = canvas_.clipsToSafeRange() ? inSafeRange(p) && size >= 0.1 : size >= 0.0;
    if (finite(p) && std::isfinite(size) && drawable && !text->text.empty()) {
      const std::string utf8 = latin1ToUtf8(text->text, kMaxTextBytes);
      const std::string font = latin1ToUtf8(text->font, 31);
      canvas_.text(p.x, p.y, std::min(size, 1.0e5), utf8, font, stroke.colour);
    }
  } else if (const auto* facets = std::get_if<reader::FacetSetPayload>(&record.payload)) {
    for (const reader::Facet& f : facets->facets) {
      path.moveTo(f.vertex[0]);
      path.lineTo(f.vertex[1]);
      path.lineTo(f.vertex[2]);
      path.close();
      if (shadedFacets) path.finishFilled(facetTint(stroke.colour, background_, facetFacing(view_, f)));
    }
  } else if (const auto* curve = std::get_if<reader::SplineCurvePayload>(&record.payload)) {
    drawSplineCurve(*curve, path);
  } else if (const auto* surface = std::get_if<reader::SplineSurfacePayload>(&record.payload)) {
    drawSplineSurface(*surface, path);
  }
  path.finish();
  canvas_.endRecord();
}

// --- Groups (canvases that keep structure). ---
//
// Members come before their group record and name it in their parent-group
// field, and a group may itself sit in another group. Each record is put
// into the chain of groups from the outermost down to its parent: groups
// open when their first member is drawn and close when a record outside
// them comes. A group whose members are not contiguous is opened again
// (without its id); a group with no member drawn inside it appears as an
// empty element where its record stands.

std::vector<std::int32_t> Renderer::groupChain(std::int32_t group) const {
  std::vector<std::int32_t> chain;
  constexpr std::size_t kMaxDepth = 64;
  while (group >= 0 && chain.size() < kMaxDepth) {
    if (std::find(chain.begin(), chain.end(), group) != chain.end()) break;  // a cycle
    chain.push_back(group);
    const auto it = groupParents_->find(group);
    group = it == groupParents_->end() ? -1 : it->second;
  }
  std::reverse(chain.begin(), chain.end());
  return chain;
}

void Renderer::syncGroups(const std::vector<std::int32_t>& target) {
  std::size_t common = 0;
  while (common < openGroups_.size() && common < target.size() && openGroups_[common] == target[common]) ++common;
  while (openGroups_.size() > common) {
    canvas_.endGroup();
    openGroups_.pop_back();
  }
  for (std::size_t i = common; i < target.size(); ++i) {
    const bool withId = groupsWithId_.insert(target[i]).second;
    canvas_.beginGroup(target[i], withId);
    openGroups_.push_back(target[i]);
  }
}

void Renderer::enterGroups(std::int32_t parentGroup) {
  // Runs of records with the same parent (the usual case) need no work.
  if (chainFor_ && *chainFor_ == parentGroup) return;
  syncGroups(groupChain(parentGroup));
  chainFor_ = parentGroup;
}

void Renderer::groupRecord(std::int32_t sequence, std::int32_t parentGroup) {
  chainFor_.reset();
  std::vector<std::int32_t> outer = groupChain(parentGroup);
  if (std::find(outer.begin(), outer.end(), sequence) != outer.end()) outer.clear();  // a cycle through itself
  syncGroups(outer);  // closes this group when it is open
  if (groupsWithId_.insert(sequence).second) {
    canvas_.beginGroup(sequence, true);
    canvas_.endGroup();
  }
}

void Renderer::finish() {
  syncGroups({});
  chainFor_.reset();
}

}  // namespace varno::render
