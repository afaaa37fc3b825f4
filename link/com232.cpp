// Frame protocol: CRC-8, request frames, the request/reply exchange with its
// two receive stages and their failure texts.
#include "link/com232.h"

#include <cstring>

#include "globals.h"
#include "rs232.h"
#include "status.h"
#include "ui.h"
#include "util.h"

// Dallas/Maxim CRC-8, reflected polynomial 0x8C.
const unsigned char crc8Array[256] = {
    0x00, 0x5E, 0xBC, 0xE2, 0x61, 0x3F, 0xDD, 0x83, 0xC2, 0x9C, 0x7E, 0x20, 0xA3, 0xFD, 0x1F, 0x41,
    0x9D, 0xC3, 0x21, 0x7F, 0xFC, 0xA2, 0x40, 0x1E, 0x5F, 0x01, 0xE3, 0xBD, 0x3E, 0x60, 0x82, 0xDC,
    0x23, 0x7D, 0x9F, 0xC1, 0x42, 0x1C, 0xFE, 0xA0, 0xE1, 0xBF, 0x5D, 0x03, 0x80, 0xDE, 0x3C, 0x62,
    0xBE, 0xE0, 0x02, 0x5C, 0xDF, 0x81, 0x63, 0x3D, 0x7C, 0x22, 0xC0, 0x9E, 0x1D, 0x43, 0xA1, 0xFF,
    0x46, 0x18, 0xFA, 0xA4, 0x27, 0x79, 0x9B, 0xC5, 0x84, 0xDA, 0x38, 0x66, 0xE5, 0xBB, 0x59, 0x07,
    0xDB, 0x85, 0x67, 0x39, 0xBA, 0xE4, 0x06, 0x58, 0x19, 0x47, 0xA5, 0xFB, 0x78, 0x26, 0xC4, 0x9A,
    0x65, 0x3B, 0xD9, 0x87, 0x04, 0x5A, 0xB8, 0xE6, 0xA7, 0xF9, 0x1B, 0x45, 0xC6, 0x98, 0x7A, 0x24,
    0xF8, 0xA6, 0x44, 0x1A, 0x99, 0xC7, 0x25, 0x7B, 0x3A, 0x64, 0x86, 0xD8, 0x5B, 0x05, 0xE7, 0xB9,
    0x8C, 0xD2, 0x30, 0x6E, 0xED, 0xB3, 0x51, 0x0F, 0x4E, 0x10, 0xF2, 0xAC, 0x2F, 0x71, 0x93, 0xCD,
    0x11, 0x4F, 0xAD, 0xF3, 0x70, 0x2E, 0xCC, 0x92, 0xD3, 0x8D, 0x6F, 0x31, 0xB2, 0xEC, 0x0E, 0x50,
    0xAF, 0xF1, 0x13, 0x4D, 0xCE, 0x90, 0x72, 0x2C, 0x6D, 0x33, 0xD1, 0x8F, 0x0C, 0x52, 0xB0, 0xEE,
    0x32, 0x6C, 0x8E, 0xD0, 0x53, 0x0D, 0xEF, 0xB1, 0xF0, 0xAE, 0x4C, 0x12, 0x91, 0xCF, 0x2D, 0x73,
    0xCA, 0x94, 0x76, 0x28, 0xAB, 0xF5, 0x17, 0x49, 0x08, 0x56, 0xB4, 0xEA, 0x69, 0x37, 0xD5, 0x8B,
    0x57, 0x09, 0xEB, 0xB5, 0x36, 0x68, 0x8A, 0xD4, 0x95, 0xCB, 0x29, 0x77, 0xF4, 0xAA, 0x48, 0x16,
    0xE9, 0xB7, 0x55, 0x0B, 0x88, 0xD6, 0x34, 0x6A, 0x2B, 0x75, 0x97, 0xC9, 0x4A, 0x14, 0xF6, 0xA8,
    0x74, 0x2A, 0xC8, 0x96, 0x15, 0x4B, 0xA9, 0xF7, 0xB6, 0xE8, 0x0A, 0x54, 0xD7, 0x89, 0x6B, 0x35,
};

