// The small one-exchange commands: echo, firmware information, teach,
// measurement record and video requests, reset, video-threshold store.
#include <cstdio>
#include <cstring>

#include "globals.h"
#include "journal.h"
#include "link/com232.h"
#include "status.h"
#include "ui.h"
#include "uir.h"

// Tokenizer with the rules of the C library's strtok: leading delimiters are
// skipped, a run of delimiters separates tokens; missing tokens are empty.
static const char *NextToken(const char *&p, char delim, char *out, int outSize)
{
    int n = 0;
    // Emptied first, so a text that is used up gives an empty token and not what the buffer held
    // before.
    out[0] = 0;
    while (*p == delim) p++;
    if (*p == 0) return out;
    while (*p && *p != delim) {
        // A token too long for out is cut to outSize - 1 characters, yet p still moves past all of
        // it, so the next call starts at the right place.
        if (n < outSize - 1) out[n++] = *p;
        p++;
    }
    out[n] = 0;
    // Only one delimiter is taken here. The rest of a run is skipped at the start of the next call
    // if that call uses the same delimiter.
    if (*p == delim) p++;
    return out;
}

// The third token is read only to get past it. "4.0.1 XY" splits into 4, 0, 1 and XY and gives
// "4.0   XY"; a missing part leaves its place empty.
void ShortVersionText(const char *firmware, char *out, int outSize)
{
    char t1[80], t2[80], t3[80], t4[80];
    const char *p = firmware;
    NextToken(p, '.', t1, sizeof t1);
    NextToken(p, '.', t2, sizeof t2);
    NextToken(p, ' ', t3, sizeof t3);
    NextToken(p, ' ', t4, sizeof t4);
    snprintf(out, outSize, "%s.%s   %s", t1, t2, t4);
}

// Judges by what the exchange left in the globals (exit_flag, link state, head, szReadBuf), so it
// must be called straight after DataExchange, before another exchange changes them.
int ExchangeResult(int exchanged)
{
    if (exchanged == 1) return LCX_OK;
    // A lost link gives up the wait too, but closes the link at once.
    if (exit_flag == 1 && (tcpcon > 0 || rs232con > 0)) return LCX_GIVEN_UP;
    // An error reply is the one header that checked out with order 0.
    if (head.order == ORD_ERROR && HeaderValid(szReadBuf)) return LCX_SHORT;
    return LCX_NO_REPLY;
}

int RequestReply(unsigned char order, unsigned short word, const void *data, unsigned short length,
                 unsigned short minReplyLength)
{
    // Tested here because DataExchange refuses with the same -1 as a failed exchange, and LCX_BUSY
    // could no longer be told apart.
    if (LinkBusy()) {
        SetStatus(kLinkBusyText);
        return LCX_BUSY;
    }
    // An order 0 left in head by an earlier error reply must not survive into this exchange, as
    // ExchangeResult would take it for a new one.
    head.order = order;
    FillTxBuf(order, word, data, length);
    const int r = ExchangeResult(DataExchange((unsigned short)(8 + length)));
    // By now head holds the header of the reply, so the length counts the data received, not the
    // data sent.
    if (r == LCX_OK && head.length < minReplyLength) return LCX_SHORT;
    return r;
}

// Returns 1 or 0, not an LCX_ code. A busy link gives the same 0 and the same text as an echo that
// failed.
int CheckComLine(void)
{
    int result = 0;
    if (!LinkBusy()) {
        FillTxBuf(ORD_ECHO, 0, nullptr, 0);
        if (DataExchange(8) == 1) {
            // The echo reply has no data to evaluate here; the serial number comes in the word of
            // its header.
            hwinfo.serialNo = (short)head.word;
            SetStatus("Echo Check - Line Ok!");
            result = 1;
        }
    }
    if (result != 1) SetStatus("read error - not sync byte 0x55!");
    ShowStatusText();
    // Added after the status line has been shown, to end the line in the connection log.
    AppendStatus("\n");
    AppendConnLog(szStatus);
    return result;
}

int PushTEACH(void)
{
    if (RefuseIfLinkBusy()) return -1;
    SetStatus("TEACH new setpoint value ...");
    FillTxBuf(ORD_TEACH, 0, nullptr, 0);
    int result;
    if (DataExchange(8) == 1) {
        AppendStatus(" -> Ok!");
        // The setpoint comes low byte first: 0x00 0x08 gives 0x0800 = 2048.
        pset.TeachValue = (unsigned short)(szReadBuf[8] | (szReadBuf[9] << 8));
        JournalFieldWrite(RAM, "Teach-Value", &ParaSet::TeachValue, pset.TeachValue, 1, JOURNAL_VERIFIED);
        SetCtrlVal(pPara1, PARA1_NUM_TEACH, (int)pset.TeachValue);
        // The cast makes the whole product floating point, so it cannot overflow an integer. With
        // umSlope 10000 and TeachValue 2048 the field shows 20480000 / 16384000 = 1.25.
        SetCtrlVal(pPara1, PARA1_NUM_TEACH_MM, (double)pset.umSlope * pset.TeachValue / 16384000.0);
        SetGraphCursor(pPA, PANEL_BARGRAPH, 1, pset.TeachValue, 0.75);
        result = 0;
    } else {
        SetStatus(LinkText("Teach-Error:Timeout RS232-Line!", "Teach-Error:Timeout TCP-Server-error!"));
        // A failed teach is journalled too, with 0 because no new value arrived; pset.TeachValue
        // keeps the old one.
        JournalFieldWrite(RAM, "Teach-Value", &ParaSet::TeachValue, 0, 0);
        result = -1;
    }
    ShowStatusText();
    return result;
}

