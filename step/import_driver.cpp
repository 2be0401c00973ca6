// SPDX-License-Identifier: Apache-2.0
// stepimport's main sequence: log, reading, root loop, save.
#include "step/import_driver.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <ostream>
#include <vector>

#include <IFSelect_ReturnStatus.hxx>
#include <STEPControl_Reader.hxx>
#include <StepData_StepModel.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS_Iterator.hxx>
#include <TopoDS_Shape.hxx>
#include <XSControl_WorkSession.hxx>

#include "base/processors.h"
#include "cad/conversion.h"
#include "cad/forked_conversion.h"
#include "cad/occ_guard.h"
#include "model/attribute.h"
#include "model/drawing_model.h"
#include "step/assembly_cycles.h"
#include "step/root_units.h"
#include "step/step_header.h"
#include "step/step_magic.h"
#include "step/surface_forms.h"

namespace varno::step {

using cad::consoleLine;
using cad::guardedCall;
using cad::ImportLog;

namespace {

// How far into the file the first line is looked for.
constexpr std::size_t kSniffBytes = 4096;

}  // namespace

InputProblem inputProblemOf(const std::string& path) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) return InputProblem::Missing;
  std::ifstream in(path, std::ios::binary);
  if (!in) return InputProblem::Missing;
  std::vector<std::uint8_t> head(kSniffBytes);
  in.read(reinterpret_cast<char*>(head.data()), static_cast<std::streamsize>(head.size()));
  const auto got = static_cast<std::size_t>(in.gcount());
  if (got == 0) return InputProblem::Empty;
  return looksLikeStep(head.data(), got) ? InputProblem::None : InputProblem::NotStep;
}

const char* problemText(InputProblem problem) {
  switch (problem) {
    case InputProblem::Missing: return "=> Fichier absent ou qui n'est pas un fichier ordinaire.";
    case InputProblem::Empty: return "=> Fichier vide.";
    case InputProblem::NotStep: return "=> Ce n'est pas un fichier STEP (il ne commence pas par ISO-10303-21;).";
    case InputProblem::None: break;
  }
  return "";
}

int32_t convertRootShape(DrawingModel& model, const TopoDS_Shape& shape, cad::FaceDiagnostics& diagnostics) {
  if (cad::convertEntityShape(model, shape, diagnostics)) return 0;
  int32_t dropped = 0;
  bool split = false;
  const bool walked = guardedCall(
      [&] {
        switch (shape.ShapeType()) {
          case TopAbs_COMPOUND:
          case TopAbs_COMPSOLID:
          case TopAbs_SOLID:
            split = true;
            for (TopoDS_Iterator it(shape, Standard_True, Standard_True); it.More(); it.Next())
              dropped += convertRootShape(model, it.Value(), diagnostics);
            break;
          case TopAbs_SHELL:
            split = true;
            for (TopExp_Explorer explorer(shape, TopAbs_FACE); explorer.More(); explorer.Next())
              dropped += convertRootShape(model, explorer.Current(), diagnostics);
            break;
          default: break;
        }
        return true;
      },
      false);
  return split && walked ? dropped : dropped + 1;
}

