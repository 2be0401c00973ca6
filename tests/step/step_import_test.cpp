// SPDX-License-Identifier: Apache-2.0
// STEP files written by Open CASCADE from shapes built here, in millimetres
// and in inches, converted by stepimport and read back: every face of the
// shapes is drawn by one surface record that holds it, every free edge by a
// curve record, the parts of an assembly where it places them; the log and
// console lines; inputs that cannot be read.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <BRepAlgoAPI_Cut.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_Transform.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <TopoDS_Edge.hxx>
#include <Geom_BSplineSurface.hxx>
#include <Geom_CylindricalSurface.hxx>
#include <Geom_RectangularTrimmedSurface.hxx>
#include <gp_Ax3.hxx>
#include <TColStd_Array1OfInteger.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TColgp_Array2OfPnt.hxx>
#include <TopoDS_Compound.hxx>
#include <gp_Ax2.hxx>
#include <gp_Trsf.hxx>

#include "cad/conversion.h"
#include "cad/occ_guard.h"
#include "model/drawing_file_writer.h"
#include "step/import_driver.h"
#include "step/surface_forms.h"
#include "step_test_support.h"
#include "tests/iges/iges_shapes.h"
#include "tests/support/case_names.h"

namespace varno::step::test {
namespace {

using iges::test::freshFolder;
using iges::test::readText;
using iges::test::shapeSize;
using iges::test::splitLines;

TopoDS_Shape compoundOf(const std::vector<TopoDS_Shape>& shapes) {
  BRep_Builder builder;
  TopoDS_Compound compound;
  builder.MakeCompound(compound);
  for (const TopoDS_Shape& s : shapes) builder.Add(compound, s);
  return compound;
}

// A 40 x 30 x 10 block with a radius-5 hole drilled through it.
TopoDS_Shape boxWithHole() {
  const TopoDS_Shape box = BRepPrimAPI_MakeBox(40.0, 30.0, 10.0).Shape();
  const TopoDS_Shape drill = BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(20, 15, -1), gp_Dir(0, 0, 1)), 5.0, 12.0).Shape();
  return BRepAlgoAPI_Cut(box, drill).Shape();
}

// A radius-8 cylinder whose top is cut by a plane tilted 30 degrees.
TopoDS_Shape obliquelyCutCylinder() {
  const TopoDS_Shape cylinder = BRepPrimAPI_MakeCylinder(8.0, 30.0).Shape();
  gp_Trsf tilt;
  tilt.SetRotation(gp_Ax1(gp_Pnt(0, 0, 20), gp_Dir(1, 0, 0)), M_PI / 6);
  const TopoDS_Shape cutter =
      BRepBuilderAPI_Transform(BRepPrimAPI_MakeBox(gp_Pnt(-50, -50, 20), 100, 100, 50).Shape(), tilt).Shape();
  return BRepAlgoAPI_Cut(cylinder, cutter).Shape();
}

// A bicubic B-spline patch 20 x 20 with a bump, bounded by its own edges.
TopoDS_Shape bsplineFace() {
  TColgp_Array2OfPnt poles(1, 4, 1, 4);
  for (int i = 1; i <= 4; ++i)
    for (int j = 1; j <= 4; ++j)
      poles(i, j) = gp_Pnt(20.0 * (i - 1) / 3, 20.0 * (j - 1) / 3, (i == 2 || i == 3) && j == 2 ? 6.0 : 0.5 * i);
  TColStd_Array1OfReal knots(1, 2);
  knots(1) = 0.0;
  knots(2) = 1.0;
  TColStd_Array1OfInteger mults(1, 2);
  mults(1) = mults(2) = 4;
  Handle(Geom_BSplineSurface) surface = new Geom_BSplineSurface(poles, knots, knots, mults, mults, 3, 3);
  return BRepBuilderAPI_MakeFace(surface, 1e-7).Shape();
}

// The block, a lone circle and a lone B-spline edge beside it.
TopoDS_Shape blockAndFreeEdges() {
  return compoundOf({boxWithHole(), iges::test::loneCircle(), iges::test::bsplineEdge()});
}

TopoDS_Shape placed(const TopoDS_Shape& shape, const gp_Trsf& where) { return shape.Moved(TopLoc_Location(where)); }

// One drilled block used twice: moved along x, and turned a quarter about
// z and lifted.
TopoDS_Shape twoInstanceAssembly() {
  const TopoDS_Shape part = boxWithHole();
  gp_Trsf along;
  along.SetTranslation(gp_Vec(100, 0, 0));
  gp_Trsf turned;
  turned.SetRotation(gp_Ax1(gp_Pnt(0, 0, 0), gp_Dir(0, 0, 1)), M_PI / 2);
  gp_Trsf lift;
  lift.SetTranslation(gp_Vec(-10, 5, 50));
  return compoundOf({placed(part, along), placed(part, lift * turned)});
}

