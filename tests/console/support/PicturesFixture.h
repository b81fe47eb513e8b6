// A user database with the suite's picture store, buttons that point at its pictures, and
// pictures made here: each a small square of one colour, told apart by that colour.
#pragma once

#include "console/support/ConsoleFixture.h"
#include "console/support/FixtureScripts.h"

#include <QBuffer>
#include <QColor>
#include <QImage>

// A small square of one colour, stored in the format given.
inline QByteArray picture(const QColor& colour, const char* format = "PNG")
{
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// The colour of a picture's middle, each channel brought to 0, 128 or 255 (JPEG shifts them a
// little); invalid for no picture.
inline QColor colourOf(const QImage& image)
{
    if (image.isNull())
        return QColor();
    const QColor c = image.pixelColor(image.width() / 2, image.height() / 2);
    const auto level = [](int v) { return v < 64 ? 0 : v < 192 ? 128 : 255; };
    return QColor(level(c.red()), level(c.green()), level(c.blue()));
}

class AppGUIPicturesTest : public DataModuleTest {
protected:
    void SetUp() override
    {
        DataModuleTest::SetUp();
        db::Attachment att;
        att.connect(users, testsupport::adminUser(), testsupport::adminPassword());
        ASSERT_NO_FATAL_FAILURE(runFixtureScripts(att, {"app_image.sql"}));
    }

    void addPicture(int imageId, const QVariant& bytes)
    {
        testsupport::runSql(users, "INSERT INTO APP_IMAGE (KLUCZ, IMAGE_ID, ITEM_IMAGE) VALUES (:ID, :ID, :PICTURE)",
                            {{"ID", imageId}, {"PICTURE", bytes}});
    }
    void addCaptionPicture(const QString& caption, const QVariant& bytes)
    {
        testsupport::runSql(users,
                            "INSERT INTO APP_IMAGE (KLUCZ, ITEM_CAPTION, APP_IMAGE) VALUES (1000, :CAPTION, :PICTURE)",
                            {{"CAPTION", caption}, {"PICTURE", bytes}});
    }
    void addButton(int tag, const QVariant& imageId, const char* table = "SYN_GUI_IMAGE")
    {
        testsupport::runSql(users,
                            QStringLiteral("INSERT INTO %1 (KLUCZ, ITEM_TAG, ITEM_IMAGE_ID) VALUES (0, :TAG, :ID)")
                                .arg(QString::fromLatin1(table)),
                            {{"TAG", tag}, {"ID", imageId}});
    }
};