namespace {

// The log and console lines of an input that cannot be read; exit code 2.
int refuseInput(ImportLog& log, std::ostream& console, const std::string& input, const std::string& why) {
  const std::string lines[] = {"ERREUR sur le fichier <" + input + ">", "=> Probleme de lecture de ce fichier.", why};
  for (const std::string& line : lines) {
    log.line(line);
    consoleLine(console, line);
  }
  log.close();
  return kExitInputUnreadable;
}

// The reader's reading of the file; one that begins with a byte-order mark
// (which the reader's scanner does not take) is read from a stream past it.
IFSelect_ReturnStatus readStepFile(STEPControl_Reader& reader, const std::string& input) {
  std::ifstream in(input, std::ios::binary);
  std::uint8_t head[3] = {};
  in.read(reinterpret_cast<char*>(head), 3);
  const std::size_t mark = byteOrderMarkSize(head, static_cast<std::size_t>(in.gcount()));
  if (mark == 0) return reader.ReadFile(input.c_str());
  in.clear();
  in.seekg(static_cast<std::streamoff>(mark));
  return reader.ReadStream(input.c_str(), in);
}

// Reads the input into the reader; the problem line when it cannot be read.
std::string readInput(STEPControl_Reader& reader, const std::string& input) {
  const InputProblem problem = inputProblemOf(input);
  if (problem != InputProblem::None) return problemText(problem);
  const IFSelect_ReturnStatus status = guardedCall([&] { return readStepFile(reader, input); }, IFSelect_RetFail);
  if (status != IFSelect_RetDone || reader.StepModel().IsNull()) {
    return "=> Le lecteur STEP n'a pas pu le lire (syntaxe fautive ou fichier tronque).";
  }
  return std::string();
}

// Gives every element from position begin on its graphic attribute.
void attachAttributes(ElementList& list, int32_t begin) {
  for (int32_t k = begin; k < list.count(); ++k) {
    auto attribute = std::make_unique<GraphicAttribute>();
    attribute->colour = kColourValueNone;
    static_cast<void>(list.elementAt(k)->attributes.add(std::move(attribute)));  // the new count
  }
}

// What one run works with, from the root loop to the save.
struct ImportSession {
  STEPControl_Reader& reader;
  ImportLog& log;
  std::ostream& console;
  DrawingModel& model;
  cad::FaceDiagnostics& diagnostics;
  // Roots whose transfer would recurse without end (see assembly_cycles.h).
  const NCollection_Map<Handle(Standard_Transient)>& unwalkable;
  const WorkerRootHook& beforeWorkerRoot;
};

// What became of a root's transfer and conversion: how many parts its
// conversion dropped (0 or more), or one of these.
constexpr int32_t kRootNotTransferred = -1;
constexpr int32_t kRootNotAWorkItem = -2;  // a root whose transfer would not end

// The root of rank `rank`, or null when the reader has none there.
Handle(Standard_Transient) rootOfRank(STEPControl_Reader& reader, int32_t rank) {
  return guardedCall([&] { return reader.RootForTransfer(rank); }, Handle(Standard_Transient)());
}

// Transfers root `rank` and converts its shape into the model; writes
// neither log nor console. The outcome as above.
int32_t transferAndConvert(STEPControl_Reader& reader, int32_t rank, DrawingModel& model,
                           cad::FaceDiagnostics& diagnostics) {
  const bool transferred = guardedCall([&] { return reader.TransferRoot(rank) == Standard_True; }, false);
  if (!transferred) {
    reader.ClearShapes();
    return kRootNotTransferred;
  }
  const TopoDS_Shape shape = guardedCall([&] { return reader.OneShape(); }, TopoDS_Shape());
  static_cast<void>(guardedCall([&] { return unwrapWholePeriodTrims(shape); }, 0));  // how many
  const int32_t dropped = convertRootShape(model, shape, diagnostics);
  reader.ClearShapes();
  return dropped;
}

// Logs, transfers and converts root `rank` of `count`. With a result, the
// transfer and conversion were done in a worker: its outcome, diagnostics
// and elements are taken as they are.
void importRoot(ImportSession& session, int32_t rank, int32_t count, cad::ItemResult* result) {
  const Handle(StepData_StepModel) stepModel = session.reader.StepModel();
  const Handle(Standard_Transient) root = rootOfRank(session.reader, rank);
  const int32_t number = root.IsNull() ? 0 : stepModel->IdentLabel(root);
  ImportLog& log = session.log;
  log.text() << "Entity " << number << " (" << entityTypeName(stepModel, root) << ")";
  if (!root.IsNull() && session.unwalkable.Contains(root)) {
    log.line(" - ERREUR de transfert (assemblage cyclique ou trop profond)");
    return;
  }

  consoleLine(session.console, "Transfert de la racine " + std::to_string(rank) + " / " + std::to_string(count));
  ElementList& list = session.model.elements;
  const int32_t before = list.count();
  const int32_t dropped = result == nullptr
                              ? transferAndConvert(session.reader, rank, session.model, session.diagnostics)
                              : cad::adoptResult(*result, session.diagnostics, list);
  if (dropped < 0) {
    log.line(" - ERREUR de transfert");
    return;
  }
  log.line(" - Entite transferee");
  if (dropped > 0) {
    const std::string message = "ERREUR de conversion de l'entite " + std::to_string(number) + " : " +
                                std::to_string(dropped) + " partie(s) perdue(s)";
    log.line(message);
    consoleLine(session.console, message);
  }
  attachAttributes(list, before);
  if (list.count() == before) return;
  const std::string first = std::to_string(before + 1);
  const std::string last = std::to_string(list.count());
  consoleLine(session.console, "-> Geometry " + (list.count() == before + 1 ? first : first + "-" + last));
}

// The roots transferred and converted by worker processes, then logged and
// added here in root order.
void importInWorkers(ImportSession& session, int32_t rootCount, const std::vector<std::vector<std::size_t>>& units,
                     int workers) {
  const auto convert = [&](std::size_t item, cad::ItemResult& result) {
    const auto rank = static_cast<int32_t>(item) + 1;
    const Handle(Standard_Transient) root = rootOfRank(session.reader, rank);
    result.status = kRootNotAWorkItem;
    if (!root.IsNull() && session.unwalkable.Contains(root)) return;
    if (session.beforeWorkerRoot) session.beforeWorkerRoot(rank);
    DrawingModel own;
    cad::FaceDiagnostics recorded(result.diagnostics);
    result.status = transferAndConvert(session.reader, rank, own, recorded);
    cad::takeElements(own.elements, 0, result.elements);
  };
  const auto take = [&](std::size_t item, cad::ItemResult& result) {
    importRoot(session, static_cast<int32_t>(item) + 1, rootCount, &result);
  };
  static_cast<void>(cad::convertInWorkers(units, static_cast<std::size_t>(rootCount), workers, convert, take));
}

constexpr int kMostWorkers = 16;

// The roots in this process, or in workers when there are processors to
// spare and at least two units of work; a unit holding nearly all the work
// would keep the others waiting, so such a model is converted here too.
void importRoots(ImportSession& session, int32_t rootCount, int workers) {
  int processors = rootCount >= 2 ? workers : 1;
  if (workers == kAutomaticWorkers && rootCount >= 2) processors = std::min(base::usableProcessors(), kMostWorkers);
  if (processors >= 2) {
    std::vector<Handle(Standard_Transient)> roots;
    for (int32_t rank = 1; rank <= rootCount; ++rank) {
      Handle(Standard_Transient) root = rootOfRank(session.reader, rank);
      if (!root.IsNull() && session.unwalkable.Contains(root)) root.Nullify();
      roots.push_back(root);
    }
    const RootUnits grouped = guardedCall(
        [&] { return groupRoots(session.reader.StepModel(), session.reader.WS()->Graph(), roots); }, RootUnits());
    std::size_t total = 0;
    std::size_t largest = 0;
    for (const std::size_t weight : grouped.weights) {
      total += weight;
      largest = std::max(largest, weight);
    }
    const bool worth = workers != kAutomaticWorkers || total >= kEntitiesWorthWorkers;
    if (grouped.units.size() >= 2 && largest * 10 < total * 9 && worth) {
      importInWorkers(session, rootCount, grouped.units, std::min(processors, static_cast<int>(grouped.units.size())));
      return;
    }
  }
  for (int32_t rank = 1; rank <= rootCount; ++rank) importRoot(session, rank, rootCount, nullptr);
}

}  // namespace

