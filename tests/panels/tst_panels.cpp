// The panel resource file as the program ships it: both panels load from the
// built bundle, every control of the id table exists with its widget class and
// callback, rings carry their item values, ranges and start states are right,
// and at the default window size no visible control covers another or hangs
// outside its page, in the start layout and with every run-time alternative
// shown (video graph, TCP/IP link, max/min group, internal trigger, service mode).
//
// Set LCX_PANEL_SHOTS to a directory to also get a picture of every page.

#include <QtTest>
#include <QtWidgets>

#include <map>
#include <memory>

#include "qcustomplot.h"
#include "ui_form.h"
#include "uir.h"

namespace {

// Returns null both for a file that cannot be opened and for a form LoadUiForm refuses; only the
// refusal logs a reason. initTestCase checks the result before any other test uses it.
std::unique_ptr<QWidget> loadPanel(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return nullptr;
    QString error;
    std::unique_ptr<QWidget> w(LoadUiForm(f.readAll(), nullptr, &error));
    if (!w) qWarning("%s: %s", qPrintable(path), qPrintable(error));
    return w;
}

// Control name -> the widget class and remarks of its comment in uir.h.
struct Declared {
    // Has to equal the class name in the widget's meta-object; a base class is not enough.
    QString cls;
    // The rest of the comment after the class name, searched for words such as "checkable",
    // "read-only" or "scale=10".
    QString remark;
};

// A header that cannot be opened gives an empty map, which the count check in initTestCase then
// catches.
std::map<QString, Declared> declaredControls()
{
    std::map<QString, Declared> out;
    QFile f(QStringLiteral(LCX_UIR_HEADER));
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) return out;
    static const QRegularExpression re(QStringLiteral(R"(X\((\w+)\)\s*/\*\s*(\w+)(.*?)\*/)"));
    for (const QString &line : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'))) {
        const auto m = re.match(line);
        if (m.hasMatch()) out[m.captured(1)] = {m.captured(2), m.captured(3)};
    }
    return out;
}

// The callback contract of the panel resource (control -> callback name).
const std::map<QString, QString> &callbackTable()
{
    // Checked in both directions by callbacksFollowTheContract: a callback added to a form needs a
    // row here, and a row here needs a control that carries it.
    static const std::map<QString, QString> t = {
        {"PANEL_TAB_MAIN", "CC_TABmain"}, {"PANEL_BTN_RUN", "CC_BTNRun"}, {"PANEL_BTN_STOP", "CC_BTNStop"},
        {"PANEL_BTN_VIDEO", "CC_BTNVideo"}, {"PANEL_BTN_RESET", "CC_ButtonReset"}, {"PANEL_BTN_SEND", "CC_BTNSend"},
        {"PANEL_BTN_GET", "CC_BTNGet"}, {"PANEL_RBT_RAM", "CC_RBTRam"}, {"PANEL_RBT_EEPROM", "CC_RBTEeprom"},
        {"PANEL_RBT_FILE", "CC_RBTFile"}, {"PANEL_MMSWITCH", "CC_BINSWmillimeter"},
        {"PANEL_TOGG_ZOOM", "CC_TOGGButtonZoom"}, {"PANEL_TOGG_RAW", "CC_TOGGButtonRaw"},
        {"PANEL_NUM_EBEG", "CC_NEDITEdgeLeft"}, {"PANEL_NUM_EEND", "CC_NEDITEdgeRight"},
        {"PANEL_STRIPCHART", "CC_GRAPHRaw"}, {"PANEL_VIDEOGRAPH", "CC_GRAPHVideo"},
        {"PANEL_DECO_MAXMIN", "CC_DECOmaxmin1"}, {"PANEL_DECO_RUNSTOP", "CC_DECOrunstop"},
        {"PARA1_RING_EVALMODE", "CC_DROPevalmode"}, {"PARA1_RING_TOLMODE", "CC_DROPtolMode"},
        {"PARA1_RING_POLARITY", "CC_DROPpolarity"}, {"PARA1_RING_AVERAGE", "CC_DROPaverage"},
        {"PARA1_RING_ANAMODE", "CC_DROPanaMode"}, {"PARA1_BINSW_OUTMODE", "CC_BINSWoutMode"},
        {"PARA1_RING_ZOOMMODE", "CC_DROPzoomMode"}, {"PARA1_NUM_TOLHIGH", "CC_NEDITToleranceUP"},
        {"PARA1_NUM_TOLLOW", "CC_NEDITToleranceLO"}, {"PARA1_BTN_TEACH", "CC_ButtonTeach"},
        {"PARA1_NUM_TEACH", "CC_NEDITTeach"}, {"PARA2_SLIDE_POWER", "CC_SLIDEpower"},
        {"PARA2_SLIDE_EXPOSURE", "CC_SLIDEIntegrationTime"}, {"PARA2_SLIDE_VTHD", "CC_SLIDEVideoThreshold"},
        {"PARA2_RING_VTHDMODE", "CC_DROPvthdmode"}, {"PARA2_BTN_SAVEVTHD", "CC_CBTNSaveThreshold"},
        {"PARA2_BINSW_TARGET", "CC_BINSWTarget"}, {"PARA2_RING_FILTER", "CC_DROP_FilterType"},
        {"PARA2_RING_LEDSOURCE", "CC_DROPledSource"}, {"PARA2_RING_BGMODE", "CC_DROPbgMode"},
        {"PARA2_RING_POWERMODE", "CC_DROPpowerMode"}, {"PARA3_RING_TRIGMODE", "CC_DROP_TrigMode"},
        {"PARA3_RING_HARDWARE", "CC_DROPhardware"}, {"PARA3_NUM_TRGPIX", "CC_NUMtrgPix"},
        {"PARA3_RING_CCDMODE", "CC_DROPopMode"}, {"PARA3_RING_INTTRIG", "CC_DROPintrgMode"},
        {"CALIB_CAPTION", "CC_TEXTcalibration"}, {"CALIB_BTN_WRITEXF", "CC_WriteXFLASH"},
        {"CALIB_BTN_READXF", "CC_ReadXFLASH"}, {"CALIB_RBT_HEADER", "CC_RBTHeader"},
        {"CALIB_RBT_LOOKUP", "CC_RBTLookup"}, {"CAL1_CHK_ACTIVATE", "CC_CheckActivateCalib"},
        {"CAL1_BTN_ACCEPT", "CC_ButtonAcceptCalib"}, {"CAL1_BTN_SAVE", "CC_ButtonRefreshCalib"},
        {"CAL1_BTN_DISCARD", "CC_ButtonDiscardCalib"}, {"CAL1_BTN_FACTORY", "CC_ButtonGetFactorySettings"},
        {"CAL1_NUM_SLOPE", "CC_NUMslope"}, {"CAL2_RING_HW", "CC_DROPhwchange"},
        {"CAL2_RING_OBJ", "CC_DROPhwchange"}, {"CAL2_PICBTN_CALFILE", "CC_PICBTNcalibfile"},
        {"REC_PICBTN_FILE", "CC_PICBTNrecfile"}, {"REC_RING_RS232MODE", "CC_DROPrs232mode"},
        {"REC_NUM_INTERVAL", "CC_NUMinctime"}, {"REC_NUM_SAMPLES", "CC_NUMsample"},
        {"REC_BTN_START", "CC_CBTNStartRecord"}, {"REC_BTN_STOP", "CC_PICBTNStopRecord"},
        {"CONN_RING_COMTYPE", "CC_DROPComType"}, {"CONN_NUM_COMPORT", "CC_NUMrs232comport"},
        {"CONN_RING_BAUD", "CC_DROPBaudRate"}, {"CONN_BTN_CHANGEBAUD", "CC_CBTNChangeBaudRate"},
        {"CONN_STR_IPADDR", "CC_STRINGipAddress"}, {"CONN_STR_TCPPORT", "CBF_StringPortNumber"},
        {"CONN_BTN_CONNECT", "CC_CBTNTryToConnect"}, {"CONN_BTN_DISCONNECT", "CC_CBTNDisconnect"},
        {"CONN_BTN_ACCEPT", "CC_CBTNAcceptComSetting"}, {"CONN_BTN_GENHWINFO", "CC_CBTNGenerateHWInfoFile"},
        {"CONN_CHK_RECONNECT", "CC_CheckReconnect"},
        {"HELP_TEXT", "CC_TEXThelp"},
    };
    return t;
}

