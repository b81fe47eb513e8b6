/*
 * Draws a checkable button as a rounded track with a round knob, which sits at the right when
 * checked and at the left when not, and a bold "TAK" or "NIE" label in the space the knob leaves
 * free. Each toggle triggers a repaint, and TextFollowsState can also keep the button's own text
 * in step with the state.
 */
#include "console/ui/widgets/OnOffSwitch.h"

#include <QPainter>
#include <QPainterPath>

TOnOffSwitch::TOnOffSwitch(const QString& Name, QWidget* parent) : QAbstractButton(parent)
{
    setObjectName(Name);
    setCheckable(true);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // qOverload picks the argument-less update(), so every toggle schedules a repaint and the knob
    // moves at once.
    connect(this, &QAbstractButton::toggled, this, qOverload<>(&QWidget::update));
}

void TOnOffSwitch::TextFollowsState()
{
    const auto follow = [this](bool On) { setText(On ? QStringLiteral("TAK") : QStringLiteral("NIE")); };
    // The text is set here for the current state and then again on every toggle.
    follow(isChecked());
    connect(this, &QAbstractButton::toggled, this, follow);
}

QSize TOnOffSwitch::sizeHint() const
{
    return {70, 25};
}

void TOnOffSwitch::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF track = QRectF(rect()).adjusted(1, 1, -1, -1);
    // A radius of half the height turns both ends of the track into semicircles.
    const qreal radius = track.height() / 2;
    const bool on = isChecked();
    p.setPen(hasFocus() ? QPen(palette().color(QPalette::Highlight), 1.5) : QPen(QColor(0x80, 0x80, 0x80)));
    p.setBrush(on ? QColor(0x3c, 0x9a, 0x4a) : QColor(0xb8, 0xb8, 0xb8));
    p.drawRoundedRect(track, radius, radius);

    const qreal knob = track.height() - 4;
    // Worked example at the 70x25 size hint: the track is 68x23 starting at (1,1), so the knob is
    // 19 wide and its left edge is at 69-19-2=48 when on and at 3 when off.
    const QRectF knobRect(on ? track.right() - knob - 2 : track.left() + 2, track.top() + 2, knob, knob);
    p.setPen(Qt::NoPen);
    p.setBrush(isEnabled() ? Qt::white : QColor(0xe0, 0xe0, 0xe0));
    p.drawEllipse(knobRect);

    QFont f = font();
    f.setBold(true);
    p.setFont(f);
    p.setPen(on ? Qt::white : QColor(0x30, 0x30, 0x30));
    // When on, the label fills the space left of the knob. When off, it runs from 2 px past the
    // knob to 4 px before the track's right end.
    const QRectF text =
        on ? QRectF(track.left() + 4, track.top(), track.width() - knob - 8, track.height())
           : QRectF(knobRect.right() + 2, track.top(), track.right() - knobRect.right() - 6, track.height());
    p.drawText(text, Qt::AlignCenter, on ? QStringLiteral("TAK") : QStringLiteral("NIE"));
}
