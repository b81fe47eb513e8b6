/*
 * Turns the current row of a look record into the layout of one list box, measuring all text
 * through ITextMetrics. LayoutListBox picks the record's column names for the kind with
 * kindColumns, reads font, bars, alignments and sizes through column and intColumn, then
 * SetButtonProperties starts from baseAppearance and hands off to textBelow, besideLeft or
 * textRight by text alignment, or to byPictureAlign by picture alignment. Captions go from
 * ButtonCaption through WrapButtonText and CenterTextToHtml, and ButtonCaptionCut and ButtonHint
 * compare the shown caption with the whole one. GetHeightItemGraphicElementType then turns an
 * appearance and its bars into heights, widths and docking.
 */
#include "console/core/menu/AppGUILayout.h"

#include <algorithm>

namespace {

// The width of one blank in the caption font serves as the spacing S of the layouts and as the
// unit of caption centring.
const QString kBlank = QStringLiteral(" ");
// Non-breaking spaces, so that HTML rendering does not collapse the padding or break the line at
// inner blanks.
const QString kNbsp = QStringLiteral("&nbsp;");

// the column's value on the current row; NULL when the record has no such column or row
QVariant column(const TLocalTable& Settings, const QString& Name)
{
    // An empty name (a column the kind lacks) and a name not in the record both give NULL without
    // reading the table.
    if (Name.isEmpty() || Settings.ColumnIndex(Name) < 0)
        return {};
    try {
        return Settings.FieldByName(Name);
    } catch (const std::exception&) {
        // no current row: NULL, as documented above
        return {};
    }
}

int intColumn(const TLocalTable& Settings, const QString& Name)
{
    // NULL or non-numeric text gives 0, and surrounding blanks are dropped, so " 12 " reads as 12.
    return column(Settings, Name).toString().trimmed().toInt();
}

// The record's column names for one kind of list box, as kindColumns fills them.
struct TKindColumns {
    QString Font; // prefix of _SIZE, _COLOR, _STYLE, _NAME
    QString ImageAlign;
    QString ButtonHeight;
    QString ButtonWidth;
    QString TextWidth; // empty: the button width
    QString TextVisible;
    QString TextAlign;
    QString Header; // prefix of _VISIBLE, _HEIGTH, _BOTTON_HEIGTH, _NAVI_TYPE; empty: none
    QString Footer;
};

// uiApp, uiExp, uiFormGUI and uiFormBtn always have columns, and uiFormBMF only when FormBar is
// set. uiGUImage, uiPopup, uiNotes and uiViewer get none, so LayoutListBox leaves HasSettings
// false for them.
std::optional<TKindColumns> kindColumns(TItemGraphicElementType Kind, bool FormBar)
{
    switch (Kind) {
    case uiApp:
        // The application menu has no text-width column; LayoutListBox uses the button width for
        // it.
        return TKindColumns{"ITEM_APP_MENU_FONT",
                            "IMAGE_APP_MENU_ALING",
                            "ITEM_APP_MENU_BUTTON_HEIGTH",
                            "ITEM_APP_MENU_BUTTON_WIDTH",
                            {},
                            "ITEM_APP_BUTTON_TEXT_VISIBLE",
                            "ITEM_APP_BUTTON_TEXT_ALING",
                            "APP_MENU_HEADER",
                            "APP_MENU_FOOTER"};
    case uiExp:
        return TKindColumns{"ITEM_EXP_MENU_FONT",
                            "IMAGE_EXP_ALING",
                            "ITEM_EXP_MENU_BUTTON_HEIGTH",
                            "ITEM_EXP_MENU_BUTTON_WIDTH",
                            "ITEM_EXP_MENU_BUTTON_TEXT_WIDTH",
                            "ITEM_EXP_BUTTON_TEXT_VISIBLE",
                            "ITEM_EXP_BUTTON_TEXT_ALING",
                            "EXP_MENU_HEADER",
                            "EXP_MENU_FOOTER"};
    case uiFormGUI:
    case uiFormBMF: {
        if (Kind == uiFormBMF && !FormBar)
            return std::nullopt;
        TKindColumns c{"ITEM_FRM_FONT",
                       "IMAGE_FRM_MENU_ALING",
                       "ITEM_FRM_BUTTON_HEIGTH",
                       "ITEM_FRM_BUTTON_WIDTH",
                       "ITEM_FRM_BUTTON_TEXT_WIDTH",
                       "ITEM_FRM_BUTTON_TEXT_VISIBLE",
                       "ITEM_FRM_BUTTON_TEXT_ALING",
                       "HEADER_FRM",
                       "FOOTER_FRM"};
        // uiFormBMF borrows the form columns but clears both bar prefixes, so loadBar returns
        // hidden bars for it.
        if (Kind == uiFormBMF)
            c.Header = c.Footer = QString();
        return c;
    }
    case uiFormBtn:
        return TKindColumns{"ITEM_BTN_FONT",
                            "IMAGE_BTN_MENU_ALING",
                            "ITEM_BTN_BUTTON_HEIGTH",
                            "ITEM_BTN_BUTTON_WIDTH",
                            "ITEM_BTN_BUTTON_TEXT_WIDTH",
                            "ITEM_BTN_BUTTON_TEXT_VISIBLE",
                            "ITEM_BTN_BUTTON_TEXT_ALING",
                            "HEADER_BTN",
                            "FOOTER_BTN"};
    default:
        return std::nullopt;
    }
}

TBarSettings loadBar(const TLocalTable& Settings, const QString& Prefix)
{
    TBarSettings bar;
    // With no prefix or a _VISIBLE column other than 1, the TBarSettings defaults stand: hidden,
    // height 25, button 20, rounded, navigator hidden.
    if (Prefix.isEmpty())
        return bar;
    bar.Visible = IsYes(column(Settings, Prefix + "_VISIBLE"));
    if (!bar.Visible)
        return bar;
    bar.NavigatorVisible = true;
    // A NULL height reads as 0 and replaces the default 25.
    bar.Height = intColumn(Settings, Prefix + "_HEIGTH");
    bar.ButtonSize = intColumn(Settings, Prefix + "_BOTTON_HEIGTH");
    bar.Shape = GetNavigatorButtonType(intColumn(Settings, Prefix + "_NAVI_TYPE"));
    return bar;
}

// factor × 100 by the font's size in points
int heightFactor(int PointSize)
{
    // Indexed by size minus 6, clamped to 6..12: a 14 pt font takes 265 and a 4 pt font takes 295.
    // At 9 pt a measured 16 becomes 16 × 275 / 100 = 44.
    static const int factors[] = {295, 285, 275, 275, 275, 270, 265}; // 6 to 12
    return factors[std::clamp(PointSize, 6, 12) - 6];
}

// the text left, right or beside the picture: the left row of the text alignments
void besideLeft(TItemAppearance& a, int ImgH, int S, int H, bool Visible, int ATextWidth, int ATextHeight,
                int PictureMarginLeft)
{
    // The picture is square (width = ImgH). With text hidden, only the picture's placement changes
    // and the item keeps its base size.
    a.ImageAlign = alLeft;
    a.ImageLeft = 5;
    a.ImageMarginLeft = PictureMarginLeft;
    a.ImageWidth = ImgH;
    if (!Visible)
        return;
    a.TextAlign = alLeft;
    a.TextVisible = true;
    a.TextMarginLeft = 0;
    a.CaptionPlace = cpCenterLeft;
    a.ItemHeight = ImgH + a.ImageMarginBottom + a.ImageMarginTop;
    a.TextLeft = S + ImgH;
    a.TextHeight = ATextHeight;
    a.TextWidth = ATextWidth;
    // Example with margins 5+5+0+5, S 4, H 6, ImgH 32 and text 80: 4 + 21 + 112 = 137.
    // byPictureAlign passes a left margin of 0, which gives 4 lower.
    a.ItemWidth =
        S + (a.ImageMarginLeft + a.ImageMarginRight + a.TextMarginLeft + a.TextMarginRight + H) + (ImgH + a.TextWidth);
}

// the base layout, before the alignments move picture and caption
TItemAppearance baseAppearance(int AButtonWidth, int AButtonHeight, bool ATextVisible, int ATextWidth, int ATextHeight)
{
    TItemAppearance a;
    // The picture is the button less the spacing and the item is the button plus it. A 60×50
    // button with H 6 and V 4 gives a 54×46 picture in a 66×54 item.
    const int V = GetAppItemVerticalSpacing(AButtonHeight);
    const int H = GetAppItemHorizontalSpacing(AButtonWidth);
    a.ItemVerticalSpacing = V;
    a.ItemHorizontalSpacing = H;
    a.ImageTop = 2;
    a.ImageWidth = AButtonWidth - H;
    a.ImageHeight = AButtonHeight - V;
    a.ImageMarginTop = 3;
    a.ImageMarginLeft = 5;
    a.ImageMarginRight = 5;
    a.ImageMarginBottom = 5;
    a.TextVisible = ATextVisible;
    a.TextHeight = ATextHeight;
    a.TextWidth = ATextWidth;
    a.TextMarginTop = 5;
    a.TextMarginLeft = 5;
    a.TextMarginRight = 5;
    a.TextMarginBottom = 0;
    a.ItemHeight = AButtonHeight + V;
    a.ItemWidth = AButtonWidth + H;
    a.Stretch = true;
    return a;
}

// the text aligned to the bottom: the picture above it
void textBelow(TItemAppearance& a, int ImgH, int ImgW, int S, int H, bool ATextVisible, int ATextHeight)
{
    a.ImageAlign = alTop;
    if (ATextVisible) {
        a.ImageMarginTop = 2;
        a.TextMarginTop = 2;
        a.ItemHeight = ImgH + ATextHeight;
        // Here a.TextHeight still holds ATextHeight from baseAppearance, so the picture's bottom
        // margin leaves room for the caption below it.
        a.ImageMarginBottom = a.TextHeight + 15;
        a.TextMarginLeft = 0;
        // The caption starts one blank to the left of the item.
        a.TextLeft = -S;
        a.TextHeight = ATextHeight;
        // This takes the base item width before the last line narrows ItemWidth.
        a.TextWidth = a.ItemWidth;
        a.TextTop = ImgH + a.TextMarginTop - a.TextMarginBottom;
    } else {
        a.ItemHeight = ImgH;
        a.ItemHeight = a.ItemHeight + a.ImageMarginBottom;
    }
    // ImgW + H equals the button width, because ImgW was the button width less H.
    a.ItemWidth = ImgW + H;
}

// the text aligned to the right: the picture keeps its left margin
void textRight(TItemAppearance& a, int ImgH, int S, int H, bool ATextVisible, int ATextHeight)
{
    a.ImageAlign = alRight;
    a.ImageLeft = 5;
    // Unlike besideLeft, the text keeps its base left margin of 5 and ATextWidth from
    // baseAppearance.
    a.ImageWidth = ImgH;
    if (ATextVisible) {
        a.TextAlign = alRight;
        a.TextVisible = true;
        a.CaptionPlace = cpCenterRight;
        a.ItemHeight = ImgH + a.ImageMarginBottom + a.ImageMarginTop;
        a.TextLeft = S + ImgH;
        a.TextHeight = ATextHeight;
        a.ItemWidth = S + (a.ImageMarginLeft + a.ImageMarginRight + a.TextMarginLeft + a.TextMarginRight + H) +
                      (ImgH + a.TextWidth);
    }
}

// any other text alignment: the picture's alignment decides
void byPictureAlign(TItemAppearance& a, TAlign AImageAlign, int ImgH, int S, int H, bool ATextVisible, int ATextWidth,
                    int ATextHeight)
{
    // Reached only for text alignments none, top, client or custom; the caption goes above, below
    // or beside the picture by the picture's side.
    switch (AImageAlign) {
    case alBottom:
        a.ImageAlign = alBottom;
        if (ATextVisible) {
            a.ItemHeight = ImgH + ATextHeight;
            a.TextMarginTop = 0;
            a.TextMarginLeft = 0;
            a.TextLeft = 0;
            a.TextHeight = ATextHeight;
            a.TextWidth = a.ItemWidth;
            a.TextMarginBottom = 5;
            // The caption sits at the top and the picture below it.
            a.TextTop = 0;
            a.ImageMarginTop = 3;
        } else {
            a.ItemHeight = ImgH + a.ImageMarginBottom;
        }
        break;
    case alLeft:
        besideLeft(a, ImgH, S, H, ATextVisible, ATextWidth, ATextHeight, 0);
        break;
    case alRight:
        a.ImageAlign = alRight;
        a.ImageMarginRight = 5;
        a.ImageLeft = 0;
        a.ImageMarginLeft = 0;
        a.ImageWidth = ImgH;
        if (ATextVisible) {
            a.TextAlign = alRight;
            a.TextVisible = true;
            a.TextMarginLeft = 0;
            a.CaptionPlace = cpCenterRight;
            a.ItemHeight = ImgH + a.ImageMarginBottom + a.ImageMarginTop;
            a.TextLeft = S + ImgH;
            a.TextHeight = ATextHeight;
            a.TextWidth = ATextWidth;
            a.ItemWidth = S + (a.ImageMarginLeft + a.ImageMarginRight + a.TextMarginLeft + a.TextMarginRight + H) +
                          (ImgH + a.TextWidth);
        }
        break;
    default: // none, top, client
        a.ImageAlign = alTop;
        if (ATextVisible) {
            a.ItemHeight = ImgH + ATextHeight;
            a.TextMarginLeft = 0;
            a.TextLeft = 0;
            a.TextHeight = ATextHeight;
            a.TextWidth = a.ItemWidth;
            a.TextMarginBottom = 0;
            // The caption sits directly under the picture.
            a.TextTop = ImgH;
            a.ImageMarginTop = 0;
        } else {
            a.ItemHeight = ImgH + a.ImageMarginBottom;
        }
        break;
    }
}

} // namespace

