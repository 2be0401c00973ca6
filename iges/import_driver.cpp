// SPDX-License-Identifier: Apache-2.0
// cadimport's main sequence: reading, log, entity loop, save.
#include "iges/import_driver.h"

#include <pthread.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <locale>
#include <memory>
#include <ostream>
#include <sstream>
#include <vector>

#include <IFSelect_ReturnStatus.hxx>
#include <IGESControl_Reader.hxx>
#include <IGESData_GlobalSection.hxx>
#include <IGESData_IGESEntity.hxx>
#include <IGESData_IGESModel.hxx>
#include <Interface_EntityIterator.hxx>
#include <Interface_Graph.hxx>
#include <Message.hxx>
#include <Message_Messenger.hxx>
#include <Message_PrinterOStream.hxx>
#include <OSD.hxx>
#include <Standard_Failure.hxx>
#include <TCollection_HAsciiString.hxx>
#include <TopoDS_Shape.hxx>
#include <XSControl_WorkSession.hxx>

#include "base/processors.h"
#include "cad/conversion.h"
#include "cad/forked_conversion.h"
#include "cad/occ_guard.h"
#include "iges/input_checks.h"
#include "model/attribute.h"
#include "model/drawing_model.h"

namespace varno::iges {

using cad::convertInWorkers;
using cad::convertShape;
using cad::guardedCall;
using cad::ItemResult;
using cad::takeElements;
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
    default: return EntityTreatment::Unfiltered;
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

std::string stringValue(const Handle(TCollection_HAsciiString) & value) {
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

void writeHeader(Log& log, const std::string& program, const std::string& input, const std::string& output) {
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
// empty or not a regular file, when it has no IGES sections at all (the
// reader takes any bytes for an empty model), or when the reader rejects it.
bool readInput(IGESControl_Reader& reader, const std::string& input) {
  if (!isReadableFile(input) || !hasIgesSections(input)) return false;
  const IFSelect_ReturnStatus status = guardedCall([&] { return reader.ReadFile(input.c_str()); }, IFSelect_RetFail);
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
  // By entity number: whether the entity may be handed to the transfer.
  const std::vector<ReferenceState>& references;
};

// What became of an entity's transfer and conversion.
enum EntityOutcome : int32_t {
  kOutcomeNotTransferred = 0,
  kOutcomeConversionFailed = 1,
  kOutcomeConverted = 2,
  kOutcomeNotAWorkItem = 3,  // subordinate, or of a type that is not transferred
};

// True when entity `number` is transferred and converted: independent, of a
// transferred type, and with sound references.
bool isWorkItem(const ImportSession& session, int32_t number, const IGESData_IGESEntity& entity) {
  return entity.SubordinateStatus() == 0 &&
         treatmentOf(entity.TypeNumber(), entity.FormNumber()) != EntityTreatment::NotTransferred &&
         session.references[static_cast<std::size_t>(number)] == ReferenceState::Sound;
}

// Transfers entity `number` and converts its shape into the model; writes
// neither log nor console.
int32_t transferAndConvert(IGESControl_Reader& reader, int32_t number, DrawingModel& model,
                           FaceDiagnostics& diagnostics) {
  const bool transferred = guardedCall([&] { return reader.TransferOne(number) == Standard_True; }, false);
  if (!transferred) {
    reader.ClearShapes();
    return kOutcomeNotTransferred;
  }
  const TopoDS_Shape shape = guardedCall([&] { return reader.OneShape(); }, TopoDS_Shape());
  const bool converted = convertEntityShape(model, shape, diagnostics);
  reader.ClearShapes();
  return converted ? kOutcomeConverted : kOutcomeConversionFailed;
}

// Logs, transfers and converts entity number `number` of `count`, when it is
// independent. With a result, the transfer and conversion were done in a
// worker: its outcome, diagnostics and elements are taken as they are.
void importEntity(ImportSession& session, const IGESData_IGESEntity& entity, int32_t number, int32_t count,
                  ItemResult* result) {
  const EntityValues values = readEntityValues(entity);
  if (values.subordinate != 0) return;
  Log& log = session.log;
  log.text() << "Entity " << number << " (" << values.form << "," << values.type << ":" << values.colour << ","
             << values.blank << "," << values.use << "," << values.hierarchy << "," << 0 << "," << values.level << ")";
  const EntityTreatment treatment = treatmentOf(values.type, values.form);
  if (treatment == EntityTreatment::NotTransferred) {
    log.line(" - Type non transferee");
    return;
  }
  const bool unfiltered = treatment == EntityTreatment::Unfiltered;
  // The transfer follows references by recursion: a circle of them would
  // never end, and too long a chain would outgrow the stack.
  const ReferenceState references = session.references[static_cast<std::size_t>(number)];
  if (references != ReferenceState::Sound) {
    log.line(references == ReferenceState::Circular ? " - ERREUR de transfert (reference circulaire)"
                                                    : " - ERREUR de transfert (references trop profondes)");
    return;
  }

  consoleLine(session.console, "Transfert de l'entite " + std::to_string(number) + " / " + std::to_string(count));
  ElementList& list = session.model.elements;
  const int32_t before = list.count();
  const int32_t outcome = result == nullptr
                              ? transferAndConvert(session.reader, number, session.model, session.diagnostics)
                              : cad::adoptResult(*result, session.diagnostics, list);
  if (outcome == kOutcomeNotTransferred) {
    log.line(unfiltered ? " - ERREUR de transfert (non filtree)" : " - ERREUR de transfert");
    return;
  }
  log.line(unfiltered ? " - Entite transferee (non filtree)" : " - Entite transferee");
  if (outcome != kOutcomeConverted) {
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

// The entities one by one, in this process.
void importHere(ImportSession& session, const IGESData_IGESModel& igesModel) {
  const int32_t entityCount = igesModel.NbEntities();
  for (int32_t number = 1; number <= entityCount; ++number) {
    const Handle(IGESData_IGESEntity) entity = igesModel.Entity(number);
    if (!entity.IsNull()) importEntity(session, *entity, number, entityCount, nullptr);
  }
}

// The work items (zero-based entity positions) grouped into units that
// share no entity: the transfer keeps what it made of every entity it met,
// and an entity that refers to others is transferred from what the earlier
// transfers left, so entities joined by references, directly or through
// others, are transferred in one process and in file order.
std::vector<std::vector<std::size_t>> independentUnits(const ImportSession& session,
                                                       const IGESData_IGESModel& igesModel) {
  const int32_t count = igesModel.NbEntities();
  std::vector<int32_t> parent(static_cast<std::size_t>(count) + 1);
  for (int32_t i = 0; i <= count; ++i) parent[static_cast<std::size_t>(i)] = i;
  const auto find = [&](int32_t i) {
    while (parent[static_cast<std::size_t>(i)] != i) {
      parent[static_cast<std::size_t>(i)] = parent[static_cast<std::size_t>(parent[static_cast<std::size_t>(i)])];
      i = parent[static_cast<std::size_t>(i)];
    }
    return i;
  };
  const Interface_Graph& graph = session.reader.WS()->Graph();
  for (int32_t number = 1; number <= count; ++number) {
    const Handle(Standard_Transient) entity = igesModel.Value(number);
    for (Interface_EntityIterator shared = graph.Shareds(entity); shared.More(); shared.Next()) {
      const int32_t other = igesModel.Number(shared.Value());
      if (other >= 1 && other <= count) parent[static_cast<std::size_t>(find(number))] = find(other);
    }
  }
  std::vector<std::vector<std::size_t>> units;
  std::vector<int64_t> unitOfRoot(static_cast<std::size_t>(count) + 1, -1);
  for (int32_t number = 1; number <= count; ++number) {
    const Handle(IGESData_IGESEntity) entity = igesModel.Entity(number);
    if (entity.IsNull() || !isWorkItem(session, number, *entity)) continue;
    int64_t& unit = unitOfRoot[static_cast<std::size_t>(find(number))];
    if (unit < 0) {
      unit = static_cast<int64_t>(units.size());
      units.emplace_back();
    }
    units[static_cast<std::size_t>(unit)].push_back(static_cast<std::size_t>(number - 1));
  }
  return units;
}

// The entities transferred and converted by worker processes, then logged
// and added here in entity order.
void importInWorkers(ImportSession& session, const IGESData_IGESModel& igesModel,
                     const std::vector<std::vector<std::size_t>>& units, int workers) {
  const int32_t entityCount = igesModel.NbEntities();
  const auto convert = [&](std::size_t item, ItemResult& result) {
    const auto number = static_cast<int32_t>(item) + 1;
    const Handle(IGESData_IGESEntity) entity = igesModel.Entity(number);
    result.status = kOutcomeNotAWorkItem;
    if (entity.IsNull() || !isWorkItem(session, number, *entity)) return;
    DrawingModel own;
    FaceDiagnostics recorded(result.diagnostics);
    result.status = transferAndConvert(session.reader, number, own, recorded);
    takeElements(own.elements, 0, result.elements);
  };
  const auto take = [&](std::size_t item, ItemResult& result) {
    const auto number = static_cast<int32_t>(item) + 1;
    const Handle(IGESData_IGESEntity) entity = igesModel.Entity(number);
    if (!entity.IsNull()) importEntity(session, *entity, number, entityCount, &result);
  };
  static_cast<void>(convertInWorkers(units, static_cast<std::size_t>(entityCount), workers, convert, take));
}

// Below this many entities (subordinate ones included) a model converts in
// less time than starting workers takes.
constexpr int32_t kEntitiesWorthWorkers = 100;
constexpr int kMostWorkers = 16;

// Converts the entities in this process, or in workers when there are
// processors to spare and at least two units of work; a unit holding
// nearly all the work would keep the others waiting, so such a model is
// converted here too.
void importEntities(ImportSession& session, const IGESData_IGESModel& igesModel, int workers) {
  int processors = workers;
  if (workers == kAutomaticWorkers)
    processors = igesModel.NbEntities() >= kEntitiesWorthWorkers ? std::min(base::usableProcessors(), kMostWorkers) : 1;
  if (processors >= 2) {
    const std::vector<std::vector<std::size_t>> units = independentUnits(session, igesModel);
    std::size_t items = 0;
    std::size_t largest = 0;
    for (const auto& unit : units) {
      items += unit.size();
      largest = std::max(largest, unit.size());
    }
    if (units.size() >= 2 && largest * 10 < items * 9) {
      importInWorkers(session, igesModel, units, std::min(processors, static_cast<int>(units.size())));
      return;
    }
  }
  importHere(session, igesModel);
}

}  // namespace

namespace {

// Runs body on a thread of its own with a stack of stackSize bytes, and
// gives its result; on the calling thread when no such thread can be made.
int runWithStack(std::size_t stackSize, const std::function<int()>& body) {
  struct Call {
    const std::function<int()>& body;
    int result;
  } call{body, 0};
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) return body();
  pthread_t thread;
  const bool started = pthread_attr_setstacksize(&attributes, stackSize) == 0 && pthread_create(
                                                                                     &thread, &attributes,
                                                                                     [](void* data) -> void* {
                                                                                       Call& c =
                                                                                           *static_cast<Call*>(data);
                                                                                       c.result = c.body();
                                                                                       return nullptr;
                                                                                     },
                                                                                     &call) == 0;
  pthread_attr_destroy(&attributes);
  if (!started) return body();
  pthread_join(thread, nullptr);
  return call.result;
}

std::vector<ReferenceState> checkReferences(const Handle(IGESData_IGESModel) & model) {
  std::vector<ReferenceState> states =
      guardedCall([&] { return referenceStates(model, kMaxReferenceDepth); }, std::vector<ReferenceState>());
  // A model whose references cannot be walked is not handed to the transfer.
  if (states.empty()) {
    states.assign(static_cast<std::size_t>(model->NbEntities()) + 1, ReferenceState::Circular);
  }
  return states;
}

int importFile(const std::string& program, const std::string& input, const std::string& output, std::ostream& console,
               int workers) {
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
  const std::vector<ReferenceState> references = checkReferences(igesModel);
  ImportSession session{reader, *log, console, model, diagnostics, references};
  const int32_t entityCount = igesModel->NbEntities();
  log->line("Nombre d'entrees Iges = " + std::to_string(entityCount));
  log->line("");
  importEntities(session, *igesModel, workers);
  releaseCircles(igesModel, references);
  return saveDrawing(model.elements, output, *log, console);
}

}  // namespace

int runImport(int argc, const char* const* argv, std::ostream& console) {
  return runImport(argc, argv, console, kAutomaticWorkers);
}

int runImport(int argc, const char* const* argv, std::ostream& console, int workers) {
  if (argc != 3) {
    const char* program = argc > 0 && argv[0] != nullptr ? argv[0] : "cadimport";
    consoleLine(console, std::string("usage: ") + program + " <IGES input file> <VARNO output file>");
    return kExitUsage;
  }
  const std::string program = argv[0];
  const std::string input = argv[1];
  const std::string output = argv[2];
  prepareOpenCascade();
  return runWithStack(kTransferStackSize, [&] { return importFile(program, input, output, console, workers); });
}

}  // namespace varno::iges
