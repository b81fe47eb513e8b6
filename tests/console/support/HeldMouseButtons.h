// A test may end with a mouse button still held: a press whose release a popup would take.
// QTest and the application remember it for the whole process, and every later press, move and
// drag of another test would carry it. Each test therefore ends with every button released.
#pragma once

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QMouseEvent>
#include <QTest>
#include <QWidget>

namespace testsupport {

inline void releaseHeldMouseButtons()
{
    const Qt::MouseButtons held = QTestPrivate::qtestMouseButtons | QGuiApplication::mouseButtons();
    if (held == Qt::NoButton)
        return;
    // takes the releases, so no window a test left behind reacts to them
    class Sink : public QWidget {
    protected:
        void mouseReleaseEvent(QMouseEvent* event) override { event->accept(); }
    } sink;
    for (const Qt::MouseButton button :
         {Qt::LeftButton, Qt::RightButton, Qt::MiddleButton, Qt::BackButton, Qt::ForwardButton})
        if (held.testFlag(button))
            QTest::mouseRelease(&sink, button);
}

class ReleaseHeldMouseButtons : public ::testing::EmptyTestEventListener {
    void OnTestEnd(const ::testing::TestInfo&) override { releaseHeldMouseButtons(); }
};

} // namespace testsupport
