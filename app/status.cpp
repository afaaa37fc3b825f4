// Status line and connection log.
#include "status.h"

#include <cstdio>
#include <cstring>

#include "globals.h"
#include "link/com232.h"
#include "ui.h"
#include "uir.h"

void SetStatus(const char *text)
{
    snprintf(szStatus, sizeof szStatus, "%s", text ? text : "");
}

void AppendStatus(const char *text)
{
    size_t n = strlen(szStatus);
    snprintf(szStatus + n, sizeof szStatus - n, "%s", text ? text : "");
}

// The status line is one line: texts that already carry the line break
// for the connection log show without it.
void ShowStatus(const char *text)
{
    char line[256];
    snprintf(line, sizeof line, "%s", text ? text : "");
    line[strcspn(line, "\r\n")] = 0;
    SetCtrlVal(pPA, PANEL_STATUS, line);
}

void ShowStatusText(void)
{
    ShowStatus(szStatus);
}

void AppendConnLog(const char *text)
{
    SetCtrlVal(pConn, CONN_LOG, text);
}

void SetStatusColors(unsigned int color)
{
    SetCtrlAttribute(pConn, CONN_LOG, ATTR_TEXT_COLOR, (int)color);
    SetCtrlAttribute(pPA, PANEL_STATUS, ATTR_TEXT_COLOR, (int)color);
}

const char *LinkText(const char *serialText, const char *tcpText)
{
    const char *const texts[2] = {serialText, tcpText};  // in the order of the link's rows
    return texts[LinkRow()];
}
