// Opening the serial line or the TCP conversation, their error texts, and
// the TCP receive callback that collects reply bytes.
#include <cstdio>
#include <cstring>

#include "globals.h"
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

void CloseLink(void)
{
    if (tcpcon > 0) {
        DisconnectFromTCPServer(tcp_hconversation);
        tcp_hconversation = 0;
        tcpcon = 0;
    }
    if (rs232con > 0) {
        FlushInQ(rs232openport);
        FlushOutQ(rs232openport);
        CloseCom(rs232openport);
        rs232con = 0;
        rs232openport = 0;
    }
}
