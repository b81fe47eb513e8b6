/*
 * Builds the prototype form: a left panel holding the FormGUI list box, and a hidden tab widget.
 * It registers itself with the application before loading its menu bar from
 * LocalActionTableButtons, and it unregisters when destroyed.
 */
#include "console/ui/bars/frm_FORM_GUI.h"

#include "console/ui/bars/FormGUIWidgets.h"
#include "console/ui/main/ConsoleApp.h"
#include "console/ui/widgets/ImageListBox.h"

#include <QHBoxLayout>
#include <QTabWidget>
#include <QVBoxLayout>

Tfrm_FORM_GUI::Tfrm_FORM_GUI(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frm_FORM_GUI"));
    // set before the load: the prototype's rows are written only while it exists
    App().frm_FORM_GUI = this;
    Panel = new QWidget(this);
    Panel->setObjectName(QStringLiteral("Panel1"));
    FormGUI = new ImageListBox(Panel);
    FormGUI->setObjectName(QStringLiteral("FormGUI"));
    FormGUI->SetHeader({});
    FormGUI->SetFooter({});
    auto* panelLayout = new QVBoxLayout(Panel);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    panelLayout->addWidget(FormGUI);
    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    PageControl1->hide();
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Panel);
    // Stretch 1 gives any spare width to the tab widget, while the panel keeps its size hint.
    layout->addWidget(PageControl1, 1);
    // This overload fills the menu bar only, into FormGUI.
    LoadGUIForm(this, PageControl1, FormGUI, LocalActionTableButtons);
}

Tfrm_FORM_GUI::~Tfrm_FORM_GUI()
{
    // Cleared only when the registration is still this form, so a newer prototype's registration
    // is not wiped.
    if (App().frm_FORM_GUI == this)
        App().frm_FORM_GUI = nullptr;
}
