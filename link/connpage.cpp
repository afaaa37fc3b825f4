// Connection page: link type, port, baud rate, address history, connect,
// disconnect, accept settings, sensor baud-rate change.
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "Q-VOR-LCX-PilotV40.h"
#include "globals.h"
#include "journal.h"
#include "reconnect.h"
#include "gui/gui.h"
#include "helppanel.h"
#include "link/com232.h"
#include "rs232.h"
#include "status.h"
#include "tcp.h"
#include "ui.h"
#include "uir.h"
#include "util.h"

int TcpPortFromText(const char *text)
{
    int v = 0;
    for (const char *p = text; *p >= '0' && *p <= '9'; p++) {
        v = v * 10 + (*p - '0');
        // Clamping within the loop keeps v small however many digits follow: "99999" becomes 65535
        // at the fifth digit, and one more digit gives at most 655359 before it is clamped again.
        if (v > 65535) v = 65535;
    }
    return v;
}

// Changes visibility only; comtype is left to the caller. Type 0 shows the serial controls, any
// other value the TCP ones.
void ApplyLinkLayout(int type)
{
    const int serial = type == 0 ? 1 : 0;
    SetCtrlAttribute(pConn, CONN_STR_IPADDR, ATTR_VISIBLE, !serial);
    SetCtrlAttribute(pConn, CONN_IPHELP_ANCHOR, ATTR_VISIBLE, !serial);
    SetCtrlAttribute(pConn, CONN_STR_TCPPORT, ATTR_VISIBLE, !serial);
    SetCtrlAttribute(pConn, CONN_RING_BAUD, ATTR_VISIBLE, serial);
    SetCtrlAttribute(pConn, CONN_NUM_COMPORT, ATTR_VISIBLE, serial);
    SetCtrlAttribute(pConn, CONN_BTN_CHANGEBAUD, ATTR_VISIBLE, serial);
    SetCtrlAttribute(pPA, PANEL_IPADDRESS, ATTR_VISIBLE, !serial);
    SetCtrlAttribute(pPA, PANEL_COMPORT, ATTR_VISIBLE, serial);
}

// These controls are switched as one group: dimmed when the link is lost or closed, released once
// a handshake has succeeded. ACCEPT belongs to it, so settings can be accepted only after they
// have led to a connection.
static void SetConnectionControlsDimmed(int dim)
{
    SetCtrlAttribute(pPA, PANEL_BTN_VIDEO, ATTR_DIMMED, dim);
    SetCtrlAttribute(pPA, PANEL_BTN_RUN, ATTR_DIMMED, dim);
    SetCtrlAttribute(pPA, PANEL_BTN_STOP, ATTR_DIMMED, dim);
    SetCtrlAttribute(pPA, PANEL_BTN_SEND, ATTR_DIMMED, dim);
    SetCtrlAttribute(pPA, PANEL_BTN_GET, ATTR_DIMMED, dim);
    SetCtrlAttribute(pRec, REC_BTN_START, ATTR_DIMMED, dim);
    SetCtrlAttribute(pPara1, PARA1_BTN_TEACH, ATTR_DIMMED, dim);
    SetCtrlAttribute(pConn, CONN_BTN_ACCEPT, ATTR_DIMMED, dim);
}

static void ShowConnHelp(int control, const char *text)
{
    ShowHelpForPageCtrl(pConn, control, text);
}

static void StatusAndLog(const char *text)
{
    ShowStatus(text);
    char line[128];
    // The log needs the newline, the status line does not. A text of more than 126 characters is
    // cut here and loses its newline in the log.
    snprintf(line, sizeof line, "%s\n", text);
    AppendConnLog(line);
}

// ---- a link that went away -----------------------------------------------------------

static unsigned g_lostGeneration;
// Only ever points at string literals, so LostLinkText can hand it out without a copy or a
// lifetime to watch.
static const char *g_lostText = "";

const char *LostLinkText(void) { return g_lostText; }

// Runs once the interrupted action has returned and written its own texts.
static void AnnounceLinkLost(void *)
{
    // The generation catches a link that came and went in between: a loss noted at generation 3 is
    // dropped when the count is 4, even if that later link is closed by now.
    if (LinkGeneration() != g_lostGeneration || rs232con > 0 || tcpcon > 0) return;  // connected again since
    // LinkLost raised it to end a waiting exchange. Left at 1 it would make the reply waits of the
    // reconnect attempts give up as well.
    exit_flag = 0;
    SetStatusColors(VAL_RED);
    StatusAndLog(g_lostText);
    SetConnectionControlsDimmed(1);
    SetActiveTabPage(pPA, PANEL_TAB_MAIN, 5);
    StartReconnect();
}

