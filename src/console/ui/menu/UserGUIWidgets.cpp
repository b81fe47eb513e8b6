/*
 * Builds and edits the main window's pager of user menu sections, where each tab page holds one
 * image list box named "APP" plus the page's object name. The loader replaces the pager kept in
 * App().ATabPager, makes a blank first page and then one page per stored section. The button
 * helpers act on the box of the active page, found again by that name. The collector reads every
 * box back into rows, recovering the section from the box name, and the saver writes those rows.
 */
#include "console/ui/menu/UserGUIWidgets.h"

#include "console/core/base/ConsoleCore.h"
#include "console/core/base/LogicEngine.h"
#include "console/ui/main/ConsoleApp.h"
#include "console/ui/menu/AppGUIWidgets.h"
#include "console/ui/widgets/ImageListBox.h"
#include "console/ui/widgets/TabPager.h"
#include "db/Trace.h"

#include <QCoreApplication>
#include <QLayout>
#include <QMetaObject>
#include <QTabBar>
#include <QVBoxLayout>

#include <climits>

namespace {

// the pager's fill, a Windows colour value (blue in the high byte)
QColor winColor(quint32 Value)
{
    // The low byte becomes red, the next green and the third blue; the top byte is dropped. For
    // example, 0x0000FF gives red 255.
    return QColor(int(Value & 0xFF), int((Value >> 8) & 0xFF), int((Value >> 16) & 0xFF));
}

// The item a copy is made of, read before the original goes.
struct TButtonData {
    int Tag = 0;
    QString Hint;
    QString Caption;
};

// moveButton reads these by value before DeleteItem, so the copy outlives the item it came from.
TButtonData dataOf(const ImageListBoxItem* Item)
{
    return {Item->Tag(), Item->Hint(), Item->Caption()};
}

// The picture is not copied; LoadButtonImage loads it again from the tag.
ImageListBoxItem* putButton(ImageListBox* ListBox, int Index, const TButtonData& Data)
{
    ImageListBoxItem* item = ListBox->InsertItem(Index);
    item->SetTag(Data.Tag);
    item->SetHint(Data.Hint);
    item->SetCaption(Data.Caption);
    LoadButtonImage(item);
    return item;
}

// False when there is no active box, no item, or the box already holds that tag, so tags stay
// unique within a box. Anything thrown is traced and reported as false.
bool addButton(TabPager* Pager, int Index, const ImageListBoxItem* Item)
{
    try {
        ImageListBox* box = GetButtonImageListBox(Pager);
        if (!box || !Item || IsButtonExists(Item, box))
            return false;
        putButton(box, Index, dataOf(Item));
        return true;
    } catch (...) {
        // nothing added
        db::TraceError("AddButtonToSection");
        return false;
    }
}

// Steps the selected item by Step and keeps it selected. With items A,B,C, A selected and Step 1:
// from 0, to 1; deleting A leaves B,C, and inserting at 1 gives B,A,C. If C is selected, to is 3,
// which is not below ItemCount, so nothing moves.
bool moveButton(TabPager* Pager, int Step)
{
    try {
        ImageListBox* box = GetButtonImageListBox(Pager);
        if (!box)
            return false;
        const int from = box->ItemIndex();
        const int to = from + Step;
        if (from < 0 || to < 0 || to >= box->ItemCount())
            return false;
        const TButtonData data = dataOf(box->Item(from));
        box->DeleteItem(from);
        putButton(box, to, data);
        box->SetItemIndex(to);
        return true;
    } catch (...) {
        // nothing moved
        db::TraceError("MoveButtonToLeft");
        return false;
    }
}

} // namespace

