// SPDX-License-Identifier: Apache-2.0
// The importer's main sequence: log path rule, entity filter, colour and
// level mapping, console and log text, exit codes.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <BRepBuilderAPI_MakeFace.hxx>
#include <Geom_BSplineSurface.hxx>
#include <IGESBasic_SingularSubfigure.hxx>
#include <IGESBasic_SubfigureDef.hxx>
#include <IGESData_HArray1OfIGESEntity.hxx>
#include <IGESData_IGESEntity.hxx>
#include <IGESData_IGESModel.hxx>
#include <IGESData_ColorEntity.hxx>
#include <IGESData_LevelListEntity.hxx>
#include <IGESGraph_Color.hxx>
#include <TCollection_HAsciiString.hxx>
#include <TColStd_Array1OfInteger.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TColgp_Array2OfPnt.hxx>
#include <TopoDS_Face.hxx>

#include "iges/import_driver.h"
#include "iges_shapes.h"
#include "iges_test_support.h"

namespace varno::iges::test {
namespace {

// Only the last path component is cut. In "out.d/part.dat" the search starts after the slash,
// giving "out.d/part.log"; a component that starts with a dot, or is empty, leaves just ".log".
TEST(IgesLogPath, CutsTheFileNameAtItsFirstDot) {
  const std::pair<const char*, const char*> cases[] = {
      {"part", "part.log"},
      {"x.y.z", "x.log"},
      {"part.", "part.log"},
      {"", ".log"},
      {"...", ".log"},
      {"dir/part", "dir/part.log"},
      // Folder names keep their dots; the log lies beside the drawing.
      {"out.d/part.dat", "out.d/part.log"},
      {"my.parts/p1", "my.parts/p1.log"},
      {"/tmp.x/a.b/out", "/tmp.x/a.b/out.log"},
      {"./out", "./out.log"},
      {"../d/out.vno", "../d/out.log"},
      {"./../a.b/part.x.y", "./../a.b/part.log"},
      {"dir/.hidden", "dir/.log"},
      {"dir/", "dir/.log"},
  };
  for (const auto& [output, log] : cases) EXPECT_EQ(logPathFor(output), log) << output;
}

// The limit leaves one byte for the terminator. A path of 256 characters is refused instead of
// shortened, and the untouched 'x' shows that the refusal happens before the first byte is
// written.
TEST(IgesLogPath, BufferTakesAtMost255Characters) {
  char buffer[kLogPathBufferSize];
  EXPECT_TRUE(fillLogPathBuffer(std::string(255, 'a'), buffer));
  EXPECT_EQ(std::string(buffer), std::string(255, 'a'));
  std::memset(buffer, 'x', sizeof buffer);
  EXPECT_FALSE(fillLogPathBuffer(std::string(256, 'a'), buffer));
  EXPECT_EQ(buffer[0], 'x');
}

// The form matters as well as the type: 402 is transferred with form 7 but not with form 16. Types
// 100, 116 and even 0 fall to Unfiltered, which is still transferred but gets its own wording in
// the log.
TEST(IgesEntityFilter, TreatmentByTypeAndForm) {
  const std::tuple<int, int, EntityTreatment> cases[] = {
      {102, 0, EntityTreatment::Transferred},     {106, 12, EntityTreatment::Transferred},
      {110, 0, EntityTreatment::Transferred},     {126, 0, EntityTreatment::Transferred},
      {128, 0, EntityTreatment::Transferred},     {143, 0, EntityTreatment::Transferred},
      {144, 0, EntityTreatment::Transferred},     {186, 0, EntityTreatment::Transferred},
      {402, 1, EntityTreatment::Transferred},     {402, 7, EntityTreatment::Transferred},
      {402, 16, EntityTreatment::NotTransferred}, {510, 1, EntityTreatment::Transferred},
      {514, 1, EntityTreatment::Transferred},     {108, 1, EntityTreatment::NotTransferred},
      {124, 0, EntityTreatment::NotTransferred},  {314, 0, EntityTreatment::NotTransferred},
      {404, 0, EntityTreatment::NotTransferred},  {406, 15, EntityTreatment::NotTransferred},
      {410, 0, EntityTreatment::NotTransferred},  {502, 1, EntityTreatment::NotTransferred},
      {504, 1, EntityTreatment::NotTransferred},  {508, 1, EntityTreatment::NotTransferred},
      {100, 0, EntityTreatment::Unfiltered},      {116, 0, EntityTreatment::Unfiltered},
      {0, 0, EntityTreatment::Unfiltered},
  };
  for (const auto& [type, form, treatment] : cases) {
    EXPECT_EQ(treatmentOf(type, form), treatment) << type << " form " << form;
  }
}

// Negative ranks share the value 9, whatever the number, just like rank 9. Levels are copied from
// 0 to 999 inclusive, so both neighbours, -1 and 1000, are tested.
TEST(IgesAttributes, ColourAndLevelMapping) {
  const std::pair<int, int> colours[] = {{0, 10}, {1, 8}, {2, 1}, {3, 2}, {4, 3},  {5, 5},
                                         {6, 6},  {7, 4}, {8, 7}, {9, 9}, {-1, 9}, {-7, 9}};
  for (const auto& [rank, value] : colours) EXPECT_EQ(colourValueFor(rank), value) << rank;
  const std::pair<int, bool> levels[] = {{-1, false}, {0, true}, {1, true}, {999, true}, {1000, false}};
  for (const auto& [level, copied] : levels) EXPECT_EQ(levelCopied(level), copied) << level;
}

// The arguments are the record counts before and after a transfer, and the range names the records
// added between them: from 4 to 9 gives "5-9", from 4 to 5 just "5". Equal counts mean that
// nothing was added and give an empty text.
TEST(IgesConsole, GeometryRanges) {
  EXPECT_EQ(geometryRange(4, 5), "5");
  EXPECT_EQ(geometryRange(4, 9), "5-9");
  EXPECT_EQ(geometryRange(0, 2), "1-2");
  EXPECT_EQ(geometryRange(3, 3), "");
}

// Gives each logged global field a known value. The section is edited as a local copy, so nothing
// reaches the model until SetGlobalSection at the end. The empty company and receiver names check
// that the log keeps their labels with nothing after the colon.
void setGlobalSection(const Handle(IGESData_IGESModel) & model) {
  IGESData_GlobalSection g = model->GlobalSection();
  g.SetAuthorName(new TCollection_HAsciiString("Anne Auteur"));
  g.SetCompanyName(new TCollection_HAsciiString(""));
  g.SetDate(new TCollection_HAsciiString("20240102.030405"));
  g.SetFileName(new TCollection_HAsciiString("piece.igs"));
  g.SetIGESVersion(11);
  g.SetInterfaceVersion(new TCollection_HAsciiString("essai 1"));
  g.SetLastChangeDate(new TCollection_HAsciiString("20240203.040506"));
  g.SetReceiveName(new TCollection_HAsciiString(""));
  g.SetResolution(1e-7);
  g.SetScale(2.5);
  g.SetSendName(new TCollection_HAsciiString("envoi"));
  g.SetSystemId(new TCollection_HAsciiString("systeme"));
  g.SetUnitName(new TCollection_HAsciiString("MM"));
  model->SetGlobalSection(g);
}

TEST(IgesRun, LogAndConsoleTextWordForWord) {
  const std::string folder = freshFolder("driver_log_text");
  // The order of the shapes fixes the entity numbers used below: the wire takes 1 with its members
  // at 2 to 5, the circle 6, its matrix 7 and the group of the box's faces 8. Adding or reordering
  // shapes shifts all of these.
  writeIges(folder + "/in_igs", {squareWire(), loneCircle(), boxSolid()}, false,
            [](const Handle(IGESData_IGESModel) & model) {
              setGlobalSection(model);
              // Distinct values show where each status goes in the entity line.
              Handle(IGESData_IGESEntity) circle = model->Entity(6);
              // Blank status 1, subordinate 0, use flag 3 and hierarchy 2. The subordinate status
              // must stay 0, or the circle would no longer be independent and would lose its log
              // line. The others appear as "1,3,2" after the colour 4 in "Entity 6
              // (0,100:4,1,3,2,0,12)".
              circle->InitStatus(1, 0, 3, 2);
              // With a null colour entity the number 4 is stored directly as the colour rank; the
              // level below works the same way with 12.
              circle->InitColor(Handle(IGESData_ColorEntity)(), 4);
              circle->InitLevel(Handle(IGESData_LevelListEntity)(), 12);
            });
  const ImportRun run = runImporter(folder + "/in_igs", folder + "/out_vno");
  ASSERT_EQ(run.exitCode, 0) << run.console;

  std::vector<std::string> expected = {
      "",
      "                     IMPORTATION IGES      ",
      "",
      "               ****************************",
      "",
      "Ligne de commande",
      "-----------------",
      "",
      "   cadimport " + folder + "/in_igs " + folder + "/out_vno",
      "",
      "Global section",
      "--------------",
      "",
      "AuthorName       : Anne Auteur",
      "CompanyName      : ",
      "Date             : 20240102.030405",
      "FileName         : piece.igs",
      "IGESVersion      : 11",
      "InterfaceVersion : essai 1",
      "LastChangeDate   : 20240203.040506",
      "ReceiveName      : ",
      "Resolution       : 1e-07",
      "Scale            : 2.5",
      "SendName         : envoi",
      "SystemId         : systeme",
      "UnitName         : MM",
      "",
  };
  const std::vector<std::string> log = run.logLines();
  // The two extra lines are the entry count and the blank line after it, both read just below.
  ASSERT_GE(log.size(), expected.size() + 2);
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(log[i], expected[i]) << "log line " << i;
  // Only the prefix is compared here; the number itself is taken from this line further down and
  // must match the console.
  EXPECT_EQ(log[expected.size()].rfind("Nombre d'entrees Iges = ", 0), 0u);
  EXPECT_EQ(log[expected.size() + 1], "");

  // Independent entities only, in order: wire, circle, its matrix, the group
  // of the box's faces.
  std::vector<std::string> entities(log.begin() + static_cast<long>(expected.size()) + 2, log.end() - 1);
  // The slice starts after the two lines that follow the header and stops before the closing
  // count, so only entity lines remain.
  ASSERT_EQ(entities.size(), 4u);
  EXPECT_EQ(entities[0], "Entity 1 (0,102:0,0,0,0,0,0) - Entite transferee");
  // Type 100 is outside the filter's list, hence "(non filtree)". Its matrix, entity 7, is
  // independent too and so is logged, although it is not transferred.
  EXPECT_EQ(entities[1], "Entity 6 (0,100:4,1,3,2,0,12) - Entite transferee (non filtree)");
  EXPECT_EQ(entities[2], "Entity 7 (0,124:0,0,0,0,0,0) - Type non transferee");
  EXPECT_EQ(entities[3], "Entity 8 (1,402:0,0,0,0,0,0) - Entite transferee");
  // The count is of drawing records, not of entities: one for the wire, one for the circle and six
  // for the faces of the box.
  EXPECT_EQ(log.back(), "   Nombre d'entites importees : 8");

  // The prefix "Nombre d'entrees Iges = " is 24 characters long, so this leaves the total that
  // each console line repeats after the slash.
  const std::string n = log[expected.size()].substr(24);
  // Entity 7 has no line because it is not transferred. The geometry numbers run on across
  // entities: records 1 and 2, then 3-8 for the group.
  EXPECT_EQ(run.consoleLines(), (std::vector<std::string>{"Transfert de l'entite 1 / " + n, "-> Geometry 1",
                                                          "Transfert de l'entite 6 / " + n, "-> Geometry 2",
                                                          "Transfert de l'entite 8 / " + n, "-> Geometry 3-8"}));
}

TEST(IgesRun, EntityColourReachesEveryRecord) {
  // One line entity per IGES colour number; the record's colour index is
  // the stored colour value modulo 8.
  const std::pair<int, int> cases[] = {{0, 2}, {1, 0}, {2, 1}, {3, 2}, {4, 3}, {5, 5}, {6, 6}, {7, 4}, {8, 7}};
  std::vector<TopoDS_Shape> shapes;
  for (size_t i = 0; i < std::size(cases); ++i) {
    // Each segment lies at its own height, so the records come from distinct lines, in the order
    // of the cases.
    shapes.push_back(segment(gp_Pnt(0, double(i), 0), gp_Pnt(5, double(i), 0)));
  }
  shapes.push_back(segment(gp_Pnt(0, 20, 0), gp_Pnt(5, 20, 0)));  // refers to a colour definition
  const std::string folder = freshFolder("driver_colours");
  writeIges(folder + "/in_igs", shapes, false, [&](const Handle(IGESData_IGESModel) & model) {
    int line = 0;
    // The bound is read anew on each pass, and the colour definition added inside the loop
    // lengthens the model. The new entity is visited as well, but its type is not 110, so it is
    // skipped.
    for (int i = 1; i <= model->NbEntities(); ++i) {
      Handle(IGESData_IGESEntity) e = model->Entity(i);
      if (e->TypeNumber() != 110) continue;
      // The variable line counts type 110 entities only, which keeps it in step with the cases
      // even if other entities lie between them; the one after the last case gets the colour
      // definition.
      if (line < static_cast<int>(std::size(cases))) {
        e->InitColor(Handle(IGESData_ColorEntity)(), cases[line].first);
        // The first line takes 999, the highest level that is copied; the others take 1001 to
        // 1008, all beyond the range.
        e->InitLevel(Handle(IGESData_LevelListEntity)(), line == 0 ? 999 : 1000 + line);
      } else {
        Handle(IGESGraph_Color) colour = new IGESGraph_Color();
        colour->Init(10, 20, 30, Handle(TCollection_HAsciiString)());
        // The definition must belong to the model itself, so that it is written to the file and
        // the line's colour reference can point to it.
        model->AddEntity(colour);
        e->InitColor(colour);
      }
      ++line;
    }
  });
  const ImportRun run = runImporter(folder + "/in_igs", folder + "/out");
  ASSERT_EQ(run.exitCode, 0) << run.console;
  // One record for each case and one for the line with the colour definition; the definition
  // itself adds none.
  ASSERT_EQ(run.records.size(), std::size(cases) + 1);
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(run.records[i].header.colourIndex, cases[i].second) << "IGES colour " << cases[i].first;
  }
  // 9 modulo 8 is 1.
  EXPECT_EQ(run.records.back().header.colourIndex, 1);  // value 9
  // The log shows each entity's own colour and level.
  bool sawLevel999 = false;
  for (const std::string& line : run.logLines()) {
    // The search text holds colour 0 and level 999 together, so it matches only the first line's
    // entry.
    if (line.find(",110:0,0,0,0,0,999)") != std::string::npos) sawLevel999 = true;
  }
  EXPECT_TRUE(sawLevel999) << run.log;
}

// An IGES file of start, global and terminate sections only (the writer
// does not write a model without entities).
void writeEmptyIges(const std::string& path) {
  // An IGES line has 72 data columns, then the section letter and a seven-digit sequence number,
  // 80 in all. The data must not exceed 72 characters: the padding length is unsigned and would
  // wrap to a huge value.
  auto line = [](const std::string& data, char section, int number) {
    char tail[16];
    std::snprintf(tail, sizeof tail, "%c%7d", section, number);
    return data + std::string(72 - data.size(), ' ') + tail + "\n";
  };
  std::FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  // Strings carry their length before the H, as in 8Hempty.ig, so changing a name means changing
  // its count. The terminate line repeats the number of lines per section: one start line, two
  // global lines and no directory or parameter lines.
  const std::string text =
      line("", 'S', 1) + line("1H,,1H;,4HTEST,8Hempty.ig,,,32,38,6,308,15,,1.,2,2HMM,1,0.01,", 'G', 1) +
      line("15H20240101.000000,1E-07,0.,,,11,0;", 'G', 2) + line("S      1G      2D      0P      0", 'T', 1);
  std::fputs(text.c_str(), f);
  std::fclose(f);
}

TEST(IgesRun, EmptyFileGivesHeaderOnlyLogAndEmptyDrawing) {
  const std::string folder = freshFolder("driver_empty");
  writeEmptyIges(folder + "/in_igs");
  const ImportRun run = runImporter(folder + "/in_igs", folder + "/out");
  ASSERT_EQ(run.exitCode, 0);
  // The console speaks only of transfers, and here there are none.
  EXPECT_EQ(run.console, "");
  const std::vector<std::string> log = run.logLines();
  ASSERT_GE(log.size(), 3u);
  // Counted from the end, so that the check does not depend on the length of the header.
  EXPECT_EQ(log[log.size() - 3], "Nombre d'entrees Iges = 0");
  EXPECT_EQ(log[log.size() - 2], "");
  EXPECT_EQ(log[log.size() - 1], "   Nombre d'entites importees : 0");
  ASSERT_EQ(run.drawing.size(), 408u);
  reader::Drawing drawing;
  std::string error;
  ASSERT_TRUE(reader::Drawing::open(run.drawing.data(), run.drawing.size(), drawing, error)) << error;
  // Without records nothing sets the extents, so each pair keeps its default of 0 and 100.
  const double defaults[6] = {0, 100, 0, 100, 0, 100};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(drawing.layers().extents[i], defaults[i]);
}

// An IGES file of an independent line (entity 1) and a chain of `levels`
// subfigures: definition k (type 308) lists the instance (type 408) of
// definition k - 1, the first one a line; the last instance is the only
// other independent entity. circular makes the first definition list the
// last instance instead, which closes the chain into a circle.
void writeSubfigureChain(const std::string& path, int levels, bool circular) {
  struct Entity {
    int type;
    std::string parameters;
    const char* status;
  };
  // Digits 3 and 4 of the status are the subordinate status: "00000000" is independent, "00010000"
  // is not. Only the first line and the last instance may be independent, as the test expects
  // exactly these two in the log.
  std::vector<Entity> entities = {{110, "110,0.,0.,0.,10.,0.,0.;", "00000000"},
                                  {110, "110,0.,0.,0.,0.,5.,0.;", "00010000"}};
  // Each entity has two directory lines, and a reference is the number of the first of them: index
  // 0 gives 1, index 2 gives 5.
  const auto pointer = [](std::size_t index) { return std::to_string(2 * index + 1); };
  for (int k = 0; k < levels; ++k) {
    // Taken before the definition is added, so it is the previous instance, or the line at index 1
    // on the first pass.
    const std::size_t listed = entities.size() - 1;
    entities.push_back({308, "308,0,1HA,1," + pointer(listed) + ";", "00010200"});
    // The last element is now the definition just added, which this instance places at the origin
    // with scale 1. With three levels the definitions have indices 2, 4 and 6 and the instances 3,
    // 5 and 7.
    entities.push_back(
        {408, "408," + pointer(entities.size() - 1) + ",0.,0.,0.,1.;", k + 1 == levels ? "00000000" : "00010000"});
  }
  // Index 2 is the first definition. With three levels the last instance has index 7, so the text
  // becomes "308,0,1HA,1,15;" and the line at index 1 is no longer referred to. This needs at
  // least one level.
  if (circular) entities[2].parameters = "308,0,1HA,1," + pointer(entities.size() - 1) + ";";
  auto record = [](const std::string& data, char section, std::size_t number) {
    char tail[16];
    std::snprintf(tail, sizeof tail, "%c%7zu", section, number);
    return data + std::string(72 - data.size(), ' ') + tail + "\n";
  };
  std::string directory;
  std::string parameters;
  std::size_t parameterLines = 0;
  for (std::size_t i = 0; i < entities.size(); ++i) {
    const Entity& e = entities[i];
    char first[128];
    char second[128];
    // Nine fields of eight columns fill the 72 data columns exactly. The second field is the
    // number of the entity's parameter line, which is written only further down, hence the + 1.
    std::snprintf(first, sizeof first, "%8d%8zu%8d%8d%8d%8d%8d%8d%8s", e.type, parameterLines + 1, 0, 0, 0, 0, 0, 0,
                  e.status);
    // The 1 is the number of parameter lines. It holds because each parameter text fits on one
    // line; a longer one would need a larger count here and a split below.
    std::snprintf(second, sizeof second, "%8d%8d%8d%8d%8d%24s%8d", e.type, 0, 0, 1, 0, "", 0);
    directory += record(first, 'D', 2 * i + 1) + record(second, 'D', 2 * i + 2);
    char data[128];
    // Parameter data ends at column 64; the remaining eight columns point back to the entity's
    // first directory line. The buffer holds the 72 characters and the terminator.
    std::snprintf(data, sizeof data, "%-64s%8zu", e.parameters.c_str(), 2 * i + 1);
    parameters += record(data, 'P', ++parameterLines);
  }
  char counts[128];
  // Three levels make 8 entities, hence 16 directory lines and 8 parameter lines.
  std::snprintf(counts, sizeof counts, "S      1G      2D%7zuP%7zu", 2 * entities.size(), parameterLines);
  const std::string text =
      record("", 'S', 1) + record("1H,,1H;,4HTEST,8Hchain.ig,,,32,38,6,308,15,,1.,2,2HMM,1,0.01,", 'G', 1) +
      record("15H20240101.000000,1E-07,0.,,,11,0;", 'G', 2) + directory + parameters + record(counts, 'T', 1);
  writeFile(path, std::vector<std::uint8_t>(text.begin(), text.end()));
}

TEST(IgesRun, ReferencesInACircleOrTooDeepAreNotTransferred) {
  // The transfer follows references by recursion; a circle of them never
  // ended (a stack overflow). Such an entity gets its log line, the rest of
  // the file converts.
  struct Case {
    const char* what;
    int levels;
    bool circular;
    std::string ending;
    std::size_t records;
  };
  // Each level adds two references, instance to definition and definition to its listed entity:
  // 129 levels are 258 deep and 50 levels are 100. When the chain is refused, the only record is
  // that of the independent line; otherwise the line at the bottom of the chain adds a second.
  const Case cases[] = {
      {"a circle of three subfigures", 3, true, " - ERREUR de transfert (reference circulaire)", 1},
      {"258 references deep", 129, false, " - ERREUR de transfert (references trop profondes)", 1},
      {"100 references deep", 50, false, " - Entite transferee (non filtree)", 2},
  };
  const std::string folder = freshFolder("driver_references");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case writes over the same input and output, so the results must be read before the next
    // pass.
    writeSubfigureChain(folder + "/in_igs", c.levels, c.circular);
    const ImportRun run = runImporter(folder + "/in_igs", folder + "/out");
    // A refused entity is not a failure of the run: the exit code stays that of success.
    ASSERT_EQ(run.exitCode, kExitSuccess);
    ASSERT_TRUE(run.readError.empty()) << run.readError;
    EXPECT_EQ(run.records.size(), c.records);
    const std::vector<std::string> log = run.logLines();
    ASSERT_GE(log.size(), 3u);
    // The log ends with the independent line, the last instance and the record count. The
    // subordinate entities between them have no log line of their own.
    EXPECT_EQ(log[log.size() - 3], "Entity 1 (0,110:0,0,0,0,0,0) - Entite transferee");
    // Two lines come first and each level adds two entities, so the last instance has number 2 *
    // levels + 2: 8, 260 and 102 for the three cases.
    const std::string last = "Entity " + std::to_string(2 * c.levels + 2) + " (0,408:0,0,0,0,0,0)" + c.ending;
    EXPECT_EQ(log[log.size() - 2], last);
  }
}

