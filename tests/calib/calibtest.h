// Helpers of the calibration tests that run the whole program.
#pragma once

#include <QElapsedTimer>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <array>
#include <cstring>
#include <functional>

#include "apphost.h"
#include "globals.h"
#include "ui.h"
#include "uir.h"

namespace calibtest {

// Steps carried out one after the other from a timer, each once its
// condition holds. The acquisition loops block inside the callback that
// started them, so what the user does while RUN is active has to come from
// here; the steps run nested inside the loop's reply wait, as real input does.
class Script {
public:
    struct Step {
        std::function<bool()> ready;
        std::function<void()> act;
    };
    void Add(std::function<bool()> ready, std::function<void()> act) { steps_.append({ready, act}); }
    void Then(std::function<void()> act) { Add([] { return true; }, act); }
    // Starts polling; when the steps have not all run within the limit, STOP
    // is forced so that the test cannot hang.
    void Start(int limitMs = 15000)
    {
        clock_.start();
        limitMs_ = limitMs;
        QObject::connect(&timer_, &QTimer::timeout, [this] { Poll(); });
        timer_.start(20);
    }
    bool Finished() const { return steps_.isEmpty() && !timedOut_; }

private:
    void Poll()
    {
        if (busy_) return;
        if (steps_.isEmpty()) {
            timer_.stop();
            return;
        }
        if (clock_.elapsed() > limitMs_) {
            timedOut_ = true;
            timer_.stop();
            stop_flag = 1;
            return;
        }
        if (!steps_.first().ready()) return;
        busy_ = true;
        Step s = steps_.takeFirst();
        s.act();
        busy_ = false;
    }
    QList<Step> steps_;
    QTimer timer_;
    QElapsedTimer clock_;
    int limitMs_ = 15000;
    bool busy_ = false;
    bool timedOut_ = false;
};

inline void ShowPage(int page)
{
    SetActiveTabPage(pPA, PANEL_TAB_MAIN, page);
    QTest::qWait(10);
}

inline void RightDoubleClick(int control)
{
    QWidget *w = apphost::W(control);
    QTest::mouseDClick(w, Qt::RightButton, {}, w->rect().center());
}

inline bool Enabled(int control)
{
    return apphost::W(control)->isEnabled();
}

inline bool Shown(int control)
{
    return !apphost::W(control)->isHidden();
}

inline double Real(int panel, int control)
{
    double v = 0;
    GetCtrlVal(panel, control, &v);
    return v;
}

inline int Int(int panel, int control)
{
    int v = 0;
    GetCtrlVal(panel, control, &v);
    return v;
}

inline QString TextLine(int line)
{
    char buf[256] = "";
    GetTextBoxLine(pCalib, CALIB_INFOBOX, line, buf, sizeof buf);
    return QString::fromLatin1(buf);
}

// A 512-byte flash page holding a calibration record, the rest erased.
inline std::array<uint8_t, 512> RecordPage(const CalRecord &r)
{
    std::array<uint8_t, 512> page;
    page.fill(0xFF);
    memcpy(page.data(), &r, sizeof r);
    return page;
}

inline CalRecord RecordOf(const std::array<uint8_t, 512> &page)
{
    CalRecord r;
    memcpy(&r, page.data(), sizeof r);
    return r;
}

inline uint32_t RamSlope()
{
    const auto p = apphost::sim()->ramParams();
    uint32_t v;
    memcpy(&v, p.data() + 56, 4);
    return v;
}

}  // namespace calibtest
