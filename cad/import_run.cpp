// SPDX-License-Identifier: Apache-2.0
// The format-independent steps of the CAD importers' main sequence.
#include "cad/import_run.h"

#include <csignal>
#include <cstring>
#include <filesystem>
#include <locale>
#include <ostream>

#include <Message.hxx>
#include <Message_Messenger.hxx>
#include <Message_PrinterOStream.hxx>
#include <OSD.hxx>

#include "cad/conversion.h"
#include "cad/occ_guard.h"
#include "model/drawing_file_writer.h"

namespace varno::cad {

std::string logPathFor(const std::string& outputPath) {
  // The log lies beside its drawing: folder names are never cut, so runs
  // under a folder whose name holds a dot do not share one log above it.
  const std::size_t slash = outputPath.rfind('/');
  const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  const std::size_t dot = outputPath.find('.', nameStart);
  return (dot == std::string::npos ? outputPath : outputPath.substr(0, dot)) + ".log";
}

bool fillLogPathBuffer(const std::string& logPath, char (&buffer)[kLogPathBufferSize]) {
  if (logPath.size() + 1 > kLogPathBufferSize) return false;
  std::memcpy(buffer, logPath.c_str(), logPath.size() + 1);
  return true;
}

ImportLog::ImportLog(const char* path) : stream_(path, std::ios::out | std::ios::binary | std::ios::trunc) {
  stream_.imbue(std::locale::classic());
}

void ImportLog::endLine() { stream_ << '\n' << std::flush; }

void ImportLog::line(const std::string& text) {
  stream_ << text;
  endLine();
}

void writeLogTitle(ImportLog& log, const std::string& format, const std::string& program, const std::string& input,
                   const std::string& output) {
  log.line("");
  log.line("                     IMPORTATION " + format + "      ");
  log.line("");
  log.line("               ****************************");
  log.line("");
  log.line("Ligne de commande");
  log.line("-----------------");
  log.line("");
  log.line("   " + program + " " + input + " " + output);
  log.line("");
}

void consoleLine(std::ostream& console, const std::string& text) { console << text << '\n' << std::flush; }

bool isReadableFile(const std::string& path) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) return false;
  std::ifstream in(path, std::ios::binary);
  return in && in.peek() != std::ifstream::traits_type::eof();
}

std::unique_ptr<ImportLog> openLog(const std::string& output, std::ostream& console) {
  const std::string logPath = logPathFor(output);
  char logBuffer[kLogPathBufferSize];
  std::unique_ptr<ImportLog> log;
  if (fillLogPathBuffer(logPath, logBuffer)) log = std::make_unique<ImportLog>(logBuffer);
  if (log != nullptr && log->opened()) return log;
  consoleLine(console, "ERREUR sur le fichier <" + logPath + ">");
  consoleLine(console, "=> Probleme d'ouverture de ce fichier.");
  return nullptr;
}

// Floating-point traps stay off, as the library relies on IEEE arithmetic.
void prepareOpenCascade() {
  static bool prepared = false;
  if (prepared) return;
  prepared = true;
  const int kept[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
  struct sigaction saved[4];
  for (int i = 0; i < 4; ++i) sigaction(kept[i], nullptr, &saved[i]);
  OSD::SetSignal(Standard_False);
  for (int i = 0; i < 4; ++i) sigaction(kept[i], &saved[i], nullptr);
  // The library's progress and trace messages would mix with ours.
  Message::DefaultMessenger()->RemovePrinters(STANDARD_TYPE(Message_PrinterOStream));
}

namespace {

// Drops the elements from position first on (an entity whose conversion
// broke off leaves nothing behind).
void rollBack(ElementList& list, int32_t first) {
  while (list.count() > first) static_cast<void>(list.removeElementAt(list.count() - 1));  // the last one exists
}

}  // namespace

bool convertEntityShape(DrawingModel& model, const TopoDS_Shape& shape, FaceDiagnostics& diagnostics) {
  ElementList& list = model.elements;
  const int32_t before = list.count();
  const bool converted = guardedCall(
      [&] {
        convertShape(model, shape, diagnostics);
        return true;
      },
      false);
  if (!converted) rollBack(list, before);
  return converted;
}

int saveDrawing(ElementList& list, const std::string& output, ImportLog& log, std::ostream& console) {
  DrawingFileWriter writer;
  static_cast<void>(writer.setElements(list));  // always 0
  // A drawing without bounds keeps the default extents (0 to 100).
  static_cast<void>(writer.setExtentsFrom(list));
  static_cast<void>(writer.setDefaultLayers());  // always 0
  if (writer.save(output) < 0) {
    consoleLine(console, "Error: unable to save file <" + output + ">");
    log.close();
    return kExitSaveFailed;
  }
  log.line("   Nombre d'entites importees : " + std::to_string(list.count()));
  log.close();
  return kExitSuccess;
}

}  // namespace varno::cad
