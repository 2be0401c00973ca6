// SPDX-License-Identifier: Apache-2.0
#include "metafile/metafile_translator.h"

#include "metafile/translator_records.h"

namespace varno::metafile {

using platform::EmfRecord;

// Routes each metafile record to the method that handles its type and keeps the state that links
// the two walks. The loading calls beginPass before each walk and then translateRecord for each
// record, which offers it to the state, shape and object groups in turn until one claims it. The
// groups share the device state, the object table and the current pass, so a record's effect
// depends on those before it. A refused write sets a flag that ends the walk.
void MetafileTranslator::beginPass(Pass pass) {
  pass_ = pass;
  // The current position moves in both walks (the measuring needs it where
  // text and arcs start from it); the writing walk starts from where the
  // measuring one did.
  if (pass == Pass::Measure) {
    firstPoint_ = true;
    walkStartPosition_ = state_.currentPosition;
    walkStartFigure_ = figureStart_;
  } else {
    // Only these two are put back. The object table and the mapping start the writing walk as the
    // measuring walk left them, until the repeated records set them again.
    state_.currentPosition = walkStartPosition_;
    figureStart_ = walkStartFigure_;
  }
}

void MetafileTranslator::checkWritten(std::int32_t result) {
  // The flag is never cleared here, not even by beginPass, so one refusal holds for the rest of
  // the translation.
  if (result < 0) failed_ = true;
}

int MetafileTranslator::translateRecord(const EmfRecord& record) {
  if (failed_) return 0;
  // A group returns true for a type it knows even when the record is too short to use, so the
  // later groups are not tried. A type that none of them knows is passed over and the walk goes
  // on.
  if (!stateRecord(record) && !shapeRecord(record)) static_cast<void>(objectRecord(record));
  // Tested again because this very record may have been the one refused.
  return failed_ ? 0 : 1;
}

// The header, the mapping and the saved states: both passes.
bool MetafileTranslator::stateRecord(const EmfRecord& record) {
  switch (record.type) {
    case kEmrHeader: header(record); return true;
    case kEmrSetWindowExtEx:
    case kEmrSetWindowOrgEx:
    case kEmrSetViewportExtEx:
    case kEmrSetViewportOrgEx: setExtentOrOrigin(record); return true;
    case kEmrScaleViewportExtEx:
    case kEmrScaleWindowExtEx: scaleExtent(record); return true;
    case kEmrSetMapMode:
      // The value follows the 8 bytes of record type and size, so 12 bytes are needed to read it.
      if (record.size >= 12) {
        state_.mapMode = format::loadI32(record.data + 8);
        // The scales and offsets that mapPoint uses are stored, not derived per point, so a new
        // mode has no effect until they are recomputed.
        remap();
      }
      return true;
    case kEmrSetWorldTransform:
    case kEmrModifyWorldTransform: worldTransform(record); return true;
    case kEmrSaveDc: saveState(); return true;
    case kEmrRestoreDc: restoreState(record); return true;
    case kEmrSetArcDirection:
      // Any value other than kArcClockwise selects counterclockwise.
      if (record.size >= 12) state_.clockwise = format::loadU32(record.data + 8) == kArcClockwise;
      return true;
    case kEmrSetTextAlign:
      if (record.size >= 12) state_.textAlign = format::loadU32(record.data + 8);
      return true;
    case kEmrSetTextColor:
      if (record.size >= 12) state_.textColour = format::nearestColour(format::loadU32(record.data + 8));
      return true;
    default: return false;
  }
}

// Records that draw: measured in pass 1, written in pass 2.
bool MetafileTranslator::shapeRecord(const EmfRecord& record) {
  switch (record.type) {
    case kEmrPolyBezier:
    case kEmrPolygon:
    case kEmrPolyline:
    case kEmrPolyBezierTo:
    case kEmrPolylineTo:
    case kEmrPolyBezier16:
    case kEmrPolygon16:
    case kEmrPolyline16:
    case kEmrPolyBezierTo16:
    case kEmrPolylineTo16: polyRecord(record); return true;
    case kEmrPolyPolyline:
    case kEmrPolyPolygon:
    case kEmrPolyPolyline16:
    case kEmrPolyPolygon16: polyPolyRecord(record); return true;
    case kEmrMoveToEx: moveTo(record); return true;
    case kEmrLineTo: lineTo(record); return true;
    case kEmrRectangle: rectangle(record); return true;
    case kEmrEllipse: ellipse(record); return true;
    case kEmrArc:
    case kEmrArcTo:
    case kEmrChord:
    case kEmrPie: arcRecord(record); return true;
    case kEmrAngleArc: angleArc(record); return true;
    case kEmrRoundRect: roundRect(record); return true;
    case kEmrPolyDraw:
    case kEmrPolyDraw16: polyDraw(record); return true;
    case kEmrExtTextOutA:
    case kEmrExtTextOutW: extTextOut(record, record.type == kEmrExtTextOutW); return true;
    case kEmrPolyTextOutA:
    case kEmrPolyTextOutW: polyTextOut(record, record.type == kEmrPolyTextOutW); return true;
    case kEmrSmallTextOut: smallTextOut(record); return true;
    case kEmrCloseFigure:
      // The measuring walk claims the record but does nothing with it.
      if (pass_ == Pass::Emit) closeFigure();
      return true;
    default: return false;
  }
}

// Objects (both passes: fonts place text in either) and path brackets
// (pass 2). Everything else leaves the drawing as it is.
bool MetafileTranslator::objectRecord(const EmfRecord& record) {
  switch (record.type) {
    case kEmrCreatePen:
    case kEmrExtCreatePen: createPen(record, record.type == kEmrExtCreatePen); return true;
    case kEmrExtCreateFontIndirectW: createFont(record); return true;
    case kEmrCreateBrushIndirect: createBrush(record); return true;
    case kEmrCreatePalette:
    case kEmrCreateMonoBrush:
    case kEmrCreateDibPatternBrushPt:
      // A full table still accepts an index it already holds. The writing walk relies on this: it
      // creates again the objects that the measuring walk left in the table. With 65536 entries, a
      // known index is overwritten and a new one is dropped.
      if (record.size >= 12 &&
          (objects_.size() < kMaxTableObjects || objects_.count(format::loadU32(record.data + 8)))) {
        TableObject& object = objects_[format::loadU32(record.data + 8)];
        // Clears what a reused index held before, so an old pen or font cannot show through. A
        // palette stays at kind Other.
        object = TableObject{};
        if (record.type != kEmrCreatePalette) {  // a pattern fills; black stands for it
          object.kind = TableObject::Kind::Brush;
          object.brush.colourIndex = converter::kColourBlack;
        }
      }
      return true;
    case kEmrSelectObject: selectObject(record); return true;
    case kEmrDeleteObject:
      // Frees the slot for a new index; an index not in the table is ignored. The device state
      // holds its pen, brush and font by value, so the ones in force outlive their entries.
      if (record.size >= 12) objects_.erase(format::loadU32(record.data + 8));
      return true;
    case kEmrBeginPath:
    case kEmrEndPath:
    case kEmrFillPath:
    case kEmrStrokeAndFillPath:
    case kEmrStrokePath:
    case kEmrEof:
      // Path brackets are tracked by the count of elements written, which has no meaning while
      // measuring.
      if (pass_ == Pass::Emit) pathRecord(record.type);
      return true;
    default: return false;
  }
}

}  // namespace varno::metafile