int ScaledTextHight(const ITextMetrics& Metrics, const TFontData& Font, TAlign TextAlign)
{
    const int measured = Metrics.TextHeight(Font);
    // LayoutListBox passes the picture alignment here, not the text alignment. Left and right keep
    // one measured line.
    if (TextAlign == alLeft || TextAlign == alRight)
        return measured;
    // Rounded half to even in hundredths.
    return RoundHalfEven((long long)measured * heightFactor(Metrics.PointSize(Font)), 100);
}

TItemAppearance SetButtonProperties(const ITextMetrics& Metrics, int AButtonWidth, int AButtonHeight,
                                    TAlign AImageAlign, bool ATextVisible, TAlign ATextAlign,
                                    const TFontData& ATextFont, int ATextWidth, int ATextHeight)
{
    // After this, alNone falls to the top-picture layout in byPictureAlign.
    if (AImageAlign == alCustom)
        AImageAlign = alNone;
    TItemAppearance a = baseAppearance(AButtonWidth, AButtonHeight, ATextVisible, ATextWidth, ATextHeight);
    const int H = a.ItemHorizontalSpacing;
    const int ImgH = a.ImageHeight;
    const int ImgW = a.ImageWidth;
    const int S = Metrics.TextWidth(ATextFont, kBlank);
    // The text alignment decides first; only none, top, client and custom defer to the picture
    // alignment.
    switch (ATextAlign) {
    case alBottom:
        textBelow(a, ImgH, ImgW, S, H, ATextVisible, ATextHeight);
        break;
    case alLeft:
        besideLeft(a, ImgH, S, H, ATextVisible, ATextWidth, ATextHeight, 5);
        break;
    case alRight:
        textRight(a, ImgH, S, H, ATextVisible, ATextHeight);
        break;
    default: // the picture's alignment decides
        byPictureAlign(a, AImageAlign, ImgH, S, H, ATextVisible, ATextWidth, ATextHeight);
        break;
    }
    return a;
}

