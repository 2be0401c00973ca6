// SPDX-License-Identifier: Apache-2.0
// Support for the STEP importer tests: STEP files written by Open CASCADE
// from shapes built in code, runs of stepimport, the shapes the reader
// transfers from a file, and checks of the drawn records against faces and
// free edges.
#pragma once

#include <string>
#include <vector>

#include <TopoDS_Face.hxx>
#include <TopoDS_Shape.hxx>

#include "step/import_driver.h"
#include "tests/iges/iges_test_support.h"

namespace varno::step::test {

using iges::test::ImportRun;

// Writes the shape to a STEP file (AP214) in the unit ("MM", "INCH");
// assembly true writes shared, placed parts as an assembly.
void writeStep(const std::string& path, const TopoDS_Shape& shape, const char* unit, bool assembly = false);

// Writes every shape as a root of its own to a STEP file (AP214, MM).
void writeStepRoots(const std::string& path, const std::vector<TopoDS_Shape>& shapes);

// Runs stepimport in this process (with the given number of workers and,
// in each worker, the hook before each root: runImportWithWorkers).
ImportRun runStepImport(const std::string& input, const std::string& output);
ImportRun runStepImport(const std::string& input, const std::string& output, int workers,
                        const WorkerRootHook& beforeWorkerRoot = {});

// What the reader transfers: one shape per root, in file order.
std::vector<TopoDS_Shape> transferredRoots(const std::string& path);

// Every face of the shape, in traversal order.
std::vector<TopoDS_Face> facesOf(const TopoDS_Shape& shape);
// Edges of the shape that bound no face of it.
std::vector<TopoDS_Shape> freeEdgesOf(const TopoDS_Shape& shape);

// Points sampled over the face (inside its wires) lie on one surface record
// and, in that record's parameters, inside its loops. The record's index
// among run.records, or -1 (with failures) when none holds the face.
// boundaryMargin (a fraction of the model size) lets points that near the
// face's boundary lie outside the loops: the loops of a face on an analytic
// surface are sampled in that surface's parameters, not in those of the
// B-spline the record holds, so away from iso lines they stray from the
// true boundary by up to a few percent of a radius.
int expectFaceDrawn(const ImportRun& run, const TopoDS_Face& face, double modelSize, double boundaryMargin = 0.0);
// Points sampled along the edge lie on one curve record (line, polyline,
// arc or spline curve): its index, or -1 (with a failure).
int expectEdgeDrawn(const ImportRun& run, const TopoDS_Shape& edge, double modelSize);

}  // namespace varno::step::test