TEST(IgesProgram, WrongArgumentCountPrintsUsage) {
  const std::vector<std::string> cases[] = {{}, {"one"}, {"one", "two", "three"}};
  for (const std::vector<std::string>& arguments : cases) {
    const varno::test::ProgramResult run = runProgram(CADIMPORT_PATH, arguments);
    EXPECT_EQ(run.code, 1) << arguments.size() << " arguments";
    // The usage text names the program by the path it was started with, so the comparison uses
    // CADIMPORT_PATH.
    EXPECT_EQ(run.out, std::string("usage: ") + CADIMPORT_PATH + " <IGES input file> <VARNO output file>\n");
  }
}

TEST(IgesProgram, ConvertsAFileAndPrintsOnlyItsOwnLines) {
  // Under a folder whose name holds a dot, the log lies beside the drawing
  // (a blank and a quote in the name too: paths reach the program as given).
  const std::string folder = freshFolder("program_convert") + "/my.parts it's";
  std::filesystem::create_directories(folder);
  writeIges(folder + "/in.igs", {squareWire()});
  const varno::test::ProgramResult run = runProgram(CADIMPORT_PATH, {folder + "/in.igs", folder + "/p1.vno"});
  EXPECT_EQ(run.code, 0);
  // Comparing the whole rest of the output from the first arrow shows that nothing follows the
  // geometry line.
  EXPECT_EQ(run.out.substr(run.out.find("-> ")), "-> Geometry 1\n");
  EXPECT_EQ(run.out.rfind("Transfert de l'entite 1 / ", 0), 0u) << run.out;
  EXPECT_TRUE(std::filesystem::exists(folder + "/p1.vno"));
  EXPECT_TRUE(std::filesystem::exists(folder + "/p1.log"));
  // A cut at the first dot of the whole path instead of the file name would turn "my.parts
  // it's/p1" into "my" and put the log here.
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(folder).parent_path() / "my.log"));
}

