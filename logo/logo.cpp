// The brand banner across the top of the main window.
#include "logo/logo.h"

#include "globals.h"
#include "ui.h"
#include "uir.h"

namespace {

// Draws the brand banner on the main panel from a fixed table with one row per brand. ShowLogo
// picks a row, colours the frame, places or hides the picture, then passes each visible text to
// ShowInfoText, which creates a new text control on pPA for it. Company, phone and web texts come
// from the row, the program name and version from globals, so for those two the row gives only the
// places.
struct TextPos {
    int left, top, size;  // size 0: line not shown
};

struct BrandRow {
    // Brand identity: configuration values, kept here in one place.
    const char *company, *phone, *web;
    unsigned int decoColor;
    const char *logoFile;  // nullptr: picture hidden
    int logoTop, logoLeft;
    unsigned int textBg, textFg;
    TextPos companyPos, phonePos, webPos, namePos, versionPos;
};

// Row 1's texts start at fixed places left of its logo (left 700) and must
// end before it.
const BrandRow kRows[4] = {
    {"", "", "", MakeColor(255, 255, 255), nullptr, 0, 0, MakeColor(255, 255, 255), MakeColor(0, 0, 0),
     {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {30, 23, 18}, {190, 28, 12}},
    {"Vantor Sensorik", "Tel. +49 7000 1234-0", "vantor.test", MakeColor(255, 255, 255),
     "logo_vantor.bmp", 10, 700, MakeColor(255, 255, 255), MakeColor(0, 0, 0),
     {585, 10, 12}, {549, 26, 12}, {622, 41, 12}, {30, 23, 18}, {190, 28, 12}},
    {"Kesslin Messtechnik AG", "Tel. +41 (0)61 555 12 34", "www.kesslin.example", MakeColor(0, 128, 255),
     "logo_kesslin.bmp", 10, 300, MakeColor(0, 128, 255), MakeColor(255, 255, 255),
     {15, 10, 11}, {15, 25, 11}, {15, 40, 11}, {300, 35, 18}, {460, 42, 11}},
    {"Orbelec Industrial Optics", "Tel. +33 (0)4 00 00 12 34", "www.orbelec.example", MakeColor(255, 255, 255),
     "logo_orbelec.bmp", 7, 680, MakeColor(255, 255, 255), MakeColor(128, 128, 128),
     {15, 14, 11}, {15, 30, 11}, {15, 44, 11}, {270, 38, 18}, {430, 44, 12}},
};

}  // namespace

void ShowInfoText(const char *text, unsigned int bgColor, unsigned int textColor, int left, int top, int pointSize)
{
    // Takes top before left, the reverse of TextPos: row 1's phone line, {549, 26, 12}, is created
    // at top 26, left 549.
    int ctrl = NewCtrlTextMsg(pPA, "", top, left);
    // A negative handle means no control was made, so there is nothing to set up.
    if (ctrl < 0) return;
    SetCtrlAttribute(pPA, ctrl, ATTR_TEXT_FONT, "NIDialog");
    SetCtrlAttribute(pPA, ctrl, ATTR_TEXT_BGCOLOR, (int)bgColor);
    SetCtrlAttribute(pPA, ctrl, ATTR_TEXT_COLOR, (int)textColor);
    SetCtrlAttribute(pPA, ctrl, ATTR_TEXT_POINT_SIZE, pointSize);
    SetCtrlAttribute(pPA, ctrl, ATTR_TOOLTIP_TEXT, szSoftBuildDate);
    SetCtrlVal(pPA, ctrl, text);
}

void ShowLogo(int row)
{
    // The bound must match kRows, whose valid indexes are 0 to 3; other values leave the banner as
    // it is.
    if (row < 0 || row > 3) return;
    const BrandRow &r = kRows[row];
    SetCtrlAttribute(pPA, PANEL_DECO_BANNER, ATTR_FRAME_COLOR, (int)r.decoColor);
    if (!r.logoFile) {
        SetCtrlAttribute(pPA, PANEL_PIC_LOGO, ATTR_VISIBLE, 0);
    } else {
        SetCtrlAttribute(pPA, PANEL_PIC_LOGO, ATTR_CTRL_TOP, r.logoTop);
        SetCtrlAttribute(pPA, PANEL_PIC_LOGO, ATTR_CTRL_LEFT, r.logoLeft);
        DisplayImageFile(pPA, PANEL_PIC_LOGO, r.logoFile);
    }
    const struct {
        const char *text;
        TextPos pos;
    } lines[5] = {{r.company, r.companyPos}, {r.phone, r.phonePos}, {r.web, r.webPos},
                  {szSoftName, r.namePos}, {szVersion, r.versionPos}};
    // Row 0 has size 0 for company, phone and web, so it shows just the name and version.
    for (const auto &l : lines)
        if (l.pos.size > 0) ShowInfoText(l.text, r.textBg, r.textFg, l.pos.left, l.pos.top, l.pos.size);
}
