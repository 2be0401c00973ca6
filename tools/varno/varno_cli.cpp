#include "tools/varno/varno_cli.h"

#include <charconv>
#include <cinttypes>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <variant>

#include "model/reader/drawing_reader.h"
#include "model/reader/mapped_file.h"
#include "tools/convert/convert_command.h"
#include "varno/version.h"
#ifdef VARNO_HAVE_RENDER
#include "tools/render/render_command.h"
#endif

namespace varno::tools {
namespace {

using namespace varno::reader;

// --- Text helpers. ---

// s between double quotes, quotes and backslashes escaped, and every byte outside
// printable ASCII written with byteFormat (one unsigned argument).
std::string escapedString(std::string_view s, const char* byteFormat) {
  std::string r = "\"";
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      r += '\\';
      r += static_cast<char>(c);
    } else if (c >= 0x20 && c < 0x7F) {
      r += static_cast<char>(c);
    } else {
      char buf[8];
      std::snprintf(buf, sizeof buf, byteFormat, static_cast<unsigned>(c));
      r += buf;
    }
  }
  return r + "\"";
}

std::string quoted(std::string_view s) { return escapedString(s, "\\x%02X"); }

// JSON string: bytes above 0x7F are taken as Latin-1 code points, so the
// output is valid JSON whatever the file holds.
std::string jsonString(std::string_view s) { return escapedString(s, "\\u%04X"); }

// JSON has no NaN or infinity; those come out as the strings "NaN",
// "Infinity" and "-Infinity".
std::string jsonDouble(double v) {
  if (std::isnan(v)) return "\"NaN\"";
  if (std::isinf(v)) return v > 0 ? "\"Infinity\"" : "\"-Infinity\"";
  return formatDouble(v);
}

std::string d(double v) { return formatDouble(v); }

const char* sourceName(std::int32_t kind) {
  switch (kind) {
    case 0: return "model writer";
    case 11: return "wmfimport";
    case 13: return "emfimport";
    case 14: return "stlimport";
    case 100: return "glyphsheet";
    default: return "unknown";
  }
}

const char* layoutName(LayerLayout layout) {
  return layout == LayerLayout::Model ? "model writer" : "flat writer";
}

struct Loaded {
  MappedFile file;
  Drawing drawing;
};

// Maps and opens; on failure prints "PATH: message" and returns false.
bool loadDrawing(const std::string& path, Loaded& loaded, std::FILE* err, std::string* openError = nullptr) {
  std::string error;
  if (!loaded.file.open(path, error)) {
    std::fprintf(err, "%s\n", error.c_str());
    return false;
  }
  if (!Drawing::open(loaded.file.data(), loaded.file.size(), loaded.drawing, error)) {
    if (openError) *openError = error;
    std::fprintf(err, "%s: %s\n", path.c_str(), error.c_str());
    return false;
  }
  return true;
}

bool oneFileArgument(const CommandArgs& args, const char* usage, std::FILE* err) {
  if (args.size() == 1 && !args[0].empty() && args[0][0] != '-') return true;
  std::fprintf(err, "usage: varno %s\n", usage);
  return false;
}

// --- Record fields, shared by the text and JSON forms. ---