struct ShapeCase {
  const char* name;
  std::function<TopoDS_Shape()> shape;
  bool assembly;
  double boundaryMargin;  // see expectFaceDrawn
};

const ShapeCase kShapeCases[] = {
    {"box_with_drilled_hole", boxWithHole, false, 0.0},
    // The oblique cut's loop crosses the cylinder's iso lines.
    {"obliquely_cut_cylinder", obliquelyCutCylinder, false, 0.02},
    {"bspline_face", bsplineFace, false, 0.0},
    {"block_and_free_edges", blockAndFreeEdges, false, 0.0},
    {"two_instance_assembly", twoInstanceAssembly, true, 0.0},
};

const char* const kUnits[] = {"MM", "INCH"};

TEST(StepImport, EveryFaceAndFreeEdgeIsDrawnWhereTheShapePutsIt) {
  for (const ShapeCase& c : kShapeCases) {
    for (const char* unit : kUnits) {
      SCOPED_TRACE(std::string(c.name) + " in " + unit);
      const std::string folder = freshFolder(std::string("step_") + c.name + "_" + unit);
      // The file holds inches when its unit says so; the reader gives
      // millimetres back, so the drawing holds the shape as built.
      const TopoDS_Shape shape = c.shape();
      const bool inches = std::string(unit) == "INCH";
      writeStep(folder + "/in.stp", inches ? iges::test::scaled(shape, 1.0 / 25.4) : shape, unit, c.assembly);
      const ImportRun run = runStepImport(folder + "/in.stp", folder + "/out");
      ASSERT_EQ(run.exitCode, kExitSuccess) << run.console;
      ASSERT_TRUE(run.readError.empty()) << run.readError;

      const double size = shapeSize(shape);
      std::set<int> surfaces;
      const std::vector<TopoDS_Face> faces = facesOf(shape);
      for (const TopoDS_Face& face : faces) surfaces.insert(expectFaceDrawn(run, face, size, c.boundaryMargin));
      EXPECT_EQ(surfaces.count(-1), 0u);
      EXPECT_EQ(surfaces.size(), faces.size()) << "two faces drawn by one record";
      int surfaceRecords = 0;
      for (const reader::Record& r : run.records) surfaceRecords += r.header.kind == format::kRecordSplineSurface;
      EXPECT_EQ(surfaceRecords, static_cast<int>(faces.size()));
      for (const TopoDS_Shape& edge : freeEdgesOf(shape)) EXPECT_GE(expectEdgeDrawn(run, edge, size), 0);

      const std::vector<std::string> log = run.logLines();
      ASSERT_FALSE(log.empty());
      EXPECT_EQ(log.back(), "   Nombre d'entites importees : " + std::to_string(run.records.size()));
      const std::string unitLine = std::string("LengthUnit       : ") + (inches ? "INCH" : "millimetre");
      EXPECT_NE(std::find(log.begin(), log.end(), unitLine), log.end()) << run.log;
    }
  }
}

TEST(StepImport, FacesOnAWholeTurnOfATrimmedSurfaceAreKept) {
  // The reader bounds seamed cylinder, cone and torus faces by a trimmed
  // surface over a whole period; converted as it is, such a surface gives a
  // periodic B-spline and the face is refused. Given its basis it is drawn.
  // (A torus face of the corpus whose trim runs 4e-5 past a turn, which the
  // B-spline conversion refuses with an exception, is held by the corpus
  // test: the trimmed surface's constructor cuts such a range here.)
  Handle(Geom_Surface) cylinder = new Geom_CylindricalSurface(gp_Ax3(gp_Pnt(1, 2, 3), gp_Dir(0, 1, 1)), 4.0);
  const std::pair<const char*, Handle(Geom_RectangularTrimmedSurface)> cases[] = {
      {"cylinder, u over 0 to 2 pi", new Geom_RectangularTrimmedSurface(cylinder, 0.0, 2 * M_PI, -1.0, 5.0)},
  };
  for (const auto& [what, trimmed] : cases) {
    SCOPED_TRACE(what);
    const TopoDS_Face face = BRepBuilderAPI_MakeFace(trimmed, 1e-7).Face();
    std::ostringstream quiet;
    cad::FaceDiagnostics diagnostics(quiet);
    SplineSurfaceElement refused;
    EXPECT_LT(cad::guardedCall([&] { return cad::fillSplineSurface(face, refused, diagnostics); }, -2), 0)
        << "the conversion takes the trimmed form now";

    EXPECT_EQ(unwrapWholePeriodTrims(face), 1);
    DrawingModel model;
    ASSERT_TRUE(cad::convertEntityShape(model, face, diagnostics));
    ASSERT_EQ(model.elements.count(), 1);
    DrawingFileWriter writer;
    static_cast<void>(writer.setElements(model.elements));
    static_cast<void>(writer.setDefaultLayers());
    const std::string path = freshFolder("step_whole_turn") + "/drawing";
    ASSERT_GE(writer.save(path), 0);
    const ImportRun run = iges::test::collectRun(0, "", path);
    ASSERT_EQ(run.records.size(), 1u) << run.readError;
    EXPECT_EQ(expectFaceDrawn(run, face, shapeSize(face)), 0);
  }
}

