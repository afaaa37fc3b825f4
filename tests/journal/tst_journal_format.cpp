// The journal's line format: escaping, time stamps with their zone, reading
// back, and the whole-or-nothing append into real files.
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <cstring>

#include "append.h"
#include "globals.h"
#include "journal.h"

// Checks the journal's text functions in memory first and its appending to real files after that.
// Escaping, time stamps and lines are each tested in both directions, so a change to the writer
// alone or the reader alone shows up. JournalWrite finds its folder through the global proj_dir,
// and the entries take their serial number from hwinfo, so the append test sets both before its
// first entry and empties proj_dir at its end. The file tests work in temporary folders of their
// own and share no files.
class TstJournalFormat : public QObject {
    Q_OBJECT
private slots:
    void escapeRoundTrip_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("escaped");
        QTest::newRow("plain") << "Q-VOR-LCX V4.0.3 17.03.2016" << "Q-VOR-LCX V4.0.3 17.03.2016";
        QTest::newRow("tab") << "a\tb" << "a\\tb";
        QTest::newRow("newlines") << "a\r\nb\n" << "a\\r\\nb\\n";
        // The value holds a real backslash followed by the letter t. If the backslash were not
        // doubled, reading back would turn the pair into a tab.
        QTest::newRow("backslash before t") << "C:\\tmp" << "C:\\\\tmp";
        QTest::newRow("trailing backslash") << "x\\" << "x\\\\";
        QTest::newRow("empty") << "" << "";
    }
    void escapeRoundTrip()
    {
        QFETCH(QString, value);
        QFETCH(QString, escaped);
        const std::string e = JournalEscape(value.toStdString());
        QCOMPARE(QString::fromStdString(e), escaped);
        // Tab separates the columns and LF the lines, so neither may remain in an escaped value.
        QVERIFY(e.find('\t') == std::string::npos && e.find('\n') == std::string::npos);
        QCOMPARE(QString::fromStdString(JournalUnescape(e)), value);
    }

    void timeText_data()
    {
        QTest::addColumn<qlonglong>("epoch");
        QTest::addColumn<int>("offset");
        QTest::addColumn<QString>("text");
        QTest::newRow("UTC") << 1797700000LL << 0 << "2026-12-19T17:06:40+00:00";
        QTest::newRow("CET") << 1797700000LL << 3600 << "2026-12-19T18:06:40+01:00";
        // The offset is -19800 seconds. The moment is midnight UTC on 19 December, so local time
        // falls back to 18:30 of the day before, and the minutes of the zone must be printed as
        // well.
        QTest::newRow("west, day before") << 1797638400LL << -5 * 3600 - 1800 << "2026-12-18T18:30:00-05:30";
        QTest::newRow("leap day") << 1709164800LL << 0 << "2024-02-29T00:00:00+00:00";
        QTest::newRow("epoch") << 0LL << 0 << "1970-01-01T00:00:00+00:00";
    }
    void timeText()
    {
        QFETCH(qlonglong, epoch);
        QFETCH(int, offset);
        QFETCH(QString, text);
        QCOMPARE(QString::fromStdString(JournalTimeText(epoch, offset)), text);
        // Starts at -1 because the epoch row expects 0: a parser that succeeds without storing
        // anything would pass unnoticed with 0 here.
        long long back = -1;
        QVERIFY(JournalTimeParse(text.toStdString(), &back));
        QCOMPARE(back, (long long)epoch);
        // Qt reads it as the same moment.
        QCOMPARE(QDateTime::fromString(text, Qt::ISODate).toSecsSinceEpoch(), epoch);
    }

    void badTimes()
    {
        long long t;
        // One defect each: empty, a space in place of the T, no zone, month 13, and a character
        // after the zone.
        for (const char *s : {"", "2026-12-19 17:00:00+00:00", "2026-12-19T17:00:00", "2026-13-19T17:00:00+00:00",
                              "2026-12-19T17:00:00+00:00x"})
            QVERIFY2(!JournalTimeParse(s, &t), s);
    }

    // A line read back gives every column as written, also values that hold
    // the separators; the header and foreign lines are not entries.
    void lineRoundTripAndParse()
    {
        // The firmware value holds a tab and an LF; unescaped they would make an eleventh column
        // and a second line.
        JournalEntry e{"2026-12-19T17:26:40+01:00", "Q-VOR-LCX-Pilot", "4.0.0", "1234", "FW\tX\nY", "EEPROM",
                       "Teach-Value", "512", "460", "sent"};
        const std::string line = JournalLine(e);
        // Ten columns are parted by nine tabs.
        QCOMPARE(std::count(line.begin(), line.end(), '\t'), 9L);
        QCOMPARE(line.back(), '\n');
        QCOMPARE(std::count(line.begin(), line.end(), '\n'), 1L);
        JournalEntry f;
        // The parser takes a line without its LF, so the last character is cut off.
        QVERIFY(JournalParseLine(line.substr(0, line.size() - 1), f));
        QCOMPARE(f.firmware, e.firmware);
        QCOMPARE(f.field, e.field);

        JournalEntry g = e;
        g.serial = "99";
        g.time = "2026-12-19T17:30:00+01:00";
        // The header ends in CRLF and the entries in LF, so the parser has to take both. The
        // header is not counted as skipped, the foreign line is: two entries, one skipped.
        const std::string text = std::string(kJournalHeader) + "\r\n" + line + "not a journal line\n" + JournalLine(g);
        int skipped = 0;
        const auto all = JournalParse(text, &skipped);
        QCOMPARE((int)all.size(), 2);
        QCOMPARE(skipped, 1);
        // An empty serial selects every entry. The one with serial 99 stands last in the text and
        // must come out first.
        const auto newest = JournalSelect(all, "");
        QCOMPARE(newest[0].serial, std::string("99"));
        const auto mine = JournalSelect(all, "1234");
        QCOMPARE((int)mine.size(), 1);
        QCOMPARE(mine[0].newValue, std::string("460"));
    }

    // The header goes into a new file only; entries are appended after what
    // is there, which stays as it was.
    void appendsToRealFile()
    {
        QTemporaryDir dir;
        snprintf(proj_dir, sizeof proj_dir, "%s", dir.path().toLocal8Bit().constData());
        hwinfo.serialNo = 1234;
        // An empty list is no failure: it returns 0 and does not even create the file.
        QCOMPARE(JournalWrite({}), 0);
        QVERIFY(!QFile::exists(dir.filePath(kJournalFile)));
        JournalEntry a = JournalMake("RAM", "Power", "700", "800", JOURNAL_SENT);
        QCOMPARE(JournalWrite({a}), 1);
        JournalEntry b = JournalMake("EEPROM", "Power", "700", "800", JOURNAL_VERIFIED);
        JournalEntry c = JournalMake("FLASH", "Slope", "1", "2", JOURNAL_FAILED);
        // Two entries in one call still return 1, so the result tells that something was written,
        // not how many entries.
        QCOMPARE(JournalWrite({b, c}), 1);
        QFile f(dir.filePath(kJournalFile));
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = f.readAll().split('\n');
        // Four lines that each end in LF split into five pieces, the last one empty.
        QCOMPARE(lines.size(), 5);  // header, three entries, nothing after the last LF
        QCOMPARE(lines[0], QByteArray(kJournalHeader));
        QVERIFY(lines[1].endsWith("\tRAM\tPower\t700\t800\tsent"));
        QVERIFY(lines[2].endsWith("\tEEPROM\tPower\t700\t800\tverified"));
        QVERIFY(lines[3].endsWith("\tFLASH\tSlope\t1\t2\tfailed"));
        QVERIFY(lines[1].startsWith(QByteArray(a.time.c_str()) + "\tQ-VOR-LCX-Pilot\t4.0.0\t1234\t"));
        QVERIFY(lines[4].isEmpty());
        proj_dir[0] = 0;
    }

    // A device that takes nothing (a full disk): the call fails with a
    // reason, and nothing is left half written.
    void fullDiskFailsWhole()
    {
        if (!QFile::exists("/dev/full")) QSKIP("no /dev/full");
        std::string error;
        const std::string bytes(5000, 'x');
        // This device can be opened but refuses the data with "no space left", so the error arises
        // while writing, not while opening.
        QCOMPARE(AppendWholeToFile("/dev/full", bytes.data(), (long)bytes.size(), error), -1);
        QVERIFY(!error.empty());
        QTemporaryDir dir;
        const QString path = dir.filePath("ro.tsv");
        {
            // The block closes the file, so its content is on disk before the append is tried.
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("old\n");
        }
        // A directory in the journal's place cannot be written, also by root.
        QVERIFY(QDir(dir.path()).mkdir("dir.tsv"));
        // Emptied before each call; otherwise the text of an earlier failure would satisfy the
        // check that follows.
        error.clear();
        QCOMPARE(AppendWholeToFile(dir.filePath("dir.tsv").toLocal8Bit().constData(), "new\n", 4, error), -1);
        QVERIFY(!error.empty());
        QFile::setPermissions(path, QFile::ReadOwner);
        // Root may write in spite of the permission bits, so the last case proves nothing there.
        // The checks above have already run by then.
        if (QFileInfo(path).isWritable()) QSKIP("running as root: a read-only file can be written");
        error.clear();
        QCOMPARE(AppendWholeToFile(path.toLocal8Bit().constData(), "new\n", 4, error), -1);
        QVERIFY(!error.empty());
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // The refused append must leave the earlier content exactly as it was.
        QCOMPARE(f.readAll(), QByteArray("old\n"));
    }
};

QTEST_GUILESS_MAIN(TstJournalFormat)
#include "tst_journal_format.moc"