int GetMaxLineLenght(const ITextMetrics& Metrics, const TFontData& Font, int TextWidth, const QString& Line)
{
    // Each prefix is measured in turn. At width 50 with prefixes 12, 24, 36, 48, 60 the result is
    // 5. An empty line gives 0, and a TextWidth of 0 or less gives 1 for any non-empty line.
    for (int n = 1; n <= Line.size(); ++n)
        if (Metrics.TextWidth(Font, Line.left(n)) >= TextWidth)
            return n;
    return int(Line.size());
}

std::pair<QString, QString> WrapButtonText(const ITextMetrics& Metrics, const TFontData& Font, int TextWidth,
                                           const QString& Caption)
{
    QString line1, line2;
    const auto cut = [](const QString& Text, int Count, const QString& Mark) {
        // a negative count keeps nothing, so the mark stands alone
        return Text.left(std::max(0, Count)) + Mark;
    };
    // Only the first blank splits, so every later word goes to the second line.
    const qsizetype blank = Caption.indexOf(QLatin1Char(' '));
    if (blank >= 0) {
        const QString first = Caption.left(blank);
        // If the first word is not narrower than TextWidth, both lines stay empty.
        if (Metrics.TextWidth(Font, first) < TextWidth) {
            line1 = first;
            // The second line is capped at 300 characters before it is measured.
            line2 = Caption.mid(blank + 1).left(300);
            const int fits = GetMaxLineLenght(Metrics, Font, TextWidth, line2);
            if (fits < line2.size())
                line2 = cut(line2, fits - 5, QStringLiteral("..."));
        }
    } else if (Metrics.TextWidth(Font, Caption) < TextWidth) {
        line1 = Caption;
    } else {
        line1 = Caption;
        const int fits = GetMaxLineLenght(Metrics, Font, TextWidth, Caption);
        if (fits < Caption.size())
            line1 = cut(Caption, fits - 2, QStringLiteral("-"));
    }
    return {line1, line2};
}

