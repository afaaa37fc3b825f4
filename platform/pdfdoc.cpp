// The PDF document: Qt's PDF writer, a painter running down the page, and
// the plotting library drawing its graphs straight into the page as vectors.
#include "pdfdoc.h"

#include "ui_internal.h"
#include "util.h"

#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <qcustomplot.h>

#include <algorithm>
#include <memory>
#include <vector>

using namespace lcxui;

namespace {

// Page units are 1/96 inch, the unit the plotting library lays its graphs
// out in; fonts are given in points.
constexpr double kDpi = 96.0;
constexpr double kMarginMm = 18.0;
constexpr double kFooterMm = 10.0;

// At 96 units to the inch, Mm(25.4) is 96 and Mm(18) about 68.
double Mm(double mm) { return mm * kDpi / 25.4; }

// The order of the members matters: they are destroyed from the last to the first, so the painter
// goes before the writer it paints on, the writer before the buffer it writes to, and the buffer
// before its bytes. That keeps a plain delete of an unfinished document in order.
struct Doc {
    // The document is made in memory and put in place whole at the end: the
    // writer's own file gives no word of a failed write (a full disk).
    QByteArray bytes;
    QBuffer buffer{&bytes};
    QByteArray path;
    std::unique_ptr<QPdfWriter> writer;
    std::unique_ptr<QCPPainter> painter;
    QString footer;
    // The area for content, in page units. The footer lies below bottom, outside it.
    double left = 0, width = 0, top = 0, bottom = 0;
    // Where the next block starts. The drawing functions move it down past what they drew, gap
    // included.
    double y = 0;
    int page = 1;
    bool ok = false;
};

// Null while no document is open; the drawing functions then return without doing anything.
Doc *g_doc = nullptr;

// The writer's resolution turns points into page units: 7.5 points are 7.5 * 96 / 72 = 10 units.
QFont Font(double points, bool bold = false)
{
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPointSizeF(points);
    f.setBold(bold);
    return f;
}

void DrawFooter(Doc &d)
{
    QCPPainter &p = *d.painter;
    p.save();
    p.setFont(Font(7.5));
    p.setPen(Qt::black);
    const double y = d.bottom + Mm(3);
    p.drawLine(QPointF(d.left, y), QPointF(d.left + d.width, y));
    const QRectF r(d.left, y + Mm(1), d.width, Mm(6));
    p.drawText(r, Qt::AlignLeft | Qt::AlignTop, d.footer);
    p.drawText(r, Qt::AlignRight | Qt::AlignTop, QStringLiteral("Page %1").arg(d.page));
    p.restore();
}

// The footer is drawn on leaving a page, while d.page still has that page's number. The last page
// is never left this way and gets its footer from PdfClose.
void NewPage(Doc &d)
{
    DrawFooter(d);
    d.writer->newPage();
    d.page++;
    d.y = d.top;
}

// Room for h more units on this page, else a new page.
void Need(Doc &d, double h)
{
    // At the top of a page a new one would give no more room, so a block taller than the page
    // starts here instead of leaving an empty page behind.
    if (d.y + h > d.bottom && d.y > d.top) NewPage(d);
}

// Height of the text wrapped to width. It reads g_doc, so callers check that a document is open
// first.
double TextHeight(const QFont &f, double width, const QString &text)
{
    // Metrics for the writer, not the screen, so that the measured lines break as the drawn ones
    // do.
    QFontMetricsF fm(f, g_doc->writer.get());
    return fm.boundingRect(QRectF(0, 0, width, 1e6), Qt::TextWordWrap, text).height();
}

}  // namespace