const char *const kLinkBusyText = "BUSY: previous sensor request still waiting for its reply!";

unsigned char crc8Update(const unsigned char *buffer, int start, int count, const unsigned char *table)
{
    unsigned char crc = 0xAA;
    for (int i = 0; i < count; i++) crc = table[crc ^ buffer[start + i]];
    return crc;
}

int BuildFrame(unsigned char *out, unsigned char order, unsigned short word, const void *data, unsigned short length)
{
    if (length > 4096 - 8) length = 4096 - 8;
    out[0] = 0x55;
    out[1] = order;
    out[2] = (unsigned char)(word & 0xFF);
    out[3] = (unsigned char)(word >> 8);
    out[4] = (unsigned char)(length & 0xFF);
    out[5] = (unsigned char)(length >> 8);
    out[6] = 0xAA;
    if (length != 0) {
        const unsigned char *src = (const unsigned char *)data;
        if (order == ORD_XF_READ) {
            // The sensor takes a one-byte word count here, padded with a zero byte.
            memset(out + 8, 0, length);
            out[8] = src ? src[0] : 0;
            out[9] = 0;
        } else if (src) {
            memcpy(out + 8, src, length);
        } else {
            memset(out + 8, 0, length);
        }
        out[6] = crc8Update(out, 8, length, crc8Array);
    }
    out[7] = crc8Update(out, 0, 7, crc8Array);
    return 8 + length;
}

bool HeaderValid(const unsigned char *h)
{
    return h[0] == 0x55 && crc8Update(h, 0, 8, crc8Array) == 0;
}

int FrameBytes(unsigned short length)
{
    const int room = (int)sizeof szReadBuf - 8;
    return 8 + (length > room ? room : (int)length);
}

// The header hunt: a stray byte would otherwise leave every later frame
// misaligned, so what comes before the next possible header is skipped.
static int BytesBeforeHeader(const unsigned char *bytes, int n)
{
    for (int i = 0; i < n; i++)
        if (bytes[i] == 0x55 && (n - i < 8 || HeaderValid(bytes + i))) return i;
    return n < 0 ? 0 : n;
}

FrameScan ScanFrame(const unsigned char *bytes, int n, unsigned char requested)
{
    const int skip = BytesBeforeHeader(bytes, n);
    if (skip > 0) return {SCAN_SKIP, skip, SKIP_NO_HEADER};
    if (n < 8) return {SCAN_NEED, 8, SKIP_NONE};
    const unsigned char order = bytes[1];
    const int frame = FrameBytes((unsigned short)(bytes[4] | (bytes[5] << 8)));
    // Their data are not waited for: the hunt goes on behind the header.
    if (requested == ORD_TRIGGERED && order != ORD_TRIGGERED) return {SCAN_SKIP, 8, SKIP_OTHER_ORDER};
    if (n < frame) return {SCAN_NEED, frame, SKIP_NONE};
    if (frame > 8 && crc8Update(bytes, 8, frame - 8, crc8Array) != bytes[6]) return {SCAN_SKIP, 8, SKIP_BAD_DATA};
    // A sensor in its triggered output mode sends these at any time.
    if (order == ORD_TRIGGERED && requested != ORD_TRIGGERED) return {SCAN_SKIP, frame, SKIP_UNASKED};
    return {SCAN_FRAME, frame, SKIP_NONE};
}

int LinkBusy(void)
{
    return busy_flag ? 1 : 0;
}

void FillTxBuf(unsigned char order, unsigned short word, const void *data, unsigned short length)
{
    if (busy_flag) return;  // the outstanding exchange still needs its buffers
    BuildFrame(szWriteBuf, order, word, data, length);
    memcpy(&head, szWriteBuf, 8);
}

// ---- waiting for bytes ---------------------------------------------------------------

enum WaitResult { kWaitOk, kWaitTimeout, kWaitGiveUp };

