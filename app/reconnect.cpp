// Reconnection in the background: the attempts wait in the event loop, so
// the window stays usable and the process sleeps between them.
#include "reconnect.h"

#include <cmath>
#include <cstdio>

#include "Q-VOR-LCX-PilotV40.h"
#include "globals.h"
#include "gui/gui.h"
#include "link/com232.h"
#include "rs232.h"
#include "tcp.h"
#include "status.h"
#include "ui.h"
#include "uir.h"
#include "util.h"

int reconnect_auto = 0;
int link_log_quiet = 0;
int running_loop = LOOP_NONE;

static const double kRetrySeconds = 2.0;

static int g_waiting;          // attempts go on
static int g_cancel;
static unsigned short g_serial;  // the lost sensor's
static int g_serialKnown;
static int g_resume;            // the loop to carry on
static double g_lostAt;

void ReconnectText(double seconds, long missed, char *out, int size)
{
    if (missed >= 0)
        snprintf(out, (size_t)size, "LINK BACK AFTER %.1f s - %ld %s MISSED", seconds, missed,
                 missed == 1 ? "SAMPLE" : "SAMPLES");
    else
        snprintf(out, (size_t)size, "LINK BACK AFTER %.1f s", seconds);
}

long MissedSamples(double gap, double interval)
{
    if (!(interval > 0) || !(gap > 0)) return 0;
    return (long)std::floor(gap / interval);
}

void NoteLinkLost(void)
{
    if (g_waiting) return;
    // Its callers report only a link that was open; the TCP one has already
    // marked its conversation closed. What counts is that the handshake took
    // a sensor whose serial number is known.
    g_serialKnown = err_flag == 0 && LastHandshakeResult() == HANDSHAKE_OK;
    g_serial = (unsigned short)hwinfo.serialNo;
    g_resume = running_loop;
    g_lostAt = Timer();
}

void CancelReconnect(void)
{
    if (g_waiting) g_cancel = 1;
}

int ReconnectWaiting(void) { return g_waiting; }

static void Log(const char *text)
{
    char line[160];
    snprintf(line, sizeof line, "%s\n", text);
    AppendConnLog(line);
}

static void CloseAttemptLink(void)
{
    if (comtype == 0) {
        if (rs232con > 0) CloseCom(rs232openport);
        rs232con = 0;
        rs232openport = 0;
    } else {
        if (tcpcon > 0) DisconnectFromTCPServer(tcp_hconversation);
        tcp_hconversation = 0;
        tcpcon = 0;
    }
}

// One attempt: the link as it was set up, then the echo's serial number.
// 1 the same sensor answers, 0 nothing answers, -1 another sensor (refused,
// link closed again, nothing written to it).
static int Attempt(unsigned short *serial)
{
    // Left set by the loss (or a link that went during the last attempt):
    // the echo's reply wait would give up at once.
    exit_flag = 0;
    link_log_quiet = 1;
    const int opened = comtype == 0 ? InitRS232(rs232port, rs232baudrate) : InitTCP_IP();
    link_log_quiet = 0;
    if (opened != 1) return 0;
    FillTxBuf(ORD_ECHO, 0, nullptr, 0);
    const int answered = DataExchange(8) == 1;
    *serial = head.word;
    if (answered && *serial == g_serial) return 1;
    CloseAttemptLink();
    return answered ? -1 : 0;
}

static void ReconnectLoop(void *)
{
    if (g_waiting || !reconnect_auto || !g_serialKnown || rs232con > 0 || tcpcon > 0) return;
    g_waiting = 1;
    g_cancel = 0;
    Log("RECONNECTING ...");
    int result = 0;
    unsigned short serial = 0;
    while (!g_cancel && reconnect_auto && rs232con <= 0 && tcpcon <= 0) {
        // Every 2 s from the start of one attempt to the next, however long one takes.
        const double next = Timer() + kRetrySeconds;
        result = Attempt(&serial);
        if (result != 0 || g_cancel) break;
        // Sleeps until the next attempt; the user's events are handled meanwhile.
        while (!g_cancel && reconnect_auto && Timer() < next) WaitForEventOrTimeout(next - Timer());
    }
    g_waiting = 0;
    if (g_cancel) {  // CONNECT or DISCONNECT came during the last attempt: theirs to do
        if (result == 1) CloseAttemptLink();
        return;
    }
    if (result < 0) {
        char text[200];
        snprintf(text, sizeof text,
                 "Another sensor answers: serial number %u.\nThe sensor that was lost has serial number %u.\n\n"
                 "It is not taken; press CONNECT to work with it.",
                 (unsigned)serial, (unsigned)g_serial);
        snprintf(szStatus, sizeof szStatus, "OTHER SENSOR (SERIAL %u) NOT TAKEN!", (unsigned)serial);
        ShowStatusText();
        Log(szStatus);
        MessagePopup("ATTENTION!", text);
        return;
    }
    if (result != 1) return;
    // The whole handshake, as CONNECT runs it.
    exit_flag = 0;
    stop_flag = 1;
    SetStatusColors(VAL_BLACK);
    if (InitDataExchange() != 1) return;
    ReconnectLinkUp();
    const double gap = Timer() - g_lostAt;
    char text[96];
    // A triggered recording has no schedule: what was missed is not known.
    const long missed = g_resume == LOOP_REC && RecordingInterval() > 0 ? MissedSamples(gap, RecordingInterval()) : -1;
    ReconnectText(gap, missed, text, sizeof text);
    Log(text);
    const int resume = g_resume;
    g_resume = LOOP_NONE;
    switch (resume) {
    case LOOP_RUN: PushRUN(); break;
    case LOOP_VIDEO: SelectRamTarget(); PushVIDEO(); break;
    case LOOP_REC: ShowStatus(text); ResumeRecording(missed, gap); break;
    default: ShowStatus(text);
    }
}

void StartReconnect(void)
{
    if (reconnect_auto) PostIdleCall(ReconnectLoop, nullptr);
}

int CC_CheckReconnect(int, int, int event, void *, int, int)
{
    if (event != EVENT_COMMIT && event != EVENT_VAL_CHANGED) return 0;
    int on = 0;
    GetCtrlVal(pConn, CONN_CHK_RECONNECT, &on);
    reconnect_auto = on ? 1 : 0;
    if (!on) CancelReconnect();
    // Switched on while a lost sensor's link is down: start now.
    if (on && g_serialKnown && rs232con <= 0 && tcpcon <= 0 && !g_waiting) StartReconnect();
    return 0;
}
