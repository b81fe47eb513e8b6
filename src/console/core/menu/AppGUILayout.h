// The look of a menu or button bar computed from a look record, without widgets: fonts, the
// placement of picture and caption in the buttons, the wrapping of captions, the header and
// footer bars, and the height and docking of the list box and its panel. Everything is measured
// through ITextMetrics.
#pragma once

#include "common/LocalTable.h"
#include "console/core/menu/AppGUI.h"
#include "console/core/menu/TextMetrics.h"

#include <QString>

#include <optional>
#include <utility>

// Where an item's caption stands: in its rectangle from the top, or centred vertically at the
// left or right of the picture.
enum TCaptionPlace { cpTop, cpCenterLeft, cpCenterRight };

// The appearance shared by all items of a list box; positions relative to the item.
struct TItemAppearance {
    int ItemHeight = 50;
    int ItemWidth = 50;
    int ItemVerticalSpacing = 0;
    int ItemHorizontalSpacing = 0;
    int ImageTop = 0;
    int ImageLeft = 0;
    int ImageWidth = 50;
    int ImageHeight = 50;
    TAlign ImageAlign = alNone;
    int ImageMarginLeft = 0;
    int ImageMarginTop = 0;
    int ImageMarginRight = 0;
    int ImageMarginBottom = 0;
    int TextTop = 0;
    int TextLeft = 0;
    int TextWidth = 0;
    int TextHeight = 0;
    TAlign TextAlign = alNone;
    int TextMarginLeft = 0;
    int TextMarginTop = 0;
    int TextMarginRight = 0;
    int TextMarginBottom = 0;
    bool TextVisible = true;
    bool Stretch = true;
    TCaptionPlace CaptionPlace = cpTop;

    bool operator==(const TItemAppearance&) const = default;
};

// A header or footer bar as the record asks for it.
struct TBarSettings {
    bool Visible = false;
    int Height = 25;
    int ButtonSize = 20;
    TNavigatorShape Shape = nsRounded;
    bool NavigatorVisible = false;

    bool operator==(const TBarSettings&) const = default;
};

// For left and right: the measured height; otherwise the measured height times a factor by
// the font's size (room for about three lines). Sizes outside 6 to 12 take the factor of 6 or 12.
int ScaledTextHight(const ITextMetrics& Metrics, const TFontData& Font, TAlign TextAlign);

// The appearance of the buttons of one list box. A picture alignment alCustom is laid out as
// alNone.
TItemAppearance SetButtonProperties(const ITextMetrics& Metrics, int AButtonWidth, int AButtonHeight,
                                    TAlign AImageAlign, bool ATextVisible, TAlign ATextAlign,
                                    const TFontData& ATextFont, int ATextWidth, int ATextHeight);

// The fewest leading characters whose width reaches TextWidth; the whole length when the line
// stays narrower.
int GetMaxLineLenght(const ITextMetrics& Metrics, const TFontData& Font, int TextWidth, const QString& Line);
// The caption in two lines, cut to TextWidth; both empty when the first word does not fit.
std::pair<QString, QString> WrapButtonText(const ITextMetrics& Metrics, const TFontData& Font, int TextWidth,
                                           const QString& Caption);
// The line escaped for HTML, centred within Distance more pixels by non-breaking spaces.
QString CenterTextToHtml(const ITextMetrics& Metrics, const TFontData& Font, int Distance, const QString& Line);
// The HTML caption of a button: beside the picture (left, right) on one line, otherwise wrapped
// into two centred lines; empty for any other alignment.
QString SetButtonCaption(const ITextMetrics& Metrics, const TFontData& TextFont, TAlign TextAlign, int TextWidth,
                         const QString& itCaption);

// ---------------------------------------------------------------------------------------------
// The record's columns per kind

// Header and footer of a list box of the kind from the current row of the record; a kind
// without such columns gets the bar hidden. FormBar: the painting of form bars (uiFormBMF uses
// the form columns there, without bars).
TBarSettings LoadHeaderSettings(const TLocalTable& Settings, TItemGraphicElementType Kind, bool FormBar = false);
TBarSettings LoadFooterSettings(const TLocalTable& Settings, TItemGraphicElementType Kind, bool FormBar = false);

// The whole look of one list box of the kind.
struct TListBoxLook {
    bool HasSettings = false; // false: the kind takes no look (pictures only)
    TFontData Font;
    TBarSettings Header;
    TBarSettings Footer;
    TAlign ImageAlign = alNone;
    TAlign TextAlign = alNone;
    bool TextVisible = false;
    int ItemHeight = 0;
    int ItemWidth = 0;
    int TextWidth = 0;
    int TextHeight = 0;
    TItemAppearance Appearance;
};
TListBoxLook LayoutListBox(const ITextMetrics& Metrics, TItemGraphicElementType Kind, const TLocalTable& Settings,
                           bool FormBar = false);
// The caption a button of that look shows for its action's caption.
QString ButtonCaption(const ITextMetrics& Metrics, const TListBoxLook& Look, const QString& Caption);
// The button shows less than its whole caption (cut into its two lines).
bool ButtonCaptionCut(const ITextMetrics& Metrics, const TListBoxLook& Look, const QString& Caption);
// The button's hint: a cut caption is given whole before it.
QString ButtonHint(const ITextMetrics& Metrics, const TListBoxLook& Look, const QString& Caption, const QString& Hint);

// ---------------------------------------------------------------------------------------------
// Height and docking

enum class TDock { None, Top, Bottom, Left, Right, Fill };

struct TPlacementInput {
    TItemAppearance Appearance;
    TBarSettings Header;
    TBarSettings Footer;
    int Location = 0;    // the form's bar location (uiFormGUI, uiFormBMF) or button location (uiFormBtn)
    int ButtonCount = 0; // the buttons of the bar (uiFormBtn, uiFormBMF)
    bool ParentIsPanel = false;
    bool FormBar = false; // the painting of form bars
};

// What changes; an empty value stays as it is.
struct TPlacement {
    std::optional<int> ListHeight;
    std::optional<int> ListWidth;
    std::optional<TDock> ListDock;
    std::optional<int> PanelHeight;
    std::optional<int> PanelWidth;
    std::optional<TDock> PanelDock;
    std::optional<int> PageControlHeight; // the form's page control, when there is one
    std::optional<int> Columns;
    std::optional<int> Rows;
    bool ExpanderStep = false; // the application menu's expander panel follows

    bool operator==(const TPlacement&) const = default;
};

// The list box of one row: item height + 2 × vertical spacing and the bars shown.
int ListBoxHeight(const TItemAppearance& Appearance, const TBarSettings& Header, const TBarSettings& Footer);
// The panel of a bar: as ListBoxHeight plus the picture's top margin.
int PanelHeight(const TItemAppearance& Appearance, const TBarSettings& Header, const TBarSettings& Footer);
TPlacement GetHeightItemGraphicElementType(TItemGraphicElementType Kind, const TPlacementInput& In);

// The application menu inside its expander panel: the pager's height, the pager's width beside
// the expander button (its left being its distance from the panel's right edge).
struct TExpanderSizes {
    int PagerHeight = 0;
    int PagerWidth = 0;
    bool operator==(const TExpanderSizes&) const = default;
};
TExpanderSizes ExpanderPanelSizes(int ListHeight, int TabHeight, int PanelWidth, int ExpanderSize, int ExpanderLeft);
