// Every sample the recorder has appended survives the program being killed:
// a separate process records at interval 0 and gets SIGKILL in mid-run, at a
// random moment, in several rounds (LCX_RECKILL_ROUNDS, default 3;
// LCX_RECKILL_SEED replays the moments of a run); the file is then read back.
#include <QDir>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

#include "globals.h"
#include "recfixture.h"

class TestRecKill : public QObject {
    Q_OBJECT
private slots:
    void samplesSurviveKills()
    {
        const int rounds = qEnvironmentVariableIntValue("LCX_RECKILL_ROUNDS") > 0
                               ? qEnvironmentVariableIntValue("LCX_RECKILL_ROUNDS")
                               : 3;
        // LCX_RECKILL_SEED replays the kill moments of a failed run.
        bool seedGiven = false;
        const quint32 givenSeed = qEnvironmentVariable("LCX_RECKILL_SEED").toUInt(&seedGiven);
        const quint32 seed = seedGiven ? givenSeed : QRandomGenerator::global()->generate();
        qInfo("seed %u (LCX_RECKILL_SEED replays it)", seed);
        QRandomGenerator random(seed);
        for (int round = 0; round < rounds; round++) {
            KillOnce(int(random.bounded(1, 300)), int(random.bounded(20)));
            if (QTest::currentTestFailed()) {
                qWarning("seed %u, round %d", seed, round);
                return;
            }
        }
    }

private:
    // Kills the recorder once it shows at least minShown samples, plus delayMs.
    void KillOnce(int minShown, int delayMs)
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.path() + "/killed.dat";
        QProcess p;
        p.start(REC_KILLDRIVER, {path});
        QVERIFY(p.waitForStarted());

        QString programDir;
        int shown = 0;
        auto readLines = [&] {
            while (p.canReadLine()) {
                const QList<QByteArray> w = p.readLine().trimmed().split(' ');
                if (w[0] == "dir") programDir = QString::fromLocal8Bit(w.value(1));
                if (w[0] == "cal" && w.size() == 4) {
                    cal.umSlope = w[1].toUInt();
                    cal.umObjectDist = w[2].toUInt();
                    cal.umFieldSize = w[3].toUInt();
                }
                if (w[0] == "count") shown = w.value(1).toInt();
            }
        };
        QElapsedTimer t;
        t.start();
        while (shown < minShown && t.elapsed() < 60000 && p.state() == QProcess::Running) {
            p.waitForReadyRead(200);
            readLines();
        }
        QVERIFY2(shown >= minShown, qPrintable(p.readAllStandardError().right(2000)));
        QTest::qSleep(delayMs);
        p.kill();  // SIGKILL; on Windows TerminateProcess
        QVERIFY(p.waitForFinished(5000));
        QCOMPARE(p.exitStatus(), QProcess::CrashExit);
        readLines();
        if (!programDir.isEmpty()) QDir(programDir).removeRecursively();

        // A complete header, only complete sample lines, at least as many as were shown.
        QString why;
        const int lines = rec::SampleLinesAfterHeader(rec::ReadAll(path), 0, 0.0, 30000, &why);
        QVERIFY2(lines >= 0, qPrintable(why));
        qInfo("shown before the kill: %d samples, in the file: %d", shown, lines);
        QVERIFY(lines >= shown);
        QVERIFY(lines < 30000);
    }
};

QTEST_GUILESS_MAIN(TestRecKill)
#include "tst_reckill.moc"