// A drawing that would pass 2^31 bytes cannot be saved, as its offsets are
// int32: exit 3 with the save message, and a log without the count line.
// One bicubic surface of 400 × 400 poles (about 9 MB of records with its
// boundary) placed by 240 subfigure instances; the run writes about 2 GiB
// and holds about as much in memory, so it runs only on request.
TEST(IgesProgram, DrawingBeyondTheOffsetRangeIsASaveFailure) {
  if (std::getenv("VARNO_LARGE_TESTS") == nullptr) {
    GTEST_SKIP() << "writes about 2 GiB; set VARNO_LARGE_TESTS=1 to run it";
  }
  // These sizes decide whether the limit is reached: 240 times about 9 MB is about 2.16 GB, only a
  // little above 2^31 (2,147,483,648) bytes. Lowering either number can make the save succeed.
  constexpr int kPoles = 400;
  constexpr int kInstances = 240;
  TColgp_Array2OfPnt poles(1, kPoles, 1, kPoles);
  for (int i = 1; i <= kPoles; ++i) {
    // The remainder varies the height from pole to pole, so the surface is not a plane.
    for (int j = 1; j <= kPoles; ++j) poles(i, j) = gp_Pnt(i, j, (i * j) % 7);
  }
  // For degree 3 the multiplicities must add up to poles + 4. The 398 knots give 396 inner ones of
  // 1 and two ends of 4, together 404 = 400 + 4; the surface constructor rejects other sums.
  TColStd_Array1OfReal knots(1, kPoles - 2);
  TColStd_Array1OfInteger multiplicities(1, kPoles - 2);
  for (int i = 1; i <= kPoles - 2; ++i) {
    knots(i) = i;
    multiplicities(i) = 1;
  }
  multiplicities(1) = multiplicities(kPoles - 2) = 4;
  const TopoDS_Face face =
      BRepBuilderAPI_MakeFace(new Geom_BSplineSurface(poles, knots, knots, multiplicities, multiplicities, 3, 3), 1e-7)
          .Face();

  const std::string folder = freshFolder("program_beyond_offsets");
  const std::uintmax_t available = std::filesystem::space(folder).available;
  // The shift is done in uintmax_t, as 5 << 30 does not fit in an int.
  if (available < (std::uintmax_t{5} << 30)) {  // the drawing, and room to spare
    GTEST_SKIP() << "needs 5 GiB of disk under " << folder << ", " << (available >> 20) << " MiB free";
  }
  writeIges(folder + "/in.igs", {face}, false, [](const Handle(IGESData_IGESModel) & model) {
    // The array is sized and filled before the definition joins the model, so it holds the
    // surface's entities and not the definition itself.
    Handle(IGESData_HArray1OfIGESEntity) members = new IGESData_HArray1OfIGESEntity(1, model->NbEntities());
    for (int i = 1; i <= model->NbEntities(); ++i) members->SetValue(i, model->Entity(i));
    Handle(IGESBasic_SubfigureDef) definition = new IGESBasic_SubfigureDef;
    definition->Init(0, new TCollection_HAsciiString("surface"), members);
    model->AddEntity(definition);
    // All instances share the one definition, which keeps the input small while each instance adds
    // the full surface to the drawing.
    for (int k = 0; k < kInstances; ++k) {
      Handle(IGESBasic_SingularSubfigure) instance = new IGESBasic_SingularSubfigure;
      instance->Init(definition, gp_XYZ(0, 0, 10.0 * k), Standard_False, 1.0);
      model->AddEntity(instance);
    }
  });
  const std::string output = folder + "/out.vno";
  const varno::test::ProgramResult run = runProgram(CADIMPORT_PATH, {folder + "/in.igs", output});
  // The size is taken and the file removed before the checks, so a drawing of about 2 GiB does not
  // stay on disk when one of them fails.
  std::error_code error;
  const std::uintmax_t written = std::filesystem::file_size(output, error);
  std::filesystem::remove(output, error);
  EXPECT_EQ(run.code, kExitSaveFailed);
  // A size above 2^31 shows that the save failed at the limit and not earlier for another reason.
  EXPECT_GT(written, std::uintmax_t{1} << 31) << "the drawing did not reach the limit";
  EXPECT_NE(run.out.find("\nError: unable to save file <" + output + ">\n"), std::string::npos);
  const std::vector<std::string> log = splitLines(readText(folder + "/out.log"));
  ASSERT_FALSE(log.empty());
  // An entity line at the end means that the record count was not written after the failed save.
  EXPECT_EQ(log.back().rfind("Entity ", 0), 0u) << log.back();
}

