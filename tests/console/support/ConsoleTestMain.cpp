// The console's tests need an application object; windows are offscreen unless told otherwise
// (test discovery runs outside ctest's environment).
#include "console/support/HeldMouseButtons.h"
#include "console/ui/main/ConsoleApp.h"

#include <gtest/gtest.h>

#include <QApplication>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // the state of the tests whose fixtures make no fresh one
    TConsoleApp console;
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new testsupport::ReleaseHeldMouseButtons);
    return RUN_ALL_TESTS();
}
