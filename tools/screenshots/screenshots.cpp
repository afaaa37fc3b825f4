// Takes the README's pictures of the main views (tests/look/screens.cpp):
//
//   lcx-screenshots [--still] OUTPUT_DIR    (QT_SCALE_FACTOR scales the window)
//
// --still takes the pictures of a scene that does not change with time, as
// the look check compares them (scripts/screenshots --references).
#include <QApplication>
#include <QDir>
#include <QImage>

#include <cstdio>
#include <cstring>

#include "screens.h"

int main(int argc, char **argv)
{
    const bool still = argc == 3 && std::strcmp(argv[1], "--still") == 0;
    if (argc != 2 && !still) {
        std::fprintf(stderr, "usage: lcx-screenshots [--still] OUTPUT_DIR\n");
        return 2;
    }
    const QString out = QDir::current().absoluteFilePath(QString::fromLocal8Bit(argv[argc - 1]));
    QDir().mkpath(out);
    int failures = 0;
    const bool ok = screens::Take(still, [&](const QString &name, const QImage &picture) {
        const QString path = QDir(out).filePath(name + ".png");
        if (!picture.save(path)) {
            std::fprintf(stderr, "screenshots: cannot write %s\n", qPrintable(path));
            failures++;
            return;
        }
        std::printf("%s\n", qPrintable(path));
    });
    if (!ok) {
        std::fprintf(stderr, "screenshots: the program did not connect to the simulator\n");
        return 1;
    }
    return failures ? 1 : 0;
}