void LoadUserGraphicInterfaceStructure(QWidget* Form, int UserLogin, TLocalTable& LocalActionTable)
{
    if (!Form)
        return;
    // The old pager goes before the new one is stored, so App().ATabPager never points at a
    // deleted widget.
    delete App().ATabPager.data();
    QWidget* panel = Form->findChild<QWidget*>(QStringLiteral("AppGUIPanel"));
    if (!panel)
        panel = Form;
    auto* pager = new TabPager(panel);
    App().ATabPager = pager;
    pager->setObjectName(QStringLiteral("APP_GUI_TAB_PAGER"));
    pager->hide();
    if (panel->layout())
        panel->layout()->addWidget(pager);
    else
        pager->setGeometry(0, 0, panel->width(), 200);
    pager->setTabPosition(QTabWidget::North);
    pager->SetColor(winColor(16445929));
    pager->SetTabReorder(true);
    pager->tabBar()->setCursor(Qt::PointingHandCursor);
    pager->setCursor(Qt::PointingHandCursor);
    // Hooked only when the form declares an invokable TestMainMenu(); the QPointer skips the call
    // once the form is gone.
    if (Form->metaObject()->indexOfMethod("TestMainMenu()") >= 0) {
        QPointer<QWidget> form(Form);
        QObject::connect(pager, &QTabWidget::currentChanged, Form, [form] {
            if (form)
                QMetaObject::invokeMethod(form, "TestMainMenu");
        });
    }
    // the blank first page: sections go after it
    pager->SetActivePage(new TabPage(pager));

    try {
        // A section that throws stops the loop; the pages created before it remain.
        const QList<TUserGUISection> sections = UserGraphicInterfaceSections(UserLogin, LocalActionTable);
        for (const TUserGUISection& s : sections)
            CreateAppSectionUserGUI(pager, AppGUISectionAsUserString(s.Section), &s.SetTagItem);
    } catch (...) {
        // the pages built so far stay
        db::TraceError("LoadUserGraphicInterfaceStructure");
    }
    try {
        ApplyUserHotKeySettings(UserLogin, LocalActionTable);
    } catch (...) {
        // the standard keys stay
        db::TraceError("LoadUserGraphicInterfaceStructure");
    }
    // The blank first page is shown, not a section.
    pager->SetActivePageIndex(0);
    // Pending layout and paint events run before the form repaints.
    QCoreApplication::processEvents();
    Form->update();
}

// Appends one row per button with a positive tag. ITEM_SECTION_ID is the button's position in its
// box and SECTION_ID is the page index. Rows are appended to whatever Rows already holds.
void CollectUserGraphicInterfaceStructure(const QList<TabPager*>& TabPagers, int UserLogin, TLocalTable& Rows)
{
    for (TabPager* pager : TabPagers) {
        if (!pager)
            continue;
        for (int p = 0; p < pager->PageCount(); ++p) {
            TabPage* page = pager->Page(p);
            if (!page)
                continue;
            for (ImageListBox* box : page->findChildren<ImageListBox*>()) {
                // mid(3, 30) drops the "APP" prefix set in CreateAppSectionUserGUI and leaves the
                // page name.
                const TAppGUISection section = TabNamePageToAppGUISection(box->objectName().mid(3, 30));
                for (int i = 0; i < box->ItemCount(); ++i) {
                    const int tag = box->Item(i)->Tag();
                    if (tag <= 0)
                        continue;
                    Rows.Append();
                    Rows.SetFieldValue(QStringLiteral("UZYTKOWNIK"), UserLogin);
                    Rows.SetFieldValue(QStringLiteral("ITEM_SECTION_CAPTION"), AppGUISectionAsString(section));
                    Rows.SetFieldValue(QStringLiteral("ITEM_TAG"), tag);
                    Rows.SetFieldValue(QStringLiteral("ITEM_SECTION_ID"), i);
                    Rows.SetFieldValue(QStringLiteral("SECTION_ID"), p);
                    Rows.Post();
                }
            }
        }
    }
}

void SaveUserGraphicInterfaceStructure(const QList<TabPager*>& TabPagers, int UserLogin)
{
    try {
        // A fresh table each time, so only the current layout is passed to SaveUserGUIMenuRows.
        TLocalTable rows;
        CreateUserGUIMenuTable(rows);
        CollectUserGraphicInterfaceStructure(TabPagers, UserLogin, rows);
        SaveUserGUIMenuRows(UserLogin, rows);
    } catch (...) {
        // the old rows stay
        db::TraceError("SaveUserGraphicInterfaceStructure");
    }
}

// False on a null pager, an empty caption, or a throw. The active index is read before the page is
// added, so the new page is placed just after the page that was active, and it becomes the active
// page.
bool CreateAppSectionUserGUI(TabPager* Pager, const QString& Caption, const TLocalTable* SetTagItem)
{
    if (!Pager || Caption.isEmpty())
        return false;
    try {
        const int active = Pager->ActivePageIndex();
        auto* page = new TabPage(Pager);
        const QString pageName = TabPageName(Caption);
        page->setObjectName(pageName);
        page->SetCaption(Caption);
        Pager->SetActivePage(page);
        auto* layout = new QVBoxLayout(page);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* box = new ImageListBox(page);
        layout->addWidget(box);
        if (active < Pager->PageCount())
            page->SetPageIndex(active + 1);
        // This name is what GetButtonImageListBox and the collector rely on.
        box->setObjectName(QStringLiteral("APP") + pageName);
        box->SetRows(1);
        box->SetHeader({});
        box->SetFooter({});
        SetBaseValuesTabPage(page);
        SetBaseValuesImageListBox(box);
        box->show();
        if (SetTagItem) {
            // One item per tag, in the order SetTagItemTags gives; hints are switched on only for
            // stored sections.
            for (int tag : SetTagItemTags(*SetTagItem))
                box->AddItem()->SetTag(tag);
            box->SetShowHint(true);
        }
        return true;
    } catch (...) {
        // no page made
        db::TraceError("CreateAppSectionUserGUI");
        return false;
    }
}

