// The link's two rows of operations (serial line, TCP conversation), opening
// them, their error texts, and the TCP receive callback that collects reply bytes.
#include <cstdio>
#include <cstring>

#include "globals.h"
#include "reconnect.h"
#include "link/com232.h"
#include "rs232.h"
#include "status.h"
#include "tcp.h"
#include "ui.h"
#include "uir.h"
#include "util.h"

namespace {

struct CodeText {
    int code;
    const char *text;
};

const CodeText kRs232Errors[] = {
    {-1, "Unknown system error"}, {-2, "Invalid port number"}, {-3, "Port is not open"},
    {-4, "Unknown I/0 error"},    {-6, "No serial port found"}, {-7, "Cannot open port"},
    {-13, "Invalid parameter"},   {-99, "Timeout"},
};

const CodeText kTcpErrors[] = {
    {-1, "UnableToRegisterService"},  {-2, "UnableToEstablishConnection"}, {-3, "ExistingServer"},
    {-4, "FailedToConnect"},          {-5, "ServerNotRegistered"},         {-6, "TooManyConversations"},
    {-7, "ReadFailed"},               {-8, "WriteFailed"},                 {-9, "InvalidParameter"},
    {-10, "OutOfMemory"},             {-11, "TimeOutError"},               {-12, "NoConnectionEstablished"},
    {-13, "GeneralIOErr"},            {-14, "ConnectionClosed"},           {-15, "UnableToLoadWinsockDLL"},
    {-16, "IncorrectWinsockDLLVersion"}, {-17, "NetworkSubsystemNotReady"}, {-18, "ConnectionsStillOpen"},
    {-19, "DisconnectPending"},       {-20, "InfoNotAvailable"},
};

template <size_t N>
const char *Lookup(const CodeText (&table)[N], int code, const char *fallback)
{
    for (const auto &e : table)
        if (e.code == code) return e.text;
    return fallback;
}

unsigned g_linkGeneration;
int g_lastTcpConnectCode;

void OnComEvent(int port, int event, void *)
{
    if (event == COM_EVENT_GONE && rs232con > 0 && port == rs232openport) LinkLost(1);
}

// Final text to the status line, then with a line break to the connection log.
void ShowAndLogStatus(void)
{
    if (link_log_quiet) return;  // a background attempt: only its outcome is told
    ShowStatusText();
    AppendStatus("\n");
    AppendConnLog(szStatus);
}

}  // namespace

const char *Rs232ErrorText(int code)
{
    return Lookup(kRs232Errors, code, "RS-232 error!");
}

const char *TcpErrorText(int code)
{
    return Lookup(kTcpErrors, code, "Connection to server failed");
}

int LastTcpConnectCode(void)
{
    return g_lastTcpConnectCode;
}

unsigned LinkGeneration(void)
{
    return g_linkGeneration;
}

void WatchSerialLink(int port)
{
    InstallComEventCallback(port, OnComEvent, nullptr);
}

long BaudFromIndex(int index)
{
    static const long kRates[5] = {9600, 19200, 38400, 57600, 115200};
    return (index >= 0 && index <= 4) ? kRates[index] : 115200;
}

char szComDevice[260];

int InitRS232(unsigned short port, unsigned short baudIndex)
{
    SetCtrlVal(pPA, PANEL_COMPORT, (int)port);
    int result = OpenComConfig(port, szComDevice, BaudFromIndex(baudIndex), 0, 8, 1, 4096, 4096);
    if (result < 0) {
        SetStatus(Rs232ErrorText(result));
        rs232con = 0;
    } else {
        SetComTime(port, TIMEOUT);
        FlushInQ(port);
        FlushOutQ(port);
        SetCTSMode(port, 0);
        SetStatus("RS232 open-com-port: successful!");
        rs232con = 1;
        rs232openport = port;
        g_linkGeneration++;
        WatchSerialLink(port);
        result = 1;
    }
    ShowAndLogStatus();
    return result;
}

int InitTCP_IP(void)
{
    if (tcpcon > 0) {
        DisconnectFromTCPServer(tcp_hconversation);
        tcp_hconversation = 0;
        tcpcon = 0;
    }
    SetWaitCursor(1);
    unsigned int handle = 0;
    int result = ConnectToTCPServer(&handle, (unsigned int)tcpport, szIPhostName, CC_ClientTCP, nullptr,
                                    2 * TCP_TIMEOUT);
    SetWaitCursor(0);
    g_lastTcpConnectCode = result < 0 ? result : 0;
    if (result < 0) {
        SetStatus(TcpErrorText(result));
        tcp_hconversation = 0;
        tcpcon = 0;
    } else {
        tcp_hconversation = handle;
        SetStatus("TCP-server-connect successful!");
        tcpcon = 1;
        g_linkGeneration++;
    }
    dataSizeRec = 0;
    ShowAndLogStatus();
    return tcpcon;
}

int CC_ClientTCP(unsigned int handle, int xType, int, void *)
{
    switch (xType) {
    case TCP_DATAREADY: {
        if (handle != tcp_hconversation) break;
        if (dataSizeRec < 0 || dataSizeRec > (int)sizeof szReadBuf) dataSizeRec = 0;
        int room = (int)sizeof szReadBuf - dataSizeRec;
        if (room <= 0) {
            // A full buffer takes nothing more; drop the excess instead of
            // leaving it to raise data-ready events without end.
            unsigned char scratch[512];
            while (ClientTCPRead(handle, scratch, sizeof scratch, 0) > 0) {
            }
            break;
        }
        int n = ClientTCPRead(handle, szReadBuf + dataSizeRec, (unsigned int)room, TCP_TIMEOUT);
        if (n > 0) dataSizeRec += n > room ? room : n;
        break;
    }
    case TCP_DISCONNECT:
        if (handle != tcp_hconversation) break;
        SetStatus("SERVER HAS CLOSED CONNECTION!");
        tcp_hconversation = 0;
        tcpcon = 0;
        LinkLost(0);
        break;
    default:
        break;
    }
    return 0;
}

