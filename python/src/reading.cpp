// SPDX-License-Identifier: Apache-2.0
// Opening and checking drawings, the drawing's front and its JSON form.
#include <cstdio>
#include <cstdlib>

#include "binding.h"
#include "model/format/drawing_format.h"
#include "tools/dump/dumper.h"

namespace varno::python {

namespace {

// A file that cannot be read (error, no fault) or an unsound drawing
// (fault) as the tuple the Python layer raises from.
py::tuple failure(const reader::ReadError& fault, const std::string& error) {
  if (fault.empty()) return py::make_tuple(py::none(), py::none(), error);
  return py::make_tuple(py::none(), faultDict(fault), py::none());
}

py::tuple openPath(const std::string& path) {
  auto drawing = std::make_shared<OpenDrawing>();
  reader::ReadError fault;
  std::string error;
  {
    py::gil_scoped_release unlocked;
    if (reader::openDrawing(path, drawing->file, fault, error)) {
      reader::RecordCursor cursor(drawing->file.drawing());
      reader::Record record;
      drawing->records.reserve(static_cast<std::size_t>(drawing->file.drawing().elementCount()));
      while (cursor.next(record)) drawing->records.push_back(record);
      fault = cursor.fault();
      drawing->trailingBytes = cursor.trailingBytes();
    }
  }
  if (!fault.empty() || !error.empty()) return failure(fault, error);
  return py::make_tuple(drawing, py::none(), py::none());
}

py::tuple checkPath(const std::string& path, bool strict) {
  reader::MappedFile file;
  std::string error;
  reader::ReadError fault;
  reader::CheckSummary summary;
  bool sound = false;
  {
    py::gil_scoped_release unlocked;
    if (file.open(path, error))
      sound = reader::checkDrawing(file.data(), file.size(), &summary, fault,
                                   strict ? reader::CheckLevel::Strict : reader::CheckLevel::Structure);
  }
  if (!sound) return failure(fault, error);
  py::dict kinds;
  for (int i = 0; i < format::kRecordKindCount; ++i)
    if (summary.perKind[i] > 0) kinds[format::kRecordKinds[i].name] = summary.perKind[i];
  py::dict result;
  result["records"] = summary.records;
  result["trailing_bytes"] = summary.trailingBytes;
  result["kinds"] = kinds;
  return py::make_tuple(result, py::none(), py::none());
}

// The text of `varno dump --json PATH` for a drawing that opened sound.
std::string dumpJson(const OpenDrawing& drawing) {
  char* text = nullptr;
  std::size_t length = 0;
  std::FILE* out = open_memstream(&text, &length);
  if (out == nullptr) throw std::bad_alloc();
  {
    dump::JsonPrinter p(out);
    const reader::Drawing& d = drawing.file.drawing();
    const dump::GroupScope whole(p, nullptr, "");
    p.string("file", "file", drawing.file.path());
    p.integer("size", "size", static_cast<std::int64_t>(d.size()));
    dump::printFront(d, p);
    {
      const dump::ListScope records(p, "records", "records", drawing.records.size());
      for (const reader::Record& record : drawing.records) dump::printRecord(record, p);
    }
    p.integer("trailingBytes", "trailing bytes", static_cast<std::int64_t>(drawing.trailingBytes));
    p.null("error", "");
  }
  std::fclose(out);
  std::string result(text, length);
  std::free(text);
  return result;
}

py::dict headerDict(const reader::Drawing& d) {
  const reader::Header& h = d.header();
  py::dict header;
  header["magic"] = py::bytes(reinterpret_cast<const char*>(d.data()), 4);
  header["file_kind"] = h.fileKind;
  header["revision"] = h.revision;
  header["layer_layout"] = h.layerLayout;
  header["layer_layout_name"] = dump::layoutName(d.layers().layout);
  header["creation_time"] = h.creationTime;
  header["writer_mark"] = h.writerMark;
  header["source_kind"] = h.sourceKind;
  header["source_name"] = dump::sourceName(h.sourceKind);
  header["date"] = d.layers().date;
  return header;
}

py::list layerList(const reader::LayerSection& layers) {
  py::list list;
  for (std::int32_t i = 0; i < layers.layerCount; ++i) {
    const std::string_view name = layers.layerName(i);
    py::dict layer;
    layer["name"] = py::reinterpret_steal<py::str>(
        PyUnicode_DecodeLatin1(name.data(), static_cast<py::ssize_t>(name.size()), nullptr));
    layer["flag"] = layers.layerFlag(i);
    list.append(layer);
  }
  return list;
}

}  // namespace

py::dict faultDict(const reader::ReadError& fault) {
  py::dict d;
  d["message"] = fault.message();
  d["part"] = reader::partName(fault.part);
  d["record"] = fault.part == reader::ReadError::Part::Record ? py::object(py::int_(fault.record)) : py::none();
  d["offset"] = fault.offset;
  d["field"] = fault.field;
  d["field_offset"] = fault.fieldOffset;
  return d;
}

void defineReading(py::module_& m) {
  py::class_<OpenDrawing, std::shared_ptr<OpenDrawing>>(m, "_Drawing")
      .def_property_readonly("path", [](const OpenDrawing& d) { return d.file.path(); })
      .def_property_readonly("size", [](const OpenDrawing& d) { return d.file.drawing().size(); })
      .def_property_readonly("header", [](const OpenDrawing& d) { return headerDict(d.file.drawing()); })
      .def_property_readonly("extents",
                             [](const OpenDrawing& d) {
                               const double* e = d.file.drawing().layers().extents;
                               return py::make_tuple(e[0], e[1], e[2], e[3], e[4], e[5]);
                             })
      .def_property_readonly("layers", [](const OpenDrawing& d) { return layerList(d.file.drawing().layers()); })
      .def_property_readonly("trailing_bytes", [](const OpenDrawing& d) { return d.trailingBytes; })
      .def("__len__", [](const OpenDrawing& d) { return d.records.size(); })
      .def("_json", &dumpJson, py::call_guard<py::gil_scoped_release>());
  m.def("_open", &openPath, py::arg("path"));
  m.def("_check", &checkPath, py::arg("path"), py::arg("strict") = false);
}

}  // namespace varno::python