// Ends a background reconnect with the same three steps as a successful DoConnect. It opens
// nothing and runs no handshake itself.
void ReconnectLinkUp(void)
{
    SetConnectionControlsDimmed(0);
    InitGUI();
    err_flag = 0;
}

void LinkLost(int serial)
{
    // The link of a background attempt went again (a gateway that takes the
    // connection and closes it): only that attempt has failed. Announcing it
    // would log a loss per attempt, and its reply wait must give up now.
    const int attempt = ReconnectWaiting();
    // Asked before the link state is cleared below; a failed background attempt does not count as
    // a new loss.
    if (!attempt) NoteLinkLost();
    if (serial) {
        if (rs232con > 0) CloseCom(rs232openport);  // the device has gone: nothing to flush
        // Both values go to 0 before the announcement is posted, because AnnounceLinkLost stays
        // silent while a link counts as open.
        rs232con = 0;
        rs232openport = 0;
        g_lostText = "SENSOR DISCONNECTED!";
    } else {
        // The far end has already ended the conversation, so the handle is only forgotten here and
        // not disconnected as in DoDisconnect.
        tcp_hconversation = 0;
        tcpcon = 0;
        g_lostText = "SERVER HAS CLOSED CONNECTION!";
    }
    if (attempt) {
        exit_flag = 1;
        return;
    }
    // As DISCONNECT does: a reply wait gives up at once, a loop ends.
    SetStatus(g_lostText);
    // Only a 0 is replaced; a non-zero value that is already set stays as it is.
    if (stop_flag == 0) stop_flag = 1;
    exit_flag = 1;
    // Noted before the call is posted, since AnnounceLinkLost compares against it. Posting lets
    // the interrupted action return first, so its own error text cannot cover the announcement.
    g_lostGeneration = LinkGeneration();
    PostIdleCall(AnnounceLinkLost, nullptr);
}

// ---- actions that wait for the running one ----------------------------------------------

enum ConnAction { kActConnect = 1, kActDisconnect = 2, kActChangeBaud = 4, kActAccept = 8 };
// The actions are powers of two, so different ones can wait together: connect and accept give 1 |
// 8 = 9.
static int g_pendingActions;  // ConnAction bits queued and not yet run
static void DoConnect(void);
static void DoDisconnect(void);
static void DoChangeBaudRate(void);
static void DoAccept(void);

static void RunPendingAction(void *data)
{
    // The action number itself travels in the pointer, so there is no memory to keep alive or
    // release.
    const int action = (int)(intptr_t)data;
    // Cleared before the action runs, not after: DoConnect and DoDisconnect process events, and a
    // button pressed during that time must be able to queue its action again.
    g_pendingActions &= ~action;
    switch (action) {
    case kActConnect: DoConnect(); break;
    case kActDisconnect: DoDisconnect(); break;
    case kActChangeBaud: DoChangeBaudRate(); break;
    case kActAccept: DoAccept(); break;
    }
}

// A button pressed while another action runs (a loop, an exchange waiting
// for its reply, a time-out running out) must not pull the link away under
// it: the action is queued and carried out once the running one has
// returned. The loop is asked to stop as the mouse-down does (a key press
// has none). Returns 1 when queued.
static int QueueIfBusy(int action)
{
    // A level above 1 means that this callback was reached from event processing inside another
    // one. LinkBusy is tested as well, so an outstanding exchange also holds the action back.
    if (EventNestingLevel() <= 1 && !LinkBusy()) return 0;
    // A repeated press also reports 1, so the caller steps back and the action still runs only
    // once.
    if (g_pendingActions & action) return 1;  // already waiting
    g_pendingActions |= action;
    PostIdleCall(RunPendingAction, (void *)(intptr_t)action);
    return 1;
}

// Reads all three values whatever the link type, so those of the hidden controls are taken over
// too. Must run before the link is opened, which works from these globals.
static void TakeLinkValuesFromPage(void)
{
    int v = 0;
    GetCtrlVal(pConn, CONN_RING_COMTYPE, &v);
    comtype = (unsigned short)(v == 0 ? 0 : 1);
    GetCtrlVal(pConn, CONN_NUM_COMPORT, &v);
    rs232port = (unsigned short)v;
    GetCtrlVal(pConn, CONN_RING_BAUD, &v);
    rs232baudrate = (unsigned short)v;
}

// Works on rs232openport, the port that is really open, because rs232port may already hold a new
// number from the page. With no port open it does nothing, so callers need not test first.
static void CloseOpenSerialPort(void)
{
    if (rs232con <= 0) return;
    if (GetOutQLen(rs232openport) > 0) FlushOutQ(rs232openport);
    if (GetInQLen(rs232openport) > 0) FlushInQ(rs232openport);
    CloseCom(rs232openport);
    rs232con = 0;
    rs232openport = 0;
}