// A serial reply that has started comes at line speed: the missing bytes
// cannot all be there before their byte times (10 bits each) have passed.
// Waking the event loop for every byte on the way costs more than the
// exchange itself, so the wait sleeps through that time instead, in steps
// short enough that the window is still served within a frame: the event
// wait after each step runs the events and takes in what came meanwhile.
// A sleep ends late by the system's timer slack (0.1–0.2 ms on a busy
// machine), so it stops that much before the last bytes are due and the
// event wait takes them as they come: nothing is read later than it would be
// otherwise. Before the first byte of a frame the event wait is used, so
// that a silent sensor costs nothing.
static void SleepThroughLine(int have, int need, double leftSeconds)
{
    static const double kMaxSleep = 0.004;
    static const double kEarly = 0.0003;
    const long baud = Link().lineRate();
    if (baud <= 0 || have <= 0 || have >= need) return;
    double t = (need - have) * 10.0 / baud - kEarly;
    if (t > kMaxSleep) t = kMaxSleep;
    if (t > leftSeconds) t = leftSeconds;
    if (t >= 0.0002) Delay(t);  // a byte or two: the event wait alone is as good
}

// Blocks in the event loop until `need` bytes are there, the deadline passes
// or exit_flag asks to give up. Checks run in the order time-out, give-up,
// byte count; bytes complete in the very round of the time-out still count.
// The wait itself runs the event loop, so a separate pass over the events
// is made only when none has run for a while (bytes that were there at
// once): every pass costs system calls, and a fast loop makes two waits
// per exchange.
static WaitResult WaitForBytes(int need, double limitSeconds)
{
    const double t0 = Timer();
    for (;;) {
        const double now = Timer();
        if (now - lastEventPass > 0.01 || now < lastEventPass) {
            ProcessSystemEvents();
            lastEventPass = Timer();
        }
        dataSizeRec = Link().available();
        const double elapsed = Timer() - t0;
        if (elapsed > limitSeconds) return dataSizeRec >= need ? kWaitOk : kWaitTimeout;
        if (exit_flag == 1) return kWaitGiveUp;
        if (dataSizeRec >= need) return kWaitOk;
        SleepThroughLine(dataSizeRec, need, limitSeconds - elapsed);  // then the event wait takes them in
        WaitForEventOrTimeout(limitSeconds - elapsed + 0.0005);
        lastEventPass = Timer();
    }
}

static void AppendComStatTexts(int stat)
{
    if (stat & COMSTAT_INPUT_LOST) AppendStatus(" COMM ERROR: INPUT LOST!");
    if (stat & COMSTAT_PARITY) AppendStatus(" COMM ERROR: PARITY!");
    if (stat & COMSTAT_FRAMING) AppendStatus(" COMM ERROR: FRAMING!");
}

int CheckHeaderCRC(unsigned char *order, unsigned short *word, unsigned short *length, unsigned char *dataCrc)
{
    const FrameScan scan = ScanFrame(szReadBuf, 8, head.order);
    if (scan.kind == SCAN_SKIP && scan.reason == SKIP_NO_HEADER) {
        SetStatus("ATTENTION! RECEIVED HEADER FRAME IS INCORRECT!");
        return -1;
    }
    *order = szReadBuf[1];
    *word = (unsigned short)(szReadBuf[2] | (szReadBuf[3] << 8));
    *length = (unsigned short)(szReadBuf[4] | (szReadBuf[5] << 8));
    *dataCrc = szReadBuf[6];
    return 1;
}

int GetHeaderFrame(unsigned char *order, unsigned short *word, unsigned short *length, unsigned char *dataCrc)
{
    WaitResult w = WaitForBytes(8, Link().headerWait);
    if (w == kWaitGiveUp) return -1;

    int stat = 0;
    if (w == kWaitOk) {
        stat = Link().lineErrors();
        Link().read(szReadBuf, 8);
    }
    if (w == kWaitTimeout || stat != 0) {
        if (w == kWaitTimeout) SetStatus("TIMEOUT!");
        AppendComStatTexts(stat);
        return -1;
    }

    int result = CheckHeaderCRC(order, word, length, dataCrc);
    if (result != 1) check_flag = 1;
    if (result == 1 && *order == ORD_ERROR) {
        if (*word == 1)
            SetStatus("INVALIDE ORDER NUMBER!");
        else if (*word == 2)
            SetStatus("COMM ERROR! YOU MAY REDUCE BAUDRATE!");
        return -1;
    }
    return result;
}