QString CenterTextToHtml(const ITextMetrics& Metrics, const TFontData& Font, int Distance, const QString& Line)
{
    const QString escaped = Line.toHtmlEscaped();
    if (Distance <= 0)
        return escaped;
    const int blank = Metrics.TextWidth(Font, kBlank);
    // Half the free blanks go on each side: a distance of 40 with a 4-pixel blank gives 5 &nbsp;
    // per side. A zero-width blank gives no padding.
    const int spaces = blank > 0 ? (Distance / blank) / 2 : 0;
    const QString filler = kNbsp.repeated(spaces);
    return filler + QString(escaped).replace(QLatin1Char(' '), kNbsp) + filler;
}

QString SetButtonCaption(const ITextMetrics& Metrics, const TFontData& TextFont, TAlign TextAlign, int TextWidth,
                         const QString& itCaption)
{
    switch (TextAlign) {
    case alLeft:
    case alRight:
        return itCaption.toHtmlEscaped();
    case alNone:
    case alTop:
    case alBottom:
    case alClient:
    case alCustom: {
        const auto [line1, line2] = WrapButtonText(Metrics, TextFont, TextWidth, itCaption);
        const auto centred = [&](const QString& Line) {
            return CenterTextToHtml(Metrics, TextFont, TextWidth - Metrics.TextWidth(TextFont, Line), Line);
        };
        // The first line ends its own paragraph. An empty second line is still padded, across the
        // full width.
        return QStringLiteral("<p>") + centred(line1) + QStringLiteral("</p>") + centred(line2);
    }
    }
    // Reached only for integer values outside the seven alignments.
    return {};
}