int CC_DROPComType(int, int, int event, void *, int, int)
{
    if (event == EVENT_COMMIT) {
        int v = 0;
        GetCtrlVal(pConn, CONN_RING_COMTYPE, &v);
        ApplyLinkLayout(v == 0 ? 0 : 1);
        SetCtrlAttribute(pConn, CONN_TCPONLY, ATTR_VISIBLE, v == 0 ? 0 : 1);
        comtype = (unsigned short)(v == 0 ? 0 : 1);
    } else if (event == EVENT_RIGHT_CLICK) {
        ShowConnHelp(CONN_RING_COMTYPE, "COMUNICATION PROTOCOL:\nSelect the type of the data-transfer:\nRS-232: "
                                        "3-wire serial RS-232 interface. \nTCP/IP: data transfer via network protocol.");
    }
    return 0;
}

// A new number has no effect when it is entered; it is read from the page when an action such as
// connect, change baud rate or accept needs it.
int CC_NUMrs232comport(int, int, int event, void *, int, int)
{
    if (event == EVENT_RIGHT_CLICK)
        ShowConnHelp(CONN_NUM_COMPORT, "SELECT-COM-PORT [1..256]:\nNumerical input to select a valid port number "
                                       "for the RS232 COM port.\nValid COM: 1 ... 256");
    return 0;
}

// As with the port number, the choice is read from the page later, by the action that uses it.
int CC_DROPBaudRate(int, int, int event, void *, int, int)
{
    if (event == EVENT_RIGHT_CLICK)
        ShowConnHelp(CONN_RING_BAUD, "BAUDRATE:\nDrop-Down-List to set the baudrate \nof the RS-232 serial interface.");
    return 0;
}

static void DoChangeBaudRate(void)
{
    int v = 0;
    GetCtrlVal(pConn, CONN_RING_BAUD, &v);
    rs232baudrate = (unsigned short)v;
    // A copy for the journal entry: rs232baudrate is global, and page callbacks may run while the
    // reply is awaited.
    const unsigned short newRate = rs232baudrate;
    GetCtrlVal(pConn, CONN_NUM_COMPORT, &v);
    rs232port = (unsigned short)v;

    // The header word carries the index of the rate, not the rate itself; BaudFromIndex turns the
    // same index into baud for this side. The request must go out while the port still runs at the
    // old rate.
    FillTxBuf(ORD_BAUDRATE, rs232baudrate, nullptr, 0);
    const int ok = DataExchange(8) == 1;
    // Recorded whether or not the sensor confirmed, with ok telling the two apart.
    JournalFieldWrite(RAM, "RS-232-Baudrate", &ParaSet::RS232Baudrate, newRate, ok);
    if (!ok) {
        SetStatus("Timeout: changing RS-232-baudrate...");
    } else {
        StatusAndLog("Baudrate-change OK!");
        // The sensor has answered at the old rate and switched: reopen here at the new one.
        CloseOpenSerialPort();
        rs232con = InitRS232(rs232port, rs232baudrate);
        if (rs232con == 1) {
            FlushInQ(rs232openport);
            FlushOutQ(rs232openport);
            // The port InitRS232 opened is closed again, because the call below opens it anew with
            // 8 data bits, 1 stop bit and queues of 4096 bytes each.
            CloseCom(rs232openport);
            int r = OpenComConfig(rs232port, "", BaudFromIndex(rs232baudrate), 0, 8, 1, 4096, 4096);
            if (r < 0) {
                SetStatus(Rs232ErrorText(r));
                // The port was closed just before, so a failed reopen must not leave it marked as
                // open; CloseOpenSerialPort would otherwise act on a closed port.
                rs232con = 0;
                rs232openport = 0;
            } else {
                rs232openport = rs232port;
                SetComTime(rs232port, TIMEOUT);
                FlushInQ(rs232port);
                FlushOutQ(rs232port);
                SetCTSMode(rs232port, 0);
                // The port has been opened anew, so the watch for a vanished device is set up
                // again for it.
                WatchSerialLink(rs232port);
                SetCtrlAttribute(pConn, CONN_BTN_CONNECT, ATTR_DIMMED, 0);
            }
        }
    }
    ShowStatusText();
    AppendStatus("\n");
    AppendConnLog(szStatus);
}

