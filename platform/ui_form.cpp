// Reader of Designer forms (.ui XML) for the panel files: widgets, properties,
// layouts, buddies and tab pages built the way Qt's form loader builds them.
//
// In the same order, so that the panels look and behave the same whichever
// built them: properties in file order, a combo box's items and a tab widget's
// pages before their currentIndex, buddies once the whole form exists, layout
// stretches after the layout's items, and the form's own geometry as its size only.
#include "ui_form.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFont>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMetaProperty>
#include <QPalette>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QTextEdit>
#include <QXmlStreamReader>
#include <qcustomplot.h>

#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace {

// One XML element with its attributes, text and children. The whole form is read into such a tree
// first, because the builder visits an element's children more than once: properties in one pass,
// contents in the next.
struct Node {
    QString tag;
    QXmlStreamAttributes attrs;
    // The character data directly inside the element, with the white space between its children;
    // number, bool and enum values are therefore trimmed before use.
    QString text;
    std::vector<std::unique_ptr<Node>> kids;
    // Where the element starts in the file, for the error messages.
    qint64 line = 0;

    QString attr(const char *name) const { return attrs.value(QLatin1String(name)).toString(); }
    bool has(const char *name) const { return attrs.hasAttribute(QLatin1String(name)); }
    // The first direct child with that tag, or null; deeper levels are not searched.
    const Node *child(const char *name) const
    {
        for (const auto &k : kids)
            if (k->tag == QLatin1String(name)) return k.get();
        return nullptr;
    }
    // A missing child gives an empty string, which toInt turns into 0. A rect without an x
    // therefore starts at 0.
    QString childText(const char *name) const
    {
        const Node *c = child(name);
        return c ? c->text : QString();
    }
};

// Turns the bytes into a tree, or returns null with the reason in *error. What was built up to an
// error is freed with root.
std::unique_ptr<Node> parse(const QByteArray &form, QString *error)
{
    QXmlStreamReader xml(form);
    std::unique_ptr<Node> root;
    // The elements not yet closed, innermost last. The raw pointers stay valid when a kids vector
    // grows, because each node has its own heap allocation.
    std::vector<Node *> open;
    while (!xml.atEnd()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::StartElement: {
            auto n = std::make_unique<Node>();
            n->tag = xml.name().toString();
            n->attrs = xml.attributes();
            n->line = xml.lineNumber();
            Node *raw = n.get();
            if (open.empty())
                root = std::move(n);
            else
                open.back()->kids.push_back(std::move(n));
            open.push_back(raw);
            break;
        }
        // The reader reports an end only for an element it has started, so the stack is not empty
        // here.
        case QXmlStreamReader::EndElement: open.pop_back(); break;
        case QXmlStreamReader::Characters:
            // Appended, since the text of one element may come in several pieces, for instance
            // around a child element.
            if (!open.empty()) open.back()->text += xml.text();
            break;
        default: break;
        }
    }
    // atEnd() is also true after an error, so the loop alone does not tell a complete file from a
    // broken one.
    if (xml.hasError()) {
        *error = QStringLiteral("line %1: %2").arg(xml.lineNumber()).arg(xml.errorString());
        return nullptr;
    }
    if (!root || root->tag != QLatin1String("ui")) {
        *error = QStringLiteral("not a form file");
        return nullptr;
    }
    return root;
}

