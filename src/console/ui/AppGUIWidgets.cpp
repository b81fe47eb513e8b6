/*
 * Applies a user's menu look and button pictures to the console's widgets. The main window's parts
 * are found by object name through partOf, and any that is missing is skipped. LoadUserGUI loads
 * the look record, builds the menu and calls SetUserApplicationGUI. That paints the APPMENU and
 * EXTMENU list boxes through PaintUserGraphicInterface, and then the application tab pager through
 * LoadButtonToTabPager. Pictures come last, in one query per call of GetAllImage. Most steps
 * swallow their exceptions so that a half-built window is still shown, and TEnableControls keeps
 * the action table's controls disabled while it is rebuilt.
 */
#include "console/ui/AppGUIWidgets.h"

#include "console/core/DBFunctions.h"
#include "console/ui/AppActionForm.h"
#include "console/ui/ImageListBox.h"
#include "console/ui/TabPager.h"
#include "console/ui/UserGUIWidgets.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <exception>

namespace {

const char* const kMenuPanel = "AppGUIPanel";
const char* const kBackground = "APPTABGUImage";
const char* const kApplicationPager = "APP_GUI_TAB_PAGER";

// findChild searches recursively and returns the first widget with that name.
QWidget* partOf(QWidget* MainForm, const char* Name)
{
    return MainForm ? MainForm->findChild<QWidget*>(QString::fromLatin1(Name)) : nullptr;
}

void showPart(QWidget* MainForm, const char* Name, bool Visible)
{
    // The main form is repainted even when the part is missing.
    if (QWidget* part = partOf(MainForm, Name)) {
        part->setVisible(Visible);
        part->update();
    }
    if (MainForm)
        MainForm->update();
}

// the list box itself, or those among the widget's descendants
QList<ImageListBox*> listBoxesOf(QWidget* UserGUI)
{
    // A list box passed in directly is used alone; list boxes nested inside it are not searched.
    if (auto* box = qobject_cast<ImageListBox*>(UserGUI))
        return {box};
    return UserGUI ? UserGUI->findChildren<ImageListBox*>() : QList<ImageListBox*>();
}

QSize screenSize()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    // 1024x768 is used when there is no primary screen.
    return screen ? screen->size() : QSize(1024, 768);
}

// one item as large as the screen, no text, no gaps, filling the parent
void makeSinglePicture(ImageListBox* Box)
{
    // Clearing and then adding exactly one item guarantees that Item(0) exists for
    // loadFirstPicture.
    Box->ClearItems();
    Box->AddItem();
    const QSize size = screenSize();
    Box->SetItemWidth(size.width());
    Box->SetItemHeight(size.height());
    Box->SetItemHorizontalSpacing(0);
    Box->SetItemVerticalSpacing(0);
    Box->SetTextVisible(false);
    if (QWidget* parent = Box->parentWidget())
        Box->setGeometry(parent->rect());
}

void loadFirstPicture(ImageListBox* Box, const QByteArray& Bytes)
{
    ImageListBoxItem* item = Box->Item(0);
    // Returns when the box has no items, for example when the caller skipped makeSinglePicture on
    // an empty box.
    if (!item)
        return;
    // Bracketing the load triggers a single relayout and repaint instead of one per change.
    Box->BeginUpdate();
    item->LoadPicture(Bytes);
    Box->EndUpdate();
}

// Keeps the table's controls disabled for the guard's scope, and re-enables them even when an
// exception leaves that scope. Copying is deleted so that each Disable gets exactly one Enable.
struct TEnableControls {
    TLocalTable& Table;
    explicit TEnableControls(TLocalTable& T) : Table(T) { Table.DisableControls(); }
    ~TEnableControls() { Table.EnableControls(); }
    TEnableControls(const TEnableControls&) = delete;
    TEnableControls& operator=(const TEnableControls&) = delete;
};

} // namespace

// ---------------------------------------------------------------------------------------------
// Menu panel and background picture

void HideApplicationMenu(QWidget* MainForm)
{
    showPart(MainForm, kMenuPanel, false);
}

void DisplayApplicationMenu(QWidget* MainForm)
{
    showPart(MainForm, kMenuPanel, true);
}

void HideApplicationSplash(QWidget* MainForm)
{
    showPart(MainForm, kBackground, false);
}

void DisplayApplicationSplash(QWidget* MainForm)
{
    showPart(MainForm, kBackground, true);
}

void HideAllExpandMenuApp(QWidget* UserGUI)
{
    // Widgets may already be partly destroyed while the application closes, so nothing is touched
    // then.
    if (!UserGUI || QCoreApplication::closingDown())
        return;
    for (ImageListBox* box : UserGUI->findChildren<ImageListBox*>()) {
        // Only the first six characters are compared, in upper case, so "ExtTab2" matches and
        // "TABEXT" does not.
        if (box->objectName().left(6).toUpper() != QLatin1String("EXTTAB"))
            continue;
        box->hide();
        // Reparenting places a nested expand menu directly under the form.
        if (box->parentWidget() != UserGUI)
            box->setParent(UserGUI);
        box->SetTransparent(true);
    }
    UserGUI->update();
}