int CC_CBTNChangeBaudRate(int, int, int event, void *, int, int)
{
    switch (event) {
    case EVENT_LEFT_CLICK:
        // Raised at mouse-down so that a running loop may have ended by the time the button is
        // released. EVENT_COMMIT raises it again for a key press, which has no mouse-down.
        stop_flag = 1;
        StatusAndLog("Try to change baudrate...");
        break;
    case EVENT_COMMIT:
        stop_flag = 1;
        if (QueueIfBusy(kActChangeBaud)) break;
        DoChangeBaudRate();
        break;
    case EVENT_RIGHT_CLICK:
        ShowConnHelp(CONN_BTN_CHANGEBAUD, "CHANGE BAUDRATE:\nChange baudrate at sensor hardware: \nATTENTION: Baudrate "
                                          "is stored in volatile RAM.\nActivate SEND + EEPROM for nonvolatile change!");
        break;
    }
    return 0;
}

int CC_STRINGipAddress(int, int, int event, void *, int, int)
{
    if (event == EVENT_COMMIT) {
        // A new address has to connect before it may be stored: ACCEPT stays dimmed until a
        // successful connection releases the controls.
        SetCtrlAttribute(pConn, CONN_BTN_ACCEPT, ATTR_DIMMED, 1);
        GetCtrlVal(pConn, CONN_STR_IPADDR, szIPhostName, sizeof szIPhostName);
        int index = -1;
        Combo_GetIndexFromValue(pConn, CONN_STR_IPADDR, &index, szIPhostName);
        // Removing the old entry before inserting at the top keeps the list free of duplicates,
        // newest first: from A, B, C, choosing C gives C, A, B.
        if (index >= 0) Combo_DeleteComboItem(pConn, CONN_STR_IPADDR, index, 1);
        Combo_InsertComboItem(pConn, CONN_STR_IPADDR, 0, szIPhostName);
        int count = 0;
        Combo_GetItemCount(pConn, CONN_STR_IPADDR, &count);
        // A commit adds at most one entry, so the list is trimmed as soon as it reaches eleven,
        // and the oldest one goes.
        if (count > 10) Combo_DeleteComboItem(pConn, CONN_STR_IPADDR, 10, -1);
        // Written back so that the box shows the chosen address after its list has been
        // rearranged.
        SetCtrlVal(pConn, CONN_STR_IPADDR, szIPhostName);
    } else if (event == EVENT_RIGHT_CLICK) {
        int t, l, h, w;
        GetCtrlBoundingRect(pConn, CONN_IPHELP_ANCHOR, &t, &l, &h, &w);
        int tt, tl, th, tw;
        GetCtrlBoundingRect(pPA, PANEL_TAB_MAIN, &tt, &tl, &th, &tw);
        // The anchor's rectangle counts from the page, the help position from the main panel, so
        // the tab's own offset is added. With tt 40 and t 100 the text starts at 165.
        ShowHelpAt(tt + t + 25, tl + l + w + 5,
                   "IP ADDRESS:\nSet STATIC IP-Address\nFormat: xxx.xxx.xxx.xxx.\ne.g.  : 192.168.0.10");
    }
    return 0;
}

int CBF_StringPortNumber(int, int, int event, void *, int, int)
{
    // As for the address, a changed port must first connect. The text itself is read in DoConnect.
    if (event == EVENT_COMMIT) SetCtrlAttribute(pConn, CONN_BTN_ACCEPT, ATTR_DIMMED, 1);
    return 0;
}

static void DoConnect(void)
{
    stop_flag = 1;
    // A DISCONNECT press released outside its button leaves exit_flag raised;
    // a new connection starts from a clean state.
    exit_flag = 0;
    SetStatusColors(VAL_BLACK);
    StatusAndLog("TRY TO CONNECT! ...");
    TakeLinkValuesFromPage();
    GetCtrlVal(pConn, CONN_STR_IPADDR, szIPhostName, sizeof szIPhostName);
    GetCtrlVal(pConn, CONN_STR_TCPPORT, szPortNum, sizeof szPortNum);
    // A text without leading digits gives port 0.
    tcpport = TcpPortFromText(szPortNum);
    DelayWithEventProcessing(0.2);
    // Both link types are closed whatever comtype says now, because the open link may be of the
    // type selected before.
    CloseOpenSerialPort();
    if (tcpcon > 0) {
        DisconnectFromTCPServer(tcp_hconversation);
        tcp_hconversation = 0;
        tcpcon = 0;
    }
    ApplyLinkLayout(comtype);
    if (Link().open() == 1) {
        // An open port or socket does not yet show that a sensor answers, so the controls are
        // released only after the handshake has succeeded too.
        if (InitDataExchange() == 1) {
            SetConnectionControlsDimmed(0);
            InitGUI();
            err_flag = 0;
        }
    } else {
        // Settings that could not open a link are kept from being stored with the button.
        SetCtrlAttribute(pConn, CONN_BTN_ACCEPT, ATTR_DIMMED, 1);
        err_flag = 1;
    }
}

