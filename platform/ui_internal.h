// Shared state of the user-interface layer (ui_*.cpp only): the control and
// panel records, the tables, and the functions the ui_ files share.
#pragma once

#include "ui.h"

#include <QColor>
#include <QHash>
#include <QLabel>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <deque>
#include <map>
#include <string>
#include <vector>

class QComboBox;

namespace lcxui {

enum class Kind {
    None, Button, Toggle, Ring, StringCombo, IntNum, DblNum, Slider, String, TextBox,
    Label, Led, Graph, Tab, Frame, Other
};


struct Ctrl {
    std::string name;
    QPointer<QWidget> w;
    Kind kind = Kind::None;
    int panel = 0;                   // handle of the panel or tab page holding it
    CtrlCallbackPtr cb = nullptr;
    QPointer<QLabel> caption;        // buddy caption, shares visibility and dimming
    QPointer<QLabel> valueLabel;     // sliders: the value shown beside them
    QPointer<QObject> graph;         // ui_graphs.cpp state, a child object of the plot
    bool dirty = false;              // edited by the user since the last commit
    unsigned stamp = 0;              // bumped by every change of the value, the program's or the user's
    bool ringPicked = false;         // rings: this user action already delivered its change
    QString lastCommit;              // editable combo: text of the last commit
    int precision = -1;              // text controls showing numbers; -1 = shortest form
    int tabIndex = -1;               // tab controls: page before the change
    // Read-only displays: a value set while the screen is being refreshed
    // faster than it can show waits here for the next refresh.
    enum class Pending : char { None, Number, Text } pending = Pending::None;
    bool pendingIntegral = false;
    double pendingNumber = 0;
    QString pendingText;
    qint64 shownAt = -1;             // when the display last took a value (pacer clock, ms)
};

struct Panel {
    QPointer<QWidget> w;
    int parent = 0;      // handle of the panel it lives in; 0 = top-level window
    int root = 0;        // handle of the loaded panel it belongs to (itself for loaded ones)
    bool page = false;   // a tab page
    bool live = false;
    PanelCallbackPtr cb = nullptr;
};

struct State {
    std::deque<Ctrl> ctrls;          // index = control id; deque keeps references stable
    std::vector<Panel> panels;       // index = handle - 1
    std::map<std::string, CtrlCallbackPtr> ctrlCallbacks;
    std::map<std::string, PanelCallbackPtr> panelCallbacks;
    QHash<const QObject *, int> ctrlOf;   // widget (or a part of it) -> control id
    QHash<const QObject *, int> panelOf;  // panel widget -> handle
    int quiet = 0;                   // > 0 while the program itself changes widgets
    int callbackDepth = 0;
};
State &S();

// Programmatic changes run inside a Quiet scope: value signals seen meanwhile
// are the program's own and fire no callback.
struct Quiet {
    Quiet() { ++S().quiet; }
    ~Quiet() { --S().quiet; }
    Quiet(const Quiet &) = delete;
    Quiet &operator=(const Quiet &) = delete;
};

Ctrl *ctrl(int id);               // resolved control or nullptr
Panel *panel(int handle);         // live panel or nullptr
bool appReady();
// ui_controls.cpp: a value into a control, at once.
int setNumber(Ctrl &c, double v, bool integral);
int setText(Ctrl &c, const QString &t);

// ui_pacing.cpp
// The display's timers wait this long for a wait of ms, longer while a link
// loop serves the display itself (ServeDisplayNow).
qint64 displayFallbackDelay(qint64 ms);
// Shows the values the display pacing holds back, now.
void flushPacedDisplays();
// A value into a control; a read-only display written again within a frame
// keeps it pending instead.
int setNumberPaced(int id, Ctrl &c, double v, bool integral);
int setTextPaced(int id, Ctrl &c, const QString &t);
// The pending number as the control will show it.
double pendingAsShown(const Ctrl &c);
// Holds back panel repaints that come sooner than a frame after the last one.
void installPaintPacer();
// Carries out the graph redraws that wait for the next event pass, now.
void runQueuedReplots();

// ui_lists.cpp. Rings: the value of item i (its data, else its index). An
// item added to show a value the list does not offer goes again when the
// program sets another value.
int ringValueAt(const QComboBox *cb, int i);
constexpr int kExtraItemRole = Qt::UserRole + 7;
void removeExtraRingItems(QComboBox *cb, int keepValue);
int addExtraRingItem(QComboBox *cb, int value);

// Runs the callbacks; a delivery asked for inside a Quiet scope is posted so
// that no callback runs nested inside a setter.
void deliverCtrl(int id, int event, int data1 = 0, int data2 = 0);
void deliverPanel(int handle, int event, int data1 = 0, int data2 = 0);
// ui_marks.cpp: tells the program's observer of a change the user made.
void notifyUserChange(int panelHandle, int id);
// The control id whose own widget is w, or -1.
int idOfWidget(const QObject *w);

// Text crosses the boundary in the single-byte code page of the program.
QString qs(const char *s);
int copyOut(const QString &s, char *buf, int size);
QString pathArg(const char *path);  // relative paths are taken from the program directory
QColor rgb(unsigned int c);
unsigned int rgbOf(const QColor &c);

// ui_events.cpp
void installHub(QWidget *root);          // filters and signal wiring for a loaded panel
void watchWidget(QWidget *w);            // the same for a control made at run time
void wireComboEdit(QComboBox *cb);       // the line edit of a combo box made editable
void forgetTree(QWidget *root);
void prepareControl(int id);             // per-kind set-up once a control is resolved
void updateSliderLabel(Ctrl &c);
void setLedOn(Ctrl &c, bool on);
void installAccessibility();           // assistive-tool views of scaled controls
bool ledOn(const Ctrl &c);

// ui_graphs.cpp
QObject *graphStateOf(QWidget *plot);    // created on first use
int graphSetAttr(Ctrl &c, int attr, double v);
int graphGetAttr(Ctrl &c, int attr, double *v);
int graphSetText(Ctrl &c, int attr, const QString &s);
int graphGetText(Ctrl &c, int attr, QString *s);

// ui_panels.cpp
void resolveAll();

}  // namespace lcxui