// Returns 0, or -1 if nothing could be opened. A document still open is dropped unsaved, since
// only PdfClose writes the file; a call turned away by the first check leaves it as it was.
int PdfOpen(const char *path, const char *title, const char *footer)
{
    if (!appReady() || !path || !*path) return -1;
    delete g_doc;
    g_doc = new Doc;
    Doc &d = *g_doc;
    d.path = path;
    d.buffer.open(QIODevice::WriteOnly);
    d.writer = std::make_unique<QPdfWriter>(&d.buffer);
    // Has to match kDpi, or Mm() and the font sizes would no longer agree with the page.
    d.writer->setResolution(int(kDpi));
    // No margins here: the origin is the corner of the sheet, and left, top, width and bottom
    // bring the margins in themselves.
    d.writer->setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
    d.writer->setTitle(qs(title));
    d.writer->setCreator(QStringLiteral("Q-VOR-LCX-Pilot"));
    d.painter = std::make_unique<QCPPainter>();
    if (!d.painter->begin(d.writer.get())) {
        d.painter.reset();
        d.writer.reset();
        delete g_doc;
        g_doc = nullptr;
        return -1;
    }
    d.painter->setMode(QCPPainter::pmVectorized);
    // setMode adds a flag, so this keeps pmVectorized on.
    d.painter->setMode(QCPPainter::pmNoCaching);
    // A4 is 210 x 297 mm: the content is 210 - 36 = 174 mm wide and runs from 18 mm down to 297 -
    // 18 - 10 = 269 mm.
    const QSizeF page = QPageSize(QPageSize::A4).size(QPageSize::Millimeter);
    d.left = Mm(kMarginMm);
    d.width = Mm(page.width() - 2 * kMarginMm);
    d.top = Mm(kMarginMm);
    d.bottom = Mm(page.height() - kMarginMm - kFooterMm);
    d.y = d.top;
    d.footer = qs(footer);
    d.ok = true;
    return 0;
}

void PdfTitle(const char *title, const char *subtitle)
{
    if (!g_doc) return;
    Doc &d = *g_doc;
    QCPPainter &p = *d.painter;
    const QFont tf = Font(17, true), sf = Font(9.5);
    // Both heights are measured before anything is drawn, so that title, subtitle and rule move to
    // a new page together.
    const double th = TextHeight(tf, d.width, qs(title)), sh = TextHeight(sf, d.width, qs(subtitle));
    Need(d, th + sh + Mm(6));
    p.setPen(Qt::black);
    p.setFont(tf);
    p.drawText(QRectF(d.left, d.y, d.width, th), Qt::AlignLeft | Qt::TextWordWrap, qs(title));
    d.y += th;
    p.setFont(sf);
    p.drawText(QRectF(d.left, d.y, d.width, sh), Qt::AlignLeft | Qt::TextWordWrap, qs(subtitle));
    d.y += sh + Mm(1.5);
    p.setPen(QPen(Qt::black, Mm(0.5)));
    p.drawLine(QPointF(d.left, d.y), QPointF(d.left + d.width, d.y));
    d.y += Mm(4);
}

void PdfHeading(const char *text)
{
    if (!g_doc) return;
    Doc &d = *g_doc;
    QCPPainter &p = *d.painter;
    const QFont f = Font(11.5, true);
    const double h = TextHeight(f, d.width, qs(text));
    // A heading never stays alone at the foot of a page.
    Need(d, h + Mm(22));
    // Of the 22 mm asked for, 2 + 0.6 + 1.8 = 4.4 mm go to the gaps, which normally leaves at
    // least 17.6 mm for what follows the heading.
    d.y += Mm(2);
    p.setPen(Qt::black);
    p.setFont(f);
    p.drawText(QRectF(d.left, d.y, d.width, h), Qt::AlignLeft, qs(text));
    d.y += h + Mm(0.6);
    p.setPen(QPen(Qt::black, Mm(0.15)));
    p.drawLine(QPointF(d.left, d.y), QPointF(d.left + d.width, d.y));
    d.y += Mm(1.8);
}

