// Between the rich edit's document and the RTF subset the program stores and exchanges.
#ifndef GUI_COMPONENTS_RICH_EDIT_RICH_TEXT_CONVERSION_H
#define GUI_COMPONENTS_RICH_EDIT_RICH_TEXT_CONVERSION_H

#include <QTextDocument>

#include "security_tools/rtf/rtf_document.h"

namespace vaulder_gui {

// Replaces the document's content: a block per paragraph, a fragment per run. A run's format
// sets only what it names (a font, a size, a colour), so that the rest follows the edit's own
// font and palette.
void SetDocumentContent(QTextDocument& document, const vaulder::RtfDocument& content);
// The document's content, with the formats SetDocumentContent sets; everything else (links
// detected in the text, images) is not carried.
vaulder::RtfDocument DocumentContent(const QTextDocument& document);

}  // namespace vaulder_gui

#endif  // GUI_COMPONENTS_RICH_EDIT_RICH_TEXT_CONVERSION_H