// The classes the panels are made of.
QWidget *createWidget(const QString &cls, QWidget *parent)
{
    // Built once, on the first call. A class that is not listed gives null, which widget() reports
    // as an error; to allow another class in the forms, add it here.
    static const std::map<QString, std::function<QWidget *(QWidget *)>> kMake = {
        {QStringLiteral("QWidget"), [](QWidget *p) { return new QWidget(p); }},
        {QStringLiteral("QFrame"), [](QWidget *p) { return new QFrame(p); }},
        {QStringLiteral("QLabel"), [](QWidget *p) { return new QLabel(p); }},
        {QStringLiteral("QPushButton"), [](QWidget *p) { return new QPushButton(p); }},
        {QStringLiteral("QCheckBox"), [](QWidget *p) { return new QCheckBox(p); }},
        {QStringLiteral("QRadioButton"), [](QWidget *p) { return new QRadioButton(p); }},
        {QStringLiteral("QGroupBox"), [](QWidget *p) { return new QGroupBox(p); }},
        {QStringLiteral("QComboBox"), [](QWidget *p) { return new QComboBox(p); }},
        {QStringLiteral("QSpinBox"), [](QWidget *p) { return new QSpinBox(p); }},
        {QStringLiteral("QDoubleSpinBox"), [](QWidget *p) { return new QDoubleSpinBox(p); }},
        {QStringLiteral("QSlider"), [](QWidget *p) { return new QSlider(p); }},
        {QStringLiteral("QLineEdit"), [](QWidget *p) { return new QLineEdit(p); }},
        {QStringLiteral("QPlainTextEdit"), [](QWidget *p) { return new QPlainTextEdit(p); }},
        {QStringLiteral("QTextEdit"), [](QWidget *p) { return new QTextEdit(p); }},
        {QStringLiteral("QTabWidget"), [](QWidget *p) { return new QTabWidget(p); }},
        {QStringLiteral("QCustomPlot"), [](QWidget *p) { return new QCustomPlot(p); }},
    };
    const auto it = kMake.find(cls);
    return it == kMake.end() ? nullptr : it->second(parent);
}

// Reduces a scoped name to its key: "Qt::AlignLeft" and "Qt::AlignmentFlag::AlignLeft" both give
// "AlignLeft", so forms written with either spelling resolve alike. A name without "::" is just
// trimmed.
QString lastPart(const QString &scoped)
{
    const int at = scoped.lastIndexOf(QLatin1String("::"));
    return at < 0 ? scoped.trimmed() : scoped.mid(at + 2).trimmed();
}

// Builds the widgets of one form by recursion: widget() calls layout() for a layout, and layout()
// calls widget() for its items. The first failure stops the work and passes up as null or false.
// Make a new Builder for each form, as the error and the buddy list are not reset.
class Builder {
public:
    QString error;

    // The result belongs to parent, or to the caller when parent is null. On failure the widgets
    // built so far are deleted and error says why.
    QWidget *build(const Node &ui, QWidget *parent)
    {
        const Node *top = ui.child("widget");
        if (!top) return fail(ui, QStringLiteral("the form has no widget"));
        for (const auto &k : ui.kids) {
            static const QStringList kKnown = {QStringLiteral("class"), QStringLiteral("widget"),
                                               QStringLiteral("customwidgets"), QStringLiteral("resources"),
                                               QStringLiteral("connections"), QStringLiteral("author"),
                                               QStringLiteral("comment"), QStringLiteral("exportmacro")};
            // Elements it does not know are refused rather than skipped, so a form cannot silently
            // lose a part. An empty connections element, which Designer writes as a matter of
            // course, passes.
            if (!kKnown.contains(k->tag)) return fail(*k, QStringLiteral("unknown element <%1>").arg(k->tag));
            if (k->tag == QLatin1String("connections") && !k->kids.empty())
                return fail(*k, QStringLiteral("signal connections are not supported"));
        }
        root_ = nullptr;
        QWidget *w = widget(*top, parent, true);
        if (!w) return nullptr;
        // A label may stand in the file before its buddy, so the names are looked up only once the
        // tree is complete.
        for (const auto &b : buddies_) {
            QWidget *buddy = w->findChild<QWidget *>(b.second);
            if (!buddy) {
                error = QStringLiteral("buddy %1 of %2 is not in the form").arg(b.second, b.first->objectName());
                // Deletes the whole form, its labels included; the message above is therefore put
                // together first.
                delete w;
                return nullptr;
            }
            b.first->setBuddy(buddy);
        }
        return w;
    }

private:
    QWidget *root_ = nullptr;
    // Labels with the object names of their buddies, gathered by widget() and resolved at the end
    // of build().
    std::vector<std::pair<QLabel *, QString>> buddies_;

    // Keeps the first message, which comes from the innermost place; callers further up may report
    // again without covering it. The nullptr_t result fits each pointer return type, and functions
    // returning bool add ", false" after the call.
    std::nullptr_t fail(const Node &n, const QString &why)
    {
        if (error.isEmpty()) error = QStringLiteral("line %1: %2").arg(n.line).arg(why);
        return nullptr;
    }