void textRecord(const Record& r, std::FILE* out) {
  const CommonHeader& h = r.header;
  std::fprintf(out, "record %" PRId32 " at offset %zu: %s (kind %" PRId32 "), length %" PRId32 "\n", r.sequence,
               r.offset, format::recordKindName(h.kind), h.kind, h.length);
  std::fprintf(out,
               "  colour %" PRId32 ", line style %" PRId32 ", pen width %s, parent group %" PRId32
               ", payload offset %" PRId32 "\n",
               h.colourIndex, h.lineStyle, d(h.penWidth).c_str(), h.parentGroup, h.payloadOffset);
  std::fprintf(out, "  bounds %s %s %s %s %s %s\n", d(h.bounds[0]).c_str(), d(h.bounds[1]).c_str(),
               d(h.bounds[2]).c_str(), d(h.bounds[3]).c_str(), d(h.bounds[4]).c_str(), d(h.bounds[5]).c_str());
  std::fprintf(out,
               "  fixed: double %s, int %" PRId32 ", word A %" PRId32 ", word B %" PRId32 ", int %" PRId32
               ", sub-blocks %" PRId32 ", sub-block id %" PRId32 "\n",
               d(h.reservedDouble).c_str(), h.reserved16, h.wordA, h.wordB, h.reserved96, h.subBlockCount,
               h.subBlockId);
  auto point = [&](const Point3& p) {
    return d(p.x) + " " + d(p.y) + " " + d(p.z);
  };
  auto matrix = [&](const double (&m)[16]) {
    for (int row = 0; row < 4; ++row)
      std::fprintf(out, "    %s %s %s %s\n", d(m[4 * row]).c_str(), d(m[4 * row + 1]).c_str(),
                   d(m[4 * row + 2]).c_str(), d(m[4 * row + 3]).c_str());
  };
  if (auto* pt = std::get_if<PointPayload>(&r.payload)) {
    std::fprintf(out, "  position %s\n", point(pt->position).c_str());
  } else if (auto* pl = std::get_if<PointList>(&r.payload)) {
    std::fprintf(out, "  points %zu\n", pl->points.size());
    for (Point3 p : pl->points) std::fprintf(out, "    %s\n", point(p).c_str());
  } else if (auto* a = std::get_if<ArcPayload>(&r.payload)) {
    std::fprintf(out, "  centre %s, radius %s, start %s, end %s, flag %" PRId32 "\n  matrix\n",
                 point(a->centre).c_str(), d(a->radius).c_str(), d(a->startAngle).c_str(), d(a->endAngle).c_str(),
                 a->flag);
    matrix(a->matrix);
  } else if (auto* t = std::get_if<TextPayload>(&r.payload)) {
    std::fprintf(out, "  position %s, text %s (%zu bytes), font %s, height %s, int %" PRId32 "\n  matrix\n",
                 point(t->position).c_str(), quoted(t->text).c_str(), t->text.size(), quoted(t->font).c_str(),
                 d(t->height).c_str(), t->reserved);
    matrix(t->matrix);
  } else if (auto* fs = std::get_if<FacetSetPayload>(&r.payload)) {
    std::fprintf(out, "  facets %zu\n", fs->facets.size());
    for (const Facet& f : fs->facets)
      std::fprintf(out, "    normal %s, vertices %s, %s, %s\n", point(f.normal).c_str(), point(f.vertex[0]).c_str(),
                   point(f.vertex[1]).c_str(), point(f.vertex[2]).c_str());
  } else if (auto* c = std::get_if<SplineCurvePayload>(&r.payload)) {
    std::fprintf(out, "  degree %" PRId32 ", knots %zu, poles %zu\n  knots", c->degree, c->knots.size(),
                 c->poles.size());
    for (double k : c->knots) std::fprintf(out, " %s", d(k).c_str());
    std::fprintf(out, "\n");
    for (const Pole& p : c->poles)
      std::fprintf(out, "    pole %s %s %s weight %s\n", d(p.x).c_str(), d(p.y).c_str(), d(p.z).c_str(),
                   d(p.w).c_str());
  } else if (auto* s = std::get_if<SplineSurfacePayload>(&r.payload)) {
    std::fprintf(out,
                 "  u degree %" PRId32 ", v degree %" PRId32 ", u knots %zu, v knots %zu, poles %" PRId32
                 " x %" PRId32 "\n  u knots",
                 s->uDegree, s->vDegree, s->uKnots.size(), s->vKnots.size(), s->rows, s->columns);
    for (double k : s->uKnots) std::fprintf(out, " %s", d(k).c_str());
    std::fprintf(out, "\n  v knots");
    for (double k : s->vKnots) std::fprintf(out, " %s", d(k).c_str());
    std::fprintf(out, "\n");
    for (const Pole& p : s->poles)
      std::fprintf(out, "    pole %s %s %s weight %s\n", d(p.x).c_str(), d(p.y).c_str(), d(p.z).c_str(),
                   d(p.w).c_str());
    std::fprintf(out, "  trim loops %zu\n", s->trimLoops.size());
    std::size_t li = 0;
    for (TrimLoop loop : s->trimLoops) {
      std::fprintf(out, "    loop %zu: %zu polylines\n", li++, loop.size());
      for (TrimPolyline poly : loop) {
        std::fprintf(out, "      polyline %zu points:", poly.points.size());
        for (Uv uv : poly.points) std::fprintf(out, " (%s, %s)", d(uv.u).c_str(), d(uv.v).c_str());
        std::fprintf(out, "\n");
      }
    }
  } else if (auto* g = std::get_if<GroupPayload>(&r.payload)) {
    std::fprintf(out, "  members %zu:", g->members.size());
    for (std::int32_t m : g->members) std::fprintf(out, " %" PRId32, m);
    std::fprintf(out, "\n");
  }
}