// Matches by name among all of the pager's boxes, not by parent, so renaming a page or its box
// breaks the lookup.
ImageListBox* GetButtonImageListBox(TabPager* Pager)
{
    if (!Pager || !Pager->ActivePage())
        return nullptr;
    const QString name = QStringLiteral("APP") + Pager->ActivePage()->objectName();
    for (ImageListBox* box : Pager->findChildren<ImageListBox*>())
        if (box->objectName() == name)
            return box;
    return nullptr;
}

bool AddButtonToSection(TabPager* Pager, int, const ImageListBoxItem* Item)
{
    // The position argument is ignored and INT_MAX is passed as the index.
    return addButton(Pager, INT_MAX, Item);
}

bool InsertButtonToSection(TabPager* Pager, int Position, const ImageListBoxItem* Item)
{
    return addButton(Pager, Position, Item);
}

// Compares tags only, so two items with equal tags count as the same button.
bool IsButtonExists(const ImageListBoxItem* Item, const ImageListBox* ListBox)
{
    if (!Item || !ListBox)
        return false;
    for (int i = 0; i < ListBox->ItemCount(); ++i)
        if (ListBox->Item(i)->Tag() == Item->Tag())
            return true;
    return false;
}

bool DeleteButtonFromSection(TabPager* Pager)
{
    ImageListBox* box = GetButtonImageListBox(Pager);
    // False when nothing is selected.
    if (!box || box->ItemIndex() < 0)
        return false;
    box->DeleteItem(box->ItemIndex());
    return true;
}

bool DropButtonsFromSection(TabPager* Pager)
{
    ImageListBox* box = GetButtonImageListBox(Pager);
    if (!box)
        return false;
    box->ClearItems();
    return true;
}

bool MoveButtonToLeft(TabPager* Pager)
{
    return moveButton(Pager, -1);
}

bool MoveButtonToRight(TabPager* Pager)
{
    return moveButton(Pager, 1);
}

// Appends the section's standard buttons after the existing ones without the duplicate check, then
// repaints with the logged-in user's look (Core().Kod_uzytkownika). True only when the section has
// standard buttons.
bool RestoreButtonsToSection(TabPager* Pager, TLocalTable& LocalActionTable)
{
    try {
        ImageListBox* box = GetButtonImageListBox(Pager);
        if (!box)
            return false;
        const QList<TStandardButton> buttons =
            StandardSectionButtons(TabNamePageToAppGUISection(box->objectName().mid(3, 30)));
        for (const TStandardButton& b : buttons)
            putButton(box, box->ItemCount(), {b.Tag, b.Hint, b.Caption});
        AssignFeaturesImageListBox(box, uiApp, Core().Kod_uzytkownika, LocalActionTable);
        return !buttons.isEmpty();
    } catch (...) {
        // no button restored
        db::TraceError("RestoreButtonsToSection");
        return false;
    }
}

void AssignFeaturesImageListBox(ImageListBox* ListBox, TItemGraphicElementType Kind, int UserLogin,
                                TLocalTable& LocalActionTable)
{
    if (!ListBox)
        return;
    TLocalTable look;
    LoadUserGUISettings(UserLogin, look);
    // painting needs an item to measure; the stand-in goes again afterwards
    ImageListBoxItem* placeholder = ListBox->ItemCount() == 0 ? ListBox->AddItem() : nullptr;
    struct Remove {
        ImageListBox* box;
        ImageListBoxItem* item;
        ~Remove()
        {
            for (int i = 0; item && i < box->ItemCount(); ++i)
                if (box->Item(i) == item)
                    box->DeleteItem(i);
        }
    } remove{ListBox, placeholder};
    PaintUserGraphicInterface(ListBox->parentWidget(), ListBox, Kind, look, LocalActionTable);
}

void LoadButtonImage(ImageListBoxItem* Item)
{
    if (!Item)
        return;
    // An empty result leaves the item's current picture.
    const QByteArray bytes = ButtonImageBytes(Item->Tag());
    if (!bytes.isEmpty())
        Item->LoadPicture(bytes);
}

bool IsTabPageSectionExists(TabPager* Pager, const QString& Caption)
{
    if (!Pager)
        return false;
    // Looks at tab captions, not object names, and ignores case, so "Sales" matches "SALES".
    for (int i = 0; i < Pager->PageCount(); ++i)
        if (Pager->tabText(i).compare(Caption, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}