TBarSettings LoadHeaderSettings(const TLocalTable& Settings, TItemGraphicElementType Kind, bool FormBar)
{
    const auto c = kindColumns(Kind, FormBar);
    return c ? loadBar(Settings, c->Header) : TBarSettings{};
}

TBarSettings LoadFooterSettings(const TLocalTable& Settings, TItemGraphicElementType Kind, bool FormBar)
{
    const auto c = kindColumns(Kind, FormBar);
    return c ? loadBar(Settings, c->Footer) : TBarSettings{};
}

TListBoxLook LayoutListBox(const ITextMetrics& Metrics, TItemGraphicElementType Kind, const TLocalTable& Settings,
                           bool FormBar)
{
    TListBoxLook look;
    const auto c = kindColumns(Kind, FormBar);
    if (!c)
        return look;
    look.HasSettings = true;
    AssignFontProperties(look.Font, column(Settings, c->Font + "_NAME"), column(Settings, c->Font + "_SIZE"),
                         column(Settings, c->Font + "_COLOR"), column(Settings, c->Font + "_STYLE"));
    look.Header = loadBar(Settings, c->Header);
    look.Footer = loadBar(Settings, c->Footer);

    TAlign A = SetAlignType(intColumn(Settings, c->ImageAlign));
    // Stored as alNone, so look.ImageAlign is never alCustom.
    if (A == alCustom)
        A = alNone;
    look.ImageAlign = A;
    look.TextAlign = SetAlignType(intColumn(Settings, c->TextAlign));
    // Only a stored 1 shows the text.
    look.TextVisible = intColumn(Settings, c->TextVisible) == 1;
    look.TextHeight = ScaledTextHight(Metrics, look.Font, A);
    look.ItemHeight = intColumn(Settings, c->ButtonHeight);
    look.ItemWidth = intColumn(Settings, c->ButtonWidth);
    // The kind's own text-width column applies only when the picture is none, bottom or left, the
    // kind has one, and the kind is not uiApp. Otherwise the button width is used; a uiExp picture
    // at the top, for example, takes the button width.
    const bool besideOrUnder = A == alNone || A == alBottom || A == alLeft;
    look.TextWidth =
        Kind == uiApp || !besideOrUnder || c->TextWidth.isEmpty() ? look.ItemWidth : intColumn(Settings, c->TextWidth);
    look.Appearance = SetButtonProperties(Metrics, look.ItemWidth, look.ItemHeight, A, look.TextVisible, look.TextAlign,
                                          look.Font, look.TextWidth, look.TextHeight);
    return look;
}