// Controls the program shows and hides at run time, grouped by what it does.
const QStringList kVideoOn = {"PANEL_VIDEOGRAPH", "PANEL_VIDEO_XCAPTION", "PANEL_TOGG_RAW"};
// The On and Off lists of a pair replace each other: at start the Off controls are shown and the
// On controls hidden, and layoutWithEveryAlternativeShown swaps them.
const QStringList kVideoOff = {"PANEL_STRIPCHART", "PANEL_TOGG_ZOOM"};
const QStringList kTcpOn = {"PANEL_IPADDRESS", "CONN_STR_IPADDR", "CONN_IPHELP_ANCHOR", "CONN_STR_TCPPORT",
                            "CONN_TCPONLY"};
const QStringList kTcpOff = {"PANEL_COMPORT", "CONN_NUM_COMPORT", "CONN_RING_BAUD", "CONN_BTN_CHANGEBAUD"};
// This group and the trigger group below have no counterpart to hide; they need free room of their
// own in the layout.
const QStringList kMaxMin = {"PANEL_NUM_ANALOG", "PANEL_NUM_MAX", "PANEL_NUM_MIN", "PANEL_BTN_RESET"};
const QStringList kIntTrig = {"PANEL_NUM_DARKPIX", "PANEL_LED_INTTRIG", "PANEL_INTTRIG_TEXT"};
const QStringList kServiceOn = {"CALIB_BTN_WRITEXF", "CALIB_BTN_READXF", "CALIB_RBT_HEADER", "CALIB_RBT_LOOKUP"};
const QStringList kServiceOff = {"CALIB_INFOBOX"};

// Compares the class name itself, so a derived class does not count: a QLabel is a QFrame to
// qobject_cast, but not here.
bool isExactly(const QObject *o, const char *cls) { return qstrcmp(o->metaObject()->className(), cls) == 0; }

// A tab page is the widget a QTabWidget shows for one tab.
bool isTabPage(const QWidget *w)
{
    // QTabWidget keeps its pages in an inner QStackedWidget, so a page's parent is the stack and
    // its grandparent the tab widget. A stacked widget used on its own does not qualify.
    const QWidget *stack = w->parentWidget();
    return stack && qobject_cast<const QStackedWidget *>(stack) && stack->parentWidget() &&
           qobject_cast<const QTabWidget *>(stack->parentWidget());
}

// Widgets that take room of their own on a page: input, display, caption,
// graph and nested tab controls. Frames only decorate and are left out.
bool isLeaf(const QWidget *w)
{
    // The inner line edit of a spin box passes this test too; leavesOf sorts such parts out.
    return qobject_cast<const QLabel *>(w) || qobject_cast<const QAbstractButton *>(w) ||
           qobject_cast<const QAbstractSpinBox *>(w) || qobject_cast<const QComboBox *>(w) ||
           qobject_cast<const QLineEdit *>(w) || qobject_cast<const QPlainTextEdit *>(w) ||
           qobject_cast<const QSlider *>(w) || qobject_cast<const QCustomPlot *>(w) ||
           qobject_cast<const QTabWidget *>(w);
}

// Finds the nearest page around a widget, starting at its parent. A control in a nested tab
// therefore gets the inner page, and a widget that does not sit below root gets null.
QWidget *pageOf(QWidget *w, QWidget *root)
{
    for (QWidget *p = w->parentWidget(); p; p = p->parentWidget())
        if (p == root || isTabPage(p)) return p;
    return nullptr;
}

// Leaves directly on a page (not inside another leaf such as a spin box or a nested tab).
QList<QWidget *> leavesOf(QWidget *page, QWidget *root)
{
    QList<QWidget *> out;
    // findChildren also descends into nested tab controls, whose widgets belong to another page;
    // the pageOf test below drops them.
    for (QWidget *w : page->findChildren<QWidget *>()) {
        if (w->objectName().isEmpty() || w->objectName().startsWith(QLatin1String("qt_")) || !isLeaf(w)) continue;
        // Visibility is asked relative to the page, so a control counts as shown even while its
        // page is behind another tab.
        if (pageOf(w, root) != page || !w->isVisibleTo(page)) continue;
        bool nested = false;
        // A leaf with another leaf between it and the page is part of that one and takes no room
        // of its own.
        for (QWidget *p = w->parentWidget(); p && p != page; p = p->parentWidget())
            if (isLeaf(p)) nested = true;
        if (!nested) out << w;
    }
    return out;
}

