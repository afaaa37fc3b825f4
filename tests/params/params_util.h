// Helpers shared by the program-level parameter tests.
#pragma once

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QSlider>
#include <QtTest>

#include <array>
#include <cstring>

#include "apphost.h"
#include "globals.h"
#include "ui.h"
#include "uir.h"

namespace params_test {

inline ParaSet ToParaSet(const std::array<uint8_t, 60> &a)
{
    ParaSet p;
    memcpy(&p, a.data(), sizeof p);
    return p;
}

inline std::array<uint8_t, 60> ToBytes(const ParaSet &p)
{
    std::array<uint8_t, 60> a;
    memcpy(a.data(), &p, sizeof p);
    return a;
}

inline ParaSet SimRam() { return ToParaSet(apphost::sim()->ramParams()); }
inline ParaSet SimEeprom() { return ToParaSet(apphost::sim()->eepromParams()); }
inline void SetSimRam(const ParaSet &p) { apphost::sim()->setRamParams(ToBytes(p)); }
inline void SetSimEeprom(const ParaSet &p) { apphost::sim()->setEepromParams(ToBytes(p)); }

inline bool Same(const ParaSet &a, const ParaSet &b) { return memcmp(&a, &b, sizeof a) == 0; }

// The panel that holds a control (main panel or a page), for the toolkit calls.
inline int PanelOf(int control)
{
    if (control >= PARA1_RING_EVALMODE && control <= PARA1_NUM_TOLLOW_MM) return pPara1;
    if (control >= PARA2_SLIDE_POWER && control <= PARA2_RING_POWERMODE) return pPara2;
    if (control >= PARA3_RING_TRIGMODE && control <= PARA3_RING_INTTRIG) return pPara3;
    if (control >= CAL1_CHK_ACTIVATE && control <= CAL1_BTN_FACTORY) return pCal1;
    if (control >= REC_STR_FILE && control <= REC_STATUS) return pRec;
    if (control >= CONN_RING_COMTYPE && control <= CONN_LOG) return pConn;
    return pPA;
}

// Brings the control's page to the front, as a user would before using it.
inline void ShowPageOf(int control)
{
    const int panel = PanelOf(control);
    const int pages[6] = {pPara1, pPara2, pPara3, pCalib, pRec, pConn};
    for (int i = 0; i < 6; i++)
        if (pages[i] == panel) SetActiveTabPage(pPA, PANEL_TAB_MAIN, i);
    if (panel == pCal1) {
        SetActiveTabPage(pPA, PANEL_TAB_MAIN, 3);
        SetActiveTabPage(pCalib, CALIB_TAB, 0);
    }
    QTest::qWait(5);
}

inline int IntOf(int control)
{
    int v = 0;
    GetCtrlVal(PanelOf(control), control, &v);
    return v;
}

inline double RealOf(int control)
{
    double v = 0;
    GetCtrlVal(PanelOf(control), control, &v);
    return v;
}

// Displays round to their decimals.
inline bool Near(double actual, double expected, double tolerance = 0.0006)
{
    return qAbs(actual - expected) <= tolerance;
}

inline bool Dimmed(int control) { return !apphost::W(control)->isEnabled(); }
inline bool Shown(int control) { return !apphost::W(control)->isHidden(); }

// Item values of a ring, in list order.
inline QList<int> RingValues(int control)
{
    QList<int> values;
    auto *combo = qobject_cast<QComboBox *>(apphost::W(control));
    for (int i = 0; combo && i < combo->count(); i++) values << combo->itemData(i).toInt();
    return values;
}

// Selects a ring item with the arrow keys, as a user would in a long list
// (each step is a user selection of its own).
inline void ChooseByKeys(int control, int value)
{
    auto *combo = qobject_cast<QComboBox *>(apphost::W(control));
    QVERIFY(combo);
    const int index = combo->findData(value);
    QVERIFY(index >= 0);
    combo->setFocus();
    for (int guard = 0; combo->currentIndex() != index && guard < 200; guard++) {
        QTest::keyClick(combo, combo->currentIndex() < index ? Qt::Key_Down : Qt::Key_Up);
    }
}

// A user's keyboard step on a slider, ending on `value` (set one step away first).
inline void SlideByKey(int control, int sliderPosition, bool up)
{
    auto *sl = qobject_cast<QSlider *>(apphost::W(control));
    QVERIFY(sl);
    sl->blockSignals(true);
    sl->setValue(up ? sliderPosition - sl->singleStep() : sliderPosition + sl->singleStep());
    sl->blockSignals(false);
    sl->setFocus();
    QTest::keyClick(sl, up ? Qt::Key_Right : Qt::Key_Left);
}

inline QString HelpText()
{
    char text[1024] = "";
    GetCtrlVal(pPH, HELP_TEXT, text, sizeof text);
    return QString::fromLatin1(text);
}

}  // namespace params_test