    // A property value as the type its element names.
    bool value(const Node &p, QVariant *out, const Node **valueNode)
    {
        const Node *v = nullptr;
        // The value is the last element inside the property; the name is an attribute and does not
        // count.
        for (const auto &k : p.kids) v = k.get();
        if (!v) return fail(p, QStringLiteral("property %1 has no value").arg(p.attr("name"))), false;
        *valueNode = v;
        const QString &t = v->tag;
        // Only the number and double branches can clear this: "12px" as a number fails with a
        // message. A bool is true for the exact text "true" and false for other text.
        bool ok = true;
        if (t == QLatin1String("string")) {
            *out = v->text;
        } else if (t == QLatin1String("cstring")) {
            *out = v->text.toUtf8();
        } else if (t == QLatin1String("number")) {
            *out = v->text.trimmed().toInt(&ok);
        } else if (t == QLatin1String("double")) {
            *out = v->text.trimmed().toDouble(&ok);
        } else if (t == QLatin1String("bool")) {
            *out = v->text.trimmed() == QLatin1String("true");
        } else if (t == QLatin1String("enum") || t == QLatin1String("set")) {
            *out = v->text.trimmed();  // resolved against the property's enumerator
        } else if (t == QLatin1String("rect")) {
            *out = QRect(v->childText("x").toInt(), v->childText("y").toInt(), v->childText("width").toInt(),
                         v->childText("height").toInt());
        } else if (t == QLatin1String("size")) {
            *out = QSize(v->childText("width").toInt(), v->childText("height").toInt());
        } else if (t == QLatin1String("font")) {
            *out = font(*v);
        } else if (t == QLatin1String("palette")) {
            QPalette pal;
            // palette() has already recorded the error, so false is enough.
            if (!palette(*v, &pal)) return false;
            *out = pal;
        } else {
            return fail(*v, QStringLiteral("unknown property type <%1>").arg(t)), false;
        }
        if (!ok) return fail(*v, QStringLiteral("\"%1\" is not a %2").arg(v->text, t)), false;
        return true;
    }

    static QFont font(const Node &f)
    {
        // Calling a setter, even with the default value, marks that attribute as set and stops its
        // inheritance. That is why each call depends on the element being there.
        QFont font;  // only what the form names is set; the rest is inherited
        if (f.child("family")) font.setFamily(f.childText("family"));
        if (f.child("pointsize")) font.setPointSize(f.childText("pointsize").toInt());
        if (f.child("bold")) font.setBold(f.childText("bold") == QLatin1String("true"));
        if (f.child("italic")) font.setItalic(f.childText("italic") == QLatin1String("true"));
        if (f.child("underline")) font.setUnderline(f.childText("underline") == QLatin1String("true"));
        if (f.child("strikeout")) font.setStrikeOut(f.childText("strikeout") == QLatin1String("true"));
        if (f.child("weight")) font.setWeight(QFont::Weight(f.childText("weight").toInt()));
        return font;
    }

    // Fills in the brushes the form lists for each of the three colour groups. Groups and roles it
    // leaves out keep what the default palette gives them.
    bool palette(const Node &p, QPalette *pal)
    {
        static const QMetaEnum roles = QMetaEnum::fromType<QPalette::ColorRole>();
        static const QMetaEnum styles = QMetaEnum::fromType<Qt::BrushStyle>();
        const std::pair<const char *, QPalette::ColorGroup> groups[] = {
            {"active", QPalette::Active}, {"inactive", QPalette::Inactive}, {"disabled", QPalette::Disabled}};
        for (const auto &g : groups) {
            const Node *group = p.child(g.first);
            if (!group) continue;
            for (const auto &cr : group->kids) {
                bool ok = false;
                // The role is looked up by its key, "WindowText" for example; ok stays false for
                // an unknown one.
                const int role = roles.keyToValue(cr->attr("role").toLatin1().constData(), &ok);
                const Node *brush = cr->child("brush");
                const Node *color = brush ? brush->child("color") : nullptr;
                if (cr->tag != QLatin1String("colorrole") || !ok || !color)
                    return fail(*cr, QStringLiteral("unknown colour role")), false;
                // Without a brushstyle the brush is solid. ok is then still true from the role
                // lookup, so the check below passes.
                const int style =
                    brush->has("brushstyle") ? styles.keyToValue(brush->attr("brushstyle").toLatin1().constData(), &ok)
                                             : int(Qt::SolidPattern);
                if (!ok) return fail(*brush, QStringLiteral("unknown brush style")), false;
                // A colour without an alpha attribute is opaque.
                const QColor c(color->childText("red").toInt(), color->childText("green").toInt(),
                               color->childText("blue").toInt(),
                               color->has("alpha") ? color->attr("alpha").toInt() : 255);
                pal->setBrush(g.second, QPalette::ColorRole(role), QBrush(c, Qt::BrushStyle(style)));
            }
        }
        return true;
    }

