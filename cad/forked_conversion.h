// SPDX-License-Identifier: Apache-2.0
// Converting independent items (the entities or roots of one model file) in
// forked worker processes. The file is read once, in the calling process;
// the workers share that reading copy-on-write, each takes the next item
// nobody has taken, converts it, and writes its elements to a file of its
// own. The calling process then takes the results in item order, so that
// everything it writes is what a run on one process writes.
//
// Memory: each worker converts one item at a time and keeps nothing of it
// once written, so a run holds the read model, and per worker the working
// set of one item; the results wait on disk (TMPDIR, else /tmp, unlinked
// files) and the caller reads them back one item at a time.
//
// A worker that dies (a signal, a crash inside the CAD library) loses only
// the unit it was converting: the calling process converts that unit again,
// in order, as one process would.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "model/element.h"
#include "model/element_list.h"

namespace varno::cad {

// What the conversion of one item hands to the caller.
struct ItemResult {
  int32_t status = 0;       // the driver's own outcome code
  std::string diagnostics;  // the face diagnostics recorded during the conversion
  std::vector<std::unique_ptr<Element>> elements;
};

class FaceDiagnostics;

// Moves the elements of list from position first on into out, in order.
void takeElements(ElementList& list, int32_t first, std::vector<std::unique_ptr<Element>>& out);

// Takes a worker's result into this process: its diagnostics are replayed
// into diagnostics and its elements appended to list, in order. Returns the
// result's status.
int32_t adoptResult(ItemResult& result, FaceDiagnostics& diagnostics, ElementList& list);

using ConvertItem = std::function<void(std::size_t item, ItemResult& result)>;
using TakeItem = std::function<void(std::size_t item, ItemResult& result)>;

struct WorkerReport {
  int started = 0;         // worker processes that ran
  int lost = 0;            // workers that did not end with exit 0
  std::size_t redone = 0;  // items converted again by the caller
};

// Calls convert for every item of every unit in up to `workers` forked
// processes, then take for every item 0 to count - 1 in order in the
// calling process (after convert there for items of no unit). A unit is a
// list of items in increasing order that one worker converts one after the
// other: items whose conversions depend on each other (a library keeping
// what it transferred before) belong to one unit. A unit whose worker died
// before finishing it is converted again here, whole and in order. With
// workers below 2, or when no worker can be started, everything runs here.
WorkerReport convertInWorkers(const std::vector<std::vector<std::size_t>>& units, std::size_t count, int workers,
                              const ConvertItem& convert, const TakeItem& take);

}  // namespace varno::cad