std::string jsonPoint(const Point3& p) {
  return "[" + jsonDouble(p.x) + "," + jsonDouble(p.y) + "," + jsonDouble(p.z) + "]";
}

std::string jsonMatrix(const double (&m)[16]) {
  std::string s = "[";
  for (int i = 0; i < 16; ++i) s += (i ? "," : "") + jsonDouble(m[i]);
  return s + "]";
}

void jsonPoles(const PoleArray& poles, std::FILE* out) {
  std::fprintf(out, "\"poles\":[");
  bool first = true;
  for (const Pole& p : poles) {
    std::fprintf(out, "%s[%s,%s,%s,%s]", first ? "" : ",", jsonDouble(p.x).c_str(), jsonDouble(p.y).c_str(),
                 jsonDouble(p.z).c_str(), jsonDouble(p.w).c_str());
    first = false;
  }
  std::fprintf(out, "]");
}

void jsonDoubles(const char* name, const DoubleArray& values, std::FILE* out) {
  std::fprintf(out, "\"%s\":[", name);
  bool first = true;
  for (double v : values) {
    std::fprintf(out, "%s%s", first ? "" : ",", jsonDouble(v).c_str());
    first = false;
  }
  std::fprintf(out, "]");
}

void jsonRecord(const Record& r, std::FILE* out) {
  const CommonHeader& h = r.header;
  std::fprintf(out,
               "{\"sequence\":%" PRId32 ",\"offset\":%zu,\"kind\":%" PRId32 ",\"name\":%s,\"length\":%" PRId32
               ",\"reservedDouble\":%s,\"reserved16\":%" PRId32 ",\"wordA\":%" PRId32 ",\"bounds\":[%s,%s,%s,%s,%s,%s]"
               ",\"colourIndex\":%" PRId32 ",\"lineStyle\":%" PRId32 ",\"penWidth\":%s,\"wordB\":%" PRId32
               ",\"parentGroup\":%" PRId32 ",\"reserved96\":%" PRId32 ",\"subBlockCount\":%" PRId32
               ",\"subBlockId\":%" PRId32 ",\"payloadOffset\":%" PRId32,
               r.sequence, r.offset, h.kind, jsonString(format::recordKindName(h.kind)).c_str(), h.length,
               jsonDouble(h.reservedDouble).c_str(), h.reserved16, h.wordA, jsonDouble(h.bounds[0]).c_str(),
               jsonDouble(h.bounds[1]).c_str(), jsonDouble(h.bounds[2]).c_str(), jsonDouble(h.bounds[3]).c_str(),
               jsonDouble(h.bounds[4]).c_str(), jsonDouble(h.bounds[5]).c_str(), h.colourIndex, h.lineStyle,
               jsonDouble(h.penWidth).c_str(), h.wordB, h.parentGroup, h.reserved96, h.subBlockCount, h.subBlockId,
               h.payloadOffset);
  if (auto* pt = std::get_if<PointPayload>(&r.payload)) {
    std::fprintf(out, ",\"position\":%s", jsonPoint(pt->position).c_str());
  } else if (auto* pl = std::get_if<PointList>(&r.payload)) {
    std::fprintf(out, ",\"points\":[");
    bool first = true;
    for (Point3 p : pl->points) {
      std::fprintf(out, "%s%s", first ? "" : ",", jsonPoint(p).c_str());
      first = false;
    }
    std::fprintf(out, "]");
  } else if (auto* a = std::get_if<ArcPayload>(&r.payload)) {
    std::fprintf(out, ",\"centre\":%s,\"radius\":%s,\"startAngle\":%s,\"endAngle\":%s,\"flag\":%" PRId32
                      ",\"matrix\":%s",
                 jsonPoint(a->centre).c_str(), jsonDouble(a->radius).c_str(), jsonDouble(a->startAngle).c_str(),
                 jsonDouble(a->endAngle).c_str(), a->flag, jsonMatrix(a->matrix).c_str());
  } else if (auto* t = std::get_if<TextPayload>(&r.payload)) {
    std::fprintf(out, ",\"position\":%s,\"text\":%s,\"font\":%s,\"height\":%s,\"reserved\":%" PRId32 ",\"matrix\":%s",
                 jsonPoint(t->position).c_str(), jsonString(t->text).c_str(), jsonString(t->font).c_str(),
                 jsonDouble(t->height).c_str(), t->reserved, jsonMatrix(t->matrix).c_str());
  } else if (auto* fs = std::get_if<FacetSetPayload>(&r.payload)) {
    std::fprintf(out, ",\"facets\":[");
    bool first = true;
    for (const Facet& f : fs->facets) {
      std::fprintf(out, "%s{\"normal\":%s,\"vertices\":[%s,%s,%s]}", first ? "" : ",", jsonPoint(f.normal).c_str(),
                   jsonPoint(f.vertex[0]).c_str(), jsonPoint(f.vertex[1]).c_str(), jsonPoint(f.vertex[2]).c_str());
      first = false;
    }
    std::fprintf(out, "]");
  } else if (auto* c = std::get_if<SplineCurvePayload>(&r.payload)) {
    std::fprintf(out, ",\"degree\":%" PRId32 ",", c->degree);
    jsonDoubles("knots", c->knots, out);
    std::fprintf(out, ",");
    jsonPoles(c->poles, out);
  } else if (auto* s = std::get_if<SplineSurfacePayload>(&r.payload)) {
    std::fprintf(out, ",\"uDegree\":%" PRId32 ",\"vDegree\":%" PRId32 ",\"rows\":%" PRId32 ",\"columns\":%" PRId32 ",",
                 s->uDegree, s->vDegree, s->rows, s->columns);
    jsonDoubles("uKnots", s->uKnots, out);
    std::fprintf(out, ",");
    jsonDoubles("vKnots", s->vKnots, out);
    std::fprintf(out, ",");
    jsonPoles(s->poles, out);
    std::fprintf(out, ",\"trimLoops\":[");
    bool firstLoop = true;
    for (TrimLoop loop : s->trimLoops) {
      std::fprintf(out, "%s[", firstLoop ? "" : ",");
      firstLoop = false;
      bool firstPoly = true;
      for (TrimPolyline poly : loop) {
        std::fprintf(out, "%s[", firstPoly ? "" : ",");
        firstPoly = false;
        bool firstPoint = true;
        for (Uv uv : poly.points) {
          std::fprintf(out, "%s[%s,%s]", firstPoint ? "" : ",", jsonDouble(uv.u).c_str(), jsonDouble(uv.v).c_str());
          firstPoint = false;
        }
        std::fprintf(out, "]");
      }
      std::fprintf(out, "]");
    }
    std::fprintf(out, "]");
  } else if (auto* g = std::get_if<GroupPayload>(&r.payload)) {
    std::fprintf(out, ",\"members\":[");
    bool first = true;
    for (std::int32_t m : g->members) {
      std::fprintf(out, "%s%" PRId32, first ? "" : ",", m);
      first = false;
    }
    std::fprintf(out, "]");
  }
  std::fprintf(out, "}");
}