// Both rows: whatever is open, TCP first.
void CloseLink(void)
{
    linkOps[1].close();
    linkOps[0].close();
}

// ---- the link's operations ------------------------------------------------------------------

namespace {

int SerialOpen(void)
{
    rs232con = InitRS232(rs232port, rs232baudrate);
    return rs232con;
}

void SerialWrite(const unsigned char *buf, int n)
{
    if (rs232con > 0) ComWrt(rs232openport, (const char *)buf, n);
}

int SerialAvailable(void)
{
    const int n = rs232con > 0 ? GetInQLen(rs232openport) : 0;
    return n > 0 ? n : 0;
}

void SerialRead(unsigned char *dst, int n)
{
    if (rs232con > 0) ComRd(rs232openport, (char *)dst, n);
}

void SerialFlush(void)
{
    if (rs232con > 0) {
        FlushInQ(rs232openport);
        FlushOutQ(rs232openport);
    }
    dataSizeRec = 0;
}

void SerialClose(void)
{
    if (rs232con > 0) {
        FlushInQ(rs232openport);
        FlushOutQ(rs232openport);
        CloseCom(rs232openport);
        rs232con = 0;
        rs232openport = 0;
    }
}

int SerialLineErrors(void)
{
    return rs232con > 0 ? GetComStat(rs232openport) : 0;
}

long SerialLineRate(void)
{
    return rs232con > 0 ? BaudFromIndex(rs232baudrate) : 0;
}

// A serial frame that failed its check may still be arriving (a video reply
// takes half a second at 9600 baud); the flush of the next exchange would
// catch only its first part and take the rest for the next reply. So the
// input is dropped until the line has been quiet for 20 character times, and
// at least 20 ms (USB adapters pass bytes on every 16 ms), for at most a
// second (a foreign device may never fall silent).
void SkipRestOfSerialFrame(void)
{
    if (rs232con <= 0) return;
    double quiet = 20 * 10.0 / BaudFromIndex(rs232baudrate);
    if (quiet < 0.02) quiet = 0.02;
    const double start = Timer();
    double last = start;
    for (;;) {
        const double now = Timer();
        if (now - start >= 1.0 || exit_flag == 1) break;
        if (GetInQLen(rs232openport) > 0) {
            FlushInQ(rs232openport);
            last = now;
        } else if (now - last >= quiet) {
            break;
        }
        WaitForEventOrTimeout(quiet - (now - last) > 0.0005 ? quiet - (now - last) : 0.0005);
    }
    dataSizeRec = 0;
}

void SerialDescribe(char *out, int size)
{
    snprintf(out, (size_t)size, "RS-232, COM%d, %ld baud", (int)rs232port, BaudFromIndex(rs232baudrate));
}

int TcpOpen(void)
{
    tcpcon = InitTCP_IP();
    return tcpcon;
}

void TcpWrite(const unsigned char *buf, int n)
{
    if (tcpcon > 0) ClientTCPWrite(tcp_hconversation, buf, (unsigned int)n, TCP_TIMEOUT);
}

int TcpAvailable(void)
{
    return dataSizeRec;
}

void TcpRead(unsigned char *, int)
{
    // CC_ClientTCP has put them into szReadBuf already.
}

void TcpFlush(void)
{
    unsigned char scratch[512];
    if (tcpcon > 0)
        while (ClientTCPRead(tcp_hconversation, scratch, sizeof scratch, 0) > 0) {
        }
    dataSizeRec = 0;
}

void TcpClose(void)
{
    if (tcpcon > 0) {
        DisconnectFromTCPServer(tcp_hconversation);
        tcp_hconversation = 0;
        tcpcon = 0;
    }
}

int TcpLineErrors(void)
{
    return 0;
}

long TcpLineRate(void)
{
    return 0;
}

void TcpDropLateRest(void)
{
    // What the conversation brings later is dropped by the next flush.
}

void TcpDescribe(char *out, int size)
{
    snprintf(out, (size_t)size, "TCP/IP, %s port %d", szIPhostName, tcpport);
}

}  // namespace

// The header of a TCP reply may take half a second longer than on the line;
// its data the TCP time-out.
const LinkOps linkOps[2] = {
    {SerialOpen, SerialWrite, SerialAvailable, SerialRead, SerialFlush, SerialClose, SerialLineErrors,
     SerialLineRate, SkipRestOfSerialFrame, SerialDescribe, false, TIMEOUT, TIMEOUT},
    {TcpOpen, TcpWrite, TcpAvailable, TcpRead, TcpFlush, TcpClose, TcpLineErrors, TcpLineRate, TcpDropLateRest,
     TcpDescribe, true, TIMEOUT + 0.5, TCP_TIMEOUT / 1000.0},
};

int LinkRow(void)
{
    return comtype == 0 ? 0 : 1;
}

const LinkOps &Link(void)
{
    return linkOps[LinkRow()];
}
