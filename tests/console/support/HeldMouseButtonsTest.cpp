// The release at a test's end: the next test's drag moves with the left button alone.
#include "console/support/HeldMouseButtons.h"

#include <QTabBar>

TEST(HeldMouseButtonsTest, AButtonLeftHeldIsReleasedForWhatFollows)
{
    QTabBar bar;
    bar.addTab("A");
    bar.addTab("B");
    bar.setMovable(true);
    bar.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar));
    // a right press whose release never comes
    QTest::mousePress(&bar, Qt::RightButton, {}, bar.tabRect(0).center());
    ASSERT_EQ(QGuiApplication::mouseButtons(), Qt::RightButton);
    testsupport::releaseHeldMouseButtons();
    EXPECT_EQ(QGuiApplication::mouseButtons(), Qt::NoButton);
    EXPECT_EQ(QTestPrivate::qtestMouseButtons, Qt::NoButton);

    const QPoint from = bar.tabRect(1).center();
    const QPoint to = from - QPoint(bar.tabRect(1).left() - bar.tabRect(0).left(), 0);
    QTest::mousePress(&bar, Qt::LeftButton, {}, from);
    for (int step = 1; step <= 10; ++step)
        QTest::mouseMove(&bar, from + (to - from) * step / 10);
    QTest::mouseRelease(&bar, Qt::LeftButton, {}, to);
    EXPECT_EQ(bar.tabText(0), "B");
}
