// Status line of the main panel and the connection page's connection log:
// what every sensor operation reports through.
#pragma once

// szStatus = text (bounded).
void SetStatus(const char *text);
void AppendStatus(const char *text);
void ShowStatus(const char *text);          // main status line
void ShowStatusText(void);                  // main status line <- szStatus
void AppendConnLog(const char *text);       // connection log, text appended as is
void SetStatusColors(unsigned int color);   // status line and connection log text colour
// The serial or the TCP/IP form of a text, by comtype.
const char *LinkText(const char *serialText, const char *tcpText);
