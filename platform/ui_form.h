// The panel files' reader: builds a widget tree from a Designer form (.ui XML),
// the same tree Qt's own form loader builds, on every platform.
//
// (That loader is not available for every build of the program.)
#pragma once

#include <QByteArray>
#include <QString>

class QWidget;

// Returns the form's top-level widget, a child of parent (nullptr: a window),
// or nullptr with the reason in *error. A form with an element, a widget
// class or a property the reader does not know is refused as a whole: a
// panel silently missing a part would only fail later, at the user.
QWidget *LoadUiForm(const QByteArray &form, QWidget *parent, QString *error);