TEST(StepImport, APartWhoseConversionBreaksOffCostsOnlyItself) {
  // One edge whose range runs past the end of its curve makes the
  // conversion throw; in a root with a drilled block and a segment, the
  // block and the segment are still drawn, in traversal order.
  double first = 0.0, last = 0.0;
  Handle(Geom_Curve) curve = BRep_Tool::Curve(iges::test::bsplineEdge(), first, last);
  BRep_Builder builder;
  TopoDS_Edge broken;
  builder.MakeEdge(broken, curve, 1e-7);
  builder.Range(broken, 0.0, 2.0);
  const TopoDS_Shape block = boxWithHole();
  const TopoDS_Shape root =
      compoundOf({compoundOf({iges::test::segment(gp_Pnt(0, 0, 0), gp_Pnt(1, 0, 0)), broken}), block});

  std::ostringstream quiet;
  cad::FaceDiagnostics diagnostics(quiet);
  DrawingModel whole;
  EXPECT_FALSE(cad::convertEntityShape(whole, root, diagnostics)) << "the broken edge no longer throws";
  DrawingModel parts;
  EXPECT_EQ(convertRootShape(parts, root, diagnostics), 1);
  DrawingModel expected;
  ASSERT_TRUE(cad::convertEntityShape(expected, iges::test::segment(gp_Pnt(0, 0, 0), gp_Pnt(1, 0, 0)), diagnostics));
  ASSERT_TRUE(cad::convertEntityShape(expected, block, diagnostics));
  ASSERT_EQ(parts.elements.count(), expected.elements.count());
  for (int32_t k = 0; k < parts.elements.count(); ++k)
    EXPECT_EQ(parts.elements.elementAt(k)->type, expected.elements.elementAt(k)->type) << k;
}

TEST(StepImport, AnAssemblyThatContainsItselfIsRefusedNotFollowed) {
  // The inner assembly of the two-instance assembly made a component of
  // itself: followed, the transfer would recurse until the stack runs out.
  const std::string folder = freshFolder("step_cyclic_assembly");
  writeStep(folder + "/whole.stp", twoInstanceAssembly(), "MM", true);
  std::string text = readText(folder + "/whole.stp");
  // The usages (relating, related); the inner assembly is the relating
  // product of a usage that another usage relates to.
  const std::regex usage(R"(NEXT_ASSEMBLY_USAGE_OCCURRENCE\('[^']*','[^']*','[^']*',#(\d+),#(\d+),\$\))");
  std::vector<std::smatch> usages;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), usage); it != std::sregex_iterator(); ++it)
    usages.push_back(*it);
  const std::smatch* inner = nullptr;
  for (const std::smatch& a : usages)
    for (const std::smatch& b : usages)
      if (a[1] == b[2]) inner = &a;
  ASSERT_NE(inner, nullptr) << "no nested assembly in the file";
  const std::string cyclic = (*inner)[0].str();
  const std::string self = "#" + (*inner)[1].str() + ",#" + (*inner)[1].str() + ",$)";
  text.replace(static_cast<std::size_t>(inner->position(0)), cyclic.size(),
               std::regex_replace(cyclic, std::regex(R"(#\d+,#\d+,\$\))"), self));
  varno::test::writeText(folder + "/cyclic.stp", text);

  const ImportRun run = runStepImport(folder + "/cyclic.stp", folder + "/out");
  ASSERT_EQ(run.exitCode, kExitSuccess) << run.console;
  const std::vector<std::string> log = run.logLines();
  const std::string refused = "(PRODUCT_DEFINITION) - ERREUR de transfert (assemblage cyclique ou trop profond)";
  EXPECT_NE(std::find_if(log.begin(), log.end(),
                         [&](const std::string& line) { return line.find(refused) != std::string::npos; }),
            log.end())
      << run.log;
}

