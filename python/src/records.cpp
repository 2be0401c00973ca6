// SPDX-License-Identifier: Apache-2.0
// One record of an opened drawing: its common header as attributes and its
// payload as numpy arrays that view the mapped file.
#include <cstring>
#include <type_traits>

#include "binding.h"
#include "model/format/drawing_format.h"

namespace varno::python {

namespace {

struct RecordView {
  py::object owner;  // the Python object of the drawing: the arrays' base
  std::shared_ptr<OpenDrawing> drawing;
  std::size_t index = 0;
  py::object payload;  // dict, built on first use

  const reader::Record& record() const { return drawing->records[index]; }
};

const py::dtype& f8() {
  static const py::dtype type("<f8");
  return type;
}

py::array triple(const reader::Point3& p) {
  py::array_t<double> a(3);
  double* v = a.mutable_data();
  v[0] = p.x;
  v[1] = p.y;
  v[2] = p.z;
  return std::move(a);
}

py::array matrix(const double (&values)[16]) {
  py::array_t<double> a({4, 4});
  std::memcpy(a.mutable_data(), values, sizeof values);
  return std::move(a);
}

py::str latin1(std::string_view bytes) {
  return py::reinterpret_steal<py::str>(
      PyUnicode_DecodeLatin1(bytes.data(), static_cast<py::ssize_t>(bytes.size()), nullptr));
}

// Rows of doubles, width columns each, stored back to back.
py::array rows(const std::uint8_t* data, std::size_t count, py::ssize_t width, py::handle base) {
  return viewOf(f8(), {static_cast<py::ssize_t>(count), width}, {8 * width, 8}, data, base);
}

py::array doubles(const reader::DoubleArray& values, py::handle base) {
  return viewOf(f8(), {static_cast<py::ssize_t>(values.size())}, {8}, values.data(), base);
}

py::list trimLoops(const reader::TrimLoops& loops, py::handle base) {
  py::list result;
  for (const reader::TrimLoop& loop : loops) {
    py::list polylines;
    for (const reader::TrimPolyline& polyline : loop)
      polylines.append(rows(polyline.points.data(), polyline.points.size(), 2, base));
    result.append(polylines);
  }
  return result;
}

py::dict payloadOf(const reader::Record& record, py::handle base) {
  py::dict d;
  std::visit(
      [&](const auto& p) {
        using T = std::decay_t<decltype(p)>;
        if constexpr (std::is_same_v<T, reader::PointPayload>) {
          d["position"] = triple(p.position);
        } else if constexpr (std::is_same_v<T, reader::PointList>) {
          d["points"] = rows(p.points.data(), p.points.size(), 3, base);
        } else if constexpr (std::is_same_v<T, reader::ArcPayload>) {
          d["centre"] = triple(p.centre);
          d["radius"] = p.radius;
          d["start_angle"] = p.startAngle;
          d["end_angle"] = p.endAngle;
          d["flag"] = p.flag;
          d["matrix"] = matrix(p.matrix);
        } else if constexpr (std::is_same_v<T, reader::TextPayload>) {
          d["position"] = triple(p.position);
          d["text"] = latin1(p.text);
          d["font"] = latin1(p.font);
          d["height"] = p.height;
          d["reserved"] = p.reserved;
          d["matrix"] = matrix(p.matrix);
        } else if constexpr (std::is_same_v<T, reader::FacetSetPayload>) {
          d["facets"] =
              viewOf(f8(), {static_cast<py::ssize_t>(p.facets.size()), 4, 3}, {96, 24, 8}, p.facets.data(), base);
        } else if constexpr (std::is_same_v<T, reader::SplineCurvePayload>) {
          d["degree"] = p.degree;
          d["knots"] = doubles(p.knots, base);
          d["poles"] = rows(p.poles.data(), p.poles.size(), 4, base);
        } else if constexpr (std::is_same_v<T, reader::SplineSurfacePayload>) {
          d["u_degree"] = p.uDegree;
          d["v_degree"] = p.vDegree;
          d["rows"] = p.rows;
          d["columns"] = p.columns;
          d["u_knots"] = doubles(p.uKnots, base);
          d["v_knots"] = doubles(p.vKnots, base);
          d["poles"] = viewOf(f8(), {p.rows, p.columns, 4}, {32 * static_cast<py::ssize_t>(p.columns), 32, 8},
                              p.poles.data(), base);
          d["trim_loops"] = trimLoops(p.trimLoops, base);
        } else {
          d["members"] =
              viewOf(py::dtype("<i4"), {static_cast<py::ssize_t>(p.members.size())}, {4}, p.members.data(), base);
        }
      },
      record.payload);
  return d;
}

py::dict& payload(RecordView& view) {
  if (!view.payload) view.payload = payloadOf(view.record(), view.owner);
  return static_cast<py::dict&>(view.payload);
}

py::object attribute(RecordView& view, const std::string& name) {
  py::dict& d = payload(view);
  if (d.contains(name)) return d[name.c_str()];
  throw py::attribute_error("a " + std::string(format::recordKindName(view.record().header.kind)) +
                            " record has no attribute '" + name + "'");
}

}  // namespace

void defineRecords(py::module_& m) {
  using H = reader::CommonHeader;
  auto header = [](auto member) { return [member](const RecordView& v) { return v.record().header.*member; }; };
  py::class_<RecordView>(m, "Record", "One element record of a drawing: its common header and its payload.")
      .def_property_readonly(
          "sequence", [](const RecordView& v) { return v.record().sequence; },
          "0-based position in the element section")
      .def_property_readonly(
          "offset", [](const RecordView& v) { return v.record().offset; }, "absolute offset of the record's first byte")
      .def_property_readonly("kind", header(&H::kind), "record kind: 1 point, 2 polyline, ... 1000 group")
      .def_property_readonly(
          "kind_name", [](const RecordView& v) { return format::recordKindName(v.record().header.kind); },
          "the kind in words, as varno dump names it")
      .def_property_readonly("length", header(&H::length), "record length in bytes")
      .def_property_readonly("colour", header(&H::colourIndex), "colour index 0 to 7")
      .def_property_readonly("colour_name",
                             [](const RecordView& v) { return format::colourName(v.record().header.colourIndex); })
      .def_property_readonly("line_style", header(&H::lineStyle), "0 solid, 1 dashed, 2 dash-dot")
      .def_property_readonly("line_style_name",
                             [](const RecordView& v) { return format::lineStyleName(v.record().header.lineStyle); })
      .def_property_readonly("pen_width", header(&H::penWidth), "pen width in millimetres")
      .def_property_readonly("parent_group", header(&H::parentGroup),
                             "sequence number of the holding group, -1 for none")
      .def_property_readonly(
          "bounds",
          [](const RecordView& v) {
            const double* b = v.record().header.bounds;
            return py::make_tuple(b[0], b[1], b[2], b[3], b[4], b[5]);
          },
          "xmin, xmax, ymin, ymax, zmin, zmax")
      .def_property_readonly(
          "fields", [](RecordView& v) { return py::list(payload(v).attr("keys")()); },
          "the names of the payload's attributes")
      .def("__getattr__", &attribute, py::arg("name"))
      .def("__repr__", [](const RecordView& v) {
        return "<varno.Record " + std::to_string(v.record().sequence) + ": " +
               format::recordKindName(v.record().header.kind) + ">";
      });
  m.def("_record", [](py::object owner, std::size_t index) {
    auto drawing = owner.cast<std::shared_ptr<OpenDrawing>>();
    if (index >= drawing->records.size()) throw py::index_error("record index out of range");
    return RecordView{owner, drawing, index, py::object()};
  });
}

}  // namespace varno::python