int CC_CBTNTryToConnect(int, int, int event, void *, int, int)
{
    switch (event) {
    case EVENT_LEFT_CLICK:
        stop_flag = 1;
        break;
    case EVENT_COMMIT:
        stop_flag = 1;
        // Cancelled before the busy test, so that no background attempt goes on while this press
        // waits in the queue.
        CancelReconnect();
        if (QueueIfBusy(kActConnect)) break;
        DoConnect();
        break;
    case EVENT_RIGHT_CLICK:
        ShowConnHelp(CONN_BTN_CONNECT, "CONNECT BUTTON:\nOutputs a serial data-frame to sensor and\nwaiting for an "
                                       "echo! The data-frame is sent\nwith the preset baudrate or TCP/RS232 port number.");
        break;
    }
    return 0;
}

static void DoDisconnect(void)
{
    DelayWithEventProcessing(0.1);
    if (rs232con > 0) {
        int v = 0;
        GetCtrlVal(pConn, CONN_NUM_COMPORT, &v);
        rs232port = (unsigned short)v;
        CloseOpenSerialPort();
        // The link is closed and the waits have ended, so the flag is lowered; otherwise the next
        // exchange would give up at once.
        exit_flag = 0;
    }
    if (tcpcon > 0) {
        DisconnectFromTCPServer(tcp_hconversation);
        tcp_hconversation = 0;
        tcpcon = 0;
        exit_flag = 0;
    }
    // Shown even when no link was open, so a press always ends in the same visible state.
    StatusAndLog("SENSOR DISCONNECTED!");
    SetConnectionControlsDimmed(1);
}

int CC_CBTNDisconnect(int, int, int event, void *, int, int)
{
    switch (event) {
    case EVENT_LEFT_CLICK:
        ShowStatus("DISCONNECTION ...");
        // The flags are raised only for an open link. Without one DoDisconnect closes nothing and
        // so never lowers exit_flag, which would then stay at 1.
        if (rs232con > 0 || tcpcon > 0) {
            stop_flag = 1;
            exit_flag = 1;
        }
        break;
    case EVENT_COMMIT:
        // Repeated for a press by key, and placed before the queue test so that a running exchange
        // gives up and lets the queued action run.
        if (rs232con > 0 || tcpcon > 0) {
            stop_flag = 1;
            exit_flag = 1;
        }
        CancelReconnect();
        if (QueueIfBusy(kActDisconnect)) break;
        DoDisconnect();
        break;
    case EVENT_RIGHT_CLICK:
        ShowConnHelp(CONN_BTN_DISCONNECT, "DISCONNECT:\nCloses the RS232 or TCP port to the sensor.");
        break;
    }
    return 0;
}

static void DoAccept(void)
{
    // Host name and TCP port are not read again: editing either dims ACCEPT until a successful
    // connection, and DoConnect has taken both over by then.
    TakeLinkValuesFromPage();
    WriteIniFile(appini_pathname);
    SetActiveTabPage(pPA, PANEL_TAB_MAIN, 0);
}

int CC_CBTNAcceptComSetting(int, int, int event, void *, int, int)
{
    switch (event) {
    case EVENT_LEFT_CLICK:
        stop_flag = 1;
        break;
    case EVENT_COMMIT:
        stop_flag = 1;
        if (QueueIfBusy(kActAccept)) break;
        DoAccept();
        break;
    case EVENT_RIGHT_CLICK:
        ShowConnHelp(CONN_BTN_ACCEPT, "ACCEPT COM SETTINGS BUTTON:\nExit the CONNECT-popup-window !\nStore actual "
                                      "settings for baudrate and com port number.");
        break;
    }
    return 0;
}

int CC_CBTNGenerateHWInfoFile(int, int, int event, void *, int, int)
{
    switch (event) {
    case EVENT_LEFT_CLICK:
        stop_flag = 1;
        break;
    case EVENT_COMMIT:
        // Called directly, without QueueIfBusy; the result codes have LCX_BUSY for the case that
        // another exchange still waits for its reply.
        GenerateHardwareInfoFile();
        break;
    case EVENT_RIGHT_CLICK:
        ShowConnHelp(CONN_BTN_GENHWINFO, "GENERATE HARDWARE INFO:\nGenerate a hardware-specific info-file of sensor "
                                         "settings: firwmware version, parameter settings, calibration data.");
        break;
    }
    return 0;
}