int GetDataFrame(unsigned short length)
{
    // Never read past the receive buffer, whatever length a header announced.
    if (length > sizeof szReadBuf - 8) length = sizeof szReadBuf - 8;
    const LinkOps &link = Link();
    // Collected bytes are counted from the header on, queued ones from the data.
    WaitResult w = WaitForBytes(link.collects ? length + 8 : length, link.dataWait);
    if (w == kWaitGiveUp) return -1;

    int stat = 0;
    if (w == kWaitOk) {
        stat = link.lineErrors();
        link.read(szReadBuf + 8, length);
    }
    if (w == kWaitTimeout || stat != 0) {
        if (w == kWaitTimeout) SetStatus("TIMEOUT!");
        AppendComStatTexts(stat);
        return -1;
    }

    const FrameScan scan = ScanFrame(szReadBuf, FrameBytes(head.length), head.order);
    if (scan.kind == SCAN_SKIP && scan.reason == SKIP_BAD_DATA) {
        check_flag = 1;
        SetStatus("ATTENTION! RECEIVED DATA FRAME IS INCORRECT!");
        return -1;
    }
    return 1;
}

// Removes the frame just received (`frame` bytes) so that the receive
// stages find the next one at the front, as they would after a fresh start
// of the exchange. On the serial line the frame has been read from the port;
// over TCP bytes behind it may already have been collected.
static void DropFrameInFront(int frame)
{
    if (!Link().collects) {
        dataSizeRec = 0;
    } else {
        const int rest = dataSizeRec > frame ? dataSizeRec - frame : 0;
        if (rest > 0) memmove(szReadBuf, szReadBuf + frame, (size_t)rest);
        dataSizeRec = rest;
    }
    memset(szReadBuf + dataSizeRec, 0, sizeof szReadBuf - (size_t)dataSizeRec);
}

int StartExchange(unsigned short transmitLength)
{
    if (busy_flag) {
        SetStatus(kLinkBusyText);
        return -1;
    }
    if (transmitLength > sizeof szWriteBuf) transmitLength = sizeof szWriteBuf;
    busy_flag = 1;
    check_flag = 0;
    memset(szReadBuf, 0, sizeof szReadBuf);
    // Bytes of an earlier, late reply must not be taken for this one.
    Link().flush();
    Link().write(szWriteBuf, transmitLength);
    return 1;
}

int DataExchange(unsigned short transmitLength)
{
    if (StartExchange(transmitLength) != 1) return -1;
    ServeDisplayNow();  // the sensor needs a while to answer: time to draw
    return FinishExchange();
}

int FinishExchange(void)
{
    if (!busy_flag) return -1;  // no request outstanding
    const unsigned char requested = head.order;
    const double start = Timer();
    int result;
    for (;;) {
        result = GetHeaderFrame(&head.order, &head.word, &head.length, &head.dataCrc);
        if (result == 1 && head.length > 0) result = GetDataFrame(head.length);
        if (result != 1) break;
        const FrameScan scan = ScanFrame(szReadBuf, FrameBytes(head.length), requested);
        if (scan.kind != SCAN_SKIP || scan.reason != SKIP_UNASKED) break;
        // The reply is still to come. The skipped frames may not stretch the
        // wait beyond one more time-out.
        DropFrameInFront(scan.bytes);
        if (Timer() - start > TIMEOUT) {
            SetStatus("TIMEOUT!");
            result = -1;
            break;
        }
    }
    if (result != 1 && check_flag) Link().dropLateRest();
    busy_flag = 0;
    return result;
}

void ResetLinkState(void)
{
    busy_flag = 0;
    check_flag = 0;
    heldHeaderBytes = 0;
    lastEventPass = -1.0;
    dataSizeRec = 0;
    stop_flag = 1;
    exit_flag = 0;
    send_flag = get_flag = teach_flag = reset_flag = 0;
    cal_start_flag = cal_save_flag = cal_exit_flag = 0;
}

int RefuseIfLinkBusy(void)
{
    if (!busy_flag) return 0;
    SetStatus(kLinkBusyText);
    ShowStatusText();
    return 1;
}
