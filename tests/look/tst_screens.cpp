// The look check: every main view, taken as the README's pictures are but
// of a scene that stands still, is compared with its reference picture in
// reference/. A change of look fails here until the references are taken
// again on purpose: scripts/screenshots --references.
#include <QDir>
#include <QFile>
#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QImage>
#include <QMap>
#include <QRegularExpression>
#include <QTest>

#include "lookdiff.h"
#include "screens.h"

class TstScreens : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void fontSet();
    void comparison();
    void view_data();
    void view();

private:
    QMap<QString, QImage> taken_;
};

void TstScreens::initTestCase()
{
    QVERIFY(screens::Take(true, [this](const QString &name, const QImage &p) { taken_.insert(name, p); }));
    QCOMPARE(QStringList(taken_.keys()).size(), screens::Names().size());
}

// The pictures are drawn with exactly the font files fonts.conf names, all
// of them there: a missing one (fonts-dejavu-extra is not in every minimal
// system) or one more would change the banner texts.
void TstScreens::fontSet()
{
#ifdef Q_OS_WIN
    // Windows draws with its own fonts, not fontconfig's: the references were
    // taken with Tahoma for the dialog font (scripts/windows/wine-run puts it
    // into the Wine prefix), which a Wine prefix without it lacks.
    QCOMPARE(QFontInfo(QApplication::font()).family(), QString("Tahoma"));
    return;
#endif
    const QString conf = qEnvironmentVariable("FONTCONFIG_FILE");
    QFile f(conf);
    QVERIFY2(f.open(QIODevice::ReadOnly), qPrintable("no font configuration \"" + conf + "\" (FONTCONFIG_FILE)"));
    const QString text = QString::fromUtf8(f.readAll());
    QStringList files;
    for (const auto &m : QRegularExpression("<glob>(/[^<]+)</glob>").globalMatch(text)) files << m.captured(1);
    QVERIFY(!files.isEmpty());
    for (const QString &file : files)
        QVERIFY2(QFile::exists(file), qPrintable(file + " is missing: the look check needs fonts-dejavu-core and "
                                                        "fonts-dejavu-extra (scripts/setup installs them)"));
    // Qt adds the generic names (Sans Serif, Serif, Monospace) to the families.
    QStringList families = QFontDatabase::families();
    for (const char *generic : {"Sans Serif", "Serif", "Monospace"}) families.removeOne(generic);
    QCOMPARE(families, QStringList({"DejaVu Sans", "DejaVu Sans Condensed", "DejaVu Sans Mono"}));
    QStringList styles = QFontDatabase::styles("DejaVu Sans");
    styles.sort();
    QCOMPARE(styles, QStringList({"Bold", "Book", "Condensed"}));
}

// The measure itself on small pictures: what it passes and what it catches.
void TstScreens::comparison()
{
    QImage ref(100, 50, QImage::Format_RGB32);
    ref.fill(qRgb(0xEF, 0xEF, 0xEF));
    QImage same = ref;
    same.setPixel(3, 3, qRgb(0xEF - 10, 0xEF, 0xEF + 10));  // within the channel tolerance
    look::Difference d = look::Compare(same, ref);
    QVERIFY(d.sameSize);
    QCOMPARE(d.changed, 0L);
    QVERIFY(look::Passes(d));

    QImage box = ref;  // white where the window is grey: 2 pixels of 5000 pass, 3 do not
    box.setPixel(10, 10, qRgb(0xFF, 0xFF, 0xFF));
    box.setPixel(11, 10, qRgb(0xFF, 0xFF, 0xFF));
    d = look::Compare(box, ref);
    QCOMPARE(d.changed, 2L);
    QVERIFY(look::Passes(d));
    box.setPixel(12, 10, qRgb(0xFF, 0xFF, 0xFF));
    d = look::Compare(box, ref);
    QCOMPARE(d.changed, 3L);
    QVERIFY(!look::Passes(d));
    QCOMPARE(d.map.pixel(10, 10), qRgb(255, 0, 0));

    QImage other(100, 51, QImage::Format_RGB32);
    other.fill(qRgb(0xEF, 0xEF, 0xEF));
    QVERIFY(!look::Passes(look::Compare(other, ref)));
}

void TstScreens::view_data()
{
    QTest::addColumn<QString>("name");
    for (const QString &n : screens::Names()) QTest::newRow(qPrintable(n)) << n;
}

void TstScreens::view()
{
    QFETCH(QString, name);
    const QString refPath = QStringLiteral(LCX_LOOK_REFERENCES "/") + name + ".png";
    const QImage ref(refPath);
    QVERIFY(taken_.contains(name));
    const QImage &picture = taken_[name];
    const QString out = QStringLiteral(LCX_LOOK_OUTPUT);
    QDir().mkpath(out);
    if (ref.isNull()) {  // the picture is kept, to be taken as the reference
        picture.save(out + "/" + name + ".png");
        QFAIL(qPrintable("no reference " + refPath + " (scripts/screenshots --references); the picture is in " + out));
    }
    const look::Difference d = look::Compare(picture, ref);
    if (look::Passes(d)) return;
    picture.save(out + "/" + name + ".png");
    if (!d.map.isNull()) d.map.save(out + "/" + name + "-diff.png");
    QFAIL(qPrintable(QString("%1 differs from %2: %3 of %4 pixels changed%5; picture and map of the changes in %6")
                         .arg(name, refPath)
                         .arg(d.changed)
                         .arg(d.total)
                         .arg(d.sameSize ? QString() : QString(" (size %1x%2, reference %3x%4)")
                                                           .arg(picture.width())
                                                           .arg(picture.height())
                                                           .arg(ref.width())
                                                           .arg(ref.height()))
                         .arg(out)));
}

QTEST_APPLESS_MAIN(TstScreens)
#include "tst_screens.moc"