QString ButtonCaption(const ITextMetrics& Metrics, const TListBoxLook& Look, const QString& Caption)
{
    // Uses the appearance's text width, which textBelow and the top and bottom picture layouts
    // reset to the item width.
    return SetButtonCaption(Metrics, Look.Font, Look.TextAlign, Look.Appearance.TextWidth, Caption);
}

bool ButtonCaptionCut(const ITextMetrics& Metrics, const TListBoxLook& Look, const QString& Caption)
{
    if (Look.TextAlign == alLeft || Look.TextAlign == alRight)
        return false;
    const auto [line1, line2] = WrapButtonText(Metrics, Look.Font, Look.Appearance.TextWidth, Caption);
    // The two lines are rejoined with one blank and compared with the caption's whitespace
    // simplified. A caption whose first word does not fit yields empty lines and counts as cut.
    return (line2.isEmpty() ? line1 : line1 + QLatin1Char(' ') + line2) != Caption.simplified();
}

QString ButtonHint(const ITextMetrics& Metrics, const TListBoxLook& Look, const QString& Caption, const QString& Hint)
{
    // The hint is kept as it is when the caption shows whole or the hint already equals it.
    // Otherwise the whole caption comes first on its own line, or alone when the hint is blank.
    if (!ButtonCaptionCut(Metrics, Look, Caption) || Hint.trimmed() == Caption.trimmed())
        return Hint;
    return Hint.trimmed().isEmpty() ? Caption : Caption + QStringLiteral("\n") + Hint;
}

int ListBoxHeight(const TItemAppearance& Appearance, const TBarSettings& Header, const TBarSettings& Footer)
{
    // Item 40, V 4, a 25-high header and a hidden footer give 40 + 8 + 25 = 73.
    return Appearance.ItemHeight + 2 * Appearance.ItemVerticalSpacing + (Header.Visible ? Header.Height : 0) +
           (Footer.Visible ? Footer.Height : 0);
}

int PanelHeight(const TItemAppearance& Appearance, const TBarSettings& Header, const TBarSettings& Footer)
{
    return ListBoxHeight(Appearance, Header, Footer) + Appearance.ImageMarginTop;
}