void textFront(const Drawing& dr, std::FILE* out) {
  const Header& h = dr.header();
  std::fprintf(out,
               "header: source kind %" PRId32 " (%s), words %" PRId32 " %" PRId32 " %" PRId32
               ", creation time %" PRId32 ", word 5 %" PRId32 "\n",
               h.sourceKind, sourceName(h.sourceKind), h.word1, h.word2, h.word3, h.creationTime, h.word5);
  const LayerSection& ls = dr.layers();
  std::fprintf(out, "sections:\n");
  for (const DirectoryEntry& e : dr.directory()) {
    if (e.id == 1)
      std::fprintf(out, "  1 layer section at %" PRId32 ", %zu bytes, %s layout\n", e.offset, ls.size,
                   layoutName(ls.layout));
    else if (e.id == 3)
      std::fprintf(out, "  3 at %" PRId32 ", 8 bytes: %s\n", e.offset, d(dr.section3().value_or(0.0)).c_str());
    else
      std::fprintf(out, "  2 element section at %" PRId32 ", %zu bytes\n", e.offset,
                   dr.size() - dr.elementSectionOffset());
  }
  std::fprintf(out, "extents: x %s to %s, y %s to %s, z %s to %s\n", d(ls.extents[0]).c_str(),
               d(ls.extents[1]).c_str(), d(ls.extents[2]).c_str(), d(ls.extents[3]).c_str(), d(ls.extents[4]).c_str(),
               d(ls.extents[5]).c_str());
  std::fprintf(out, "element count: %" PRId32 " (second field %" PRId32 ")\n", ls.elementCount, ls.secondCount);
  std::fprintf(out, "date: %s\n", d(ls.date).c_str());
  std::fprintf(out, "layers %" PRId32 ":", ls.layerCount);
  for (std::int32_t i = 0; i < ls.layerCount; ++i)
    std::fprintf(out, " %s/%" PRId32, quoted(ls.layerName(i)).c_str(), ls.layerFlag(i));
  std::fprintf(out, "\n");
}

}  // namespace