TEST(StepImport, LogAndConsoleLines) {
  const std::string folder = freshFolder("step_log_lines");
  writeStep(folder + "/in.stp", boxWithHole(), "MM");
  const ImportRun run = runStepImport(folder + "/in.stp", folder + "/part.vno");
  ASSERT_EQ(run.exitCode, kExitSuccess);
  const std::vector<std::string> log = run.logLines();
  ASSERT_GE(log.size(), 29u);
  const std::vector<std::string> head = {"",
                                         "                     IMPORTATION STEP      ",
                                         "",
                                         "               ****************************",
                                         "",
                                         "Ligne de commande",
                                         "-----------------",
                                         "",
                                         "   stepimport " + folder + "/in.stp " + folder + "/part.vno",
                                         "",
                                         "En-tete du fichier",
                                         "------------------",
                                         ""};
  for (size_t i = 0; i < head.size(); ++i) EXPECT_EQ(log[i], head[i]) << i;
  const char* labels[] = {"Description      : ", "ImplLevel        : ", "Name             : ", "TimeStamp        : ",
                          "Author           : ", "Organization     : ", "Preprocessor     : ", "OriginatingSystem: ",
                          "Authorisation    : ", "Schema           : ", "LengthUnit       : "};
  for (size_t i = 0; i < 11; ++i) EXPECT_EQ(log[head.size() + i].rfind(labels[i], 0), 0u) << log[head.size() + i];
  EXPECT_EQ(log[head.size() + 9], "Schema           : AUTOMOTIVE_DESIGN { 1 0 10303 214 1 1 1 1 }");
  EXPECT_EQ(log[head.size() + 11], "");
  EXPECT_EQ(log[head.size() + 12], "Nombre de racines Step = 1");
  EXPECT_EQ(log[head.size() + 13], "");
  const std::string& root = log[head.size() + 14];
  EXPECT_EQ(root.rfind("Entity ", 0), 0u) << root;
  EXPECT_NE(root.find(" (PRODUCT_DEFINITION) - Entite transferee"), std::string::npos) << root;
  EXPECT_EQ(log.back(), "   Nombre d'entites importees : 7");
  const std::vector<std::string> console = run.consoleLines();
  ASSERT_EQ(console.size(), 2u) << run.console;
  EXPECT_EQ(console[0], "Transfert de la racine 1 / 1");
  EXPECT_EQ(console[1], "-> Geometry 1-7");
  for (const reader::Record& r : run.records) EXPECT_EQ(r.header.colourIndex, 10 % 8);
}

TEST(StepImport, InputsThatCannotBeReadEndWithExitTwoAndSaySoInTheLog) {
  const std::string folder = freshFolder("step_unreadable");
  writeStep(folder + "/whole.stp", boxWithHole(), "MM");
  const std::string whole = readText(folder + "/whole.stp");
  struct Case {
    const char* name;
    std::string content;  // not written when "absent"
    const char* reason;
  };
  const Case cases[] = {
      {"not_step", "solid cube\nendsolid cube\n",
       "=> Ce n'est pas un fichier STEP (il ne commence pas par ISO-10303-21;)."},
      {"empty", "", "=> Fichier vide."},
      {"truncated", whole.substr(0, whole.size() / 2),
       "=> Le lecteur STEP n'a pas pu le lire (syntaxe fautive ou fichier tronque)."},
      {"absent", "absent", "=> Fichier absent ou qui n'est pas un fichier ordinaire."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string input = folder + "/" + c.name + ".stp";
    if (c.content != "absent") varno::test::writeText(input, c.content);
    const std::string output = folder + "/" + c.name;
    const ImportRun run = runStepImport(input, output);
    EXPECT_EQ(run.exitCode, kExitInputUnreadable);
    EXPECT_TRUE(run.drawing.empty());
    const std::vector<std::string> expected = {"ERREUR sur le fichier <" + input + ">",
                                               "=> Probleme de lecture de ce fichier.", c.reason};
    const std::vector<std::string> log = run.logLines();
    ASSERT_GE(log.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(log.end() - 3, log.end()), expected);
    EXPECT_EQ(run.consoleLines(), expected);
  }
}

TEST(StepImport, UsageAndLogFailures) {
  std::ostringstream console;
  const char* two[] = {"stepimport", "a"};
  EXPECT_EQ(runImport(2, two, console), kExitUsage);
  EXPECT_EQ(console.str(), "usage: stepimport <STEP input file> <VARNO output file>\n");

  const std::string folder = freshFolder("step_log_failure");
  writeStep(folder + "/in.stp", boxWithHole(), "MM");
  const ImportRun run = runStepImport(folder + "/in.stp", folder + "/no/such/folder/out");
  EXPECT_EQ(run.exitCode, kExitLogNotOpened);
  EXPECT_EQ(run.console, "ERREUR sur le fichier <" + folder +
                             "/no/such/folder/out.log>\n"
                             "=> Probleme d'ouverture de ce fichier.\n");
}

}  // namespace
}  // namespace varno::step::test
