// SPDX-License-Identifier: Apache-2.0
// What the two pages of `varno view` share: the head, the styles of the
// toolbar and the fields panel, the script that makes toggles and shows a
// record's fields, and the fields of every record.
#pragma once

#include <cstdio>
#include <string>

#include "model/reader/drawing_reader.h"
#include "tools/render/picture.h"

namespace varno::render {

// From <!DOCTYPE html> up to the title's text.
extern const char* const kPageHead;
// The rules of the toolbar (#bar), the stage (#stage), the panel (#panel,
// #picked, #note, #fields), without <style>.
extern const char* const kPageCommonStyle;
// The panel, then the start of the records' script element; the fields
// (writeRecordFields) follow, then "</script>".
extern const char* const kPagePanel;
// Functions of the page's own script: varnoToggle(parent, text, onChange)
// adds a check box to the toolbar; varnoShow(title, seq) fills the panel
// with the record's fields (null seq: nothing there). Without <script>.
extern const char* const kPageCommonScript;

// Text for HTML content: &, < and > escaped.
std::string htmlText(const std::string& s);

// Every record's fields for the page, one line "SEQ<tab>NOTE<tab>JSON"
// each, as `varno dump --json` gives them (arrays cut to kShownItems).
// False with the reader's message at the first damaged record.
[[nodiscard]] bool writeRecordFields(const reader::Drawing& drawing, std::FILE* f, std::string& error);

// For the 2-D page: var varnoPage = {scale, left, top, axes}, the page's
// transform from view coordinates in drawing units to the SVG's units, and
// the names of the view's two axes ("x", "y" from the top; "u", "v" iso).
void writeCursorScript(std::FILE* f, const Picture& picture);

}  // namespace varno::render
