// The link to one target and the window program's connect handshake, with
// its pop-ups turned into the tool's error text.
#include <cstdio>
#include <cstring>
#include <string>

#include "Q-VOR-LCX-PilotV40.h"
#include "globals.h"
#include "gui/gui.h"
#include "link/com232.h"
#include "pilot.h"
#include "ui.h"
#include "util.h"

volatile int g_interrupted = 0;

namespace {

std::string g_popupText;  // the last message pop-up of the handshake
bool g_open = false;

// Pop-ups have no one to show them to: messages are kept for the error line,
// questions are answered "no", file dialogs get the path the command chose.
char g_answerPath[260];

int Responder(int kind, const char *, const char *message, char *path)
{
    if (kind == 0) {
        g_popupText = message ? message : "";
        return 0;
    }
    if (kind == 2) {
        std::snprintf(path, 260, "%s", g_answerPath);
        return path[0] ? VAL_NEW_FILE_SELECTED : VAL_NO_FILE_SELECTED;
    }
    return 0;
}

// Any reply wait gives up at once; a recording keeps what it has taken.
void OnInterrupt(void)
{
    g_interrupted = 1;
    exit_flag = 1;
}

std::string OneLine(const std::string &s)
{
    std::string out = s;
    for (char &c : out)
        if (c == '\n' || c == '\r') c = ' ';
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return Latin1ToUtf8(out);
}

}  // namespace

void InstallInterruptHandler(void)
{
    InstallTerminationHandler(OnInterrupt);
    SetPopupResponder(Responder);
}

void SetAnswerPath(const char *path)
{
    std::snprintf(g_answerPath, sizeof g_answerPath, "%s", path ? path : "");
}

namespace {

// The platform's connect codes in words that tell the causes apart.
std::string TcpFailure(int code)
{
    switch (code) {
    case -2: return "host name not found";
    case -4: return "connection refused (nothing listens there, or the host is unreachable)";
    case -11: return "no answer";
    case -14: return "closed by the other side while connecting";
    default: return "connection failed (" + std::string(TcpErrorText(code)) + ")";
    }
}

// Opens the target's transport; false with out.error.
bool OpenLink(const Target &t, std::string &error)
{
    if (t.tcp) {
        comtype = 1;
        std::snprintf(szIPhostName, sizeof szIPhostName, "%s", t.host.c_str());
        std::snprintf(szPortNum, sizeof szPortNum, "%d", t.port);
        tcpport = t.port;
        tcpcon = InitTCP_IP();
        if (tcpcon != 1) {
            error = "cannot connect to " + t.host + " port " + std::to_string(t.port) + ": " +
                    TcpFailure(LastTcpConnectCode());
            return false;
        }
    } else {
        comtype = 0;
        std::snprintf(szComDevice, sizeof szComDevice, "%s", t.device.c_str());
        rs232port = (unsigned short)(t.comPort > 0 ? t.comPort : 1);
        rs232baudrate = (unsigned short)t.baudIndex;
        if (t.comPort == 0) {
            long size = 0;
            if (GetFileInfo(t.device.c_str(), &size) != 1) {
                error = "no such device: " + t.device;
                return false;
            }
        }
        const int r = InitRS232(rs232port, rs232baudrate);
        if (r != 1) {
            rs232con = 0;
            error = std::string("cannot open the serial port: ") + Rs232ErrorText(r);
            return false;
        }
    }
    g_open = true;
    return true;
}

const Target *g_target;  // the open session's target, for a reconnect

}  // namespace

bool OpenSession(const Target &t, Outcome &out)
{
    Progress(t.text + ": connecting ...");
    SetPopupResponder(Responder);
    if (!OpenLink(t, out.error)) return false;
    g_target = &t;
    if (g_interrupted) exit_flag = 1;

    Progress(t.text + ": identifying ...");
    g_popupText.clear();
    const int r = InitDataExchange();
    const int stage = LastHandshakeResult();
    if (r == 1 && err_flag == 0 && stage == HANDSHAKE_OK) return true;

    if (exit_flag == 1 && g_interrupted)
        out.error = "interrupted";
    else if (!g_popupText.empty())
        out.error = "refused: " + OneLine(g_popupText) + " (" + OneLine(szVersion) + ")";
    else if (stage == HANDSHAKE_FOREIGN)
        out.error = "refused: not a Q-VOR-LCX sensor: " + OneLine(szVersion);
    else if (stage == HANDSHAKE_NO_ECHO)
        out.error = "the sensor does not answer: " + StatusText();
    else if (stage == HANDSHAKE_NO_CALIB)
        out.error = "cannot read the calibration record: " + StatusText();
    else
        out.error = StatusText();
    CloseSession();
    return false;
}

bool ReopenLink(std::string &error)
{
    if (!g_target) {
        error = "no target";
        return false;
    }
    CloseSession();
    return OpenLink(*g_target, error);
}

void CloseSession(void)
{
    if (!g_open) return;
    CloseLink();
    g_open = false;
}

bool ReadParameterSet(int memory, std::string &error, ParaSet *asRead, int *curve)
{
    const char *mem = memory == MEM_EEPROM ? "EEPROM" : "RAM";
    Progress(std::string("reading the parameter set from ") + mem + " ...");
    // The window program's GET: on success pset holds the set as shown
    // (repairs included), asRead the set as the sensor sent it.
    const int r = GetParaFromSensor(memory == MEM_EEPROM ? (unsigned short)EEPROM : (unsigned short)RAM, asRead, curve);
    if (r == LCX_OK) return true;
    if (r == LCX_GIVEN_UP || g_interrupted)
        error = "interrupted";
    else if (r == LCX_SHORT && head.order == ORD_ERROR)
        error = std::string("cannot read the parameter set from ") + mem + ": the sensor refused (error reply " +
                std::to_string(head.word) + ")";
    else if (r == LCX_SHORT)
        error = std::string("cannot read the parameter set from ") + mem + ": the reply holds " +
                std::to_string(head.length) + " of its 60 bytes; nothing taken";
    else
        error = std::string("cannot read the parameter set from ") + mem + ": no valid reply";
    return false;
}

std::string ExpandPath(const std::string &pattern, const Target &t, int serial)
{
    std::string out;
    for (size_t i = 0; i < pattern.size();) {
        if (pattern.compare(i, 8, "{target}") == 0) {
            out += TargetFileName(t.text);
            i += 8;
        } else if (pattern.compare(i, 8, "{serial}") == 0) {
            out += std::to_string(serial);
            i += 8;
        } else {
            out += pattern[i++];
        }
    }
    return out;
}