std::string formatDouble(double value) {
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
  // Shortest text that reads back to the same double.
  char buf[64];
  auto result = std::to_chars(buf, buf + sizeof buf, value);
  return std::string(buf, result.ptr);
}

int commandInfo(const CommandArgs& args, std::FILE* out, std::FILE* err) {
  if (!oneFileArgument(args, "info FILE", err)) return kVarnoUsage;
  Loaded loaded;
  if (!loadDrawing(args[0], loaded, err)) return kVarnoFault;
  const Drawing& dr = loaded.drawing;
  std::fprintf(out, "file: %s, %zu bytes\n", args[0].c_str(), dr.size());
  textFront(dr, out);
  RecordCursor cursor(dr);
  Record record;
  std::int64_t perKind[format::kRecordKindCount] = {};
  while (cursor.next(record)) ++perKind[format::recordKindIndex(record.header.kind)];
  std::fprintf(out, "records:\n");
  for (int i = 0; i < format::kRecordKindCount; ++i)
    if (perKind[i]) std::fprintf(out, "  %s (%" PRId32 "): %" PRId64 "\n", format::recordKindName(format::kRecordKinds[i].kind), format::kRecordKinds[i].kind, perKind[i]);
  if (cursor.failed()) {
    std::fprintf(err, "%s: %s\n", args[0].c_str(), cursor.error().c_str());
    return kVarnoFault;
  }
  std::fprintf(out, "trailing bytes: %zu\n", cursor.trailingBytes());
  return kVarnoOk;
}

