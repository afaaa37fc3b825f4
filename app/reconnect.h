// RECONNECT AUTOMATICALLY: after the link went away, the same link is tried
// every 2 s in the background; a sensor with the serial number of the lost
// one is taken back and what ran (RUN, VIDEO, a recording) goes on; another
// one is refused.
#pragma once

extern int reconnect_auto;   // the option, remembered in the settings file
extern int link_log_quiet;   // set while a background attempt opens the link: no log line per attempt
enum { LOOP_NONE = 0, LOOP_RUN = 1, LOOP_VIDEO = 2, LOOP_REC = 3 };
extern int running_loop;     // the loop that owns the link now

// Called as the link is found gone (before the running action has returned).
void NoteLinkLost(void);
// Called once the interrupted action has returned and the loss is shown.
void StartReconnect(void);
// DISCONNECT, CONNECT or the option switched off: no further attempt.
void CancelReconnect(void);
int ReconnectWaiting(void);  // 1 while attempts go on

// Plain: "LINK BACK AFTER 12.3 s - 5 SAMPLES MISSED" (samples < 0: no recording).
void ReconnectText(double seconds, long missedSamples, char *out, int size);
// Samples a static recording at this interval did not take in the gap.
long MissedSamples(double gapSeconds, double interval);

// connpage.cpp: the link is up again after the handshake (controls, panel state).
void ReconnectLinkUp(void);

int CC_CheckReconnect(int panel, int control, int event, void *cbd, int e1, int e2);

// recorder_run.cpp: continues the recording the link loss ended, in the same
// file, counting on from where it stopped.
void ResumeRecording(long missedSamples, double gapSeconds);
// The interval of the recording that was running (0 in the triggered mode).
double RecordingInterval(void);
