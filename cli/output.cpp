// Output: results for people and for scripts, progress, whole-file writes.
#include <charconv>
#include <cstdio>
#include <cstring>
#include <unistd.h>

#include <QByteArray>
#include <QtGlobal>
#include <QString>

#include "globals.h"
#include "pilot.h"
#include "util.h"

namespace {
std::string g_label;  // fleet child: every output line starts with it
bool g_progressShown = false;
}  // namespace

std::string Latin1ToUtf8(const std::string &s)
{
    std::string out;
    for (unsigned char c : s) {
        if (c < 0x80) {
            out += char(c);
        } else {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::string StatusText(void)
{
    std::string s(szStatus, strnlen(szStatus, sizeof szStatus));
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ')) s.pop_back();
    for (char &c : s)
        if (c == '\n' || c == '\r') c = ' ';
    return Latin1ToUtf8(s);
}

std::string FormatNumber(double v)
{
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

void SetOutputLabel(const std::string &label) { g_label = label; }

namespace {
// raw: a file's bytes, which carry their own line ends (on Windows the text
// mode of standard output would make their CR LF CR CR LF).
void Emit(const char *bytes, size_t n, bool raw)
{
    if (raw)
        PassOnOutput(stdout, bytes, n);
    else
        std::fwrite(bytes, 1, n, stdout);
}

void WriteLabelled(const std::string &text, bool raw)
{
    if (g_label.empty()) {
        Emit(text.data(), text.size(), raw);
    } else {
        size_t start = 0;
        while (start < text.size()) {
            size_t end = text.find('\n', start);
            end = end == std::string::npos ? text.size() : end + 1;
            std::fputs((g_label + ": ").c_str(), stdout);
            Emit(text.data() + start, end - start, raw);
            start = end;
        }
    }
    std::fflush(stdout);
}
}  // namespace

void WriteOut(const std::string &text) { WriteLabelled(text, false); }

void WriteOutFile(const std::string &bytes) { WriteLabelled(bytes, true); }

namespace {
QtMessageHandler g_qtHandler = nullptr;

// Qt notes that it made up a runtime directory when the session has none
// (cron, a plain SSH login): not a fault, and standard error is for ours.
void QuietHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtWarningMsg && message.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR not set"))) return;
    if (g_qtHandler) g_qtHandler(type, context, message);
}
}  // namespace

void QuietPlatformNotes(void) { g_qtHandler = qInstallMessageHandler(QuietHandler); }

bool StderrIsTerminal(void) { return isatty(2) == 1; }

void Progress(const std::string &text)
{
    if (!StderrIsTerminal()) return;
    std::fprintf(stderr, "\r\033[K%s", text.c_str());
    std::fflush(stderr);
    g_progressShown = true;
}

void ProgressDone(void)
{
    if (!g_progressShown) return;
    std::fprintf(stderr, "\r\033[K");
    std::fflush(stderr);
    g_progressShown = false;
}

void PrintOutcome(const Invocation &inv, const Target &t, const Outcome &out)
{
    ProgressDone();
    if (inv.json) {
        Json j = Json::object();
        j.set("target", Json::string(t.text));
        j.set("command", Json::string(inv.command->name));
        j.set("ok", Json::boolean(out.status == RESULT_OK));
        if (out.status == RESULT_FAILED) j.set("error", Json::string(out.error));
        // The command's fields follow the common ones.
        std::string text = j.dump();
        const std::string fields = out.fields.dump();
        if (fields.size() > 2) text = text.substr(0, text.size() - 1) + "," + fields.substr(1);
        // In a fleet the parent relays the object as it is: it names its target.
        std::fwrite(text.data(), 1, text.size(), stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
    } else {
        std::string text;
        for (const std::string &l : out.lines) text += l + "\n";
        if (!text.empty()) WriteOut(text);
    }
    if (out.status == RESULT_FAILED) std::fprintf(stderr, "lcx-pilot: %s: %s\n", t.text.c_str(), out.error.c_str());
}

bool WriteWholeFile(const std::string &path, const std::string &bytes, std::string &error)
{
    if (path == "-") {
        WriteOutFile(bytes);
        return true;
    }
    char why[256] = "";
    if (SaveWholeFile(path.c_str(), bytes.data(), (long long)bytes.size(), why, sizeof why) < 0) {
        error = "cannot write " + path + ": " + why + " (nothing written)";
        return false;
    }
    return true;
}
