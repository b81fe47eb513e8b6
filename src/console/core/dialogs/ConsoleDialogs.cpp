/*
 * Routes the console's messages to a registered dialogs object, or prints them to standard error
 * when none is registered. Exceptions thrown while showing a message are traced and then
 * swallowed.
 */
#include "console/core/dialogs/ConsoleDialogs.h"

#include "db/Trace.h"

#include <cstdio>
#include <exception>

namespace {
TConsoleDialogs* g_dialogs = nullptr;
}

void SetConsoleDialogs(TConsoleDialogs* Dialogs)
{
    // The pointer is only stored, not owned; nullptr sends messages back to standard error.
    g_dialogs = Dialogs;
}

TConsoleDialogs* ConsoleDialogs()
{
    return g_dialogs;
}

qint16 Komunikat(const QString& Caption, const QString& Text, const QString& Kind, quint16 Buttons)
{
    try {
        if (g_dialogs)
            return g_dialogs->Komunikat(Caption, Text, Kind, Buttons);
        std::fprintf(stderr, "%s\n", Text.toUtf8().constData());
    } catch (const std::exception&) {
        // a message that cannot be shown answers as its first button
        db::TraceError("Komunikat");
    }
    // Also reached after printing to standard error, so a caller with no dialogs registered gets
    // the first button's answer.
    return 1;
}

void ErrorBox(const QString& Text)
{
    try {
        if (g_dialogs)
            g_dialogs->ErrorBox(Text);
        else
            std::fprintf(stderr, "%s\n", Text.toUtf8().constData());
    } catch (const std::exception&) {
        db::TraceError("ErrorBox");
    }
}
