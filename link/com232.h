// Sensor link: frame protocol, transports, command catalogue, connect
// handshake, hardware information, connection page.
#pragma once

#include <cstdint>

// ---- order numbers ------------------------------------------------------------
enum {
    ORD_ERROR = 0,
    ORD_WRITE_PARA_RAM = 1,
    ORD_READ_PARA_RAM = 2,
    ORD_WRITE_PARA_EE = 3,
    ORD_READ_PARA_EE = 4,
    ORD_ECHO = 5,
    ORD_TEACH = 6,
    ORD_VERSION = 7,
    ORD_RAW = 8,
    ORD_VIDEO = 9,
    ORD_HWINFO = 10,
    ORD_RESET = 11,
    ORD_CALIBRATION = 12,
    ORD_VTHD_RAM = 13,
    ORD_VTHD_EE = 14,
    ORD_TRIGGERED = 18,
    ORD_WRITE_CALIB_XF = 23,
    ORD_READ_CALIB_XF = 24,
    ORD_XF_ERASE = 180,
    ORD_XF_WRITE = 182,
    ORD_XF_READ = 184,
    ORD_BAUDRATE = 190,
    ORD_HWINFO_DUMP = 194,
};

// ---- result codes -------------------------------------------------------------------------
// The one list of the codes that the core's result routines return (the
// routines under the named ones: ExchangeResult, RequestReply,
// ReadParaFromSensor, WriteParaToSensor, GetParaFromSensor, SendParaToSensor,
// MakeHardwareInfoFile). The named routines (PushGET, PushSEND,
// GenerateHardwareInfoFile, InitDataExchange) call them and write the status
// line as they always did; whoever has to decide what happened decides from
// these codes, never from the status text, which is for people.
enum {
    LCX_OK = 1,          // done as asked, the reply checked out
    LCX_NO_REPLY = -1,   // no reply, or one that failed its checks (time-out, CRC, line lost)
    LCX_SHORT = -2,      // the sensor answered, but short of what was asked or with an
                         // error reply (refused: the request was not carried out)
    LCX_BUSY = -3,       // not started: another exchange waits for its reply
    LCX_GIVEN_UP = -4,   // the wait gave up: the program closes, DISCONNECT, Ctrl+C (exit_flag)
    LCX_FILE_ERROR = -5, // the file could not be written; an existing one is left as it was
    LCX_NO_FILE = -6,    // no file was chosen
};

// What the connect handshake (InitDataExchange) found, by stage.
enum {
    HANDSHAKE_OK = 1,            // this model with supported firmware; everything read
    HANDSHAKE_NO_ECHO = -1,      // no echo reply
    HANDSHAKE_NO_FIRMWARE = -2,  // no firmware information, or shorter than 72 bytes
    HANDSHAKE_FOREIGN = -3,      // another model, or one not recognised
    HANDSHAKE_NO_HWINFO = -4,    // no hardware information
    HANDSHAKE_FIRMWARE = -5,     // firmware version outside 400..409
    HANDSHAKE_NO_CALIB = -6,     // the calibration record could not be read from flash
};
// The stage code of the last handshake, and the LCX_ code of its parameter
// read (0 when it did not get that far). A failed parameter read leaves the
// handshake HANDSHAKE_OK: the sensor is usable, its set is not shown.
int LastHandshakeResult(void);
int LastHandshakeParaRead(void);

// ---- CRC-8 (Dallas/Maxim, reflected 0x8C, start 0xAA) -----------------------------------
extern const unsigned char crc8Array[256];
unsigned char crc8Update(const unsigned char *buffer, int start, int count, const unsigned char *table);