int runImport(int argc, const char* const* argv, std::ostream& console) {
  return runImportWithWorkers(argc, argv, console, kAutomaticWorkers);
}

int runImportWithWorkers(int argc, const char* const* argv, std::ostream& console, int workers,
                         const WorkerRootHook& beforeWorkerRoot) {
  if (argc != 3) {
    const char* program = argc > 0 && argv[0] != nullptr ? argv[0] : "stepimport";
    consoleLine(console, std::string("usage: ") + program + " <STEP input file> <VARNO output file>");
    return kExitUsage;
  }
  const std::string program = argv[0];
  const std::string input = argv[1];
  const std::string output = argv[2];
  cad::prepareOpenCascade();

  // The log comes first, so that it can say why an input is refused.
  const std::unique_ptr<ImportLog> log = cad::openLog(output, console);
  if (log == nullptr) return kExitLogNotOpened;
  cad::writeLogTitle(*log, "STEP", program, input, output);

  STEPControl_Reader reader;
  const std::string problem = readInput(reader, input);
  if (!problem.empty()) return refuseInput(*log, console, input, problem);

  log->line("En-tete du fichier");
  log->line("------------------");
  log->line("");
  writeFileHeader(*log, reader);

  DrawingModel model;
  cad::FaceDiagnostics diagnostics(console);
  const NCollection_Map<Handle(Standard_Transient)> unwalkable = guardedCall(
      [&] { return unwalkableProducts(reader.StepModel()); }, NCollection_Map<Handle(Standard_Transient)>());
  ImportSession session{reader, *log, console, model, diagnostics, unwalkable, beforeWorkerRoot};
  const int32_t rootCount = guardedCall([&] { return reader.NbRootsForTransfer(); }, 0);
  log->line("Nombre de racines Step = " + std::to_string(rootCount));
  log->line("");
  importRoots(session, rootCount, workers);
  return cad::saveDrawing(model.elements, output, *log, console);
}

}  // namespace varno::step
