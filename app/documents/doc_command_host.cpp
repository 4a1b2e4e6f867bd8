/*
 * Passes a prompt dialog's own modal result back to the caller.
 */
#include "app/documents/doc_command_host.h"

#include "app/documents/doc_prompt_dialogs.h"

namespace vaulder_app {

int DocCommandHost::RunPrompt(CDocPromptDialog& dialog) { return dialog.RunModal(); }

}  // namespace vaulder_app