int commandDump(const CommandArgs& args, std::FILE* out, std::FILE* err) {
  bool json = false;
  CommandArgs files;
  for (const std::string& a : args) {
    if (a == "--json")
      json = true;
    else
      files.push_back(a);
  }
  if (!oneFileArgument(files, "dump [--json] FILE", err)) return kVarnoUsage;
  const std::string& path = files[0];
  Loaded loaded;
  std::string openError;
  if (!loadDrawing(path, loaded, err, &openError)) {
    if (json)
      std::fprintf(out, "{\"file\":%s,\"error\":%s}\n", jsonString(path).c_str(),
                   jsonString(openError.empty() ? "cannot read the file" : openError).c_str());
    return kVarnoFault;
  }
  const Drawing& dr = loaded.drawing;
  RecordCursor cursor(dr);
  Record record;
  if (!json) {
    std::fprintf(out, "file: %s, %zu bytes\n", path.c_str(), dr.size());
    textFront(dr, out);
    while (cursor.next(record)) textRecord(record, out);
    if (cursor.failed()) {
      std::fprintf(err, "%s: %s\n", path.c_str(), cursor.error().c_str());
      return kVarnoFault;
    }
    std::fprintf(out, "trailing bytes: %zu\n", cursor.trailingBytes());
    return kVarnoOk;
  }

  const Header& h = dr.header();
  const LayerSection& ls = dr.layers();
  std::fprintf(out,
               "{\"file\":%s,\"size\":%zu,\"header\":{\"word1\":%" PRId32 ",\"word2\":%" PRId32 ",\"word3\":%" PRId32
               ",\"creationTime\":%" PRId32 ",\"word5\":%" PRId32 ",\"sourceKind\":%" PRId32 "},\"directory\":[",
               jsonString(path).c_str(), dr.size(), h.word1, h.word2, h.word3, h.creationTime, h.word5, h.sourceKind);
  bool first = true;
  for (const DirectoryEntry& e : dr.directory()) {
    std::fprintf(out, "%s{\"id\":%" PRId32 ",\"offset\":%" PRId32 "}", first ? "" : ",", e.id, e.offset);
    first = false;
  }
  std::fprintf(out,
               "],\"layers\":{\"layout\":%s,\"offset\":%zu,\"size\":%zu,\"extents\":[%s,%s,%s,%s,%s,%s]"
               ",\"elementCount\":%" PRId32 ",\"date\":%s,\"secondCount\":%" PRId32 ",\"names\":[",
               ls.layout == LayerLayout::Model ? "\"model\"" : "\"flat\"", ls.offset, ls.size,
               jsonDouble(ls.extents[0]).c_str(), jsonDouble(ls.extents[1]).c_str(), jsonDouble(ls.extents[2]).c_str(),
               jsonDouble(ls.extents[3]).c_str(), jsonDouble(ls.extents[4]).c_str(), jsonDouble(ls.extents[5]).c_str(),
               ls.elementCount, jsonDouble(ls.date).c_str(), ls.secondCount);
  for (std::int32_t i = 0; i < ls.layerCount; ++i)
    std::fprintf(out, "%s%s", i ? "," : "", jsonString(ls.layerName(i)).c_str());
  std::fprintf(out, "],\"flags\":[");
  for (std::int32_t i = 0; i < ls.layerCount; ++i) std::fprintf(out, "%s%" PRId32, i ? "," : "", ls.layerFlag(i));
  std::fprintf(out, "]},\"section3\":%s,\"records\":[",
               dr.section3() ? jsonDouble(*dr.section3()).c_str() : "null");
  first = true;
  while (cursor.next(record)) {
    std::fprintf(out, "%s\n", first ? "" : ",");
    jsonRecord(record, out);
    first = false;
  }
  if (cursor.failed()) {
    std::fprintf(out, "],\"error\":%s}\n", jsonString(cursor.error()).c_str());
    std::fprintf(err, "%s: %s\n", path.c_str(), cursor.error().c_str());
    return kVarnoFault;
  }
  std::fprintf(out, "],\"trailingBytes\":%zu,\"error\":null}\n", cursor.trailingBytes());
  return kVarnoOk;
}

int commandCheck(const CommandArgs& args, std::FILE* out, std::FILE* err) {
  if (!oneFileArgument(args, "check FILE", err)) return kVarnoUsage;
  MappedFile file;
  std::string error;
  if (!file.open(args[0], error)) {
    std::fprintf(err, "%s\n", error.c_str());
    return kVarnoFault;
  }
  CheckSummary summary;
  if (!checkDrawing(file.data(), file.size(), &summary, error)) {
    std::fprintf(err, "%s: %s\n", args[0].c_str(), error.c_str());
    return kVarnoFault;
  }
  std::fprintf(out, "%s: sound, %" PRId32 " records", args[0].c_str(), summary.records);
  if (summary.trailingBytes) std::fprintf(out, ", %zu bytes behind the last counted record", summary.trailingBytes);
  std::fprintf(out, "\n");
  return kVarnoOk;
}

const std::vector<Command>& varnoCommands() {
  static const std::vector<Command> commands = {
      {"info", "info FILE", commandInfo, "the header, sections, extents and the count of each record kind",
       ""},
      {"dump", "dump [--json] FILE", commandDump, "every record with all its fields",
       "  --json  one JSON document instead of text\n"},
      {"check", "check FILE", commandCheck,
       "exit 0 when the drawing is sound, else exit 1 and one line naming the fault", ""},
      {"convert", varno::convert::kConvertUsage, varno::convert::convertCommand,
       "convert files and folders of foreign files, each by its converter, N at a time",
       varno::convert::kConvertDetails},
#ifdef VARNO_HAVE_RENDER
      {"render", varno::render::kRenderUsage, varno::render::renderCommand, "draw to SVG, PNG or PDF"},
#endif
  };
  return commands;
}