TEST(IgesRun, FailuresExitWithTheirCodeAndMessages) {
  const std::string folder = freshFolder("driver_failures");
  writeIges(folder + "/good_igs", {squareWire()});
  std::filesystem::create_directories(folder + "/taken");
  // Creates a file of zero bytes.
  std::fclose(std::fopen((folder + "/zero_igs").c_str(), "wb"));
  // 45 bytes that are no IGES file (the IGES reader takes them for an
  // empty model).
  std::vector<std::uint8_t> binary(45);
  // The cast keeps the low eight bits, so the values wrap past 255: i = 7 gives 260, stored as 4.
  // The bytes are the same in each run.
  for (std::size_t i = 0; i < binary.size(); ++i) binary[i] = static_cast<std::uint8_t>(i * 37 + 1);
  writeFile(folder + "/binary_igs", binary);
  // With 260 characters the name alone exceeds the 255 that the log path buffer takes, whatever
  // the length of the folder.
  const std::string longName(260, 'n');

  struct Case {
    const char* what;
    std::string input;
    std::string output;
    int code;
    std::vector<std::string> console;
    bool logWritten;
  };
  // The first four cases fail on the input and the last two on the log, with a good input so that
  // nothing else can fail first. The log cases name the log path in the message, not the drawing
  // path.
  const Case cases[] = {
      {"missing input",
       folder + "/absent_igs",
       folder + "/out1",
       kExitInputUnreadable,
       {"ERREUR sur le fichier <" + folder + "/absent_igs>", "=> Probleme de lecture de ce fichier."},
       false},
      {"input is a folder",
       folder,
       folder + "/out2",
       kExitInputUnreadable,
       {"ERREUR sur le fichier <" + folder + ">", "=> Probleme de lecture de ce fichier."},
       false},
      {"empty input",
       folder + "/zero_igs",
       folder + "/out3",
       kExitInputUnreadable,
       {"ERREUR sur le fichier <" + folder + "/zero_igs>", "=> Probleme de lecture de ce fichier."},
       false},
      {"no IGES sections",
       folder + "/binary_igs",
       folder + "/out4",
       kExitInputUnreadable,
       {"ERREUR sur le fichier <" + folder + "/binary_igs>", "=> Probleme de lecture de ce fichier."},
       false},
      {"log folder missing",
       folder + "/good_igs",
       folder + "/nowhere/out",
       kExitLogNotOpened,
       {"ERREUR sur le fichier <" + folder + "/nowhere/out.log>", "=> Probleme d'ouverture de ce fichier."},
       false},
      {"log path too long",
       folder + "/good_igs",
       folder + "/" + longName,
       kExitLogNotOpened,
       {"ERREUR sur le fichier <" + folder + "/" + longName + ".log>", "=> Probleme d'ouverture de ce fichier."},
       false},
  };
  for (const Case& c : cases) {
    const ImportRun run = runImporter(c.input, c.output);
    EXPECT_EQ(run.exitCode, c.code) << c.what;
    EXPECT_EQ(run.consoleLines(), c.console) << c.what;
    EXPECT_EQ(!run.log.empty(), c.logWritten) << c.what;
    // Neither kind of failure may leave a drawing behind.
    EXPECT_TRUE(run.drawing.empty()) << c.what;
  }

  // The drawing cannot be written over a folder: exit 3, log without count.
  const ImportRun run = runImporter(folder + "/good_igs", folder + "/taken");
  // The log for this run is "taken.log" beside the folder, so it opens normally and only the
  // drawing fails.
  EXPECT_EQ(run.exitCode, kExitSaveFailed);
  const std::vector<std::string> console = run.consoleLines();
  ASSERT_FALSE(console.empty());
  // Only the last line is compared, because the transfer has already printed its own lines by
  // then.
  EXPECT_EQ(console.back(), "Error: unable to save file <" + folder + "/taken>");
  const std::vector<std::string> log = run.logLines();
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back(), "Entity 1 (0,102:0,0,0,0,0,0) - Entite transferee");
}

}  // namespace
}  // namespace varno::iges::test
