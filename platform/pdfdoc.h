// A printable A4 document written as PDF, built block by block from the top of
// the first page down: texts, tables, graphs; blocks that do not fit start a new page.
//
// Black on white only, so it prints the same on a black-and-white printer. One
// document at a time. Texts are in the program's single-byte code page.
// Needs the user-interface run-time (InitCVIRTE), the graphs are drawn by
// the same plotting library as on screen.
#pragma once

// Starts a document; 0, or a negative value when the file cannot be written.
int PdfOpen(const char *path, const char *title, const char *footer);
// Large title and a line below it.
void PdfTitle(const char *title, const char *subtitle);
void PdfHeading(const char *text);
// Rows of captions and values in pairs, two pairs to a row.
void PdfFields(int count, const char *const *captions, const char *const *values);
// A table: columns header texts, relative column widths, rows x columns cell
// texts row by row; a row whose mark is non-zero is printed in bold (marks
// may be null). The header is repeated on every page the table runs over.
void PdfTable(int columns, const char *const *header, const double *widths, int rows, const char *const *cells,
              const unsigned char *marks);
// A paragraph of small text.
void PdfNote(const char *text);

struct PdfCurve {
    const double *x;
    const double *y;
    int count;
    const char *name;
    int dashed;  // 0 solid thick line, 1 dashed thin line
};
// A graph of up to four curves, heightMm tall, across the text width.
void PdfPlot(const PdfCurve *curves, int curveCount, const char *xLabel, const char *yLabel, double xMin,
             double xMax, double yMin, double yMax, double heightMm);

// Finishes and closes the file; 0, or a negative value when writing failed.
int PdfClose(void);