TPlacement GetHeightItemGraphicElementType(TItemGraphicElementType Kind, const TPlacementInput& In)
{
    TPlacement p;
    const TItemAppearance& a = In.Appearance;
    const int H = a.ItemHorizontalSpacing;
    // the panel height rule with its final docking of the list box
    const auto panelRule = [&] {
        if (In.ParentIsPanel)
            p.PanelHeight = PanelHeight(a, In.Header, In.Footer);
        const bool fills = Kind == uiApp || Kind == uiExp || Kind == uiFormGUI || (In.FormBar && Kind == uiFormBMF);
        p.ListDock = fills ? TDock::Fill : TDock::None;
        if (In.FormBar && fills && p.PanelHeight)
            p.PageControlHeight = *p.PanelHeight + 10;
    };
    switch (Kind) {
    case uiApp:
    case uiExp:
        // The menus get only a height. Docking stays unchanged, and only the application menu
        // flags the expander step.
        p.ListHeight = ListBoxHeight(a, In.Header, In.Footer);
        p.ExpanderStep = Kind == uiApp;
        break;
    case uiFormGUI:
        if (!In.ParentIsPanel)
            break;
        // Locations 0 and 1 give a one-column vertical bar of item width + 2H docked left or
        // right. Locations 2 and 3 give a one-row bar docked top or bottom. Any other location
        // changes nothing.
        if (In.Location == 0 || In.Location == 1) {
            p.Columns = 1;
            p.PanelWidth = a.ItemWidth + H * (1 + 1);
            p.ListDock = TDock::Fill;
            p.PanelDock = In.Location == 0 ? TDock::Left : TDock::Right;
        } else if (In.Location == 2 || In.Location == 3) {
            p.Rows = 1;
            panelRule();
            p.PanelDock = In.Location == 2 ? TDock::Top : TDock::Bottom;
        }
        break;
    case uiFormBtn:
        // Location 0 works without a panel; locations 1 to 3 need one.
        if (In.Location < 0 || In.Location > 3 || (In.Location != 0 && !In.ParentIsPanel))
            break;
        panelRule();
        if (In.ParentIsPanel)
            p.PanelDock = In.Location <= 1 ? TDock::Bottom : TDock::Top;
        p.Rows = 1;
        // Four 60-wide buttons with H 6 at location 0 or 1 give 240 + 18 = 258.
        p.ListWidth = In.ButtonCount * a.ItemWidth + (In.Location <= 1 ? 3 : 2) * H;
        p.ListDock = In.Location == 0 || In.Location == 2 ? TDock::Left : TDock::Right;
        break;
    case uiFormBMF:
        // Button-bar form layouts apply only while form bars are painted, with the same location
        // rules as uiFormBtn.
        if (!In.FormBar || In.Location < 0 || In.Location > 3 || (In.Location != 0 && !In.ParentIsPanel))
            break;
        panelRule();
        p.Rows = 1;
        if (In.Location <= 1) {
            if (In.ParentIsPanel)
                p.PanelDock = In.Location == 0 ? TDock::Right : TDock::Bottom;
            p.ListWidth = In.ButtonCount * a.ItemWidth + 3 * H;
            p.ListDock = TDock::Right;
            // The panel takes the list's width only at location 0 inside a panel.
            if (In.Location == 0 && In.ParentIsPanel)
                p.PanelWidth = p.ListWidth;
        } else {
            p.PanelDock = TDock::Top;
            p.ListWidth = In.ButtonCount * a.ItemWidth + 2 * H;
            p.ListDock = In.Location == 2 ? TDock::Left : TDock::Right;
        }
        break;
    default:
        break;
    }
    return p;
}

TExpanderSizes ExpanderPanelSizes(int ListHeight, int TabHeight, int PanelWidth, int ExpanderSize, int ExpanderLeft)
{
    // List 73 with tab 20 gives a pager 100 high. A 300-wide panel with a 24-wide expander at 6
    // gives 300 − 24 − 6 − 10 = 260.
    return {ListHeight + TabHeight + 7, PanelWidth - ExpanderSize - ExpanderLeft - 10};
}