void PdfFields(int count, const char *const *captions, const char *const *values)
{
    if (!g_doc || count <= 0) return;
    Doc &d = *g_doc;
    QCPPainter &p = *d.painter;
    const QFont cf = Font(8.5), vf = Font(8.5, true);
    // With 174 mm of width, half is 87 mm, which leaves a value 87 - 33 - 2 = 52 mm beside its
    // caption.
    const double half = d.width / 2, capW = Mm(33);
    const QFontMetricsF vm(vf, d.writer.get());
    // Two pairs to a row; a pair whose value needs more room has the row to itself.
    auto fitsHalf = [&](int k) { return vm.horizontalAdvance(qs(values[k])) <= half - capW - Mm(2); };
    int i = 0;
    while (i < count) {
        // The order of the pairs is kept: short, short, long, short gives rows of 2, 1 and 1.
        const int n = (fitsHalf(i) && i + 1 < count && fitsHalf(i + 1)) ? 2 : 1;
        const double valW = (n == 2 ? half : d.width) - capW - Mm(2);
        // The tallest caption or value sets the height of the whole row, so wrapped text does not
        // run into the next one.
        double h = 0;
        for (int k = i; k < i + n; ++k)
            h = std::max({h, TextHeight(cf, capW, qs(captions[k])), TextHeight(vf, valW, qs(values[k]))});
        Need(d, h + Mm(1));
        for (int k = i; k < i + n; ++k) {
            const double x = d.left + (k - i) * half;
            p.setPen(Qt::black);
            p.setFont(cf);
            p.drawText(QRectF(x, d.y, capW, h), Qt::AlignLeft | Qt::TextWordWrap, qs(captions[k]));
            p.setFont(vf);
            p.drawText(QRectF(x + capW, d.y, valW, h), Qt::AlignLeft | Qt::TextWordWrap, qs(values[k]));
        }
        d.y += h + Mm(1);
        i += n;
    }
    d.y += Mm(1);
}

// The widths are shares, not lengths, and their sum must be above zero. The cells lie row after
// row, columns to a row. marks may be null; otherwise it has an entry per row, and nonzero sets
// the row in bold.
void PdfTable(int columns, const char *const *header, const double *widths, int rows, const char *const *cells,
              const unsigned char *marks)
{
    if (!g_doc || columns <= 0) return;
    Doc &d = *g_doc;
    QCPPainter &p = *d.painter;
    double total = 0;
    for (int c = 0; c < columns; ++c) total += widths[c];
    std::vector<double> w(static_cast<size_t>(columns)), x(static_cast<size_t>(columns));
    double at = d.left;
    for (int c = 0; c < columns; ++c) {
        // Widths of 1, 1 and 2 on 174 mm become 43.5, 43.5 and 87 mm.
        w[size_t(c)] = d.width * widths[c] / total;
        x[size_t(c)] = at;
        at += w[size_t(c)];
    }
    const double pad = Mm(1);
    const QFont hf = Font(7.5, true), nf = Font(7.5), bf = Font(7.5, true);
    auto rowHeight = [&](const char *const *texts, const QFont &f) {
        double h = 0;
        for (int c = 0; c < columns; ++c)
            h = std::max(h, TextHeight(f, w[size_t(c)] - 2 * pad, qs(texts[c])));
        return h + 2 * pad;
    };
    auto drawRow = [&](const char *const *texts, const QFont &f, double h, bool shade) {
        if (shade) p.fillRect(QRectF(d.left, d.y, d.width, h), QColor(225, 225, 225));
        p.setPen(Qt::black);
        p.setFont(f);
        for (int c = 0; c < columns; ++c)
            p.drawText(QRectF(x[size_t(c)] + pad, d.y + pad, w[size_t(c)] - 2 * pad, h - 2 * pad),
                       Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, qs(texts[c]));
        p.setPen(QPen(QColor(120, 120, 120), Mm(0.1)));
        p.drawLine(QPointF(d.left, d.y + h), QPointF(d.left + d.width, d.y + h));
        d.y += h;
    };
    const double hh = rowHeight(header, hf);
    auto drawHeader = [&] {
        drawRow(header, hf, hh, true);
        // drawRow has moved d.y to the foot of the header, so this darker line covers its thin
        // grey one.
        p.setPen(QPen(Qt::black, Mm(0.3)));
        p.drawLine(QPointF(d.left, d.y), QPointF(d.left + d.width, d.y));
    };
    // Room for three header heights, so that the header does not stand at the foot of a page
    // without rows.
    Need(d, hh * 3);
    drawHeader();
    for (int r = 0; r < rows; ++r) {
        const char *const *row = cells + size_t(r) * size_t(columns);
        const bool marked = marks && marks[r];
        // Measured in the font it is drawn in: bold text is wider and may wrap into more lines.
        const double h = rowHeight(row, marked ? bf : nf);
        // Not left to Need(), because the header has to be repeated after the page is turned.
        if (d.y + h > d.bottom) {
            NewPage(d);
            drawHeader();
        }
        drawRow(row, marked ? bf : nf, h, false);
    }
    d.y += Mm(2);
}