    // Writes a property through the object's meta-object, or as a dynamic
    // property where the form marks it so (stdset="0") or the class has none.
    bool apply(QObject *o, const Node &p)
    {
        QVariant v;
        const Node *vn = nullptr;
        if (!value(p, &v, &vn)) return false;
        const QByteArray name = p.attr("name").toLatin1();
        const QMetaObject *mo = o->metaObject();
        // An index of -1 sends the value down the dynamic path below, with no type check against
        // the class.
        const int index = p.attr("stdset") == QLatin1String("0") ? -1 : mo->indexOfProperty(name.constData());
        if (index < 0) {
            // Enum and set values arrive as key names. Without a declared property there is no
            // enumerator to turn them into a number, so they are refused.
            if (vn->tag == QLatin1String("enum") || vn->tag == QLatin1String("set"))
                return fail(p, QStringLiteral("%1 is not a property of %2").arg(QString::fromLatin1(name),
                                                                                  QString::fromLatin1(mo->className()))),
                       false;
            // setProperty returns false when it stores a dynamic property, so its result says
            // nothing about failure here.
            o->setProperty(name.constData(), v);
            return true;
        }
        const QMetaProperty mp = mo->property(index);
        if (mp.isEnumType()) {
            const QMetaEnum e = mp.enumerator();
            QStringList keys;
            // "Qt::AlignRight|Qt::AlignVCenter" becomes the keys AlignRight and AlignVCenter,
            // which keysToValue combines to 0x2 | 0x80 = 0x82.
            for (const QString &k : v.toString().split(QLatin1Char('|'), Qt::SkipEmptyParts)) keys << lastPart(k);
            bool ok = false;
            // A flag type may combine several keys; a plain enum takes the first. value(0) gives
            // an empty string for an empty list, where front() would not be allowed.
            const int n = e.isFlag() ? e.keysToValue(keys.join(QLatin1Char('|')).toLatin1().constData(), &ok)
                                     : e.keyToValue(keys.value(0).toLatin1().constData(), &ok);
            if (!ok || keys.isEmpty())
                return fail(*vn, QStringLiteral("\"%1\" is not a value of %2").arg(v.toString(),
                                                                                   QString::fromLatin1(name))),
                       false;
            // The property system accepts the number in place of the enum type, whose C++ type
            // need not be known here.
            v = QVariant(n);
        }
        // Fails for a read-only property and for a value that cannot be converted to the
        // property's type.
        if (!mp.write(o, v))
            return fail(p, QStringLiteral("property %1 of %2 cannot be set").arg(QString::fromLatin1(name),
                                                                                  QString::fromLatin1(mo->className()))),
                   false;
        return true;
    }