// On success the result is the data length of the reply, not a fixed code, so a caller can tell a
// short reply from a full one.
int GetVERSIONInfo(void)
{
    ShowStatus("Waiting for firmware info ...");
    AppendConnLog("Waiting for firmware info ...\n");
    if (RefuseIfLinkBusy()) return -1;
    FillTxBuf(ORD_VERSION, 0, nullptr, 0);
    if (DataExchange(8) != 1) {
        SetStatus("Timeout - reading firmware info!");
        return -1;
    }
    memset(szFirmwareVersion, 0, sizeof szFirmwareVersion);
    szStatus[0] = 0;
    memset(szVersion, 0, sizeof szVersion);
    memcpy(szFirmwareVersion, szReadBuf + 8, 72);  // bounded: the 73rd byte stays 0
    hwinfo.serialNo = (short)head.word;
    ShortVersionText(szFirmwareVersion, szVersion, sizeof szVersion);
    SetStatus(szVersion);
    // The status line has only the short form; the full firmware text stays readable in its
    // tooltip.
    SetCtrlAttribute(pPA, PANEL_STATUS, ATTR_TOOLTIP_TEXT, szFirmwareVersion);
    return head.length;
}

static void SetReadFailure(void)
{
    SetStatus(LinkText("Timeout RS232-Line!", "TCP-Server-error!"));
    // Asks a running loop to end, so that it does not run into the same failure again on its next
    // pass.
    stop_flag = 1;
}

// The measurement record of an exchange that returned `exchanged`.
static int TakeRecord(int exchanged)
{
    if (exchanged != 1) {
        SetReadFailure();
        return -1;
    }
    SetStatus("Transmission successful - Line Ok!");
    // Copied byte for byte from behind the 8 header bytes, so the layout of raw must match the
    // record as the sensor sends it.
    memcpy(&raw, szReadBuf + 8, sizeof raw);
    return 1;
}

int GetRAW(void)
{
    if (RefuseIfLinkBusy()) return -1;
    FillTxBuf(ORD_RAW, 0, nullptr, 0);
    return TakeRecord(DataExchange(8));
}

int RequestRAW(void)
{
    if (RefuseIfLinkBusy()) return -1;
    FillTxBuf(ORD_RAW, 0, nullptr, 0);
    return StartExchange(8);
}

int CollectRAW(void)
{
    return TakeRecord(FinishExchange());
}

int GetDATA(unsigned short selector)
{
    if (RefuseIfLinkBusy()) return -1;
    FillTxBuf(ORD_VIDEO, selector, nullptr, 0);
    if (DataExchange(8) != 1) {
        SetReadFailure();
        return -1;
    }
    SetStatus("Transmission successful  - Line Ok!");
    // The selector goes out as the header word and also picks the target: 0 fills adbuf, any other
    // value vtbuf. Both must have room for 512 bytes.
    memcpy(selector == 0 ? (void *)adbuf : (void *)vtbuf, szReadBuf + 8, 512);
    return 1;
}

// One exchange without data whose success appends " -> Ok!" to its first text.
static int SimpleCommand(unsigned char order, unsigned short word, const char *first, const char *serialFail,
                         const char *tcpFail, int okResult)
{
    // A refusal returns the same -1 as a failed exchange; callers that must tell them apart ask
    // LinkBusy afterwards.
    if (RefuseIfLinkBusy()) return -1;
    SetStatus(first);
    FillTxBuf(order, word, nullptr, 0);
    int result;
    if (DataExchange(8) == 1) {
        AppendStatus(" -> Ok!");
        result = okResult;
    } else {
        SetStatus(LinkText(serialFail, tcpFail));
        result = -1;
    }
    ShowStatusText();
    return result;
}

int PushRESET(void)
{
    const int r = SimpleCommand(ORD_RESET, 0, "RESET analog/digital output ...", "Reset-Error:Timeout RS232-Line!",
                                "Reset-Error:Timeout TCP-Server-error!", 0);
    // With -1 and the link still busy the command was refused and never sent, so nothing is
    // journalled. With -1 and a free link the exchange itself failed, and that is recorded as a
    // failure.
    if (r != -1 || !LinkBusy()) JournalReset(r == 0);
    return r;
}

int WriteVideoDataToRAM(unsigned short word)
{
    const int r = SimpleCommand(ORD_VTHD_RAM, word, "SAVE video-threshold to RAM ...",
                                "VTHD-Write-Error:Timeout RS232-Line!", "VTHD-Write-Error:Timeout TCP-Server-error!", 0);
    if (r != -1 || !LinkBusy()) JournalFieldWrite(RAM, "Video-Thd-Auto", &ParaSet::VideoThdAuto, word, r == 0);
    return r;
}

int WriteVideoDataToEE(unsigned short word)
{
    const int r = SimpleCommand(ORD_VTHD_EE, word, "SAVE video-threshold to EEPROM ...",
                                "VTHD-Write-Error:Timeout RS232-Line!", "VTHD-Write-Error:Timeout TCP-Server-error!", 0);
    // The same rule as for the RAM variant; here the journal entry names the EEPROM as the store.
    if (r != -1 || !LinkBusy()) JournalFieldWrite(EEPROM, "Video-Thd-Auto", &ParaSet::VideoThdAuto, word, r == 0);
    return r;
}