// ---------------------------------------------------------------------------------------------
// Applying the look

void PaintUserGraphicInterface(QWidget*, ImageListBox* GraphicElementType,
                               TItemGraphicElementType ItemGraphicElementType, TLocalTable&,
                               TLocalTable& LocalActionTable)
{
    ImageListBox* box = GraphicElementType;
    // uiGUImage lists return before the cursor and hint are set.
    if (!box || ItemGraphicElementType == uiGUImage)
        return;
    box->setCursor(Qt::PointingHandCursor);
    box->SetShowHint(true);
    // The CONTROL column is looked up once; it applies only to uiFormGUI boxes.
    const bool withControl =
        ItemGraphicElementType == uiFormGUI && LocalActionTable.ColumnIndex(QStringLiteral("CONTROL")) >= 0;
    box->BeginUpdate();
    for (int i = 0; i < box->ItemCount(); ++i) {
        ImageListBoxItem* item = box->Item(i);
        QString caption, hint;
        bool enabled = true;
        // A tag with no row in the action table hides its button, and the item keeps its previous
        // caption.
        if (!SetGUIBottonCaptionHint(caption, hint, enabled, LocalActionTable, item->Tag())) {
            item->SetVisible(false);
            continue;
        }
        item->SetCaption(caption);
        item->SetHint(hint);
        item->SetEnabled(enabled);
        if (withControl)
            item->SetFileName(LocalActionTable.FieldByName(QStringLiteral("CONTROL")).toString());
    }
    box->EndUpdate();
}