void PdfNote(const char *text)
{
    if (!g_doc) return;
    Doc &d = *g_doc;
    QCPPainter &p = *d.painter;
    const QFont f = Font(7.5);
    const double h = TextHeight(f, d.width, qs(text));
    // The gap after the note is not asked for: if it passes the bottom, the next block simply
    // starts a new page.
    Need(d, h);
    p.setPen(Qt::black);
    p.setFont(f);
    p.drawText(QRectF(d.left, d.y, d.width, h), Qt::AlignLeft | Qt::TextWordWrap, qs(text));
    d.y += h + Mm(1.5);
}

void PdfPlot(const PdfCurve *curves, int curveCount, const char *xLabel, const char *yLabel, double xMin,
             double xMax, double yMin, double yMax, double heightMm)
{
    if (!g_doc || !curves) return;
    Doc &d = *g_doc;
    const double h = Mm(heightMm);
    Need(d, h + Mm(2));
    QCustomPlot plot;
    plot.setAttribute(Qt::WA_DontShowOnScreen);
    // One pixel of the plot is one page unit, so the graph comes out at its real size, less the
    // fraction cut off here.
    const int pw = int(d.width), ph = int(h);
    plot.resize(pw, ph);
    const QFont axisFont = Font(7.5), labelFont = Font(8);
    for (QCPAxis *a : {plot.xAxis, plot.yAxis}) {
        a->setTickLabelFont(axisFont);
        a->setLabelFont(labelFont);
        a->setBasePen(QPen(Qt::black, 1));
        a->setTickPen(QPen(Qt::black, 1));
        a->setSubTickPen(QPen(Qt::black, 1));
        a->setTickLabelColor(Qt::black);
        a->setLabelColor(Qt::black);
        a->grid()->setPen(QPen(QColor(200, 200, 200), 0.5, Qt::DotLine));
    }
    plot.xAxis->setLabel(qs(xLabel));
    plot.yAxis->setLabel(qs(yLabel));
    plot.xAxis->setRange(xMin, xMax);
    plot.yAxis->setRange(yMin, yMax);
    plot.legend->setVisible(true);
    plot.legend->setFont(axisFont);
    plot.legend->setBorderPen(QPen(Qt::black, 0.5));
    plot.axisRect()->insetLayout()->setInsetAlignment(0, Qt::AlignTop | Qt::AlignRight);
    // Curves after the fourth are left out.
    for (int i = 0; i < std::min(curveCount, 4); ++i) {
        const PdfCurve &c = curves[i];
        QCPGraph *g = plot.addGraph();
        QVector<double> xs(c.count), ys(c.count);
        for (int k = 0; k < c.count; ++k) {
            xs[k] = c.x[k];
            ys[k] = c.y[k];
        }
        // true says that the points are sorted already, so c.x must be ascending; the plot does
        // not sort them.
        g->setData(xs, ys, true);
        g->setName(qs(c.name));
        // Keeps the points from being thinned out to the plot's pixel resolution, which would show
        // when the page is enlarged.
        g->setAdaptiveSampling(false);
        g->setPen(c.dashed ? QPen(Qt::black, 1.2, Qt::DashLine) : QPen(Qt::black, 2.0, Qt::SolidLine));
    }
    QCPPainter &p = *d.painter;
    p.save();
    // The plot draws from (0, 0), so the origin is moved to the current place and put back by
    // restore().
    p.translate(d.left, d.y);
    plot.toPainter(&p, pw, ph);
    p.restore();
    d.y += h + Mm(2);
}

// Returns 0 once the file is saved, else -1. The document is gone either way, so a failed save
// cannot be tried again without drawing everything anew.
int PdfClose(void)
{
    if (!g_doc) return -1;
    Doc &d = *g_doc;
    DrawFooter(d);
    // end() makes the writer finish the PDF; before it the bytes are not a complete document.
    bool ok = d.painter->end() && d.ok;
    d.painter.reset();
    d.writer.reset();
    d.buffer.close();
    // Nothing is written to the path if an earlier step failed or the document came out empty.
    ok = ok && !d.bytes.isEmpty() && SaveWholeFile(d.path.constData(), d.bytes.constData(), d.bytes.size(), nullptr, 0) == 0;
    delete g_doc;
    g_doc = nullptr;
    return ok ? 0 : -1;
}
