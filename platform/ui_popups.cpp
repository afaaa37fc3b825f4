// Modal pop-ups: message, confirmation and file selection, and the responder
// that answers them in place of a person (tests, the command-line tool).
#include "ui_internal.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>

#include <cstring>

namespace {

// Shows modal message, confirmation and file-selection boxes, or puts the same question to a
// registered responder. Each popup looks at g_responder before it asks lcxui::appReady(), so a
// responder works without a running application; with neither, the call returns its fallback
// result at once. The responder's first argument tells it what is asked: 0 a message, 1 a
// confirmation, 2 a file selection. The Qt boxes block the caller in their own event loop until
// they are closed.
PopupResponder g_responder = nullptr;

// Prefers the active window, then the first visible top-level one, so that a box opens over the
// program. With null the box simply has no parent.
QWidget *dialogParent()
{
    if (QWidget *w = QApplication::activeWindow()) return w;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->isVisible()) return w;
    return nullptr;
}

int messageBox(const char *title, const char *message, bool confirm)
{
    QMessageBox box(confirm ? QMessageBox::Question : QMessageBox::Information, lcxui::qs(title),
                    lcxui::qs(message), confirm ? (QMessageBox::Yes | QMessageBox::No) : QMessageBox::Ok,
                    dialogParent());
    box.setTextFormat(Qt::PlainText);
    if (confirm) box.setDefaultButton(QMessageBox::Yes);
    // Closing a Yes/No box with Escape counts as No, hence 0. An OK box also ends in 0, which
    // MessagePopup ignores.
    return box.exec() == QMessageBox::Yes ? 1 : 0;
}

// "*.ini;*.dat" -> the dialog's "*.ini *.dat", and "ini" for the extension rule.
QString firstExtension(const QString &filter)
{
    const QString first = filter.section(QLatin1Char(';'), 0, 0).trimmed();
    if (!first.startsWith(QLatin1String("*."))) return QString();
    const QString ext = first.mid(2);
    // "*.*" leaves "*", which is a pattern and no extension; the empty result switches the
    // extension rule off in FileSelectPopup.
    return (ext.isEmpty() || ext.contains(QLatin1Char('*')) || ext.contains(QLatin1Char('?'))) ? QString() : ext;
}

}  // namespace

void SetPopupResponder(PopupResponder responder) { g_responder = responder; }

int MessagePopup(const char *title, const char *message)
{
    if (g_responder) {
        // The responder's signature includes a buffer for a path. A message has none to return, so
        // this scratch buffer is passed and dropped.
        char none[4] = "";
        g_responder(0, title ? title : "", message ? message : "", none);
        return 0;
    }
    if (!lcxui::appReady()) return -1;
    messageBox(title, message, false);
    return 0;
}

int ConfirmPopup(const char *title, const char *message)
{
    if (g_responder) {
        char none[4] = "";
        return g_responder(1, title ? title : "", message ? message : "", none) ? 1 : 0;
    }
    // Without an application nobody can agree, so the answer is No.
    if (!lcxui::appReady()) return 0;
    return messageBox(title, message, true);
}

int FileSelectPopup(const char *startDir, const char *defaultName, const char *filter, const char *title,
                    int buttonLabel, int restrictDir, int restrictExt, int allowCancel, int allowMakeDir,
                    char *path)
{
    (void)restrictDir;
    (void)allowCancel;
    if (!path) return -1;
    // Cleared first, so that each failure below leaves an empty string and the responder's answer
    // can be judged by whether it filled the buffer.
    path[0] = '\0';
    if (g_responder) {
        const int r = g_responder(2, title ? title : "", defaultName ? defaultName : "", path);
        // An empty path means no selection, whatever number the responder returned.
        return path[0] ? r : VAL_NO_FILE_SELECTED;
    }
    if (!lcxui::appReady()) return VAL_NO_FILE_SELECTED;

    // These two labels allow a name that does not exist yet; with another label the user must pick
    // an existing file.
    const bool save = buttonLabel == VAL_OK_BUTTON || buttonLabel == VAL_SAVE_BUTTON;
    const QString filt = lcxui::qs(filter);
    const QString ext = firstExtension(filt);
    QString dir = QFile::decodeName(startDir ? startDir : "");
    if (dir.isEmpty()) dir = QDir::currentPath();

    QFileDialog dlg(dialogParent(), lcxui::qs(title), dir);
    dlg.setOption(QFileDialog::DontUseNativeDialog);
    // ReadOnly takes folder creation out of Qt's own dialog, together with renaming and deleting.
    dlg.setOption(QFileDialog::ReadOnly, !allowMakeDir);
    // The program decides what happens to an existing file (it asks, or it
    // replaces it): the dialog must not ask a question of its own as well.
    dlg.setOption(QFileDialog::DontConfirmOverwrite);
    dlg.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dlg.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    if (!filt.isEmpty()) dlg.setNameFilter(QString(filt).replace(QLatin1Char(';'), QLatin1Char(' ')));
    const QString name = QFile::decodeName(defaultName ? defaultName : "");
    // A default such as "*.ini" is a pattern and not a file name, so it is not preselected.
    if (!name.isEmpty() && !name.contains(QLatin1Char('*')) && !name.contains(QLatin1Char('?'))) dlg.selectFile(name);
    if (save && restrictExt && !ext.isEmpty()) dlg.setDefaultSuffix(ext);
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return VAL_NO_FILE_SELECTED;

    QString chosen = dlg.selectedFiles().constFirst();
    // The default suffix is only added to names without one. Here "a.txt" with "ini" becomes
    // "a.txt.ini", while "A.INI" stays as it is.
    if (save && restrictExt && !ext.isEmpty() && !chosen.endsWith(QLatin1Char('.') + ext, Qt::CaseInsensitive))
        chosen += QLatin1Char('.') + ext;
    const QByteArray bytes = QFile::encodeName(QDir::toNativeSeparators(chosen));
    // The limit counts encoded bytes, not characters: at most 259 and the terminating zero. On
    // failure path is still empty.
    if (bytes.size() >= 260) return -1;  // the caller's buffer holds 260 bytes
    std::memcpy(path, bytes.constData(), size_t(bytes.size()) + 1);
    // Looks at the final name, after an extension may have been added, so the result fits the path
    // the caller gets.
    return QFileInfo::exists(chosen) ? VAL_EXISTING_FILE_SELECTED : VAL_NEW_FILE_SELECTED;
}
