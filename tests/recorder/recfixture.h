// Shared steps of the recorder tests that run the whole program: the
// recorder page driven with real input, the recorder file read back.
#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QList>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QTest>
#include <QTimer>

#include <array>

#include "apphost.h"
#include "globals.h"
#include "recorder_file.h"
#include "ui.h"
#include "uir.h"

namespace rec {

inline QString Text(int panel, int control)
{
    char buf[1024] = "";
    GetCtrlVal(panel, control, buf, sizeof buf);
    return QString::fromLatin1(buf);
}

inline int Value(int panel, int control)
{
    int v = 0;
    GetCtrlVal(panel, control, &v);
    return v;
}

inline int Attr(int panel, int control, int attribute)
{
    int v = -1;
    GetCtrlAttribute(panel, control, attribute, &v);
    return v;
}

inline QByteArray ReadAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The file's lines, each with its CR LF.
inline QList<QByteArray> Lines(const QByteArray &file)
{
    QList<QByteArray> lines;
    int from = 0;
    for (int at; (at = file.indexOf("\r\n", from)) >= 0; from = at + 2) lines << file.mid(from, at + 2 - from);
    if (from < file.size()) lines << file.mid(from);  // an unterminated rest
    return lines;
}

inline bool IsSampleLine(const QByteArray &line)
{
    static const QRegularExpression re("^\\d\\d:\\d\\d:\\d\\d\\t\\d+\\t\\d+\\t\\d+\\t\\d+\\t\\d+\\.\\d{6}\\r\\n$");
    return re.match(QString::fromLatin1(line)).hasMatch();
}

// Number of sample lines after an 8-line header that is checked byte for
// byte (date and time taken from the file itself, after their pattern is
// checked); -1 when the header or any sample line is wrong. The header's
// calibration lines are those of the simulator's factory calibration: 125 um
// per pixel, 500 mm object distance, 1024 pixels of 125 um = 128 mm.
inline int SampleLinesAfterHeader(const QByteArray &file, unsigned short mode, double interval,
                                  unsigned short samples, QString *why = nullptr)
{
    const QList<QByteArray> lines = Lines(file);
    auto fail = [&](const QString &text) {
        if (why) *why = text;
        return -1;
    };
    if (lines.size() < 8) return fail("header incomplete: " + QString::fromLatin1(file.left(300)));
    static const QRegularExpression date("^DATE:\\t(\\d\\d-\\d\\d-\\d{4})\\r\\n$");
    static const QRegularExpression time("^TIME:\\t(\\d\\d:\\d\\d:\\d\\d)\\r\\n$");
    const auto d = date.match(QString::fromLatin1(lines[0]));
    const auto t = time.match(QString::fromLatin1(lines[1]));
    if (!d.hasMatch() || !t.hasMatch()) return fail("date/time lines: " + QString::fromLatin1(lines[0] + lines[1]));
    // Triggered recording (mode 1) writes an interval of 0; numbers with six decimals.
    const QByteArray expected = "DATE:\t" + d.captured(1).toLatin1() + "\r\nTIME:\t" + t.captured(1).toLatin1() +
                                "\r\nTIME-INCREMENT[s]:\t" + QByteArray::number(mode == 1 ? 0.0 : interval, 'f', 6) +
                                "\r\nNUMBER OF SAMPLES:\t" + QByteArray::number(samples) +
                                "\r\nSLOPE-VALUE [\xB5m/pixel]:\t125.000000\r\n"
                                "OBJECT-DISTANCE [mm]:\t500.000000\r\n"
                                "FIELD-SIZE [mm]:\t128.000000\r\n"
                                "TIME\t\tM-VALUE\tE-LEFT\tE-RIGHT\tEDGES\tM-VAL[mm]\r\n";
    QByteArray header;
    for (int i = 0; i < 8; i++) header += lines[i];
    if (header != expected)
        return fail("header differs:\n" + QString::fromLatin1(header) + "\nexpected:\n" + QString::fromLatin1(expected));
    for (int i = 8; i < lines.size(); i++)
        if (!IsSampleLine(lines[i])) return fail("bad sample line " + QString::number(i) + ": " + lines[i].toHex(' '));
    return (int)lines.size() - 8;
}

// Chooses path as the recorder file in the file dialog (overwriting an
// existing file).
inline void ChooseFile(const QString &path)
{
    apphost::Popups().files = {path};
    apphost::Popups().confirm = {1};
    apphost::Click(REC_PICBTN_FILE);
}

// Sets SAMPLES and TIME-INTERVAL (unless null: dimmed in triggered mode)
// with key strokes, presses START and returns when the run has ended (it
// runs inside the click), with its duration in seconds.
inline double Record(int samples, const QString &interval = QString())
{
    apphost::Type(REC_NUM_SAMPLES, QString::number(samples));
    if (!interval.isNull()) apphost::Type(REC_NUM_INTERVAL, interval);
    QElapsedTimer t;
    t.start();
    apphost::Click(REC_BTN_START);
    return t.elapsed() / 1000.0;
}

inline void ShowRecorderPage()
{
    SetActiveTabPage(pPA, PANEL_TAB_MAIN, 4);
    QTest::qWait(20);
}

// Puts the sensor and the program into a recorder mode the way a user
// does: the ring on the recorder page, then SEND to RAM.
inline void SendMode(int mode)
{
    apphost::Choose(REC_RING_RS232MODE, mode);
    apphost::Click(PANEL_BTN_SEND);
    QTest::qWait(50);
}

// The sample lines' M-VALUE, E-LEFT, E-RIGHT and EDGES as "m l r e" texts.
inline QStringList SampleFields(const QByteArray &file)
{
    QStringList out;
    const QList<QByteArray> lines = Lines(file);
    for (int i = 8; i < lines.size(); i++) {
        const QList<QByteArray> f = lines[i].trimmed().split('\t');
        if (f.size() == 6) out << QString("%1 %2 %3 %4").arg(QString(f[1]), QString(f[2]), QString(f[3]), QString(f[4]));
    }
    return out;
}

// The same fields as the simulator's measurement record holds them now
// (a static object: what every triggered frame carries).
inline QString SimFields()
{
    const std::array<uint8_t, 40> r = apphost::sim()->measurementRecord();
    auto u16 = [&](int at) { return unsigned(r[size_t(at)] | (r[size_t(at) + 1] << 8)); };
    return QString("%1 %2 %3 %4").arg(u16(4)).arg(u16(0)).arg(u16(2)).arg(u16(6));
}

// Adds a simulator fault as soon as a run is under way: after START has
// dropped what was waiting, so that the fault meets frames of this run.
inline void AddFaultWhenRunning(const QString &text)
{
    auto *poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, [poll, text] {
        if (stop_flag != 0) return;
        lcxsim::Fault f;
        std::string error;
        if (lcxsim::parseFault(text.toStdString(), f, error)) apphost::sim()->addFault(f);
        poll->stop();
        poll->deleteLater();
    });
    poll->start(5);
}

// Presses STOP after ms unless the run has ended by then: a run that never
// gets its samples fails its test instead of hanging it.
class StopGuard {
public:
    explicit StopGuard(int ms)
    {
        timer_.setSingleShot(true);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            fired = true;
            apphost::Click(REC_BTN_STOP);
        });
        timer_.start(ms);
    }
    bool fired = false;

private:
    QTimer timer_;
};

}  // namespace rec
