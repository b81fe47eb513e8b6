// The silent Enter: Return and Enter typed in a form's single-line edits do their work on the
// form (focus to the next field) and go no further.
#pragma once

class QWidget;

// Hooks the edits of the form that are not hidden at the call; edits made hidden, multi-line
// edits and other controls keep the normal keys.
void BeepOffOnKeyPress(QWidget* Form);
