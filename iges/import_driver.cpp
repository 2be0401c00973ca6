// cadimport's main sequence: reading, log, entity loop, save.
#include "iges/import_driver.h"

#include <locale>
#include <memory>
#include <ostream>
#include <sstream>

#include <IFSelect_ReturnStatus.hxx>
#include <IGESControl_Reader.hxx>
#include <IGESData_GlobalSection.hxx>
#include <IGESData_IGESEntity.hxx>
#include <IGESData_IGESModel.hxx>
#include <Standard_Failure.hxx>
#include <TCollection_HAsciiString.hxx>
#include <TopoDS_Shape.hxx>

#include "cad/conversion.h"
#include "cad/occ_guard.h"
#include "model/attribute.h"
#include "model/drawing_model.h"

namespace varno::iges {

using cad::convertShape;
using cad::guardedCall;
using cad::consoleLine;
using cad::isReadableFile;
using cad::openLog;
using cad::saveDrawing;
using Log = cad::ImportLog;

EntityTreatment treatmentOf(int32_t type, int32_t form) {
  switch (type) {
    case 102:  // composite curve
    case 106:  // copious data
    case 110:  // line
    case 126:  // rational B-spline curve
    case 128:  // rational B-spline surface
    case 143:  // bounded surface
    case 144:  // trimmed surface
    case 186:  // manifold solid B-rep object
    case 510:  // face
    case 514:  // shell
      return EntityTreatment::Transferred;
    case 402:  // associativity instance; form 16 is not transferred
      return form == 16 ? EntityTreatment::NotTransferred : EntityTreatment::Transferred;
    case 108:  // plane
    case 124:  // transformation matrix
    case 314:  // colour definition
    case 404:  // drawing
    case 406:  // property
    case 410:  // view
    case 502:  // vertex list
    case 504:  // edge list
    case 508:  // loop
      return EntityTreatment::NotTransferred;
    default:
      return EntityTreatment::Unfiltered;
  }
}

int32_t colourValueFor(int32_t rankColor) {
  switch (rankColor) {
    case 0: return 10;  // none
    case 1: return 8;   // black
    case 2: return 1;   // red
    case 3: return 2;   // green
    case 4: return 3;   // blue
    case 5: return 5;   // yellow
    case 6: return 6;   // magenta
    case 7: return 4;   // cyan
    case 8: return 7;   // white
    default: return 9;
  }
}

bool levelCopied(int32_t level) { return level >= 0 && level <= 999; }

std::string geometryRange(int32_t begin, int32_t end) {
  if (end <= begin) return std::string();
  if (end == begin + 1) return std::to_string(begin + 1);
  return std::to_string(begin + 1) + "-" + std::to_string(end);
}

namespace {

std::string stringValue(const Handle(TCollection_HAsciiString)& value) {
  if (value.IsNull() || value->Length() <= 0) return std::string();
  return std::string(value->ToCString(), static_cast<size_t>(value->Length()));
}

// General notation with 6 significant digits, as printf's %g.
std::string realValue(double value) {
  std::ostringstream out;
  out.imbue(std::locale::classic());
  out << value;
  return out.str();
}

void writeHeader(Log& log, const std::string& program, const std::string& input,
                 const std::string& output) {
  cad::writeLogTitle(log, "IGES", program, input, output);
  log.line("Global section");
  log.line("--------------");
  log.line("");
}

void writeGlobalSection(Log& log, const IGESData_GlobalSection& global) {
  log.line("AuthorName       : " + stringValue(global.AuthorName()));
  log.line("CompanyName      : " + stringValue(global.CompanyName()));
  log.line("Date             : " + stringValue(global.Date()));
  log.line("FileName         : " + stringValue(global.FileName()));
  log.line("IGESVersion      : " + std::to_string(global.IGESVersion()));
  log.line("InterfaceVersion : " + stringValue(global.InterfaceVersion()));
  log.line("LastChangeDate   : " + stringValue(global.LastChangeDate()));
  log.line("ReceiveName      : " + stringValue(global.ReceiveName()));
  log.line("Resolution       : " + realValue(global.Resolution()));
  log.line("Scale            : " + realValue(global.Scale()));
  log.line("SendName         : " + stringValue(global.SendName()));
  log.line("SystemId         : " + stringValue(global.SystemId()));
  log.line("UnitName         : " + stringValue(global.UnitName()));
  log.line("");
}

// Reads the input file into the reader. False when the file is missing,
// empty or not a regular file, or when the reader rejects it.
bool readInput(IGESControl_Reader& reader, const std::string& input) {
  if (!isReadableFile(input)) return false;
  const IFSelect_ReturnStatus status = guardedCall(
      [&] { return reader.ReadFile(input.c_str()); }, IFSelect_RetFail);
  return status == IFSelect_RetDone && !reader.IGESModel().IsNull();
}

// The values of an entity that its log line and its elements' attributes
// show, in the order they are read.
struct EntityValues {
  int32_t form = 0;
  int32_t type = 0;
  int32_t colour = 0;
  int32_t blank = 0;
  int32_t use = 0;
  int32_t hierarchy = 0;
  int32_t subordinate = 0;
  int32_t level = 0;
};

EntityValues readEntityValues(const IGESData_IGESEntity& entity) {
  EntityValues values;
  values.form = entity.FormNumber();
  values.type = entity.TypeNumber();
  values.colour = entity.RankColor();
  values.blank = entity.BlankStatus();
  values.use = entity.UseFlag();
  values.hierarchy = entity.HierarchyStatus();
  values.subordinate = entity.SubordinateStatus();
  values.level = entity.Level();
  return values;
}

// Gives every element from position begin on its graphic attribute: the
// entity's colour and, when it is copied, its level.
void attachAttributes(ElementList& list, int32_t begin, const EntityValues& values) {
  for (int32_t k = begin; k < list.count(); ++k) {
    auto attribute = std::make_unique<GraphicAttribute>();
    attribute->colour = colourValueFor(values.colour);
    if (levelCopied(values.level)) attribute->level = values.level;
    static_cast<void>(list.elementAt(k)->attributes.add(std::move(attribute)));  // the new count
  }
}

// What one run works with, from the entity loop to the save.
struct ImportSession {
  IGESControl_Reader& reader;
  Log& log;
  std::ostream& console;
  DrawingModel& model;
  FaceDiagnostics& diagnostics;
};

// Logs, transfers and converts entity number `number` of `count`, when it is
// independent.
void importEntity(ImportSession& session, const IGESData_IGESEntity& entity, int32_t number,
                  int32_t count) {
  const EntityValues values = readEntityValues(entity);
  if (values.subordinate != 0) return;
  Log& log = session.log;
  log.text() << "Entity " << number << " (" << values.form << "," << values.type << ":"
             << values.colour << "," << values.blank << "," << values.use << ","
             << values.hierarchy << "," << 0 << "," << values.level << ")";
  const EntityTreatment treatment = treatmentOf(values.type, values.form);
  if (treatment == EntityTreatment::NotTransferred) {
    log.line(" - Type non transferee");
    return;
  }
  const bool unfiltered = treatment == EntityTreatment::Unfiltered;

  consoleLine(session.console,
              "Transfert de l'entite " + std::to_string(number) + " / " + std::to_string(count));
  IGESControl_Reader& reader = session.reader;
  const bool transferred =
      guardedCall([&] { return reader.TransferOne(number) == Standard_True; }, false);
  if (!transferred) {
    reader.ClearShapes();
    log.line(unfiltered ? " - ERREUR de transfert (non filtree)" : " - ERREUR de transfert");
    return;
  }
  log.line(unfiltered ? " - Entite transferee (non filtree)" : " - Entite transferee");

  ElementList& list = session.model.elements;
  const int32_t before = list.count();
  const TopoDS_Shape shape = guardedCall([&] { return reader.OneShape(); }, TopoDS_Shape());
  const bool converted = convertEntityShape(session.model, shape, session.diagnostics);
  reader.ClearShapes();
  if (!converted) {
    // Not an "Entity " line: the entity's own line is already in the log.
    const std::string message = "ERREUR de conversion de l'entite " + std::to_string(number);
    log.line(message);
    consoleLine(session.console, message);
    return;
  }
  attachAttributes(list, before, values);
  const std::string range = geometryRange(before, list.count());
  if (!range.empty()) consoleLine(session.console, "-> Geometry " + range);
}

}  // namespace

int runImport(int argc, const char* const* argv, std::ostream& console) {
  if (argc != 3) {
    const char* program = argc > 0 && argv[0] != nullptr ? argv[0] : "cadimport";
    consoleLine(console, std::string("usage: ") + program + " <IGES input file> <VARNO output file>");
    return kExitUsage;
  }
  const std::string program = argv[0];
  const std::string input = argv[1];
  const std::string output = argv[2];
  prepareOpenCascade();

  // A missing, empty or unreadable input (a folder, say) is reported before
  // anything is written, as is a file that the IGES reader rejects.
  IGESControl_Reader reader;
  if (!readInput(reader, input)) {
    consoleLine(console, "ERREUR sur le fichier <" + input + ">");
    consoleLine(console, "=> Probleme de lecture de ce fichier.");
    return kExitInputUnreadable;
  }
  const Handle(IGESData_IGESModel) igesModel = reader.IGESModel();

  const std::unique_ptr<Log> log = openLog(output, console);
  if (log == nullptr) return kExitLogNotOpened;
  writeHeader(*log, program, input, output);
  writeGlobalSection(*log, igesModel->GlobalSection());

  DrawingModel model;
  FaceDiagnostics diagnostics(console);
  ImportSession session{reader, *log, console, model, diagnostics};
  const int32_t entityCount = igesModel->NbEntities();
  log->line("Nombre d'entrees Iges = " + std::to_string(entityCount));
  log->line("");
  for (int32_t number = 1; number <= entityCount; ++number) {
    const Handle(IGESData_IGESEntity) entity = igesModel->Entity(number);
    if (!entity.IsNull()) importEntity(session, *entity, number, entityCount);
  }
  return saveDrawing(model.elements, output, *log, console);
}

}  // namespace varno::iges
