// SPDX-License-Identifier: Apache-2.0
#include "iges/input_checks.h"

#include <algorithm>
#include <fstream>

#include <IGESBasic_Group.hxx>
#include <IGESBasic_SingularSubfigure.hxx>
#include <IGESBasic_SubfigureDef.hxx>
#include <IGESData_ColorEntity.hxx>
#include <IGESData_HArray1OfIGESEntity.hxx>
#include <IGESData_IGESEntity.hxx>
#include <IGESData_LabelDisplayEntity.hxx>
#include <IGESData_LevelListEntity.hxx>
#include <IGESData_LineFontEntity.hxx>
#include <IGESData_TransfEntity.hxx>
#include <IGESData_ViewKindEntity.hxx>
#include <IGESGeom_CompositeCurve.hxx>
#include <Interface_EntityIterator.hxx>
#include <Interface_Graph.hxx>
#include <gp_XYZ.hxx>

namespace varno::iges {
namespace {

// Screens an IGES file and its model around the transfer. Before reading, the head of the file is
// searched for section records; after reading, the references between entities are walked and each
// entity is rated sound, circular or too deep. The ratings are indexed by entity number, from 1,
// and the same vector later tells releaseCircles which entities to cut loose. That step has to
// follow the last transfer, because the entities lose what they refer to.
constexpr std::size_t kRecordLength = 80;
constexpr std::size_t kSectionColumn = 72;  // column 73, 0-based

bool isSectionLetter(char c) { return c == 'S' || c == 'G' || c == 'D' || c == 'P'; }

// A record whose column 73 holds a section letter followed, in columns 74
// to 80, by blanks and at least one digit.
bool isSectionRecord(const char* record, std::size_t length) {
  // At least 74 characters are needed: the section letter and one column after it.
  if (length <= kSectionColumn + 1 || !isSectionLetter(record[kSectionColumn])) return false;
  bool digit = false;
  // Characters past column 80 are ignored, so a longer line can still match.
  for (std::size_t i = kSectionColumn + 1; i < std::min(length, kRecordLength); ++i) {
    if (record[i] >= '0' && record[i] <= '9') {
      digit = true;
    } else if (record[i] != ' ') {
      return false;
    }
  }
  return digit;
}

}  // namespace

bool hasIgesSections(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::string head(kSectionSearchBytes, '\0');
  in.read(&head[0], static_cast<std::streamsize>(head.size()));
  // A short file ends the read early; cutting to the bytes read keeps the zero padding out of the
  // search.
  head.resize(static_cast<std::size_t>(in.gcount()));
  // Records as lines, ended by LF, CR LF or CR.
  for (std::size_t start = 0; start < head.size();) {
    std::size_t end = head.find_first_of("\r\n", start);
    if (end == std::string::npos) end = head.size();
    if (isSectionRecord(head.data() + start, end - start)) return true;
    // After CR LF the LF begins an empty record, which the length check refuses.
    start = end + 1;
  }
  // Fixed records following each other without line ends.
  for (std::size_t start = 0; start + kRecordLength <= head.size(); start += kRecordLength) {
    if (isSectionRecord(head.data() + start, kRecordLength)) return true;
  }
  return false;
}

// The result has one entry more than the model has entities, so it is not empty even for an empty
// model; importFile's checkReferences relies on this to recognise a failed walk.
std::vector<ReferenceState> referenceStates(const Handle(IGESData_IGESModel) & model, int32_t maxDepth) {
  const int32_t count = model->NbEntities();
  const std::size_t size = static_cast<std::size_t>(count) + 1;
  std::vector<std::vector<int32_t>> references(size);
  const Interface_Graph graph(model, Standard_False);
  for (int32_t i = 1; i <= count; ++i) {
    for (Interface_EntityIterator it = graph.Shareds(model->Value(i)); it.More(); it.Next()) {
      const int32_t j = model->Number(it.Value());
      if (j > 0) references[static_cast<std::size_t>(i)].push_back(j);
    }
  }

  // Depth-first walk without recursion. A reference to an entity still on
  // the walk's path closes a circle; every entity on the path reaches it.
  enum : std::uint8_t { kUnseen, kOnPath, kDone };
  std::vector<std::uint8_t> mark(size, kUnseen);
  std::vector<bool> circular(size, false);
  std::vector<int32_t> depth(size, 0);
  struct Step {
    int32_t entity;
    std::size_t next;
  };
  std::vector<Step> path;
  // Carries a finished entity's result to one that refers to it. Depth is the longest chain of
  // references below an entity, capped at maxDepth + 1: with maxDepth 3, a chain of six entities
  // gets 0, 1, 2, 3, 4, 4 from its end upwards, and 4 already means too deep.
  const auto reach = [&](int32_t from, int32_t to) {
    const std::size_t f = static_cast<std::size_t>(from);
    const std::size_t t = static_cast<std::size_t>(to);
    if (circular[t]) circular[f] = true;
    depth[f] = std::max(depth[f], std::min(depth[t] + 1, maxDepth + 1));
  };
  for (int32_t root = 1; root <= count; ++root) {
    if (mark[static_cast<std::size_t>(root)] != kUnseen) continue;
    mark[static_cast<std::size_t>(root)] = kOnPath;
    path.push_back({root, 0});
    while (!path.empty()) {
      const int32_t entity = path.back().entity;
      const std::vector<int32_t>& list = references[static_cast<std::size_t>(entity)];
      if (path.back().next < list.size()) {
        // The position advances before the push below, which may move the steps in memory.
        const int32_t next = list[path.back().next++];
        const std::uint8_t state = mark[static_cast<std::size_t>(next)];
        if (state == kUnseen) {
          mark[static_cast<std::size_t>(next)] = kOnPath;
          path.push_back({next, 0});
        } else if (state == kOnPath) {
          // An entity that refers to itself also lands here. No depth is needed, since Circular
          // takes precedence over TooDeep.
          circular[static_cast<std::size_t>(entity)] = true;
        } else {
          // An entity shared by several others is walked once; later references reuse its result.
          reach(entity, next);
        }
        continue;
      }
      mark[static_cast<std::size_t>(entity)] = kDone;
      path.pop_back();
      // The entity's flag and depth are final only now, so its referrer takes them here.
      if (!path.empty()) reach(path.back().entity, entity);
    }
  }

  std::vector<ReferenceState> states(size, ReferenceState::Sound);
  for (std::size_t i = 1; i < size; ++i) {
    if (circular[i]) {
      states[i] = ReferenceState::Circular;
    } else if (depth[i] > maxDepth) {
      states[i] = ReferenceState::TooDeep;
    }
  }
  return states;
}

// Handles count references, so entities in a circle would keep each other alive after the model is
// gone. Entities that merely lead to a circle are rated Circular too and are cut as well.
void releaseCircles(const Handle(IGESData_IGESModel) & model, const std::vector<ReferenceState>& states) {
  // An empty states vector gives -1 here, and the loop does not run.
  const int32_t count = std::min(model->NbEntities(), static_cast<int32_t>(states.size()) - 1);
  for (int32_t i = 1; i <= count; ++i) {
    if (states[static_cast<std::size_t>(i)] != ReferenceState::Circular) continue;
    const Handle(IGESData_IGESEntity) entity = model->Entity(i);
    if (entity.IsNull()) continue;
    // The references of the directory entry, which every entity has.
    entity->InitTransf(nullptr);
    entity->InitView(nullptr);
    entity->InitLineFont(nullptr);
    entity->InitLevel(nullptr);
    entity->InitColor(nullptr);
    // InitMisc also sets the line weight, so the current number is passed back to keep it.
    entity->InitMisc(nullptr, nullptr, entity->LineWeightNumber());
    // The entity lists of the kinds that instance or collect others.
    if (const auto definition = Handle(IGESBasic_SubfigureDef)::DownCast(entity)) {
      definition->Init(definition->Depth(), definition->Name(), nullptr);
    } else if (const auto instance = Handle(IGESBasic_SingularSubfigure)::DownCast(entity)) {
      instance->Init(nullptr, gp_XYZ(), Standard_False, 1.0);
    } else if (const auto group = Handle(IGESBasic_Group)::DownCast(entity)) {
      group->Init(nullptr);
    } else if (const auto composite = Handle(IGESGeom_CompositeCurve)::DownCast(entity)) {
      composite->Init(nullptr);
    }
  }
}

}  // namespace varno::iges