// The rectangle is passed in because callers measure in page coordinates, while the widget's own
// geometry is relative to its parent.
QString describe(const QWidget *w, const QRect &r)
{
    return QStringLiteral("%1 (%2,%3 %4x%5)").arg(w->objectName()).arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

}  // namespace

// The slots share one pair of panels and run in the order they are declared. Those that check the
// start state have to stay ahead of layoutWithEveryAlternativeShown, which leaves the alternatives
// shown.
class PanelsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QWidget> main_;
    // Loaded without a parent, so it is a separate window here and stays hidden until a test shows
    // it.
    std::unique_ptr<QWidget> help_;
    // Filled once in initTestCase and keyed by control name.
    std::map<QString, Declared> declared_;

    // Looks in the main panel first, then in the help panel, and returns null when neither has the
    // name. findChild does not consider the object it is called on, hence the separate test of
    // each root's own name.
    QWidget *w(const QString &name) const
    {
        QWidget *found = main_->objectName() == name ? main_.get() : main_->findChild<QWidget *>(name);
        if (!found && help_) found = help_->objectName() == name ? help_.get() : help_->findChild<QWidget *>(name);
        return found;
    }

    // The platform shows and hides a control together with its caption (the label whose buddy it is).
    void setShown(const QStringList &names, bool on)
    {
        for (const QString &n : names) {
            QWidget *c = w(n);
            // A failed check returns from this helper only; the calling test goes on, already
            // marked as failed.
            QVERIFY2(c, qPrintable(n));
            c->setVisible(on);
            // Captions are found through their buddy link, so a caption without one would stay as
            // it is and turn up in the layout check.
            for (QLabel *l : main_->findChildren<QLabel *>())
                if (l->buddy() == c) l->setVisible(on);
        }
    }

    // Brings the main panel back to its default size with a finished layout; geometry read before
    // this may be out of date. If the contents need more room, the panel stays larger, which
    // checkState looks for.
    void settle()
    {
        main_->resize(780, 548);
        QCoreApplication::processEvents();
        if (QLayout *l = main_->layout()) l->activate();
        QCoreApplication::processEvents();
    }

    // Brings a tab page (and the pages around it) to the front, as a user would.
    void showPage(QWidget *page)
    {
        // Walks outwards, so for a page of CALIB_TAB both that tab and the CALIBRATION page around
        // it are selected. isTabPage guarantees that the grandparent is the QTabWidget the cast
        // expects.
        for (QWidget *p = page; p && p != main_.get(); p = p->parentWidget())
            if (isTabPage(p)) static_cast<QTabWidget *>(p->parentWidget()->parentWidget())->setCurrentWidget(p);
        // Changing tabs can alter the geometry of what is shown, so the layout is finished before
        // anyone measures.
        settle();
    }

    QList<QWidget *> allPages() const
    {
        // The main panel comes first as a page of its own, for the controls outside the tabs;
        // nested tab pages are in the list as well.
        QList<QWidget *> pages{main_.get()};
        for (QWidget *p : main_->findChildren<QWidget *>())
            if (isTabPage(p)) pages << p;
        return pages;
    }

    // Every complaint about one page in the current state.
    QStringList layoutProblems(QWidget *page, const QString &state)
    {
        // Problems are collected instead of failing at the first, so one run lists everything
        // wrong with a page.
        QStringList problems;
        const QString where = state + QLatin1Char('/') + page->objectName() + QStringLiteral(": ");
        struct Box {
            QWidget *w;
            QRect r;
            QString what;
        };
        QList<Box> boxes;
        for (QWidget *leaf : leavesOf(page, main_.get())) {
            // Leaves can have different parents, so their rectangles are mapped to page
            // coordinates before they are compared.
            const QRect r(leaf->mapTo(page, QPoint(0, 0)), leaf->size());
            boxes.push_back({leaf, r, describe(leaf, r)});
            if (!page->rect().contains(r)) problems << where + describe(leaf, r) + " leaves its page";
            // Containers between the leaf and the page cut off whatever reaches beyond them, even
            // where the page itself still has room.
            for (QWidget *p = leaf->parentWidget(); p && p != page; p = p->parentWidget()) {
                const QRect pr(p->mapTo(page, QPoint(0, 0)), p->size());
                if (!pr.contains(r)) problems << where + describe(leaf, r) + " is clipped by " + p->objectName();
            }
            // the platform puts a 50 px value label right of every slider
            if (qobject_cast<QSlider *>(leaf))
                boxes.push_back({leaf, QRect(r.right() + 5, r.y(), 50, r.height()),
                                 leaf->objectName() + " value label"});
            problems << textProblems(leaf, where);
        }
        // Looks at each pair once. Boxes that only touch share no pixel and pass, and the two
        // boxes of one slider are not held against each other. A slider at x 10 with width 200 has
        // right() 209, so its value label covers 214 to 263 and a neighbour starting at 260 on the
        // same row is reported.
        for (int i = 0; i < boxes.size(); ++i)
            for (int j = i + 1; j < boxes.size(); ++j)
                if (boxes[i].r.intersects(boxes[j].r) && boxes[i].w != boxes[j].w)
                    problems << where + boxes[i].what + " overlaps " + boxes[j].what;
        return problems;
    }

    // Estimates for each kind of control the width its text needs and reports those that are
    // narrower. The pixel allowances stand for frame, margins and buttons.
    static QStringList textProblems(QWidget *leaf, const QString &where)
    {
        const QFontMetrics fm(leaf->font());
        const auto tooSmall = [&](int need, const QString &text) {
            return where + leaf->objectName() + QStringLiteral(" is %1 px wide, \"%2\" needs %3")
                                                    .arg(leaf->width())
                                                    .arg(text)
                                                    .arg(need);
        };
        QStringList out;
        if (auto *l = qobject_cast<QLabel *>(leaf)) {
            // A label without text holds a picture or is filled at run time, so there is nothing
            // to measure.
            if (l->text().isEmpty()) return out;
            int need = l->sizeHint().width();
            // The lamp's size follows the height within 6 to 16 px: a label 20 px high gets 14, so
            // it needs the text width + 14 + 8; at 10 px high the lamp is 6, at 30 px it is 16.
            if (l->property("led").toBool())  // the lamp is painted left of the caption
                need = fm.horizontalAdvance(l->text()) + qBound(6, l->height() - 6, 16) + 8;
            if (l->width() < need) out << tooSmall(need, l->text());
            if (l->height() < fm.height()) out << where + l->objectName() + " is too low for its text";
        } else if (auto *b = qobject_cast<QCheckBox *>(leaf)) {
            if (b->width() < b->sizeHint().width()) out << tooSmall(b->sizeHint().width(), b->text());
        } else if (auto *b = qobject_cast<QPushButton *>(leaf)) {
            // Push buttons are held to their text plus 10 px, not to the size hint used for check
            // boxes.
            const int need = fm.horizontalAdvance(b->text()) + 10;
            if (b->width() < need) out << tooSmall(need, b->text());
        } else if (auto *c = qobject_cast<QComboBox *>(leaf)) {
            // The size hint has room for the longest item, which matters only where the user picks
            // from the list; editable boxes are left out.
            if (!c->isEditable() && c->width() < c->sizeHint().width())
                out << tooSmall(c->sizeHint().width(), QStringLiteral("its longest item"));
        } else if (auto *s = qobject_cast<QSpinBox *>(leaf)) {
            // Measures the largest value, capped at 16384: display fields accept 1e9 and more and
            // would otherwise need room for ten digits. A maximum of 256 is measured as "256", one
            // of 65535 as "16384", which has five digits as well.
            const QString t = s->prefix() + QString::number(qMin(s->maximum(), 16384)) + s->suffix();
            const int need = fm.horizontalAdvance(t) + 8 + (s->buttonSymbols() == QAbstractSpinBox::NoButtons ? 0 : 16);
            if (s->width() < need) out << tooSmall(need, t);
        } else if (auto *d = qobject_cast<QDoubleSpinBox *>(leaf)) {
            // textFromValue adds the decimals, so a field with a maximum of 262143 and 4 decimals
            // is measured with a text like "16384.0000".
            const QString t = d->textFromValue(qMin(d->maximum(), 16384.0));
            const int need = fm.horizontalAdvance(t) + 8 + (d->buttonSymbols() == QAbstractSpinBox::NoButtons ? 0 : 16);
            if (d->width() < need) out << tooSmall(need, t);
        }
        return out;
    }

    // Goes through every page in the present state and fails once at the end with all problems.
    // The state name marks the messages and also becomes part of the picture file names.
    void checkState(const QString &state)
    {
        settle();
        QStringList problems;
        // settle() has asked for this size; a different one means the minimum sizes of the
        // contents did not allow it, and the actual size tells how much they need.
        if (main_->size() != QSize(780, 548))
            problems << state + QStringLiteral(": the panel cannot shrink to 780 x 548, it needs %1 x %2")
                                    .arg(main_->width())
                                    .arg(main_->height());
        for (QWidget *page : allPages()) {
            showPage(page);
            problems << layoutProblems(page, state);
        }
        // Back to the first tabs, as the loop above leaves the last page in front.
        static_cast<QTabWidget *>(w("CALIB_TAB"))->setCurrentIndex(0);
        static_cast<QTabWidget *>(w("PANEL_TAB_MAIN"))->setCurrentIndex(0);
        // Decorations surround their groups.
        const std::map<QString, QStringList> groups = {
            {"PANEL_DECO_RUNSTOP", {"PANEL_BTN_RUN", "PANEL_BTN_STOP", "PANEL_BTN_VIDEO"}},
            {"PANEL_DECO_MAXMIN",
             {"PANEL_MAXMIN_TEXT", "PANEL_NUM_ANALOG", "PANEL_NUM_MAX", "PANEL_NUM_MIN", "PANEL_BTN_RESET"}}};
        // geometry() is relative to the parent, so a decoration and its members have to share one
        // for this to hold. Hidden members, such as the max/min fields at start, are passed over.
        for (const auto &[deco, members] : groups)
            for (const QString &m : members)
                if (!w(m)->isHidden() && !w(deco)->geometry().contains(w(m)->geometry()))
                    problems << state + ": " + m + " sticks out of " + deco;
        // The banner strip belongs to the brand texts created at run time.
        for (QWidget *leaf : leavesOf(main_.get(), main_.get()))
            if (leaf->objectName() != QLatin1String("PANEL_PIC_LOGO") && leaf->geometry().top() < 60)
                problems << state + ": " + leaf->objectName() + " reaches into the banner strip";
        // Comes before the verdict, so that a failing state leaves its pictures too.
        shoot(state);
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
    }

    // Does nothing unless LCX_PANEL_SHOTS is set, so ordinary runs write no files.
    void shoot(const QString &state)
    {
        const QString dir = qEnvironmentVariable("LCX_PANEL_SHOTS");
        if (dir.isEmpty()) return;
        QDir().mkpath(dir);
        // start-up shows the first brand row's logo in the banner
        static_cast<QLabel *>(w("PANEL_PIC_LOGO"))
            ->setPixmap(QPixmap(QFileInfo(QStringLiteral(LCX_UIR_FILE)).dir().filePath("logo_vantor.bmp")));
        auto *tab = main_->findChild<QTabWidget *>("PANEL_TAB_MAIN");
        auto *calib = main_->findChild<QTabWidget *>("CALIB_TAB");
        for (int i = 0; i < tab->count(); ++i) {
            tab->setCurrentIndex(i);
            // Page 3 holds CALIB_TAB and is taken once per inner tab. The inner index is appended
            // to the page number: state "start" gives start-page0.png, but start-page30.png and
            // start-page31.png for the calibration page.
            for (int sub = 0; sub < (i == 3 ? calib->count() : 1); ++sub) {
                if (i == 3) calib->setCurrentIndex(sub);
                settle();
                const QString name = QStringLiteral("%1/%2-page%3%4.png").arg(dir, state).arg(i).arg(i == 3 ? QString::number(sub) : QString());
                main_->grab().save(name);
            }
        }
        tab->setCurrentIndex(0);
        calib->setCurrentIndex(0);
        // The help panel does not depend on the state, so one picture of it is enough.
        if (state == QLatin1String("start")) {
            help_->resize(help_->size());
            help_->grab().save(dir + QStringLiteral("/help.png"));
        }
    }

