// SPDX-License-Identifier: Apache-2.0
// stepimport's roots in worker processes: which roots stay together, and
// the drawing, log and console of runs with workers against those of one
// process, on a model of many roots, on the corpus and with a worker that
// is killed.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <BRepBuilderAPI_NurbsConvert.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRepPrimAPI_MakeSphere.hxx>
#include <STEPControl_Reader.hxx>
#include <XSControl_WorkSession.hxx>
#include <gp_Ax2.hxx>

#include "step/import_driver.h"
#include "step/root_units.h"
#include "step_test_support.h"
#include "tests/support/case_names.h"

namespace varno::step::test {
namespace {

using iges::test::expectSameOutcome;
using iges::test::freshFolder;

// Three parts, each a root with its own product and representation, and
// everything a real file shares between parts: one application context,
// one representation context with its units, one product category naming
// every product, one curve style and colour for every curve and one layer.
// The curves of the first two products also share their start point (#10).
const char kSharedPoint[] = R"(ISO-10303-21;
HEADER;
FILE_DESCRIPTION((''),'2;1');
FILE_NAME('shared.stp','2026-01-01T00:00:00',(''),(''),'','','');
FILE_SCHEMA(('AUTOMOTIVE_DESIGN { 1 0 10303 214 1 1 1 1 }'));
ENDSEC;
DATA;
#1=APPLICATION_CONTEXT('automotive design');
#2=APPLICATION_PROTOCOL_DEFINITION('international standard','automotive_design',2000,#1);
#3=PRODUCT_CONTEXT('',#1,'mechanical');
#4=PRODUCT_DEFINITION_CONTEXT('part definition',#1,'design');
#5=(LENGTH_UNIT()NAMED_UNIT(*)SI_UNIT(.MILLI.,.METRE.));
#6=(NAMED_UNIT(*)PLANE_ANGLE_UNIT()SI_UNIT($,.RADIAN.));
#7=(NAMED_UNIT(*)SI_UNIT($,.STERADIAN.)SOLID_ANGLE_UNIT());
#8=UNCERTAINTY_MEASURE_WITH_UNIT(LENGTH_MEASURE(1.E-07),#5,'distance_accuracy_value','');
#9=(GEOMETRIC_REPRESENTATION_CONTEXT(3)GLOBAL_UNCERTAINTY_ASSIGNED_CONTEXT((#8))GLOBAL_UNIT_ASSIGNED_CONTEXT((#5,#6,#7))REPRESENTATION_CONTEXT('',''));
#10=CARTESIAN_POINT('',(0.,0.,0.));
#11=CARTESIAN_POINT('',(10.,0.,0.));
#12=CARTESIAN_POINT('',(0.,10.,0.));
#13=CARTESIAN_POINT('',(50.,0.,0.));
#14=CARTESIAN_POINT('',(60.,5.,0.));
#15=POLYLINE('',(#10,#11));
#16=POLYLINE('',(#10,#12));
#17=POLYLINE('',(#13,#14));
#18=GEOMETRIC_CURVE_SET('',(#15));
#19=GEOMETRIC_CURVE_SET('',(#16));
#20=GEOMETRIC_CURVE_SET('',(#17));
#21=PRODUCT('p1','p1','',(#3));
#22=PRODUCT_DEFINITION_FORMATION('','',#21);
#23=PRODUCT_DEFINITION('design','',#22,#4);
#24=PRODUCT_DEFINITION_SHAPE('','',#23);
#25=SHAPE_REPRESENTATION('',(#18),#9);
#26=SHAPE_DEFINITION_REPRESENTATION(#24,#25);
#31=PRODUCT('p2','p2','',(#3));
#32=PRODUCT_DEFINITION_FORMATION('','',#31);
#33=PRODUCT_DEFINITION('design','',#32,#4);
#34=PRODUCT_DEFINITION_SHAPE('','',#33);
#35=SHAPE_REPRESENTATION('',(#19),#9);
#36=SHAPE_DEFINITION_REPRESENTATION(#34,#35);
#41=PRODUCT('p3','p3','',(#3));
#42=PRODUCT_DEFINITION_FORMATION('','',#41);
#43=PRODUCT_DEFINITION('design','',#42,#4);
#44=PRODUCT_DEFINITION_SHAPE('','',#43);
#45=SHAPE_REPRESENTATION('',(#20),#9);
#46=SHAPE_DEFINITION_REPRESENTATION(#44,#45);
#50=PRODUCT_RELATED_PRODUCT_CATEGORY('part',$,(#21,#31,#41));
#51=COLOUR_RGB('',1.,0.,0.);
#52=DRAUGHTING_PRE_DEFINED_CURVE_FONT('continuous');
#53=CURVE_STYLE('',#52,POSITIVE_LENGTH_MEASURE(0.1),#51);
#54=PRESENTATION_STYLE_ASSIGNMENT((#53));
#55=STYLED_ITEM('',(#54),#15);
#56=STYLED_ITEM('',(#54),#16);
#57=STYLED_ITEM('',(#54),#17);
#58=MECHANICAL_DESIGN_GEOMETRIC_PRESENTATION_REPRESENTATION('',(#55,#56,#57),#9);
#59=PRESENTATION_LAYER_ASSIGNMENT('layer','',(#18,#19,#20));
ENDSEC;
END-ISO-10303-21;
)";

TEST(StepRootUnits, SharedGeometryJoinsRootsAndSharedContextStylesAndCategoriesDoNot) {
  const std::string folder = freshFolder("step_units_shared_point");
  const std::string path = folder + "/shared.stp";
  std::ofstream(path, std::ios::binary) << kSharedPoint;
  cad::prepareOpenCascade();
  STEPControl_Reader reader;
  ASSERT_EQ(reader.ReadFile(path.c_str()), IFSelect_RetDone);
  ASSERT_EQ(reader.NbRootsForTransfer(), 3);
  std::vector<Handle(Standard_Transient)> roots;
  for (int rank = 1; rank <= 3; ++rank) roots.push_back(reader.RootForTransfer(rank));
  const RootUnits grouped = groupRoots(reader.StepModel(), reader.WS()->Graph(), roots);
  EXPECT_EQ(grouped.units, (std::vector<std::vector<std::size_t>>{{0, 1}, {2}}));
  ASSERT_EQ(grouped.weights.size(), 2u);
  EXPECT_GT(grouped.weights[0], grouped.weights[1]);

  // A root that is not handed out (null) is in no unit.
  roots[0].Nullify();
  EXPECT_EQ(groupRoots(reader.StepModel(), reader.WS()->Graph(), roots).units,
            (std::vector<std::vector<std::size_t>>{{1}, {2}}));

  // And with workers the shared pair is converted in one of them, giving
  // the outputs of one process.
  std::filesystem::create_directories(folder + "/one");
  std::filesystem::create_directories(folder + "/two");
  const ImportRun one = runStepImport(path, folder + "/one/model.vno", 1);
  const ImportRun two = runStepImport(path, folder + "/two/model.vno", 2);
  EXPECT_EQ(one.exitCode, kExitSuccess);
  EXPECT_EQ(one.kinds().size(), 3u);
  expectSameOutcome(one, folder + "/one/model.vno", two, folder + "/two/model.vno");
}

// Twelve separate solids, each its own root: boxes, and cylinders and
// spheres with B-spline faces.
std::string manyRootModel(const std::string& folder) {
  std::vector<TopoDS_Shape> shapes;
  for (int i = 0; i < 12; ++i) {
    const gp_Ax2 at(gp_Pnt(40.0 * i, 0, 0), gp::DZ());
    switch (i % 3) {
      case 0: shapes.push_back(BRepPrimAPI_MakeBox(at, 10, 12 + i, 8).Shape()); break;
      case 1: shapes.push_back(BRepBuilderAPI_NurbsConvert(BRepPrimAPI_MakeCylinder(at, 6, 15).Shape()).Shape()); break;
      default: shapes.push_back(BRepBuilderAPI_NurbsConvert(BRepPrimAPI_MakeSphere(at, 9).Shape()).Shape()); break;
    }
  }
  const std::string path = folder + "/many.stp";
  writeStepRoots(path, shapes);
  return path;
}

// Runs the input with one process and with `workers`, in folder/one and
// folder/many, and expects the same outcome.
void expectSameRuns(const std::string& input, const std::string& folder, int workers, const WorkerRootHook& hook = {}) {
  std::filesystem::create_directories(folder + "/one");
  std::filesystem::create_directories(folder + "/many");
  const ImportRun one = runStepImport(input, folder + "/one/model.vno", 1);
  const ImportRun many = runStepImport(input, folder + "/many/model.vno", workers, hook);
  expectSameOutcome(one, folder + "/one/model.vno", many, folder + "/many/model.vno");
}

TEST(StepWorkers, ManyRootsGiveTheBytesLogAndConsoleOfOneProcess) {
  const std::string folder = freshFolder("step_workers_many");
  const std::string input = manyRootModel(folder);
  expectSameRuns(input, folder, 4);
  // The automatic choice gives the same too, workers or not.
  const ImportRun automatic = runStepImport(input, folder + "/auto.vno", kAutomaticWorkers);
  expectSameOutcome(runStepImport(input, folder + "/one/model.vno", 1), folder + "/one/model.vno", automatic,
                    folder + "/auto.vno");
}

TEST(StepWorkers, AKilledWorkersRootsAreConvertedByTheCallerAsOneProcessWould) {
  const std::string folder = freshFolder("step_workers_killed");
  const std::string input = manyRootModel(folder);
  const pid_t caller = ::getpid();
  // Every worker dies on its second root, when the first was written
  // already, and leaves a mark that it did.
  int converted = 0;
  const WorkerRootHook killSecond = [&](int32_t rank) {
    if (::getpid() == caller || ++converted != 2) return;
    std::ofstream(folder + "/killed-on-" + std::to_string(rank)) << "";
    ::kill(::getpid(), SIGKILL);
  };
  expectSameRuns(input, folder, 3, killSecond);
  int marks = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    marks += entry.path().filename().string().rfind("killed-on-", 0) == 0 ? 1 : 0;
  EXPECT_GE(marks, 1);
}

// The corpus files, by name; one empty name when there is no corpus.
std::vector<std::string> corpusFilesOrPlaceholder() {
  std::vector<std::string> files;
  const std::filesystem::path corpus = std::filesystem::path(VARNO_CORPUS_DIR) / "step";
  std::error_code error;
  if (std::filesystem::is_directory(corpus, error))
    for (const auto& entry : std::filesystem::directory_iterator(corpus))
      if (entry.path().filename() != "README.md") files.push_back(entry.path().filename().string());
  std::sort(files.begin(), files.end());
  if (files.empty()) files.emplace_back();
  return files;
}

class CorpusWorkers : public ::testing::TestWithParam<std::string> {};

TEST_P(CorpusWorkers, GiveTheBytesLogAndConsoleOfOneProcess) {
  const std::string name = GetParam();
  if (name.empty()) GTEST_SKIP() << "no STEP corpus at " << VARNO_CORPUS_DIR << "/step";
  const std::string input = std::string(VARNO_CORPUS_DIR) + "/step/" + name;
  expectSameRuns(input, freshFolder("step_workers_corpus_" + varno::test::testNameOf(name)), 6);
}

INSTANTIATE_TEST_SUITE_P(StepWorkers, CorpusWorkers, ::testing::ValuesIn(corpusFilesOrPlaceholder()),
                         [](const ::testing::TestParamInfo<std::string>& param) {
                           return varno::test::testNameOf(param.param.empty() ? "absent" : param.param);
                         });

}  // namespace
}  // namespace varno::step::test
