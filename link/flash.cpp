// Sensor flash (XFLASH): calibration record on page 1, erase, write and read.
#include "link/flash.h"

#include <cstdio>
#include <cstring>

#include "globals.h"
#include "link/com232.h"
#include "status.h"

// Each call builds one request in the shared transmit buffer, sends it through DataExchange and
// reports the outcome in the status line. The busy check comes before FillTxBuf, so a refused call
// returns without touching the buffer. Reply data is taken from offset 8 of szReadBuf. Success is
// not coded alike: an erase returns 0, the others 1.
static const unsigned short kCalibAddress = 0x1100;

int XflashPageIndex(unsigned short a)
{
    // A page is 256 bytes, so the low byte has to be zero and the rest gives the index: 0x1300
    // gives 3, while 0x1380 and 0x2000 give -1.
    return (a >= 0x1000 && a <= 0x1F00 && (a & 0xFF) == 0) ? (a - 0x1000) >> 8 : -1;
}

int WriteCalibDataToXF(const void *source, unsigned short length)
{
    // A longer request is cut to its first 512 bytes, and the return value does not tell the
    // caller.
    if (length > 512) length = 512;
    if (RefuseIfLinkBusy()) return -1;
    SetStatus("WRITE calibration-data to XFLASH ...");
    FillTxBuf(ORD_WRITE_CALIB_XF, kCalibAddress, source, length);
    int result;
    if (DataExchange((unsigned short)(8 + length)) == 1) {
        AppendStatus(" -> Ok!");
        result = 1;
    } else {
        SetStatus(LinkText("CALIB-Write-Error:Timeout RS232-Line!", "CALIB-Write-Error:Timeout TCP-Server-error!"));
        result = -1;
    }
    ShowStatusText();
    return result;
}

int ReadCalibDataFromXF(void *destination, unsigned short length)
{
    if (length > 512) length = 512;
    if (RefuseIfLinkBusy()) return -1;
    SetStatus("READ XF-PAGE1 calibration data ...");
    // The request carries no length: length only limits how many reply bytes are copied, so
    // destination must have room for that many.
    FillTxBuf(ORD_READ_CALIB_XF, kCalibAddress, nullptr, 0);
    int result;
    if (DataExchange(8) == 1) {
        memcpy(destination, szReadBuf + 8, length);
        char text[72];
        snprintf(text, sizeof text, "Read XFLASH-ADDR: 0x%x ... Bytes OK: %i", kCalibAddress, (int)length);
        SetStatus(text);
        result = 1;
    } else {
        SetStatus(LinkText("XFlash-Read-Error:Timeout RS232-Line!", "XFlash-Read-Error:Timeout TCP-Server-error!"));
        result = -1;
    }
    ShowStatusText();
    return result;
}

int ClearXFLASHpage(unsigned short pageAddress)
{
    int page = XflashPageIndex(pageAddress);
    if (page < 0) {
        SetStatus("Erase error: no valid XFLASH-Address");
        ShowStatusText();
        return -1;
    }
    // Tested after the address, so a bad address is reported even on a busy link, and before the
    // page text is set.
    if (RefuseIfLinkBusy()) return -1;
    char text[72];
    snprintf(text, sizeof text, "Erase XFLASH-PAGE%d", page);
    SetStatus(text);
    FillTxBuf(ORD_XF_ERASE, pageAddress, nullptr, 0);
    if (DataExchange(8) == 1) {
        AppendStatus(" -> Ok!");
        ShowStatusText();
        return 0;
    }
    // The status line names the failure; szStatus keeps the page text.
    SetStatus(text);
    ShowStatus(LinkText("Erase-Error:Timeout RS232-Line!", "Erase-Error:Timeout TCP-Server-error!"));
    return -1;
}

int WriteXFLASH(unsigned short address, const void *source, unsigned short length)
{
    szStatus[0] = 0;
    // Unlike an erase, a write may start inside a page: 0x1234 passes here although
    // XflashPageIndex rejects it.
    if (address < 0x1000 || address > 0x1FFF) {
        ShowStatus("XFLASH write-error -2:address out of range!");
        return -2;
    }
    if (length > 512) length = 512;
    if (RefuseIfLinkBusy()) return -1;
    FillTxBuf(ORD_XF_WRITE, address, source, length);
    int result = DataExchange((unsigned short)(8 + length)) == 1 ? 1 : -1;
    char text[72];
    snprintf(text, sizeof text, "%s%X", result == 1 ? "Write XFLASH OK Addr=0x" : "Write XFLASH Error Addr=0x",
             address);
    SetStatus(text);
    ShowStatusText();
    return result;
}

int ReadXFLASH(unsigned short address, void *destination, unsigned short length)
{
    if (length > 512) length = 512;
    // The amount is sent in 16-bit words, low byte first: 512 bytes make 256 words, sent as 0x00,
    // 0x01. The cut to 512 comes first so that request and copy use the same length.
    unsigned char words[2] = {(unsigned char)((length / 2) & 0xFF), (unsigned char)((length / 2) >> 8)};
    char text[72];
    snprintf(text, sizeof text, "Read XFLASH-ADDR: 0x%x ... Bytes OK: %i ", address, 0);
    SetStatus(text);
    ShowStatusText();
    if (RefuseIfLinkBusy()) return 0;
    FillTxBuf(ORD_XF_READ, address, words, 2);
    if (DataExchange(10) == 1) {
        memcpy(destination, szReadBuf + 8, length);
        snprintf(text, sizeof text, "Read XFLASH-ADDR: 0x%x ... Bytes OK: %i", address, (int)length);
        SetStatus(text);
        ShowStatusText();
        return 1;
    }
    ShowStatus(LinkText("XFlash-Read-Error:Timeout RS232-Line!", "XFlash-Read-Error:Timeout TCP-Server-error!"));
    return 0;
}
