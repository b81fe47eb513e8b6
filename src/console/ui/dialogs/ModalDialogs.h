// Every modal dialog of the console runs through ExecModal, so that tests can answer it.
#pragma once

#include <QDialog>

#include <functional>

// Runs the dialog modally; with a script set, the script runs once the dialog shows and a
// dialog it leaves open is rejected, so that nothing waits for a user.
int ExecModal(QDialog& Dialog);

// The program is ending: the open modal dialogs are rejected and later ones return at once
// rejected. Reset(false) is for tests.
void EndModalDialogs(bool Ending = true);

// Tests: the answer to the next modal dialogs; an empty function removes it.
using TModalScript = std::function<void(QDialog&)>;
void SetModalScript(TModalScript Script);
