/*
 * Keeps the current core in a file-level pointer. Each constructor saves the previous pointer and
 * takes its place, and each destructor puts it back, so cores nest like a stack and Core() returns
 * the newest.
 */
#include "console/core/base/ConsoleCore.h"

#include "console/core/base/LogicEngine.h"

#include <QtGlobal>

namespace {

TConsoleCore* current = nullptr;

} // namespace

TConsoleCore::TConsoleCore() : m_previous(current)
{
    current = this;
}

TConsoleCore::~TConsoleCore()
{
    // the data module still finds this object while it goes
    m_dataModule.reset();
    current = m_previous;
}

TDM& TConsoleCore::MakeDataModule()
{
    m_dataModule.reset();
    m_dataModule = std::make_unique<TDM>();
    return *m_dataModule;
}

TConsoleCore& Core()
{
    if (!current)
        qFatal("The console's core state was reached before it was made.");
    return *current;
}