    // A tab page is made without a parent and then added, as Qt's loader
    // does: until it is first shown it keeps a window's default size.
    QWidget *widget(const Node &n, QWidget *parent, bool top, bool page = false)
    {
        const QString cls = n.attr("class");
        QWidget *w = createWidget(cls, parent);
        if (!w) return fail(n, QStringLiteral("unknown widget class %1").arg(cls));
        w->setObjectName(n.attr("name"));
        if (top) root_ = w;
        auto bail = [&]() -> QWidget * {
            // A tab page has no parent until addTab, so nothing else would delete it. The
            // top-level widget is deleted even when it has a parent, as that parent would
            // otherwise keep half a form.
            if (top || !w->parentWidget()) delete w;  // a part goes with the top-level widget
            return nullptr;
        };

        // Remembered during the property pass and applied at the end. With -1 the widget keeps the
        // entry or page that Qt selected when the first one was added.
        int currentIndex = -1;
        for (const auto &k : n.kids) {
            if (k->tag != QLatin1String("property")) continue;
            const QString pname = k->attr("name");
            // Applies to the top-level widget alone; the geometry of inner widgets goes through
            // apply() with its position.
            if (top && pname == QLatin1String("geometry")) {
                QVariant v;
                const Node *vn;
                if (!value(*k, &v, &vn)) return bail();
                w->resize(v.toRect().size());  // where a window goes is the program's business
            } else if (pname == QLatin1String("buddy") && qobject_cast<QLabel *>(w)) {
                // Kept by name, because the buddy may not exist yet.
                buddies_.emplace_back(static_cast<QLabel *>(w), k->childText("cstring"));
            } else if (pname == QLatin1String("currentIndex") &&
                       (qobject_cast<QComboBox *>(w) || qobject_cast<QTabWidget *>(w))) {
                currentIndex = k->childText("number").toInt();
            } else if (!apply(w, *k)) {
                return bail();
            }
        }

        // Null for other classes; the second pass uses these two to decide how children and items
        // are added.
        auto *tabs = qobject_cast<QTabWidget *>(w);
        auto *combo = qobject_cast<QComboBox *>(w);
        for (const auto &k : n.kids) {
            const QString &t = k->tag;
            // Properties were dealt with in the first pass. Attributes are meant for the
            // container: the tab branch below reads a page's title from the page's own element.
            if (t == QLatin1String("property") || t == QLatin1String("attribute")) continue;
            if (t == QLatin1String("widget")) {
                QWidget *c = widget(*k, tabs ? nullptr : w, false, tabs != nullptr);
                if (!c) return bail();
                if (tabs) {
                    QString title;
                    for (const auto &a : k->kids)
                        if (a->tag == QLatin1String("attribute") && a->attr("name") == QLatin1String("title"))
                            title = a->childText("string");
                    // The tab widget becomes the page's parent here and owns it from now on. A
                    // page without a title attribute gets an empty tab text.
                    tabs->addTab(c, title);
                }
            } else if (t == QLatin1String("layout")) {
                // True for a bare QWidget that has a parent and is no tab page; layout() then
                // starts from zero margins. A QFrame or QGroupBox keeps the margins of the style.
                const bool plainChild = cls == QLatin1String("QWidget") && parent && !page;
                if (!layout(*k, nullptr, w, plainChild)) return bail();
            } else if (t == QLatin1String("item") && combo) {
                const Node *tp = nullptr;
                // The text is the one item property that is read. An item without it still adds an
                // empty entry, so the indexes of the later ones stay right.
                for (const auto &p : k->kids)
                    if (p->tag == QLatin1String("property") && p->attr("name") == QLatin1String("text")) tp = p.get();
                combo->addItem(tp ? tp->childText("string") : QString());
            } else {
                return fail(*k, QStringLiteral("unknown element <%1> in %2").arg(t, cls)), bail();
            }
        }
        // By now the items and pages exist; an index set earlier would have had nothing to select.
        if (currentIndex >= 0) {
            if (combo) combo->setCurrentIndex(currentIndex);
            if (tabs) tabs->setCurrentIndex(currentIndex);
        }
        return w;
    }

    // Returns a spacer without an owner, which the caller must add to a layout, or null after an
    // unknown property or size type. Properties left out mean horizontal, Expanding and a size of
    // 0 by 0.
    QSpacerItem *spacer(const Node &n)
    {
        Qt::Orientation orientation = Qt::Horizontal;
        QSizePolicy::Policy type = QSizePolicy::Expanding;
        QSize hint(0, 0);
        for (const auto &p : n.kids) {
            const QString name = p->attr("name");
            // Empty for sizeHint, whose value is a size and not an enum.
            const QString v = lastPart(p->childText("enum"));
            if (name == QLatin1String("orientation")) {
                orientation = v == QLatin1String("Vertical") ? Qt::Vertical : Qt::Horizontal;
            } else if (name == QLatin1String("sizeType")) {
                bool ok = false;
                type = QSizePolicy::Policy(
                    QMetaEnum::fromType<QSizePolicy::Policy>().keyToValue(v.toLatin1().constData(), &ok));
                if (!ok) return fail(*p, QStringLiteral("unknown size type %1").arg(v));
            } else if (name == QLatin1String("sizeHint")) {
                const Node *s = p->child("size");
                if (s) hint = QSize(s->childText("width").toInt(), s->childText("height").toInt());
            } else {
                return fail(*p, QStringLiteral("unknown spacer property %1").arg(name));
            }
        }
        // The size type works along the orientation, and the other direction is Minimum. A
        // vertical spacer of 20 by 40 with the default type is Minimum across and Expanding
        // downwards.
        return orientation == Qt::Horizontal ? new QSpacerItem(hint.width(), hint.height(), type, QSizePolicy::Minimum)
                                             : new QSpacerItem(hint.width(), hint.height(), QSizePolicy::Minimum, type);
    }

