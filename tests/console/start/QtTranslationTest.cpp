// Qt's own texts as the console's user meets them: the context menus of fields and scroll bars
// and the buttons of Qt's standard dialogs.
#include "console/ui/start/QtTranslation.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTranslator>

#include <memory>

namespace {

// the texts of the menu's items, without their shortcuts
QStringList ItemTexts(const QMenu& Menu)
{
    QStringList out;
    for (const QAction* a : Menu.actions()) {
        if (!a->isSeparator())
            out << a->text().section(QLatin1Char('\t'), 0, 0);
    }
    return out;
}

TEST(QtTranslationTest, QtsOwnTextsArePolish)
{
    QLineEdit edit(QStringLiteral("tekst"));
    const std::unique_ptr<QMenu> english(edit.createStandardContextMenu());
    {
        // removed again with it: the other tests see Qt as it comes
        const std::unique_ptr<QTranslator> translator(InstallQtTranslation());
        ASSERT_NE(translator, nullptr);

        const std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
        const QStringList texts = ItemTexts(*menu);
        EXPECT_TRUE(texts.contains(QStringLiteral("S&kopiuj"))) << texts.join(", ").toStdString();
        EXPECT_TRUE(texts.contains(QStringLiteral("Zaznacz wszystko"))) << texts.join(", ").toStdString();
        for (const QString& text : ItemTexts(*english))
            EXPECT_FALSE(texts.contains(text)) << text.toStdString();

        // the scroll bar's menu asks for its texts when it opens
        EXPECT_EQ(QCoreApplication::translate("QScrollBar", "Scroll here"), QStringLiteral("Przewiń tutaj"));
        EXPECT_EQ(QCoreApplication::translate("QScrollBar", "Left edge"), QStringLiteral("Lewa krawędź"));

        QMessageBox box(QMessageBox::Critical, QStringLiteral("Błąd"), QStringLiteral("tekst"),
                        QMessageBox::Ok | QMessageBox::Cancel);
        EXPECT_EQ(box.button(QMessageBox::Cancel)->text(), QStringLiteral("Anuluj"));
    }
    const std::unique_ptr<QMenu> after(edit.createStandardContextMenu());
    EXPECT_EQ(ItemTexts(*after), ItemTexts(*english));
}

} // namespace
