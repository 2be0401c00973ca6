// SPDX-License-Identifier: Apache-2.0
// Building a drawing from Python and saving it with the model writer's
// layout (header word 3 = 2, the eight standard layers, extents from the
// elements' bounds). The model holds single-precision floats, so values
// are rounded to float32 when they are added.
#include <cmath>
#include <limits>

#include <pybind11/stl.h>

#include "binding.h"
#include "model/drawing_file_writer.h"
#include "model/drawing_model.h"
#include "model/record_element.h"
#include "model/record_elements.h"

namespace varno::python {

namespace {

using Doubles = py::array_t<double, py::array::c_style | py::array::forcecast>;

// Range and finiteness tests, where there are any, look at the double before it is narrowed here.
// Values such as 0.1 come back from the model as about 0.100000001.
float f(double v) { return static_cast<float>(v); }

// The attributes that Builder::add copies onto an element. The defaults equal those offered to
// Python in defineWriting, and styleOf accepts them; keep the two in step.
struct Style {
  int colour = 1;
  int lineStyle = 0;
  double penWidth = 0.35;
};

// Turns the three Python arguments into a Style, or raises ValueError. It runs while the arguments
// of Builder::add or of an add function are being prepared, so a bad style leaves the model as it
// was.
Style styleOf(int colour, int lineStyle, double penWidth) {
  if (colour < 0 || colour >= format::kPaletteSize) throw py::value_error("colour must be 0 to 7");
  if (lineStyle < 0 || lineStyle > 2) throw py::value_error("line_style must be 0 (solid), 1 (dashed) or 2 (dash-dot)");
  bool known = false;
  // The comparison is exact, with no tolerance: 0.35 passes, 0.3501 does not, and a NaN matches no
  // width.
  for (double w : format::kPenWidthsMm) known = known || w == penWidth;
  if (!known) throw py::value_error("pen_width must be one of 0.18, 0.25, 0.35, 0.5, 0.7, 1.0, 1.4, 2.0");
  return Style{colour, lineStyle, penWidth};
}

// Checks the array's shape: dimension i must be shape[i] (-1 for any).
void requireShape(const Doubles& a, std::initializer_list<py::ssize_t> shape, const char* what) {
  bool ok = a.ndim() == static_cast<py::ssize_t>(shape.size());
  py::ssize_t i = 0;
  for (py::ssize_t want : shape) {
    // A wrong number of dimensions has already cleared ok, which keeps a.shape(i) from asking for
    // a dimension the array lacks. With {-1, 3}, an array of shape (5, 3) passes and one of (5, 2)
    // fails at i = 1.
    if (ok && want >= 0 && a.shape(i) != want) ok = false;
    ++i;
  }
  if (!ok) throw py::value_error(std::string(what) + " has the wrong shape");
  // The limit is 536870911 values. Callers rely on it when they narrow a.shape(0) to the int32_t
  // counts of the model.
  if (a.size() > std::numeric_limits<int32_t>::max() / 4) throw py::value_error(std::string(what) + " is too large");
}

// Only the shape (3,) is taken; a (1, 3) array is refused, not flattened. The name in what appears
// in the error text.
Point3 pointFrom(const Doubles& a, const char* what) {
  requireShape(a, {3}, what);
  return Point3(f(a.at(0)), f(a.at(1)), f(a.at(2)));
}

// Collects elements in the order they are added. An element's index is its position in that list:
// it is what the add functions return to Python and what addGroup expects for its members.
class Builder {
 public:
  std::size_t size() const { return static_cast<std::size_t>(model_.elements.count()); }

  // Takes ownership of the element and appends it as the last step. If it throws before that, the
  // element is freed and size() is unchanged, so the next one added gets the index this one would
  // have had.
  int32_t add(std::unique_ptr<Element> element, const Style& style) {
    element->colourIndex = style.colour;
    element->lineStyle = style.lineStyle;
    element->penWidth = style.penWidth;
    // A negative result means the element has nothing to bound. Groups skip the test because
    // addGroup works out their box from the members.
    if (element->type != kTypeGroup && element->computeBounds(true) < 0)
      throw py::value_error("an element without geometry (no points) cannot be saved");
    // The list's return value is one above the new element's index.
    return model_.elements.addElement(std::move(element)) - 1;
  }