// ---- frame protocol -------------------------------------------------------------------
// Builds the request in szWriteBuf and copies its header into head. Does
// nothing while another exchange is outstanding (LinkBusy).
void FillTxBuf(unsigned char order, unsigned short word, const void *data, unsigned short length);
// 1 when the checked reply (header, and data if announced) has arrived, -1
// otherwise; the reason is in szStatus (unchanged after a give-up through
// exit_flag). Refused with -1 while another exchange is outstanding.
int DataExchange(unsigned short transmitLength);
// DataExchange in its two halves, for a caller with something else to do
// (or nothing but sleep) while the sensor answers: StartExchange drops what
// is waiting and sends the request (-1 while another exchange is
// outstanding); FinishExchange then waits for and checks the reply as
// DataExchange does, its time-outs counted from its own start. Between the
// two the link is busy, and every StartExchange that returned 1 must be
// followed by a FinishExchange.
int StartExchange(unsigned short transmitLength);
int FinishExchange(void);
int GetHeaderFrame(unsigned char *order, unsigned short *word, unsigned short *length, unsigned char *dataCrc);
int GetDataFrame(unsigned short length);
int CheckHeaderCRC(unsigned char *order, unsigned short *word, unsigned short *length, unsigned char *dataCrc);
// 1 while an exchange waits for its reply.
int LinkBusy(void);
// The text shown when an exchange is refused because another one is outstanding.
extern const char *const kLinkBusyText;
// When an exchange is outstanding: shows kLinkBusyText in the status line and
// returns 1, so that a command started from a nested callback can step back
// without touching the outstanding exchange. Returns 0 otherwise.
int RefuseIfLinkBusy(void);
// The LCX_ code of the DataExchange that just returned `exchanged`: LCX_OK,
// LCX_SHORT for an error reply, LCX_GIVEN_UP after exit_flag on an open link,
// else LCX_NO_REPLY (a link lost meanwhile included).
int ExchangeResult(int exchanged);
// One request and its reply: LCX_BUSY while another exchange is outstanding,
// LCX_SHORT when the reply carries fewer than minReplyLength data bytes, else
// ExchangeResult. The reply is in szReadBuf; szStatus as DataExchange left it.
int RequestReply(unsigned char order, unsigned short word, const void *data, unsigned short length,
                 unsigned short minReplyLength);
// The link as at start-up, with the connection left as it is: no exchange
// outstanding, nothing held, no loop owning the link, no request or give-up
// waiting. For tests, before each case.
void ResetLinkState(void);

// Plain frame codecs.
// Writes the 8-byte header (and data) of a request into out; returns its length.
int BuildFrame(unsigned char *out, unsigned char order, unsigned short word, const void *data,
               unsigned short length);
// Header test: CRC over 8 bytes is 0 and sync is 0x55.
bool HeaderValid(const unsigned char *header8);

// ---- frame scanner ------------------------------------------------------------------------
// What the bytes at the front of received data hold. The one place where
// frames are found and checked: the reply stages of DataExchange and the
// recorder's hunt for triggered frames both ask it.
enum FrameScanKind {
    SCAN_FRAME = 1,  // a whole frame of `bytes` bytes whose header and data passed their checks
    SCAN_NEED,       // not whole yet: `bytes` bytes are needed
    SCAN_SKIP,       // `bytes` bytes to drop, for `reason`
};
enum FrameSkipReason {
    SKIP_NONE = 0,
    SKIP_NO_HEADER,    // no valid header in front: the bytes before the next sync byte that starts
                       // a valid header or a header not complete yet (all bytes when none does)
    SKIP_BAD_DATA,     // a valid header whose data failed their check: the header
    SKIP_UNASKED,      // a triggered frame (order 18) where another reply is awaited: the frame
    SKIP_OTHER_ORDER,  // hunting for triggered frames, a frame of another order: its header
};
struct FrameScan {
    int kind;
    int bytes;
    int reason;
};
// Scans n received bytes (a data length is taken up to the receive buffer's
// room). requested: the order of the request the reply answers, or
// ORD_TRIGGERED when the frames the sensor sends by itself are looked for.
FrameScan ScanFrame(const unsigned char *bytes, int n, unsigned char requested);
// The frame length a header's data length stands for, within the receive buffer.
int FrameBytes(unsigned short length);

// ---- transports -------------------------------------------------------------------------
int InitRS232(unsigned short port, unsigned short baudIndex);
// Device path InitRS232 opens instead of the device its port number maps to;
// empty (the window program never sets it) means the mapped device.
extern char szComDevice[260];
int InitTCP_IP(void);
int CC_ClientTCP(unsigned int handle, int xType, int errCode, void *callbackData);
long BaudFromIndex(int index);                 // 9600 ... 115200; other -> 115200
const char *Rs232ErrorText(int code);          // negative open codes
const char *TcpErrorText(int code);            // negative connect codes
// The platform's code of the last InitTCP_IP: 0 connected, or the negative
// connect code (-2 host name not found, -4 refused or unreachable, -11 no
// answer in time, ...; see platform/tcp.h).
int LastTcpConnectCode(void);
void CloseLink(void);                          // closes whatever transport is open

