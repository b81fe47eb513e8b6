// What a widget draws as text: the widget is rendered into a device that keeps every text run
// with the place it was drawn at, so a test can read the captions as they reach the screen.
#pragma once

#include <QPaintDevice>
#include <QPaintEngine>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QTextItem>
#include <QTransform>
#include <QWidget>

#include <memory>

namespace testsupport {

struct TDrawnRun {
    QString Text;
    QPointF At; // the start of the run's base line, in the widget's coordinates
};

class TTextRecordingDevice : public QPaintDevice {
public:
    explicit TTextRecordingDevice(QSize Size) : m_size(Size), m_engine(std::make_unique<Engine>(this)) {}

    QList<TDrawnRun> Runs;

    QPaintEngine* paintEngine() const override { return m_engine.get(); }

protected:
    int metric(PaintDeviceMetric Metric) const override
    {
        switch (Metric) {
        case PdmWidth:
            return m_size.width();
        case PdmHeight:
            return m_size.height();
        case PdmWidthMM:
            return m_size.width() * 254 / 960;
        case PdmHeightMM:
            return m_size.height() * 254 / 960;
        case PdmNumColors:
            return 0x7fffffff;
        case PdmDepth:
            return 32;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return 96;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            return int(devicePixelRatioFScale());
        default:
            return 0;
        }
    }

private:
    class Engine : public QPaintEngine {
    public:
        explicit Engine(TTextRecordingDevice* Device) : QPaintEngine(AllFeatures), m_device(Device) {}
        bool begin(QPaintDevice*) override { return true; }
        bool end() override { return true; }
        void updateState(const QPaintEngineState& State) override
        {
            if (State.state() & DirtyTransform)
                m_transform = State.transform();
        }
        void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
        void drawImage(const QRectF&, const QImage&, const QRectF&, Qt::ImageConversionFlags) override {}
        void drawPath(const QPainterPath&) override {}
        void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
        void drawRects(const QRectF*, int) override {}
        void drawLines(const QLineF*, int) override {}
        void drawEllipse(const QRectF&) override {}
        void drawPoints(const QPointF*, int) override {}
        void drawTextItem(const QPointF& At, const QTextItem& Item) override
        {
            m_device->Runs.append({Item.text(), m_transform.map(At)});
        }
        Type type() const override { return User; }

    private:
        TTextRecordingDevice* m_device;
        QTransform m_transform;
    };

    QSize m_size;
    std::unique_ptr<Engine> m_engine;
};

// Every text run the widget draws when it is painted now.
inline QList<TDrawnRun> DrawnText(QWidget* Widget)
{
    TTextRecordingDevice device(Widget->size());
    Widget->render(&device, QPoint(), QRegion(), QWidget::DrawChildren);
    return device.Runs;
}

// The text drawn inside a rectangle, runs in drawing order joined by blanks, the blanks of the
// layout (no-break spaces too) reduced to one.
inline QString DrawnTextIn(const QList<TDrawnRun>& Runs, const QRect& Area)
{
    QStringList parts;
    for (const TDrawnRun& run : Runs)
        if (Area.contains(run.At.toPoint()))
            parts << run.Text;
    return parts.join(QLatin1Char(' ')).replace(QChar(0x00A0), QLatin1Char(' ')).simplified();
}

} // namespace testsupport
