// TCP client conversations: connect, write, read, disconnect, and the callback
// that reports data and the end of a conversation.
//
// Events reach the callback from inside event processing (RunUserInterface,
// ProcessSystemEvents, WaitForEventOrTimeout). Errors are negative codes:
// -1 UnableToRegisterService ... -20 InfoNotAvailable; -11 is a time-out.
#pragma once

enum { TCP_CONNECT = 1, TCP_DISCONNECT = 2, TCP_DATAREADY = 3 };
enum {
    kTCP_UnableToRegisterService = -1,
    kTCP_UnableToEstablishConnection = -2,
    kTCP_FailedToConnect = -4,
    kTCP_ReadFailed = -7,
    kTCP_WriteFailed = -8,
    kTCP_InvalidParameter = -9,
    kTCP_TimeOutErr = -11,
    kTCP_NoConnectionEstablished = -12,
    kTCP_GeneralIOErr = -13,
    kTCP_ConnectionClosed = -14,
    kTCP_NetworkSubsystemNotReady = -17,
};

typedef int (*tcpFuncPtr)(unsigned int handle, int xType, int errCode, void *callbackData);

// Blocks (the window stays painted, user input waits) until connected, failed
// or timeoutMs passed. Returns 0 and the handle, or a negative error code.
int ConnectToTCPServer(unsigned int *conversationHandle, unsigned int portNumber, const char *serverHostName,
                       tcpFuncPtr callback, void *callbackData, unsigned int timeoutMs);
int DisconnectFromTCPServer(unsigned int conversationHandle);
// Returns bytes written or a negative error code.
int ClientTCPWrite(unsigned int conversationHandle, const void *data, unsigned int size, unsigned int timeoutMs);
// Returns bytes read (what is available, at most size) or a negative error code.
int ClientTCPRead(unsigned int conversationHandle, void *buffer, unsigned int size, unsigned int timeoutMs);