// The link's operations, one row per link type, indexed by comtype (0 RS-232,
// 1 TCP/IP). The serial line keeps reply bytes in the port's input queue until
// they are read; over TCP the receive callback collects them into szReadBuf
// as they come (collects), so that reading them there takes nothing.
struct LinkOps {
    int (*open)(void);                                // the configured port or server; 1 when open
    void (*write)(const unsigned char *buf, int n);   // the request, when open
    int (*available)(void);                           // reply bytes waiting (TCP: in szReadBuf)
    void (*read)(unsigned char *dst, int n);          // takes n waiting bytes into dst (TCP: there)
    void (*flush)(void);                              // drops what is waiting; dataSizeRec 0
    void (*close)(void);                              // when open
    int (*lineErrors)(void);                          // COMSTAT_ bits of the line since the last call
    long (*lineRate)(void);                           // bytes come at baud/10 a second; 0: no pace
    void (*dropLateRest)(void);                       // the rest of a frame that failed its check
    void (*describe)(char *out, int size);            // "RS-232, COM1, 115200 baud" and the like
    bool collects;
    double headerWait, dataWait;                      // seconds a reply's header and data may take
};
extern const LinkOps linkOps[2];
// The row of the selected link type, and its index.
const LinkOps &Link(void);
int LinkRow(void);
// Counts the links opened so far: a report about a lost link is stale once
// another link has been opened.
unsigned LinkGeneration(void);
// Serial port events (the device went away) for the open port.
void WatchSerialLink(int port);
// The open link went away under the program (device unplugged, server
// closed or reset): closes what is left of it, ends the running action and,
// once that has returned, says so and dims the sensor controls.
void LinkLost(int serial);
// What LinkLost said of the last link that went away ("SENSOR DISCONNECTED!",
// "SERVER HAS CLOSED CONNECTION!"); empty before any. The interrupted
// action may have written its own text over it meanwhile.
const char *LostLinkText(void);

// ---- command catalogue -----------------------------------------------------------------------
int CheckComLine(void);
int PushTEACH(void);
int GetVERSIONInfo(void);
int GetRAW(void);
// GetRAW in its two halves (StartExchange, FinishExchange): RequestRAW sends
// the request, -1 when another exchange is outstanding; CollectRAW takes
// the reply into raw with GetRAW's results and texts.
int RequestRAW(void);
int CollectRAW(void);
int GetDATA(unsigned short selector);
int PushRESET(void);
int WriteVideoDataToRAM(unsigned short word);
int WriteVideoDataToEE(unsigned short word);
// The short version text of a firmware text ("A.B.C D" -> "A.B   D").
void ShortVersionText(const char *firmware, char *out, int outSize);

// ---- handshake and hardware information ----------------------------------------------------------
int InitDataExchange(void);
int GetHARDWAREInfo(void);
// Pixel step of the video samples for a pixel count; 0 when unsupported.
int PixelStepForCount(int pixelCount);
// Position axis: xArray_mm and MAXRANGE_MM from YSCALE_FAC, axes by the
// millimetre switch (labelDecimals: set the video graph's x labels too).
void SetPositionAxis(bool labelDecimals);

// ---- connection page callbacks -------------------------------------------------------------------------
int CC_DROPComType(int panel, int control, int event, void *cbd, int e1, int e2);
int CC_NUMrs232comport(int panel, int control, int event, void *cbd, int e1, int e2);
int CC_DROPBaudRate(int panel, int control, int event, void *cbd, int e1, int e2);
int CC_CBTNChangeBaudRate(int panel, int control, int event, void *cbd, int e1, int e2);
int CC_STRINGipAddress(int panel, int control, int event, void *cbd, int e1, int e2);
int CBF_StringPortNumber(int panel, int control, int event, void *cbd, int e1, int e2);
int CC_CBTNTryToConnect(int panel, int control, int event, void *cbd, int e1, int e2);
int CC_CBTNDisconnect(int panel, int control, int event, void *cbd, int e1, int e2);
int CC_CBTNAcceptComSetting(int panel, int control, int event, void *cbd, int e1, int e2);
int CC_CBTNGenerateHWInfoFile(int panel, int control, int event, void *cbd, int e1, int e2);
// The TCP port of a port text: its leading digits, at most 65535; 0 without any.
int TcpPortFromText(const char *text);
// Link layout of the connection page and main panel for comtype (0/1).
void ApplyLinkLayout(int type);
