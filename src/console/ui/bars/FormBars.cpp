/*
 * Creates a form's two list-box bars and lays them out around its pages. The menu bar sits
 * directly on the form. The button bar lives in its own fixed-height panel, and that panel is
 * returned so the form's layout takes the panel rather than the bar. CreateFormBars makes the
 * form's action list before loading, so LoadGUIForm and later clicks find it among the form's
 * children.
 */
#include "console/ui/bars/FormBars.h"

#include "console/ui/bars/FormGUIWidgets.h"
#include "console/ui/widgets/ImageListBox.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QVBoxLayout>

ImageListBox* CreateButtonBar(QWidget* Form)
{
    auto* panel = new QFrame(Form);
    panel->setObjectName(QStringLiteral("pnFormBTN"));
    panel->setFrameShape(QFrame::NoFrame);
    panel->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* layout = new QHBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* bar = new ImageListBox(panel);
    bar->setObjectName(QStringLiteral("ImageListBoxFormBTN"));
    // One row and a fixed vertical size policy keep the bar a single strip whose height does not
    // grow with the form.
    bar->SetRows(1);
    bar->SetHandsOnUnusedKeys(true);
    bar->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    layout->addWidget(bar);
    return bar;
}

TFormBars CreateFormBars(QWidget* Form, std::span<const TGUIFormEnableAction> FormPushButton, QWidget* PageControlGUI)
{
    TFormBars bars;
    bars.MenuBar = new ImageListBox(Form);
    bars.MenuBar->setObjectName(QStringLiteral("ImageListBoxFormGUI"));
    bars.MenuBar->SetRows(1);
    bars.MenuBar->SetHandsOnUnusedKeys(true);
    bars.MenuBar->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    bars.ButtonBar = CreateButtonBar(Form);
    bars.ButtonPanel = bars.ButtonBar->parentWidget();
    FormActionList(Form);
    LoadGUIForm(Form, PageControlGUI, bars.MenuBar, bars.ButtonBar, nullptr, FormLocalActionTable(Form)->Table,
                FormPushButton);
    return bars;
}

void PlaceBarsAroundPages(QWidget* Form, const TFormBars& Bars, QWidget* Caption, QWidget* Pages)
{
    auto* layout = new QVBoxLayout(Form);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Bars.MenuBar);
    auto* body = new QVBoxLayout;
    body->setContentsMargins(8, 4, 8, 4);
    body->addWidget(Caption);
    body->addWidget(Pages, 1);
    layout->addLayout(body, 1);
    layout->addWidget(Bars.ButtonPanel);
}