  // The index is not tested here, so the caller must have checked it against size(), as addGroup
  // does.
  Element& at(int32_t i) { return *model_.elements.elementAt(i); }

  // Each call sets up a new writer, so layers, extents and messages do not carry over from an
  // earlier save. A failure is reported in the returned pair of result code and message, not as an
  // exception.
  py::tuple save(const std::string& path) {
    DrawingFileWriter writer;
    static_cast<void>(writer.setElements(model_.elements));
    static_cast<void>(writer.setExtentsFrom(model_.elements));  // none: the default extents
    static_cast<void>(writer.setDefaultLayers());
    int32_t r = 0;
    {
      // Other Python threads may run while the file is written. No Python object may be touched
      // inside this block; it closes before make_tuple, which needs the interpreter lock again.
      py::gil_scoped_release unlocked;
      r = writer.save(path);
    }
    return py::make_tuple(r, writer.errorMessage());
  }

  ElementList& list() { return model_.elements; }

 private:
  DrawingModel model_;
};

// Works for any element type with setPointCount and point(i); here those are the polyline and the
// Bezier curve. An array of shape (0, 3) passes the shape test and leaves the element without
// points, which Builder::add then judges by its bounds.
template <typename Points>
void fillPoints(Points& element, const Doubles& points) {
  requireShape(points, {-1, 3}, "points");
  // The count has to be set before the loop, which assigns to existing points and does not append.
  static_cast<void>(element.setPointCount(static_cast<int32_t>(points.shape(0))));
  // This accessor skips index checks, so it relies on requireShape having confirmed two dimensions
  // and three columns.
  auto p = points.unchecked<2>();
  for (py::ssize_t i = 0; i < points.shape(0); ++i)
    element.point(static_cast<int32_t>(i)) = Point3(f(p(i, 0)), f(p(i, 1)), f(p(i, 2)));
}

// Reads poles one after another from the array's contiguous storage, with the last dimension as
// the step. At width 3, pole 1 comes from values 3 to 5 and gets the weight 1; at width 4 it comes
// from values 4 to 7, the last being its weight. The caller must ensure that width and that count
// poles exist on both sides.
void fillPoles(WeightedPoint* poles, const Doubles& values, py::ssize_t count) {
  const double* v = values.data();
  const py::ssize_t width = values.shape(values.ndim() - 1);
  for (py::ssize_t i = 0; i < count; ++i, v += width)
    poles[i] = WeightedPoint(f(v[0]), f(v[1]), f(v[2]), width == 4 ? f(v[3]) : 1.0f);
}

// Copies any array flat, in row order, whatever its shape; addText and addFacets use it for a
// matrix and for corner coordinates. The target must already have room for values.size() floats.
void fillKnots(float* knots, const Doubles& values) {
  for (py::ssize_t i = 0; i < values.size(); ++i) knots[i] = f(values.data()[i]);
}

// Fills the nesting of loops, polylines and (u, v) points from Python lists, sizing each level
// before it is indexed. It may throw halfway, which is harmless to the model because the surface
// has not been added yet. An empty outer list gives a boundary with no loops.
void fillTrim(TrimBoundary& trim, const py::list& loops) {
  static_cast<void>(trim.setLoopCount(static_cast<int32_t>(loops.size())));
  for (std::size_t l = 0; l < loops.size(); ++l) {
    const py::list polylines = loops[l].cast<py::list>();
    if (polylines.size() == 0) throw py::value_error("a trim loop needs at least one polyline");
    TrimLoop& loop = trim.loop(static_cast<int32_t>(l));
    static_cast<void>(loop.setPolylineCount(static_cast<int32_t>(polylines.size())));
    for (std::size_t k = 0; k < polylines.size(); ++k) {
      const Doubles uv = polylines[k].cast<Doubles>();
      requireShape(uv, {-1, 2}, "trim polyline");
      if (uv.shape(0) == 0) throw py::value_error("a trim polyline needs at least one point");
      UvPolyline& line = loop.polyline(static_cast<int32_t>(k));
      static_cast<void>(line.setPointCount(static_cast<int32_t>(uv.shape(0))));
      auto p = uv.unchecked<2>();
      for (py::ssize_t i = 0; i < uv.shape(0); ++i)
        line.point(static_cast<int32_t>(i)) = Point2(f(p(i, 0)), f(p(i, 1)));
    }
  }
}

int32_t addArc(Builder& b, const Doubles& centre, double radius, double start, double end, const Doubles& xAxis,
               const Doubles& yAxis, int32_t flag, const Style& style) {
  auto arc = std::make_unique<ArcElement>();
  arc->centre = pointFrom(centre, "centre");
  const Point3 x = pointFrom(xAxis, "x_axis"), y = pointFrom(yAxis, "y_axis");
  arc->xAxis = Vector3(x.x, x.y, x.z);
  arc->yAxis = Vector3(y.x, y.y, y.z);
  // Written as a negated comparison so that NaN, for which every comparison is false, is refused
  // as well. A radius of 0 is allowed.
  if (!(radius >= 0.0) || !std::isfinite(radius)) throw py::value_error("radius must be finite and not negative");
  arc->radius = f(radius);
  // The angles arrive in degrees, as the default range of 0 to 360 shows, and are converted before
  // they are stored.
  arc->start = radiansFromStoredDegrees(start);
  arc->end = radiansFromStoredDegrees(end);
  arc->arcFlag = flag;
  return b.add(std::move(arc), style);
}

int32_t addText(Builder& b, const std::string& latin1, const Doubles& position, double height, const std::string& font,
                const py::object& frame, const Style& style) {
  auto text = std::make_unique<TextElement>();
  // The bytes are stored as they come, without any conversion here, so the encoding is up to the
  // caller.
  text->text = latin1;
  text->position = pointFrom(position, "position");
  if (!(height > 0.0) || !std::isfinite(height)) throw py::value_error("height must be positive");
  text->height = f(height);
  // The test is on bytes, not characters, and stops one short of the field size: a name of 31
  // bytes passes and one of 32 is refused.
  if (font.size() >= format::kFontNameSize) throw py::value_error("font names have at most 31 bytes");
  text->font = font;
  // Without a matrix the element keeps the one it was constructed with. A given one is copied row
  // by row, 16 values in all.
  if (!frame.is_none()) {
    const Doubles m = frame.cast<Doubles>();
    requireShape(m, {4, 4}, "matrix");
    fillKnots(text->matrix, m);
  }
  return b.add(std::move(text), style);
}

int32_t addFacets(Builder& b, const Doubles& facets, const Style& style) {
  // Two layouts are allowed, which requireShape cannot express. Both hold 12 consecutive values
  // per facet, so one flat copy serves them: coordinate k of corner j of facet i lands at 12i + 3j
  // + k, for example 19 for the y of corner 2 in facet 1.
  if (!(facets.ndim() == 3 && facets.shape(1) == 4 && facets.shape(2) == 3) &&
      !(facets.ndim() == 2 && facets.shape(1) == 12))
    throw py::value_error("facets must have the shape (n, 4, 3) or (n, 12)");
  auto set = std::make_unique<FacetSetElement>();
  set->values.resize(static_cast<std::size_t>(facets.size()));
  fillKnots(set->values.data(), facets);
  return b.add(std::move(set), style);
}

int32_t addSplineCurve(Builder& b, int32_t degree, const Doubles& knots, const Doubles& poles, const Style& style) {
  requireShape(knots, {-1}, "knots");
  if (poles.ndim() != 2 || (poles.shape(1) != 3 && poles.shape(1) != 4))
    throw py::value_error("poles must have the shape (P, 4) or (P, 3)");
  // A cubic with 4 poles needs 4 + 3 + 1 = 8 knots. As the degree is not negative, there are
  // always fewer poles than knots, so the size limit on the knots also covers the narrowing of the
  // pole count below.
  if (degree < 0 || knots.shape(0) != poles.shape(0) + degree + 1)
    throw py::value_error("a spline curve needs P + degree + 1 knots");
  auto curve = std::make_unique<SplineCurveElement>();
  curve->degree = degree;
  // Both counts come first, since the pointers from knots() and poles() are written through at
  // full length.
  static_cast<void>(curve->setKnotCount(static_cast<int32_t>(knots.shape(0))));
  static_cast<void>(curve->setPoleCount(static_cast<int32_t>(poles.shape(0))));
  fillKnots(curve->knots(), knots);
  fillPoles(curve->poles(), poles, poles.shape(0));
  return b.add(std::move(curve), style);
}

int32_t addSplineSurface(Builder& b, int32_t uDegree, int32_t vDegree, const Doubles& uKnots, const Doubles& vKnots,
                         const Doubles& poles, const py::list& trimLoops, const Style& style) {
  requireShape(uKnots, {-1}, "u_knots");
  requireShape(vKnots, {-1}, "v_knots");
  if (poles.ndim() != 3 || (poles.shape(2) != 3 && poles.shape(2) != 4))
    throw py::value_error("poles must have the shape (rows, columns, 4) or (rows, columns, 3)");
  const py::ssize_t rows = poles.shape(0), columns = poles.shape(1);
  // Rows go with u and columns with v. A grid of 4 rows and 3 columns with degrees 3 and 2 needs 8
  // u knots and 6 v knots.
  if (uDegree < 0 || vDegree < 0 || uKnots.shape(0) != rows + uDegree + 1 || vKnots.shape(0) != columns + vDegree + 1)
    throw py::value_error("a spline surface needs rows + u_degree + 1 u knots and columns + v_degree + 1 v knots");
  auto surface = std::make_unique<SplineSurfaceElement>();
  surface->uDegree = uDegree;
  surface->vDegree = vDegree;
  static_cast<void>(
      surface->setKnotCounts(static_cast<int32_t>(uKnots.shape(0)), static_cast<int32_t>(vKnots.shape(0))));
  static_cast<void>(surface->setPoleGrid(static_cast<int32_t>(rows), static_cast<int32_t>(columns)));
  fillKnots(surface->uKnots(), uKnots);
  fillKnots(surface->vKnots(), vKnots);
  // The whole grid is written in one run from the start of row 0, so the rows must lie back to
  // back in the surface. An empty grid has no row 0 to ask for.
  if (rows > 0 && columns > 0) fillPoles(surface->poleRow(0), poles, rows * columns);
  fillTrim(surface->trimBoundary, trimLoops);
  return b.add(std::move(surface), style);
}

// The members must be earlier elements outside any other group; they get
// this group as their parent, and the group their joint box.
int32_t addGroup(Builder& b, const std::vector<int32_t>& members, const Style& style) {
  auto group = std::make_unique<GroupElement>();
  // The index this group will receive, because add appends at the end. Requiring members below it
  // rules out a group containing itself, directly or through others.
  const int32_t self = static_cast<int32_t>(b.size());
  bool first = true;
  for (int32_t m : members) {
    if (m < 0 || m >= self) throw py::value_error("group members must be earlier elements");
    // A parentGroup of -1 means the element is in no group. An earlier group that has no parent
    // may itself become a member.
    if (b.at(m).parentGroup != -1) throw py::value_error("element " + std::to_string(m) + " is in a group already");
    float box[6];
    // A member without bounds still belongs to the group but adds nothing to the box, and first
    // stays set for the next one.
    if (b.at(m).getBounds(box) < 0) continue;
    for (int axis = 0; axis < 3; ++axis) {
      float& lo = group->bounds[2 * axis];
      float& hi = group->bounds[2 * axis + 1];
      // The first box is copied whatever the group's initial bounds are; later ones only widen it.
      // Members spanning 0 to 2 and -1 to 1 on an axis give -1 to 2.
      lo = first || box[2 * axis] < lo ? box[2 * axis] : lo;
      hi = first || box[2 * axis + 1] > hi ? box[2 * axis + 1] : hi;
    }
    first = false;
  }
  // Parents are set only after every member has passed the checks, so a refused group leaves no
  // element pointing to a group that does not exist.
  for (int32_t m : members) b.at(m).parentGroup = self;
  group->members = members;
  return b.add(std::move(group), style);
}

}  // namespace

void defineWriting(py::module_& m) {
  // These defaults are shared by all the add methods, where they follow kw_only and so must be
  // passed by name.
  const auto colour = py::arg("colour") = 1;
  const auto lineStyle = py::arg("line_style") = 0;
  const auto penWidth = py::arg("pen_width") = 0.35;
  py::class_<Builder>(m, "_Builder")
      .def(py::init<>())
      .def("__len__", &Builder::size)
      .def(
          "add_point",
          [](Builder& b, const Doubles& position, int c, int l, double w) {
            auto point = std::make_unique<PointElement>();
            point->position = pointFrom(position, "position");
            return b.add(std::move(point), styleOf(c, l, w));
          },
          py::arg("position"), py::kw_only(), colour, lineStyle, penWidth)
      .def(
          "add_polyline",
          [](Builder& b, const Doubles& points, int c, int l, double w) {
            auto polyline = std::make_unique<PolylineElement>();
            fillPoints(*polyline, points);
            return b.add(std::move(polyline), styleOf(c, l, w));
          },
          py::arg("points"), py::kw_only(), colour, lineStyle, penWidth)
      .def(
          "add_bezier",
          [](Builder& b, const Doubles& points, int c, int l, double w) {
            auto curve = std::make_unique<BezierCurveElement>();
            fillPoints(*curve, points);
            return b.add(std::move(curve), styleOf(c, l, w));
          },
          py::arg("points"), py::kw_only(), colour, lineStyle, penWidth)
      .def(
          "add_arc",
          [](Builder& b, const Doubles& centre, double radius, double start, double end, const Doubles& x,
             const Doubles& y, int32_t flag, int c, int l,
             double w) { return addArc(b, centre, radius, start, end, x, y, flag, styleOf(c, l, w)); },
          py::arg("centre"), py::arg("radius"), py::arg("start_angle") = 0.0, py::arg("end_angle") = 360.0,
          py::arg("x_axis") = std::vector<double>{1, 0, 0}, py::arg("y_axis") = std::vector<double>{0, 1, 0},
          py::arg("flag") = 0, py::kw_only(), colour, lineStyle, penWidth)
      .def(
          "add_text",
          [](Builder& b, const std::string& text, const Doubles& position, double height, const std::string& font,
             const py::object& frame, int c, int l,
             double w) { return addText(b, text, position, height, font, frame, styleOf(c, l, w)); },
          py::arg("text"), py::arg("position"), py::arg("height") = 1.0, py::arg("font") = "Arial",
          py::arg("matrix") = py::none(), py::kw_only(), colour, lineStyle, penWidth)
      .def(
          "add_facets",
          [](Builder& b, const Doubles& facets, int c, int l, double w) {
            return addFacets(b, facets, styleOf(c, l, w));
          },
          py::arg("facets"), py::kw_only(), colour, lineStyle, penWidth)
      .def(
          "add_spline_curve",
          [](Builder& b, int32_t degree, const Doubles& knots, const Doubles& poles, int c, int l, double w) {
            return addSplineCurve(b, degree, knots, poles, styleOf(c, l, w));
          },
          py::arg("degree"), py::arg("knots"), py::arg("poles"), py::kw_only(), colour, lineStyle, penWidth)
      .def(
          "add_spline_surface",
          [](Builder& b, int32_t ud, int32_t vd, const Doubles& uk, const Doubles& vk, const Doubles& poles,
             const py::list& trim, int c, int l,
             double w) { return addSplineSurface(b, ud, vd, uk, vk, poles, trim, styleOf(c, l, w)); },
          py::arg("u_degree"), py::arg("v_degree"), py::arg("u_knots"), py::arg("v_knots"), py::arg("poles"),
          py::arg("trim_loops") = py::list(), py::kw_only(), colour, lineStyle, penWidth)
      .def(
          "add_group",
          [](Builder& b, const std::vector<int32_t>& members, int c, int l, double w) {
            return addGroup(b, members, styleOf(c, l, w));
          },
          py::arg("members"), py::kw_only(), colour, lineStyle, penWidth)
      .def("_read",
           [](Builder& b, const std::string& path) {
             // Returns an empty string on success and the error text otherwise; the drawing may be
             // used only after openDrawing has succeeded.
             reader::OpenedDrawing file;
             std::string error;
             if (!reader::openDrawing(path, file, error)) return error;
             // Needed for the call only and dropped on return; save sets up its own writer, with
             // its own layers and extents.
             DrawingFileWriter ignored;
             if (!readIntoModel(file.drawing(), b.list(), ignored, error)) return error;
             return std::string();
           })
      .def("_save", &Builder::save, py::arg("path"));
}

}  // namespace varno::python