namespace {

// Every command's memory is bounded by the file formats, but an allocation
// can still fail under a tight limit: that is a fault with a message, not
// an abort.
int runCommand(const Command& command, const CommandArgs& args, std::FILE* out, std::FILE* err) {
  try {
    return command.run(args, out, err);
  } catch (const std::bad_alloc&) {
    std::fflush(out);
    std::fprintf(err, "varno %s: out of memory\n", command.name);
    return kVarnoFault;
  }
}

const Command* findCommand(const std::string& name) {
  for (const Command& c : varnoCommands())
    if (name == c.name) return &c;
  return nullptr;
}

void printUsageLines(std::FILE* f) {
  std::fprintf(f, "usage:\n");
  for (const Command& c : varnoCommands()) std::fprintf(f, "  varno %s\n", c.usage);
}

int usageError(std::FILE* err) {
  printUsageLines(err);
  return kVarnoUsage;
}

void printOverview(std::FILE* out) {
  std::fprintf(out,
               "usage: varno COMMAND [ARGUMENTS]\n"
               "\n"
               "Inspects and draws VARNO drawing files.\n"
               "\n"
               "commands:\n");
  for (const Command& c : varnoCommands()) std::fprintf(out, "  %-8s %s\n", c.name, c.summary ? c.summary : "");
  std::fprintf(out,
               "  %-8s %s\n"
               "\n"
               "options:\n"
               "  -h, --help  this text\n"
               "  --version   the version\n"
               "\n"
               "`varno help COMMAND` or `varno COMMAND --help` shows a command's usage.\n"
               "Exit codes: 0 success, 1 a drawing that cannot be read or is damaged, 2 a wrong command line.\n",
               "help", "this text, or a command's usage");
}

// A command's help; a command without details answers "--help" itself.
int commandHelp(const Command& c, std::FILE* out, std::FILE* err) {
  if (!c.details) return runCommand(c, {"--help"}, out, err);
  std::fprintf(out, "usage: varno %s\n", c.usage);
  if (c.summary) std::fprintf(out, "\n%s\n", c.summary);
  if (*c.details) std::fprintf(out, "\n%s", c.details);
  return kVarnoOk;
}

bool asksForHelp(const CommandArgs& args) {
  for (const std::string& a : args) {
    if (a == "--") return false;
    if (a == "--help" || a == "-h") return true;
  }
  return false;
}

// Output that could not be written fails a run that would otherwise succeed.
int flushed(int rc, std::FILE* out) {
  if ((std::fflush(out) != 0 || std::ferror(out)) && rc == kVarnoOk) return kVarnoFault;
  return rc;
}

}  // namespace

int runVarno(int argc, const char* const* argv, std::FILE* out, std::FILE* err) {
  if (argc < 2) return usageError(err);
  const std::string name = argv[1];
  const CommandArgs args(argv + 2, argv + argc);
  if (const Command* c = findCommand(name)) {
    if (asksForHelp(args)) return flushed(commandHelp(*c, out, err), out);
    return flushed(runCommand(*c, args, out, err), out);
  }
  if (name == "help" || name == "--help" || name == "-h") {
    if (args.empty()) {
      printOverview(out);
      return flushed(kVarnoOk, out);
    }
    const Command* c = args.size() == 1 ? findCommand(args[0]) : nullptr;
    if (c) return flushed(commandHelp(*c, out, err), out);
    if (args.size() == 1) std::fprintf(err, "varno: unknown command %s\n", quoted(args[0]).c_str());
    else std::fprintf(err, "varno help: one command name, or none\n");
    return usageError(err);
  }
  if (name == "--version") {
    if (!args.empty()) {
      std::fprintf(err, "varno --version: takes no arguments\n");
      return usageError(err);
    }
    std::fprintf(out, "varno %s\n", VARNO_VERSION_STRING);
    return flushed(kVarnoOk, out);
  }
  std::fprintf(err, "varno: unknown command %s\n", quoted(name).c_str());
  return usageError(err);
}

}  // namespace varno::tools