void LoadButtonToTabPager(TabPager* Pager, TLocalTable& InputGUISettings, TLocalTable& LocalActionTable)
{
    if (!Pager)
        return;
    // The failure is held so that the pager is still shown and its pictures loaded before the
    // error is raised again.
    std::exception_ptr failure;
    try {
        // The search is recursive, so list boxes inside nested pagers are painted here too.
        for (QWidget* w : Pager->findChildren<QWidget*>()) {
            if (auto* inner = qobject_cast<TabPager*>(w))
                inner->setVisible(true);
            else if (auto* box = qobject_cast<ImageListBox*>(w))
                PaintUserGraphicInterface(Pager, box, GetItemGraphicElementType(box->objectName()), InputGUISettings,
                                          LocalActionTable);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    Pager->show();
    Pager->update();
    // The pager is not a list box, so GetAllImage loads pictures for every list box under it.
    GetAllImage(Pager, LocalActionTable);
    if (failure)
        std::rethrow_exception(failure);
}

void SetUserApplicationGUI(QWidget* AppUserGUI, TLocalTable& InputGUISettings, TLocalTable& LocalActionTable)
{
    if (!AppUserGUI)
        return;
    HideApplicationMenu(AppUserGUI);
    // pop-up list boxes of an earlier painting: freed below
    QStringList popups;
    try {
        ValidSettingsUserGraphicInterface(InputGUISettings);
        // The guard ends when the try block is left, so controls are enabled again before
        // GetAllImage runs.
        TEnableControls disabled(LocalActionTable);
        for (QWidget* w : AppUserGUI->findChildren<QWidget*>()) {
            if (auto* pager = qobject_cast<TabPager*>(w)) {
                pager->setVisible(true);
                continue;
            }
            auto* box = qobject_cast<ImageListBox*>(w);
            if (!box)
                continue;
            // This match is case-sensitive, unlike the upper-cased menu match that follows.
            if (box->objectName().contains(QLatin1String("POPUP"))) {
                popups << box->objectName();
                continue;
            }
            const QString name = box->objectName().toUpper();
            if (name.contains(QLatin1String("APPMENU")) || name.contains(QLatin1String("EXTMENU")))
                PaintUserGraphicInterface(AppUserGUI, box, GetItemGraphicElementType(box->objectName()),
                                          InputGUISettings, LocalActionTable);
        }
        // Looking up by name frees every box with that name, and a name collected twice finds
        // nothing the second time.
        for (const QString& name : popups)
            for (ImageListBox* box : AppUserGUI->findChildren<ImageListBox*>(name))
                delete box;
        HideApplicationSplash(AppUserGUI);
        LoadButtonToTabPager(AppUserGUI->findChild<TabPager*>(QString::fromLatin1(kApplicationPager)), InputGUISettings,
                             LocalActionTable);
    } catch (...) {
        // the window keeps what was painted so far
    }
    try {
        GetAllImage(AppUserGUI, LocalActionTable);
    } catch (...) {
    }
    // The menu panel is shown on every path.
    DisplayApplicationMenu(AppUserGUI);
    // Pending paint events are processed before returning.
    QCoreApplication::processEvents();
}

void LoadUserGUI(QWidget* MainForm, int UserIDLogin, TLocalTable& LocalActionTable)
{
    if (!MainForm)
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The look record is read into this local table and handed on as InputGUISettings.
    TLocalTable local;
    try {
        DisplayApplicationSplash(MainForm);
        TEnableControls disabled(LocalActionTable);
        LoadUserGUISettings(UserIDLogin, local);
        SetUserAccessToSystem(UserIDLogin, LocalActionTable);
        LoadUserGraphicInterfaceStructure(MainForm, UserIDLogin, LocalActionTable);
        // Runs after the structure is built, so it finds the new list boxes.
        SetUserApplicationGUI(MainForm, local, LocalActionTable);
    } catch (...) {
        // whatever was painted stays
    }
    // Runs even after a failure; it swallows its own errors, so the cursor is always restored.
    LoadUserImageBackground(UserIDLogin, MainForm->findChild<ImageListBox*>(QString::fromLatin1(kBackground)));
    QApplication::restoreOverrideCursor();
}

// ---------------------------------------------------------------------------------------------
// Button pictures

void GetAllImage(QWidget* UserGUI, TLocalTable& LocalActionTable)
{
    const QList<ImageListBox*> boxes = listBoxesOf(UserGUI);
    // The query kind comes from the first box's name, and is uiApp when there are no boxes.
    const TItemGraphicElementType kind =
        boxes.isEmpty() ? uiApp : GetItemGraphicElementType(boxes.first()->objectName());
    // Tags of hidden items are collected as well.
    QList<int> tags;
    for (ImageListBox* box : boxes)
        for (int i = 0; i < box->ItemCount(); ++i)
            tags << box->Item(i)->Tag();
    TLocalTable pictures;
    // This line is outside the try, so an error of the query or of the copy reaches the caller.
    CopyData(pictures, *LoadSql(kind, tags, LocalActionTable));
    try {
        // The first exception stops the loop; boxes after it keep their old pictures.
        for (ImageListBox* box : boxes)
            LoadImage(pictures, box);
    } catch (...) {
        // ends the loading silently; the pictures loaded so far stay
    }
}

void LoadImage(TLocalTable& IBQLoadImage, ImageListBox* ItemPicture)
{
    // With no rows or no ITEM_IMAGE column, nothing changes.
    if (!ItemPicture || IBQLoadImage.RecordCount() == 0)
        return;
    const int pictureColumn = IBQLoadImage.ColumnIndex(QStringLiteral("ITEM_IMAGE"));
    if (pictureColumn < 0)
        return;
    ItemPicture->BeginUpdate();
    for (int i = 0; i < ItemPicture->ItemCount(); ++i) {
        try {
            ImageListBoxItem* item = ItemPicture->Item(i);
            // Find returns the first matching row, or a negative value when the tag has none.
            const int row = IBQLoadImage.Find({QStringLiteral("ITEM_TAG")}, {item->Tag()});
            if (row >= 0)
                item->LoadPicture(IBQLoadImage.Value(row, pictureColumn).toByteArray());
        } catch (...) {
            // this item keeps its picture
        }
    }
    ItemPicture->EndUpdate();
}

void LoadImageFromDatabase(const QString& ImageCaption, ImageListBox* AppImage, bool ImageSettingsAssigned)
{
    if (!AppImage)
        return;
    // The box stays hidden while loading and is shown again on every path.
    AppImage->hide();
    try {
        auto q = CreateIBQuery(QStringLiteral("select APP_IMAGE\nfrom  APP_IMAGE\nwhere ITEM_CAPTION = :ITEM_CAPTION"));
        q->setParam(QStringLiteral("ITEM_CAPTION"), ImageCaption);
        q->execute();
        // Only the first row is used; with no row the box is left unchanged.
        if (q->next()) {
            const QByteArray bytes = q->value(0).toByteArray();
            if (!ImageSettingsAssigned)
                makeSinglePicture(AppImage);
            loadFirstPicture(AppImage, bytes);
        }
    } catch (...) {
        // no picture: the list box is shown as it is
    }
    AppImage->show();
    AppImage->update();
}

void LoadUserImageBackground(int UserLogin, ImageListBox* BackgroundImage)
{
    if (!BackgroundImage)
        return;
    try {
        auto q = CreateIBQuery(QStringLiteral("select APP_BACKGROUND_IMAGE, HIDE_EXP_IMAGE_ON_START\n"
                                              "from  SYN_GUI_UZYTKOWNIK\nwhere UZYTKOWNIK = :UZYTKOWNIK"));
        q->setParam(QStringLiteral("UZYTKOWNIK"), UserLogin);
        q->execute();
        const bool found = q->next();
        // Three things are needed: a row, HIDE_EXP_IMAGE_ON_START answered yes, and a non-null
        // picture.
        if (found && IsYes(q->value(1)) && !q->value(0).isNull()) {
            const QByteArray bytes = q->value(0).toByteArray();
            makeSinglePicture(BackgroundImage);
            // Transparency skips the box's background fill, so only the picture covers what is
            // below.
            BackgroundImage->SetTransparent(true);
            loadFirstPicture(BackgroundImage, bytes);
            // Raised above its sibling widgets so the picture is on top.
            BackgroundImage->raise();
            BackgroundImage->show();
            BackgroundImage->update();
        } else {
            BackgroundImage->hide();
        }
    } catch (...) {
        // the list box stays as it was
    }
    // The whole window is repainted in every case, including after an error.
    BackgroundImage->window()->update();
}