    // "1,0,2" gives the list 1, 0, 2. An absent attribute gives an empty list, so the loops that
    // use it set nothing; a part that is not a number counts as 0.
    static QList<int> numbers(const QString &list)
    {
        QList<int> out;
        for (const QString &s : list.split(QLatin1Char(','), Qt::SkipEmptyParts)) out << s.trimmed().toInt();
        return out;
    }

    // A layout on owner (parentLayout null) or inside parentLayout. Margins
    // the form leaves open come from the style, except in the layout of a
    // plain widget placed inside another, which has none.
    QLayout *layout(const Node &n, QLayout *parentLayout, QWidget *owner, bool ownerIsPlainChild)
    {
        const QString cls = n.attr("class");
        QLayout *l = nullptr;
        // Giving a widget to the constructor installs the layout on that widget. An inner layout
        // must start without one, as it gets its parent from addLayout.
        QWidget *on = parentLayout ? nullptr : owner;
        if (cls == QLatin1String("QGridLayout"))
            l = new QGridLayout(on);
        else if (cls == QLatin1String("QVBoxLayout"))
            l = new QVBoxLayout(on);
        else if (cls == QLatin1String("QHBoxLayout"))
            l = new QHBoxLayout(on);
        else
            return fail(n, QStringLiteral("unknown layout class %1").arg(cls));
        l->setObjectName(n.attr("name"));
        // An inner layout has no owner yet and is deleted here. One installed on a widget goes
        // with the widget. The widgets already placed are children of owner, not of the layout,
        // and go with the form.
        auto bail = [&]() -> QLayout * {
            if (parentLayout) delete l;
            return nullptr;
        };

        // Starting from the present margins lets a form name a single side: if the style gives 9
        // all round, a leftMargin of 0 results in 0, 9, 9, 9.
        QMargins m = l->contentsMargins();
        if (ownerIsPlainChild) m = QMargins();
        // Stays false when the form names no margin, so that the layout keeps following the style
        // instead of having fixed numbers written into it.
        bool marginsSet = ownerIsPlainChild;
        for (const auto &k : n.kids) {
            if (k->tag != QLatin1String("property")) continue;
            const QString name = k->attr("name");
            // 0 for properties that are not numbers; they go through apply(), which reads the
            // value itself.
            const int v = k->childText("number").toInt();
            auto *g = qobject_cast<QGridLayout *>(l);
            // Margins and a grid's two spacings are no properties of a
            // layout: set through their setters, and kept as dynamic
            // properties too, as Qt's loader leaves them.
            if (name == QLatin1String("leftMargin")) m.setLeft(v), marginsSet = true;
            else if (name == QLatin1String("topMargin")) m.setTop(v), marginsSet = true;
            else if (name == QLatin1String("rightMargin")) m.setRight(v), marginsSet = true;
            else if (name == QLatin1String("bottomMargin")) m.setBottom(v), marginsSet = true;
            else if (g && name == QLatin1String("horizontalSpacing")) g->setHorizontalSpacing(v);
            else if (g && name == QLatin1String("verticalSpacing")) g->setVerticalSpacing(v);
            else if (!apply(l, *k)) return bail();
            // The test is case-sensitive: a box layout's plain "spacing" is a real property,
            // already written by apply(), and is not repeated here.
            if (name.endsWith(QLatin1String("Margin")) || name.endsWith(QLatin1String("Spacing")))
                l->setProperty(name.toLatin1().constData(), v);
        }
        if (marginsSet) l->setContentsMargins(m);

        // createable classes are grid and box layouts, so exactly one of these two is set and the
        // else branches below can use box unchecked.
        auto *grid = qobject_cast<QGridLayout *>(l);
        auto *box = qobject_cast<QBoxLayout *>(l);
        for (const auto &item : n.kids) {
            if (item->tag == QLatin1String("property")) continue;
            // Each item holds exactly one widget, layout or spacer, so front() below is valid.
            if (item->tag != QLatin1String("item") || item->kids.size() != 1)
                return fail(*item, QStringLiteral("unknown element <%1> in a layout").arg(item->tag)), bail();
            const Node &c = *item->kids.front();
            // Left empty, it lets the content fill its cell.
            Qt::Alignment align;
            if (item->has("alignment")) {
                bool ok = false;
                QStringList keys;
                for (const QString &k : item->attr("alignment").split(QLatin1Char('|'))) keys << lastPart(k);
                align = Qt::Alignment(QMetaEnum::fromType<Qt::Alignment>().keysToValue(
                    keys.join(QLatin1Char('|')).toLatin1().constData(), &ok));
                if (!ok) return fail(*item, QStringLiteral("unknown alignment")), bail();
            }
            // A missing row or column reads as 0. Box layouts ignore both and keep the order of
            // the file.
            const int row = item->attr("row").toInt(), col = item->attr("column").toInt();
            // A missing span must be 1, not the 0 that toInt would give for an empty string.
            const int rows = item->has("rowspan") ? item->attr("rowspan").toInt() : 1;
            const int cols = item->has("colspan") ? item->attr("colspan").toInt() : 1;
            if (c.tag == QLatin1String("widget")) {
                // The parent is the owner even inside nested layouts, because a layout cannot be
                // the parent of a widget.
                QWidget *w = widget(c, owner, false);
                if (!w) return bail();
                if (grid)
                    grid->addWidget(w, row, col, rows, cols, align);
                else
                    box->addWidget(w, 0, align);
            } else if (c.tag == QLatin1String("layout")) {
                // The inner layout gets false for the plain-child rule, so the zero margins apply
                // to the outermost layout of such a widget and are not forced on those within.
                QLayout *inner = layout(c, l, owner, false);
                if (!inner) return bail();
                if (grid)
                    grid->addLayout(inner, row, col, rows, cols, align);
                else
                    box->addLayout(inner);
            } else if (c.tag == QLatin1String("spacer")) {
                // The layout takes ownership when the spacer is added below.
                QSpacerItem *s = spacer(c);
                if (!s) return bail();
                if (grid)
                    grid->addItem(s, row, col, rows, cols, align);
                else
                    box->addItem(s);
            } else {
                return fail(c, QStringLiteral("unknown layout item <%1>").arg(c.tag)), bail();
            }
        }

        if (box) {
            // The numbers follow the order of the items. A box layout ignores a stretch for a
            // position that has no item yet, which is why this comes after the loop.
            const QList<int> s = numbers(n.attr("stretch"));
            for (int i = 0; i < s.size(); ++i) box->setStretch(i, s[i]);
        }
        if (grid) {
            // For a grid the numbers count rows and columns rather than items: a rowstretch of
            // "0,1" gives the spare height to the second row.
            const QList<int> rs = numbers(n.attr("rowstretch")), cs = numbers(n.attr("columnstretch"));
            const QList<int> rh = numbers(n.attr("rowminimumheight")), cw = numbers(n.attr("columnminimumwidth"));
            for (int i = 0; i < rs.size(); ++i) grid->setRowStretch(i, rs[i]);
            for (int i = 0; i < cs.size(); ++i) grid->setColumnStretch(i, cs[i]);
            for (int i = 0; i < rh.size(); ++i) grid->setRowMinimumHeight(i, rh[i]);
            for (int i = 0; i < cw.size(); ++i) grid->setColumnMinimumWidth(i, cw[i]);
        }
        return l;
    }
};

}  // namespace

// Returns the new widget, owned by parent if there is one and otherwise by the caller, or null
// with a message in *error. After success *error is empty.
QWidget *LoadUiForm(const QByteArray &form, QWidget *parent, QString *error)
{
    QString scratch;
    // With somewhere to write in each case, the code below and parse() need no null checks.
    if (!error) error = &scratch;
    error->clear();
    // The tree has to outlive build(), which works on references into it. The finished widgets
    // hold copies and do not need it.
    const std::unique_ptr<Node> ui = parse(form, error);
    if (!ui) return nullptr;
    Builder b;
    QWidget *w = b.build(*ui, parent);
    if (!w) *error = b.error.isEmpty() ? QStringLiteral("the form cannot be built") : b.error;
    return w;
}
