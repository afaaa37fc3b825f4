// The panel files' own reader against Qt's form loader (where that loader
// exists, on Linux): both panels come out of both as the same tree — every
// widget and layout with its class, name, geometry at the default size, every
// readable property and every dynamic property — so the program looks and
// behaves the same with either. Forms the reader cannot build exactly are
// refused with a reason instead of being built in part.
#include <QtTest>
#include <QtWidgets>
#include <QUiLoader>

#include <memory>

#include "qcustomplot.h"
#include "ui_form.h"

namespace {

// QUiLoader does not know QCustomPlot, a class from outside Qt, so that one is built here and the
// rest goes to the base class.
class QtLoader : public QUiLoader {
public:
    QWidget *createWidget(const QString &className, QWidget *parent, const QString &name) override
    {
        if (className == QLatin1String("QCustomPlot")) {
            auto *w = new QCustomPlot(parent);
            // This branch bypasses the base class, so it has to set the name itself; tree() skips
            // unnamed objects and would lose the plot.
            w->setObjectName(name);
            return w;
        }
        return QUiLoader::createWidget(className, parent, name);
    }
};

// A file that cannot be opened comes back as an empty array, which the test rejects before it
// loads anything.
QByteArray formFile(const QString &name)
{
    QFile f(QStringLiteral(LCX_RESOURCES_DIR "/") + name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Turns a property value into text that is equal for equal values. The order of the cases matters:
// fonts and palettes are taken before the general string conversion, so that their resolve masks
// get into the text.
QString shown(const QVariant &v)
{
    // A widget's own pointers to its parts differ by nature.
    if (v.metaType().flags() & (QMetaType::PointerToQObject | QMetaType::IsPointer)) return QString::fromLatin1(v.typeName());
    // The resolve mask tells which attributes were set on this widget and which are inherited; two
    // fonts can look alike and still pass different attributes on to child widgets.
    if (v.metaType().id() == QMetaType::QFont) return v.value<QFont>().toString() + QString::number(v.value<QFont>().resolveMask());
    if (v.metaType().id() == QMetaType::QPalette) {
        const QPalette p = v.value<QPalette>();
        QString s = QString::number(p.resolveMask());
        for (int g = 0; g < QPalette::NColorGroups; ++g)
            for (int r = 0; r < QPalette::NColorRoles; ++r)
                s += QLatin1Char(' ') + p.brush(QPalette::ColorGroup(g), QPalette::ColorRole(r)).color().name(QColor::HexArgb);
        return s;
    }
    // Types without a string conversion, such as QSize or QRect, fall through to their QDebug
    // output.
    if (v.canConvert<QString>()) return v.toString();
    QString s;
    QDebug(&s) << v;
    return s;
}

// One line per property of o, meta-object properties first.
QStringList describe(const QObject *o)
{
    QStringList out;
    const QMetaObject *mo = o->metaObject();
    // The heading is the only kind of line that does not begin with a space. The comparison relies
    // on that to find the object a differing line belongs to, so keep the indent on new lines.
    out << QStringLiteral("%1 %2").arg(QString::fromLatin1(mo->className()), o->objectName());
    for (int i = 0; i < mo->propertyCount(); ++i) {
        const QMetaProperty p = mo->property(i);
        // Which window is active is the test's doing, not the loader's.
        if (!p.isReadable() || !qstrcmp(p.name(), "isActiveWindow") || !qstrcmp(p.name(), "focus")) continue;
        out << QStringLiteral("  %1 = %2").arg(QString::fromLatin1(p.name()), shown(p.read(o)));
    }
    // The names are not sorted, so the order in which the object reports them is compared as well.
    for (const QByteArray &name : o->dynamicPropertyNames()) {
        out << QStringLiteral("  [%1] = %2").arg(QString::fromLatin1(name), shown(o->property(name)));
    }
    // Buddies, combo box items, tab pages and layout cells are not meta-object properties; the
    // loop above misses them, so each gets lines of its own.
    if (auto *l = qobject_cast<const QLabel *>(o))
        out << QStringLiteral("  buddy = %1").arg(l->buddy() ? l->buddy()->objectName() : QString());
    if (auto *c = qobject_cast<const QComboBox *>(o))
        for (int i = 0; i < c->count(); ++i) out << QStringLiteral("  item %1 = %2").arg(i).arg(c->itemText(i));
    if (auto *t = qobject_cast<const QTabWidget *>(o))
        for (int i = 0; i < t->count(); ++i)
            out << QStringLiteral("  page %1 = %2 %3").arg(i).arg(t->widget(i)->objectName(), t->tabText(i));
    // Asked relative to the window, this gives the state the form set, including hidden parents,
    // whether or not the window itself is on screen.
    if (auto *w = qobject_cast<const QWidget *>(o))
        out << QStringLiteral("  visibleToWindow = %1").arg(w->isVisibleTo(w->window()));
    if (auto *l = qobject_cast<const QLayout *>(o)) {
        for (int i = 0; i < l->count(); ++i) {
            QLayoutItem *it = l->itemAt(i);
            QString what = it->widget() ? it->widget()->objectName()
                                        : it->layout() ? it->layout()->objectName() : QStringLiteral("spacer");
            // A spacer has no name, so its size hint and policies stand for it: a 20 x 40 one with
            // Minimum and Expanding reads "spacer 20x40 1/7".
            if (QSpacerItem *s = it->spacerItem())
                what += QStringLiteral(" %1x%2 %3/%4")
                            .arg(s->sizeHint().width())
                            .arg(s->sizeHint().height())
                            .arg(int(s->sizePolicy().horizontalPolicy()))
                            .arg(int(s->sizePolicy().verticalPolicy()));
            out << QStringLiteral("  item %1 = %2 at %3").arg(i).arg(what, shown(it->geometry()));
        }
        if (auto *b = qobject_cast<const QBoxLayout *>(l))
            for (int i = 0; i < b->count(); ++i) out << QStringLiteral("  stretch %1 = %2").arg(i).arg(b->stretch(i));
        if (auto *g = qobject_cast<const QGridLayout *>(l)) {
            for (int r = 0; r < g->rowCount(); ++r)
                out << QStringLiteral("  row %1 = %2 %3").arg(r).arg(g->rowStretch(r)).arg(g->rowMinimumHeight(r));
            for (int c = 0; c < g->columnCount(); ++c)
                out << QStringLiteral("  column %1 = %2 %3").arg(c).arg(g->columnStretch(c)).arg(g->columnMinimumWidth(c));
        }
    }
    return out;
}

// Lists the root and then its named descendants in the order findChildren returns them. Two trees
// match only if the objects also come in the same order, as the lines are compared by index.
QStringList tree(QWidget *root)
{
    QStringList out = describe(root);
    for (QObject *o : root->findChildren<QObject *>()) {
        // Only what the form made: a widget's inner parts (a spin box's line
        // edit, a scroll area's bars) are the widget class's own business.
        if (o->objectName().isEmpty() || o->objectName().startsWith(QLatin1String("qt_"))) continue;
        out << describe(o);
    }
    return out;
}

}  // namespace

class TstFormLoader : public QObject {
    Q_OBJECT

    // Both trees shown as windows of the same size, laid out.
    static void settle(QWidget *w, QSize size)
    {
        w->resize(size);
        w->show();
        // The first round delivers the show and resize events, activate() then forces the layout
        // to be computed, and the second round delivers the geometry changes that follow from it.
        QCoreApplication::processEvents();
        if (w->layout()) w->layout()->activate();
        QCoreApplication::processEvents();
    }

private slots:
    // The child column decides whether the form is loaded as a window of its own or into a host
    // widget, as a help panel inside the main one.
    void sameTreeAsQtsLoader_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("child");
        QTest::newRow("main panel") << QStringLiteral("panel1.ui") << false;
        QTest::newRow("help panel inside the main one") << QStringLiteral("panel2.ui") << true;
    }

    void sameTreeAsQtsLoader()
    {
        QFETCH(QString, file);
        QFETCH(bool, child);
        const QByteArray form = formFile(file);
        QVERIFY(!form.isEmpty());

        // The hosts are declared before the two panel pointers and so destroyed after them: a
        // panel leaves its host when it is deleted, and the host does not delete it a second time.
        QWidget hostA, hostB;
        QBuffer buf;
        buf.setData(form);
        buf.open(QIODevice::ReadOnly);
        QtLoader loader;
        std::unique_ptr<QWidget> theirs(loader.load(&buf, child ? &hostA : nullptr));
        QString error;
        std::unique_ptr<QWidget> ours(LoadUiForm(form, child ? &hostB : nullptr, &error));
        QVERIFY2(theirs, qPrintable(loader.errorString()));
        QVERIFY2(ours, qPrintable(error));
        QCOMPARE(ours->parentWidget(), child ? &hostB : nullptr);

        if (child) {
            // A child is on screen only within a shown host, so the hosts come first, both at the
            // same size to keep the surroundings equal.
            settle(&hostA, QSize(800, 600));
            settle(&hostB, QSize(800, 600));
            theirs->show();
            ours->show();
        }
        // Their size from the file first, then at a larger window.
        QCOMPARE(ours->size(), theirs->size());
        // Both sizes are worked out before the first pass resizes anything, so the second is the
        // file's size plus 120 x 90: a 780 x 548 form is compared again at 900 x 638.
        for (const QSize size : {theirs->size(), theirs->size() + QSize(120, 90)}) {
            settle(theirs.get(), size);
            settle(ours.get(), size);
            const QStringList a = tree(theirs.get()), b = tree(ours.get());
            // Stops at the first differing line, which names the cause better than unequal lengths
            // would; the lengths are compared only after the common part has matched.
            for (int i = 0; i < qMin(a.size(), b.size()); ++i)
                if (a[i] != b[i]) {
                    int owner = i;
                    while (owner > 0 && a[owner].startsWith(QLatin1Char(' '))) --owner;
                    QFAIL(qPrintable(QStringLiteral("%1: Qt's loader has \"%2\", ours \"%3\"").arg(a[owner], a[i], b[i])));
                }
            QCOMPARE(b.size(), a.size());
            // Two nearly empty trees would match as well; the main panel has to give more than 100
            // lines for the comparison to mean something.
            QVERIFY(a.size() > 100 || child);
        }
    }

    // Each row gives a form and a piece of text that the refusal has to contain, so that the
    // message points at the offending part.
    void refusesWhatItCannotBuild_data()
    {
        QTest::addColumn<QByteArray>("form");
        QTest::addColumn<QString>("reason");
        // head and tail make a complete form around one element, which leaves that element as the
        // only ground for refusal.
        const QByteArray head = "<ui version=\"4.0\"><widget class=\"QWidget\" name=\"P\">";
        const QByteArray tail = "</widget></ui>";
        QTest::newRow("not XML") << QByteArray("<ui><widget") << "line 1";
        QTest::newRow("not a form") << QByteArray("<html/>") << "not a form file";
        QTest::newRow("no widget") << QByteArray("<ui version=\"4.0\"/>") << "no widget";
        QTest::newRow("unknown class") << head + "<widget class=\"QDial\" name=\"D\"/>" + tail << "QDial";
        QTest::newRow("unknown property")
            << head + "<widget class=\"QLabel\" name=\"L\"><property name=\"frobnicate\"><enum>Qt::Foo</enum></property></widget>" + tail
            << "frobnicate";
        // Here the property is a real one and only its value is unknown, unlike the row before.
        QTest::newRow("unknown enum value")
            << head + "<widget class=\"QFrame\" name=\"F\"><property name=\"frameShape\"><enum>QFrame::Round</enum></property></widget>" + tail
            << "QFrame::Round";
        QTest::newRow("number that is none")
            << head + "<widget class=\"QSpinBox\" name=\"S\"><property name=\"maximum\"><number>ten</number></property></widget>" + tail
            << "ten";
        QTest::newRow("unknown layout") << head + "<layout class=\"QFormLayout\" name=\"f\"/>" + tail << "QFormLayout";
        QTest::newRow("buddy missing")
            << head + "<widget class=\"QLabel\" name=\"L\"><property name=\"buddy\"><cstring>NONE</cstring></property></widget>" + tail
            << "NONE";
        QTest::newRow("connections")
            << QByteArray("<ui version=\"4.0\"><widget class=\"QWidget\" name=\"P\"/><connections><connection/></connections></ui>")
            << "connections";
    }

    void refusesWhatItCannotBuild()
    {
        QFETCH(QByteArray, form);
        QFETCH(QString, reason);
        QString error;
        std::unique_ptr<QWidget> w(LoadUiForm(form, nullptr, &error));
        // A refusal has to return null, not a partly built widget, and has to say why.
        QVERIFY(!w);
        QVERIFY2(error.contains(reason), qPrintable(error));
    }
};

// QTEST_MAIN creates the QApplication that widgets need before the first slot runs.
QTEST_MAIN(TstFormLoader)
#include "tst_formloader.moc"