private slots:
    void initTestCase()
    {
        // The paths below :/panels exist only once the bundle is registered, so this has to come
        // before loadPanel.
        QVERIFY2(QResource::registerResource(QStringLiteral(LCX_UIR_FILE)), LCX_UIR_FILE);
        main_ = loadPanel(QStringLiteral(":/panels/panel1.ui"));
        help_ = loadPanel(QStringLiteral(":/panels/panel2.ui"));
        // If this fails, QtTest skips the other slots, which use both panels without checking them
        // again.
        QVERIFY(main_ && help_);
        declared_ = declaredControls();
        // A control whose line in uir.h does not fit the pattern of declaredControls shows up here
        // as a count that is too low.
        QCOMPARE(int(declared_.size()), int(UIR_CONTROL_COUNT));
        // The window stays shown for all tests: layouts are carried out and isVisible() gives
        // useful answers only then.
        main_->show();
        settle();
    }

    void panelsAreTheContractedWindows()
    {
        QCOMPARE(main_->objectName(), QStringLiteral("PANEL"));
        QCOMPARE(help_->objectName(), QStringLiteral("HELPPANEL"));
        // The roots have to be plain widgets; a QMainWindow or QDialog would be refused here
        // although both derive from QWidget.
        QVERIFY(isExactly(main_.get(), "QWidget") && isExactly(help_.get(), "QWidget"));
        QCOMPARE(main_->property("panelCallback").toString(), QStringLiteral("CC_PANEL"));
        QCOMPARE(help_->property("panelCallback").toString(), QStringLiteral("CC_PANELpopup"));
        QCOMPARE(main_->windowTitle(), QStringLiteral("Q-VOR-LCX-Series CONTROL-PANEL"));
        QCOMPARE(main_->size(), QSize(780, 548));
        // the help text fills its panel
        auto *text = help_->findChild<QPlainTextEdit *>("HELP_TEXT");
        QVERIFY(text && text->isReadOnly());
        // The layout gives the text box its final geometry only once the panel is shown.
        help_->show();
        QCoreApplication::processEvents();
        QCOMPARE(text->geometry(), help_->rect());
        // Light, and with less blue than red: the background has to be a pale warm tone, without
        // fixing the exact colour.
        QVERIFY(text->palette().color(QPalette::Base).lightness() > 220);
        QVERIFY(text->palette().color(QPalette::Base).blue() < text->palette().color(QPalette::Base).red());
        help_->hide();
        // a help popup goes right of the main tab control and must fit the default window
        settle();
        const QWidget *tab = w("PANEL_TAB_MAIN");
        // right() is the last column of the tab control, so + 1 is the first free one and 5 the
        // gap: with right() at 499 the popup starts at 505 and may be 275 wide.
        QVERIFY(tab->geometry().right() + 1 + 5 + help_->width() <= 780);
        QVERIFY(help_->height() <= 548 - tab->geometry().top() - 25);
    }

    void everyControlHasItsDeclaredClass()
    {
        for (int id = 0; id < UIR_CONTROL_COUNT; ++id) {
            const QString name = QString::fromLatin1(kUirControlNames[id]);
            const auto d = declared_.find(name);
            QVERIFY2(d != declared_.end(), qPrintable(name + " is not in uir.h"));
            // Counts over both panels, since w() returns the first match and would hide a second
            // control of the same name.
            const int copies = main_->findChildren<QWidget *>(name).size() + help_->findChildren<QWidget *>(name).size();
            QVERIFY2(copies == 1, qPrintable(QStringLiteral("%1 exists %2 times").arg(name).arg(copies)));
            QWidget *c = w(name);
            // The casts below rely on this check: a remark such as "checkable" may stand in uir.h
            // only beside a button class, and "editable" only beside a combo box.
            QVERIFY2(isExactly(c, qPrintable(d->second.cls)),
                     qPrintable(name + " is a " + c->metaObject()->className() + ", declared " + d->second.cls));
            const QString &remark = d->second.remark;
            if (remark.contains(QLatin1String("checkable")))
                QVERIFY2(static_cast<QAbstractButton *>(c)->isCheckable(), qPrintable(name));
            if (remark.contains(QLatin1String("editable")))
                QVERIFY2(static_cast<QComboBox *>(c)->isEditable(), qPrintable(name));
            if (remark.contains(QLatin1String("led=true"))) QVERIFY2(c->property("led").toBool(), qPrintable(name));
            if (remark.contains(QLatin1String("stripchart=true")))
                QVERIFY2(c->property("stripchart").toBool(), qPrintable(name));
            if (remark.contains(QLatin1String("scale=10")))
                QVERIFY2(c->property("scale").toDouble() == 10.0, qPrintable(name));
            // Either word means that the user cannot type into the field.
            const bool readOnly = remark.contains(QLatin1String("read-only")) || remark.contains(QLatin1String("display"));
            if (auto *s = qobject_cast<QAbstractSpinBox *>(c)) {
                // Holds in both directions: a spin box without one of the words has to accept
                // input, and one with it must not show arrow buttons.
                QCOMPARE(s->isReadOnly(), readOnly);
                if (readOnly) QCOMPARE(s->buttonSymbols(), QAbstractSpinBox::NoButtons);
            } else if (auto *l = qobject_cast<QLineEdit *>(c)) {
                QVERIFY2(l->isReadOnly() == readOnly, qPrintable(name));
            } else if (auto *t = qobject_cast<QPlainTextEdit *>(c)) {
                // Text boxes have to be read-only whatever their remark says.
                QVERIFY2(t->isReadOnly(), qPrintable(name));
            }
        }
    }

    void callbacksFollowTheContract()
    {
        const auto &table = callbackTable();
        // Collects the controls found with a callback, for the reverse check after the loops.
        QSet<QString> seen;
        for (QWidget *root : {main_.get(), help_.get()}) {
            QList<QWidget *> all = root->findChildren<QWidget *>();
            // findChildren leaves out the root itself, which could carry a callback too.
            all << root;
            for (QWidget *c : all) {
                const QVariant cb = c->property("callback");
                // Most widgets have no such property and are skipped; the panels' own callback is
                // stored under "panelCallback" and is checked elsewhere.
                if (!cb.isValid()) continue;
                const auto it = table.find(c->objectName());
                QVERIFY2(it != table.end(), qPrintable(c->objectName() + " has an unexpected callback"));
                QCOMPARE(cb.toString(), it->second);
                seen.insert(c->objectName());
            }
        }
        // The loops above catch callbacks the table does not know; this catches rows whose control
        // has lost its callback.
        for (const auto &[name, cb] : table) QVERIFY2(seen.contains(name), qPrintable(name + " lacks " + cb));
    }

    void tabPagesHoldTheirControls()
    {
        auto *tab = main_->findChild<QTabWidget *>("PANEL_TAB_MAIN");
        QVERIFY(tab);
        const QStringList titles = {"PARAMETER 1", "PARAMETER 2", "PARAMETER 3", "CALIBRATION", "RECORDER", "CONNECTION"};
        // The count is compared first, which keeps titles[i] in range in the loop.
        QCOMPARE(tab->count(), titles.size());
        for (int i = 0; i < tab->count(); ++i) QCOMPARE(tab->tabText(i), titles[i]);
        // The search starts at page 3, so it also proves that the inner tab control sits on the
        // CALIBRATION page.
        auto *calib = tab->widget(3)->findChild<QTabWidget *>("CALIB_TAB");
        QVERIFY(calib);
        QCOMPARE(calib->count(), 2);
        QCOMPARE(calib->tabText(0), QStringLiteral("CALIBRATION"));
        QCOMPARE(calib->tabText(1), QStringLiteral("XFLASH HEADER"));
        const std::map<QString, QWidget *> pageOfPrefix = {
            {"PARA1_", tab->widget(0)}, {"PARA2_", tab->widget(1)}, {"PARA3_", tab->widget(2)},
            {"CALIB_", tab->widget(3)}, {"CAL1_", calib->widget(0)}, {"CAL2_", calib->widget(1)},
            {"REC_", tab->widget(4)}, {"CONN_", tab->widget(5)}, {"PANEL_", main_.get()}};
        for (int id = 0; id < UIR_CONTROL_COUNT; ++id) {
            const QString name = QString::fromLatin1(kUirControlNames[id]);
            // Lives in the help panel, so it has no page in the main one.
            if (name == QLatin1String("HELP_TEXT")) continue;
            QWidget *c = w(name);
            // The prefix runs to the first underscore and includes it: PANEL_BTN_RUN gives
            // "PANEL_".
            const QString prefix = name.left(name.indexOf(QLatin1Char('_')) + 1);
            // at() throws for an unknown prefix, so a new family of control names needs a row in
            // the map above.
            QWidget *expected = pageOfPrefix.at(prefix);
            QVERIFY2(pageOf(c, main_.get()) == expected, qPrintable(name + " sits on the wrong page"));
        }
    }

    // Each row gives the values in item order and the value selected at start. The last column is
    // a value, not an index: CAL2_RING_HW starts at 472917, its item 0.
    void ringsCarryTheirItemValues_data()
    {
        QTest::addColumn<QString>("ring");
        QTest::addColumn<QList<int>>("values");
        QTest::addColumn<int>("start");
        // Both ends are included: range(0, 4) gives five values.
        const auto range = [](int lo, int hi) {
            QList<int> v;
            for (int i = lo; i <= hi; ++i) v << i;
            return v;
        };
        QTest::newRow("EVALMODE") << "PARA1_RING_EVALMODE" << range(0, 4) << 1;
        QTest::newRow("TOLMODE") << "PARA1_RING_TOLMODE" << range(0, 60) << 0;
        QTest::newRow("POLARITY") << "PARA1_RING_POLARITY" << range(0, 1) << 1;
        QTest::newRow("AVERAGE") << "PARA1_RING_AVERAGE" << QList<int>{1, 2, 4, 8, 16, 32, 64, 128, 256} << 1;
        QTest::newRow("ANAMODE") << "PARA1_RING_ANAMODE" << range(0, 7) << 0;
        QTest::newRow("ZOOMMODE") << "PARA1_RING_ZOOMMODE" << range(0, 3) << 0;
        QTest::newRow("VTHDMODE") << "PARA2_RING_VTHDMODE" << range(0, 1) << 0;
        QTest::newRow("FILTER") << "PARA2_RING_FILTER" << QList<int>{0, 2, 4, 8, 16, 32, 64} << 0;
        QTest::newRow("LEDSOURCE") << "PARA2_RING_LEDSOURCE" << range(0, 3) << 3;
        QTest::newRow("BGMODE") << "PARA2_RING_BGMODE" << range(0, 1) << 0;
        QTest::newRow("POWERMODE") << "PARA2_RING_POWERMODE" << range(0, 2) << 0;
        QTest::newRow("TRIGMODE") << "PARA3_RING_TRIGMODE" << range(0, 5) << 0;
        QTest::newRow("HARDWARE") << "PARA3_RING_HARDWARE" << range(0, 3) << 1;
        QTest::newRow("CCDMODE") << "PARA3_RING_CCDMODE" << range(0, 2) << 0;
        QTest::newRow("INTTRIG") << "PARA3_RING_INTTRIG" << range(0, 2) << 0;
        QTest::newRow("RS232MODE") << "REC_RING_RS232MODE" << range(0, 3) << 0;
        QTest::newRow("COMTYPE") << "CONN_RING_COMTYPE" << range(0, 1) << 0;
        QTest::newRow("BAUD") << "CONN_RING_BAUD" << range(0, 4) << 4;
        QTest::newRow("CAL2 HW") << "CAL2_RING_HW" << QList<int>{472917, 0} << 472917;
        QTest::newRow("CAL2 OBJ") << "CAL2_RING_OBJ"
                                  << QList<int>{0, 473120, 473141, 473142, 473158, 473167, 473143, 473144} << 0;
    }

    void ringsCarryTheirItemValues()
    {
        QFETCH(QString, ring);
        QFETCH(QList<int>, values);
        QFETCH(int, start);
        auto *c = main_->findChild<QComboBox *>(ring);
        QVERIFY(c);
        // .ui files cannot hold item data: the values travel in "itemValues", one per item
        const QStringList parts = c->property("itemValues").toString().split(QLatin1Char(','));
        // A missing property still splits into one empty part; if the ring has a single item, the
        // number conversion below catches it.
        QCOMPARE(parts.size(), c->count());
        QList<int> got;
        for (const QString &p : parts) {
            bool ok = false;
            got << p.toInt(&ok);
            QVERIFY2(ok, qPrintable(ring + ": " + p));
        }
        QCOMPARE(got, values);
        // Looks up the value that belongs to the selected item, as the form stores only the index.
        QCOMPARE(got.value(c->currentIndex()), start);
        for (int i = 0; i < c->count(); ++i) QVERIFY2(!c->itemText(i).isEmpty(), qPrintable(ring));
    }

    void everyRingHasItemValues()
    {
        for (QComboBox *c : main_->findChildren<QComboBox *>()) {
            // Editable boxes take free text, so there is no fixed list of values to attach.
            if (c->isEditable() || c->parentWidget()->inherits("QAbstractSpinBox")) continue;
            // Empty parts are dropped here, so a missing property counts as 0 values. Two zeros
            // would match, hence the extra demand for at least one item.
            const QStringList parts = c->property("itemValues").toString().split(QLatin1Char(','), Qt::SkipEmptyParts);
            QVERIFY2(parts.size() == c->count() && c->count() > 0, qPrintable(c->objectName()));
        }
    }

    void fixedItemLabels()
    {
        const auto labels = [this](const char *ring) {
            QStringList l;
            auto *c = main_->findChild<QComboBox *>(ring);
            // A missing ring gives an empty list, so the comparison fails instead of a null
            // pointer being used.
            for (int i = 0; c && i < c->count(); ++i) l << c->itemText(i);
            return l;
        };
        QCOMPARE(labels("CAL2_RING_HW"), (QStringList{"LCX_512_CL", "UNKNOWN"}));
        QCOMPARE(labels("CAL2_RING_OBJ"),
                 (QStringList{"UNKNOWN", "OB-K-1.2/6mm", "OB-K-1.4/12.5mm", "OB-K-1.4/16mm", "OB-K-1.4/25mm",
                              "OB-K-1.4/35mm", "OB-K-1.8/50mm", "OB-K-1.8/75mm"}));
        QCOMPARE(labels("PARA2_RING_POWERMODE"), (QStringList{"STATIC", "DYN POWER", "DYN EXPOSE"}));
        QCOMPARE(labels("PARA2_RING_VTHDMODE"), (QStringList{"FIXED", "AUTO"}));
        // Only the first two labels are fixed; the text of the third is left open.
        QCOMPARE(labels("PARA3_RING_CCDMODE").mid(0, 2), (QStringList{"NORMAL-SPEED", "DOUBLE-SPEED"}));
        QCOMPARE(labels("REC_RING_RS232MODE"),
                 (QStringList{"STATIC(REC)", "EXT-IN0-L/H", "EXT-IN0-L/H(3-BYTE)", "CONTINUOUS"}));
        QCOMPARE(labels("CONN_RING_BAUD"), (QStringList{"9600", "19200", "38400", "57600", "115200"}));
        QCOMPARE(labels("CONN_RING_COMTYPE"), (QStringList{"RS-232", "TCP/IP"}));
    }

    void inputRanges_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<double>("lo");
        QTest::addColumn<double>("hi");
        QTest::addColumn<int>("decimals");  // -1: integer control
        // The last column also names the kind of control: -1 stands for a whole-number field or
        // slider, anything else for a field with that many decimals.
        const QList<std::tuple<const char *, double, double, int>> rows = {
            // Pixel fields take every 16-bit value a sensor may hold, so none is shown clipped.
            {"PANEL_NUM_EBEG", 0, 65535, -1},      {"PANEL_NUM_EEND", 0, 65535, -1},
            {"PARA1_NUM_TOLHIGH", 0, 65535, -1},   {"PARA1_NUM_TOLLOW", 0, 65535, -1},
            {"PARA1_NUM_TEACH", 0, 65535, -1},     {"PARA3_NUM_TRGPIX", 0, 65535, -1},
            {"CONN_NUM_COMPORT", 1, 256, -1},      {"REC_NUM_SAMPLES", 0, 65535, -1},
            {"REC_NUM_INTERVAL", 0, 86400, 3},     {"CAL1_NUM_REFLEN", 0, 10000, 3},
            {"CAL1_NUM_SLOPE", 0, 262143, 4},      {"CAL2_NUM_SLOPE", 0, 262143, 4},
            {"PARA2_SLIDE_POWER", 0, 1000, -1},    {"PARA2_SLIDE_EXPOSURE", 0, 650, -1},
            {"PARA2_SLIDE_VTHD", 10, 950, -1},
        };
        for (const auto &[name, lo, hi, dec] : rows) QTest::newRow(name) << QString(name) << lo << hi << dec;
    }

    void inputRanges()
    {
        QFETCH(QString, name);
        QFETCH(double, lo);
        QFETCH(double, hi);
        QFETCH(int, decimals);
        QWidget *c = w(name);
        QVERIFY(c);
        if (auto *s = qobject_cast<QSpinBox *>(c)) {
            // Fails when a row expects decimals but the form has a whole-number field.
            QCOMPARE(decimals, -1);
            QCOMPARE(double(s->minimum()), lo);
            QCOMPARE(double(s->maximum()), hi);
        } else if (auto *d = qobject_cast<QDoubleSpinBox *>(c)) {
            QCOMPARE(d->decimals(), decimals);
            QCOMPARE(d->minimum(), lo);
            QCOMPARE(d->maximum(), hi);
        } else if (auto *s = qobject_cast<QSlider *>(c)) {
            QCOMPARE(double(s->minimum()), lo);
            QCOMPARE(double(s->maximum()), hi);
            QCOMPARE(s->orientation(), Qt::Horizontal);
        } else {
            QFAIL(qPrintable(name + " is no numeric"));
        }
    }

    void displaysTakeAnyValue()
    {
        for (int id = 0; id < UIR_CONTROL_COUNT; ++id) {
            const QString name = QString::fromLatin1(kUirControlNames[id]);
            // Only fields marked "display" are meant; input fields have the limits listed in
            // inputRanges_data.
            if (!declared_[name].remark.contains(QLatin1String("display"))) continue;
            auto *s = qobject_cast<QAbstractSpinBox *>(w(name));
            QVERIFY2(s, qPrintable(name));
            // QAbstractSpinBox has no maximum of its own, so the value is read through the actual
            // class.
            const double hi = qobject_cast<QSpinBox *>(s) ? static_cast<QSpinBox *>(s)->maximum()
                                                          : static_cast<QDoubleSpinBox *>(s)->maximum();
            // 1e9 still fits the int range of a QSpinBox, so both kinds can meet it.
            QVERIFY2(hi >= 1e9, qPrintable(name));
        }
    }

    void startState()
    {
        QStringList hidden = kVideoOn + kTcpOn + kMaxMin + kIntTrig + kServiceOn;
        // isHidden() tells whether the control itself was hidden; isVisible() would also be false
        // for controls on a tab that is not in front.
        for (const QString &n : hidden) QVERIFY2(w(n)->isHidden(), qPrintable(n + " starts visible"));
        for (const QString &n : kVideoOff + kTcpOff + kServiceOff)
            QVERIFY2(!w(n)->isHidden(), qPrintable(n + " starts hidden"));
        // CALIB_BTN_WRITEXF appears among the hidden service controls as well: showing it does not
        // enable it.
        const QStringList disabled = {"CAL1_NUM_SLOPE", "CAL2_NUM_SERNO", "CAL2_RING_HW", "CAL2_RING_OBJ",
                                      "CAL2_NUM_XFSIZE", "CAL2_NUM_SLOPE", "CAL2_NUM_OBJDIST", "CAL2_NUM_FIELD",
                                      "CAL2_STR_CALFILE", "CAL2_PICBTN_CALFILE", "CALIB_BTN_WRITEXF"};
        for (const QString &n : disabled) QVERIFY2(!w(n)->isEnabled(), qPrintable(n + " starts enabled"));
        // The three targets are separate check boxes, so each is checked for exactly one being set
        // at start.
        QVERIFY(static_cast<QCheckBox *>(w("PANEL_RBT_RAM"))->isChecked());
        QVERIFY(!static_cast<QCheckBox *>(w("PANEL_RBT_EEPROM"))->isChecked());
        QVERIFY(!static_cast<QCheckBox *>(w("PANEL_RBT_FILE"))->isChecked());
        // The switch stands for 2 and 1, not for 1 and 0.
        QCOMPARE(w("PARA2_BINSW_TARGET")->property("onValue").toInt(), 2);
        QCOMPARE(w("PARA2_BINSW_TARGET")->property("offValue").toInt(), 1);
        // the logo sits where the first brand row expects it
        QWidget *logo = w("PANEL_PIC_LOGO");
        // The position is mapped to the main window, so it holds whichever container the logo sits
        // in.
        QCOMPARE(QRect(logo->mapTo(main_.get(), QPoint(0, 0)), logo->size()), QRect(700, 10, 70, 40));
        QVERIFY(w("PANEL_DECO_BANNER")->geometry().contains(QRect(0, 0, 780, 60)));
    }

    void everyControlHasAName()
    {
        for (int id = 0; id < UIR_CONTROL_COUNT; ++id) {
            QWidget *c = w(QString::fromLatin1(kUirControlNames[id]));
            QLabel *caption = nullptr;
            // A caption counts only if its buddy link points at the control; standing beside it is
            // not enough.
            for (QWidget *root : {main_.get(), help_.get()})
                for (QLabel *l : root->findChildren<QLabel *>())
                    if (l->buddy() == c) caption = l;
            // Combo boxes and line edits show only their contents, so they need a caption to say
            // what the contents mean.
            if (qobject_cast<QComboBox *>(c) || qobject_cast<QLineEdit *>(c))
                QVERIFY2(caption, qPrintable(c->objectName() + " needs a caption label"));
            const bool picture = qobject_cast<QLabel *>(c) && static_cast<QLabel *>(c)->text().isEmpty();
            // The order of the branches matters. Text labels and read-only line edits must have no
            // accessible name, captioned controls get theirs from the caption, and what remains
            // needs its own. Buttons fall to the last branch even with a caption; plain frames are
            // exempt.
            if (!picture && (qobject_cast<QLabel *>(c) ||
                             (qobject_cast<QLineEdit *>(c) && static_cast<QLineEdit *>(c)->isReadOnly()))) {
                // a name on a value label would hide the value from a screen reader
                QVERIFY2(c->accessibleName().isEmpty(), qPrintable(c->objectName()));
            } else if (caption && !qobject_cast<QAbstractButton *>(c)) {
                // named by its caption (labelled-by), not by a copy read a second time
                QVERIFY2(c->accessibleName().isEmpty(), qPrintable(c->objectName() + " copies its caption"));
            } else if (!isExactly(c, "QFrame")) {
                QVERIFY2(!c->accessibleName().isEmpty(), qPrintable(c->objectName() + " has no accessible name"));
            }
        }
    }

    void noStyleSheets()
    {
        // The platform colours texts and backgrounds through the palette; a style sheet
        // above a text box swallows its background colour and stops font inheritance.
        for (QWidget *root : {main_.get(), help_.get()}) {
            QList<QWidget *> all = root->findChildren<QWidget *>();
            all << root;
            for (QWidget *c : all) QVERIFY2(c->styleSheet().isEmpty(), qPrintable(c->objectName()));
        }
    }

    // Has to run before any test calls setShown, as it checks the layout the form itself gives.
    void layoutAtStart() { checkState(QStringLiteral("start")); }

    void layoutWithEveryAlternativeShown()
    {
        // Both halves are switched before anything is measured; a video graph and a strip chart
        // shown together would be reported as overlapping.
        setShown(kVideoOff + kTcpOff + kServiceOff, false);
        setShown(kVideoOn + kTcpOn + kMaxMin + kIntTrig + kServiceOn, true);
        checkState(QStringLiteral("alternatives"));
        // the recorder's service unlock shows the flash write button beside the information box
        setShown(kServiceOn, false);
        setShown(kServiceOff + QStringList{"CALIB_BTN_WRITEXF"}, true);
        checkState(QStringLiteral("unlock"));
    }

    void graphAreaGrowsWithTheWindow()
    {
        settle();
        // The test before leaves the video graph shown, while run on its own this one finds the
        // strip chart; either has to grow.
        QWidget *chart = w("PANEL_VIDEOGRAPH")->isVisible() ? w("PANEL_VIDEOGRAPH") : w("PANEL_STRIPCHART");
        const QSize before = chart->size();
        const QPoint runBefore = w("PANEL_BTN_RUN")->mapTo(main_.get(), QPoint(0, 0));
        // From 780 x 548 this adds 220 x 152, of which the graph has to take at least 200 x 150.
        main_->resize(1000, 700);
        QCoreApplication::processEvents();
        main_->layout()->activate();
        QVERIFY(chart->width() >= before.width() + 200 && chart->height() >= before.height() + 150);
        // the right-hand column keeps its shape and stays at the right edge
        const QPoint runAfter = w("PANEL_BTN_RUN")->mapTo(main_.get(), QPoint(0, 0));
        // The column moves by the full 1000 - 780 = 220 px to the right and not at all downwards.
        QCOMPARE(runAfter, runBefore + QPoint(220, 0));
        // Returns to the default size for whatever runs next.
        settle();
    }
};

QTEST_MAIN(PanelsTest)
#include "tst_panels.moc"
