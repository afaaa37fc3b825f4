// The recording run: a loop inside the START button's handler that takes a
// sample at a fixed interval (static mode) or from every triggered frame the
// sensor sends unasked (triggered mode), and appends each to the recorder
// file, which is opened and closed again for every sample.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "Q-VOR-LCX-PilotV40.h"
#include "globals.h"
#include "gui/gui.h"
#include "link/com232.h"
#include "reconnect.h"
#include "recorder_file.h"
#include "ui.h"
#include "uir.h"
#include "util.h"

static const unsigned int kRecBlue = 0x0066FF;
static const unsigned int kRecRed = 0xFF0000;
static const double kLedOnSeconds = 0.1;  // IN0 LED after a triggered sample
static const int kShortRecordSize = 12;   // first bytes of raw, sent by a triggered frame
static const double kSampleSleepSeconds = 0.002;  // before a sample: slept, not waited in the event loop

// The displays show the newest sample once per frame, however short the interval.
// A triggered sample lights IN0 for a while, over what the record says.
static const int kRecFrameSlot = 1;
static bool g_in0Lit;
static void ShowRecordedValues(void *)
{
    PlotVIDEOBarGraph();
    if (g_in0Lit) SetCtrlVal(pPA, PANEL_LED_IN0, 1);
}

static const char *g_recStatus;  // text the recorder status shows now

// Every pass sets the status; only a change is passed on, as each set
// repaints the field.
static void SetRecStatus(const char *text)
{
    if (text == g_recStatus) return;
    g_recStatus = text;
    SetCtrlVal(pRec, REC_STATUS, text);
}

// While a run owns the link, RUN and VIDEO must not start a second loop.
static void DimForRecording(int dim)
{
    SetCtrlAttribute(pPA, PANEL_BTN_RUN, ATTR_DIMMED, dim);
    SetCtrlAttribute(pPA, PANEL_BTN_VIDEO, ATTR_DIMMED, dim);
    SetCtrlAttribute(pPara1, PARA1_BTN_TEACH, ATTR_DIMMED, dim);
    SetCtrlAttribute(pRec, REC_BTN_START, ATTR_DIMMED, dim);
}

static void ShowRunStart(void)
{
    for (int c : {REC_STARTDATE, REC_STARTTIME, REC_NUM_COUNT, REC_NUM_DAYS, REC_NUM_HOURS, REC_NUM_MINUTES,
                  REC_NUM_SECONDS})
        SetCtrlAttribute(pRec, c, ATTR_DIMMED, 0);
    SetCtrlVal(pRec, REC_STARTDATE, DateStr());
    SetCtrlVal(pRec, REC_STARTTIME, TimeStr());
    SetCtrlVal(pRec, REC_NUM_COUNT, 0);
    SetCtrlAttribute(pRec, REC_STATUS, ATTR_TEXT_COLOR, (int)kRecBlue);
}

// ---- triggered frames ------------------------------------------------------------------

// Bytes skipped while hunting for the next frame (line noise, the rest of a
// frame that failed its check) in this run. The header bytes already read
// from the serial port on the way are held in heldHeaderBytes.
static long g_skippedBytes;

// Bytes waiting: the serial input queue, or what the TCP receive callback
// has collected in szReadBuf.
static int BytesWaiting(void)
{
    dataSizeRec = Link().available();
    return dataSizeRec;
}

// Whether the next header can be completed from what is waiting (bytes are
// held only on a link that queues them).
static bool HeaderBytesWaiting(void)
{
    return BytesWaiting() >= 8 - heldHeaderBytes;
}

// Frames sent before START belong to no sample of this run. Collected bytes
// are first taken in by the receive callback.
static void DiscardPendingInput(void)
{
    if (Link().collects) ProcessSystemEvents();
    Link().flush();
    heldHeaderBytes = 0;
}

// Drops n bytes from the front of szReadBuf, holding `held` bytes.
static int DropFront(int held, int n)
{
    if (n <= 0) return held;
    if (n >= held) return 0;
    memmove(szReadBuf, szReadBuf + n, (size_t)(held - n));
    return held - n;
}

// The bytes in front of szReadBuf, of the n there, that cannot start a header.
static int BytesToSkip(int n)
{
    const FrameScan scan = ScanFrame(szReadBuf, n, ORD_TRIGGERED);
    return scan.kind == SCAN_SKIP && scan.reason == SKIP_NO_HEADER ? scan.bytes : 0;
}

// Brings the next valid header to the front of szReadBuf. A stray byte on
// the line would otherwise leave every later 8-byte read misaligned against
// the 20-byte frames: the bytes before the next sync byte that starts a valid
// header are skipped and counted. 1 when a header is there, 0 while bytes
// are missing.
static int HuntHeader(void)
{
    const LinkOps &link = Link();
    if (!link.collects) {
        for (;;) {
            const int need = 8 - heldHeaderBytes;
            if (link.available() < need) return 0;
            link.read(szReadBuf + heldHeaderBytes, need);
            const int skip = BytesToSkip(8);
            g_skippedBytes += skip;
            heldHeaderBytes = DropFront(8, skip);
            if (heldHeaderBytes == 8) {
                heldHeaderBytes = 0;  // taken: the data part follows in the port
                return 1;
            }
        }
    }
    const int skip = BytesToSkip(dataSizeRec);
    g_skippedBytes += skip;
    dataSizeRec = DropFront(dataSizeRec, skip);
    return dataSizeRec >= 8 ? 1 : 0;
}

// Removes one frame from the front of the TCP input. Bytes of frames that
// arrived behind it in the same read stay for the next pass, as they stay in
// the serial input queue.
static void ConsumeTcpFrame(int frameBytes)
{
    if (!Link().collects) return;
    dataSizeRec = DropFront(dataSizeRec, frameBytes);
}

// Takes one triggered frame when a header is waiting. Returns 1 when its
// short record passed the data check and was copied over the start of raw;
// a frame whose data failed the check is dropped, never recorded, and the
// hunt for the next header goes on behind its header.
static int TakeTriggeredFrame(void)
{
    if (!HeaderBytesWaiting() || HuntHeader() != 1) return 0;
    CheckHeaderCRC(&head.order, &head.word, &head.length, &head.dataCrc);  // valid: found by the hunt
    const FrameScan scan = ScanFrame(szReadBuf, 8, ORD_TRIGGERED);
    if (scan.kind == SCAN_SKIP && scan.reason == SKIP_OTHER_ORDER) {
        ConsumeTcpFrame(scan.bytes);  // the header: its data bytes are hunted through
        head.order = 0;
        return 0;
    }
    int taken = 0;
    if (head.length > 0) {
        if (GetDataFrame(head.length) == 1) {
            if (head.length >= kShortRecordSize) {
                memcpy(&raw, szReadBuf + 8, kShortRecordSize);
                taken = 1;
            }
            ConsumeTcpFrame(FrameBytes(head.length));
        } else {
            ShowStatusText();  // why the frame was not recorded
            ConsumeTcpFrame(8);
        }
    } else {
        ConsumeTcpFrame(8);
    }
    head.order = 0;
    return taken;
}

// ---- samples -------------------------------------------------------------------------------

// 0 when the line is in the file, -1 when it could not be written.
static int AppendSample(void)
{
    char line[128];
    const int n = RecSampleLine(line, sizeof line, TimeStr(), raw);
    if (n <= 0) return -1;
    return AppendWhole(rec_fname, line, n) < 0 ? -1 : 0;  // never half a line (a full disk)
}

static void ShowActiveStatus(long count, long notWritten);

// Blocks in the event loop until the run has something to do: a sample due,
// the next whole second of the recording time, the IN0 LED to go off, or any
// event (bytes arriving, a STOP click).
static void WaitForNextPass(unsigned short mode, double interval, double start, double last, bool ledOn)
{
    const double now = Timer();
    double next = start + std::floor(now - start) + 1.0;
    const bool sampleNext = mode == 0 && last + interval <= next;
    if (mode == 0) next = std::min(next, last + interval);
    if (mode == 1) {
        if (HeaderBytesWaiting()) next = now;
        if (ledOn) next = std::min(next, last + kLedOnSeconds);
    }
    if (next <= now) {
        ProcessSystemEvents();
        return;
    }
    if (!sampleNext) {
        WaitForEventOrTimeout(next - now);
        return;
    }
    RecWaitForSampleTime(next);
}

void RecWaitForSampleTime(double when)
{
    const double now = Timer();
    const double early = when - kSampleSleepSeconds;
    if (early > now) {
        WaitForEventOrTimeout(early - now);
        if (Timer() < early) return;  // an event came first: the loop looks again
    }
    const double rest = when - Timer();
    if (rest > 0) Delay(rest);
}

static void ShowRunEnd(long notWritten)
{
    DimForRecording(0);
    SetCtrlVal(pPA, PANEL_LED_IN0, 0);
    char recText[96], mainText[96];
    RecEndTexts(stop_flag, notWritten, recText, sizeof recText, mainText, sizeof mainText);
    const bool clean = stop_flag == 2 && notWritten == 0;
    SetCtrlAttribute(pRec, REC_STATUS, ATTR_TEXT_COLOR, (int)(clean ? kRecBlue : kRecRed));
    SetCtrlVal(pRec, REC_STATUS, recText);
    g_recStatus = nullptr;
    SetStatus(mainText);
    ShowStatusText();
    if (g_skippedBytes > 0) {
        // The connection log keeps what the line brought besides frames.
        char logText[96];
        snprintf(logText, sizeof logText, "Data-Recorder: %ld %s without a valid frame skipped!\n", g_skippedBytes,
                 g_skippedBytes == 1 ? "byte" : "bytes");
        AppendConnLog(logText);
    }
}

// What a run that the link loss ended leaves for its continuation.
static struct {
    long count, notWritten, missed;
    double start, interval, gap;  // gap: seconds the link was gone, summed
} g_run;

static void RecordingRun(bool resume)
{
    // Started from a handler nested inside another exchange's wait: the
    // frame buffers are taken.
    if (RefuseIfLinkBusy()) return;
    if (!resume && GetFileInfo(rec_fname, nullptr) == 1) {
        if (ConfirmPopup("ATTENTION !", "File already exist - overwrite ?") != 1) return;
        DeleteFile(rec_fname);
    }
    DimForRecording(1);
    if (!resume) ShowRunStart();

    unsigned short ringMode = 0, samples = 0;
    double interval = 0;
    GetCtrlVal(pRec, REC_RING_RS232MODE, &ringMode);
    GetCtrlVal(pRec, REC_NUM_INTERVAL, &interval);
    GetCtrlVal(pRec, REC_NUM_SAMPLES, &samples);
    // A continued run appends to the same file, after its samples.
    if (!resume) writeFileHeader(ringMode);

    // The recording time goes on over the gap; the schedule starts again now.
    const double start = resume ? g_run.start : Timer();
    double last = resume ? Timer() - interval : start;
    long count = resume ? g_run.count : 0, notWritten = resume ? g_run.notWritten : 0;
    if (!resume) g_run.missed = 0, g_run.gap = 0;
    g_run.interval = pset.RS232Mode == 0 ? interval : 0;
    running_loop = LOOP_REC;
    int shownSeconds = -1;
    bool ledOn = false;
    g_in0Lit = false;
    g_recStatus = nullptr;
    stop_flag = 0;
    g_skippedBytes = 0;
    heldHeaderBytes = 0;
    if (pset.RS232Mode == 1) DiscardPendingInput();

    while (stop_flag == 0) {
        // The sensor's mode as last sent or read, not the ring.
        const unsigned short mode = pset.RS232Mode;
        bool ready = false;
        double dt = Timer() - last;
        if (mode == 0 && interval <= dt) {
            last = RecSampleTime(last, interval, Timer());
            SetRecStatus("DATA-RECORDER: RS-232-BUSY ...");
            FillTxBuf(ORD_RAW, 0, nullptr, 0);
            if (DataExchange(8) != 1) {
                ShowStatus(LinkText("Timeout RS232-Line!", "Timeout TCP-Server-error!"));
                stop_flag = -1;
                break;
            }
            memcpy(&raw, szReadBuf + 8, sizeof raw);
            PostFrameCall(kRecFrameSlot, ShowRecordedValues, nullptr);
            ready = true;
        } else if (mode == 1) {
            SetRecStatus("WAITING FOR EXT.-TRIGGER ...");
            if (TakeTriggeredFrame() == 1) {
                PostFrameCall(kRecFrameSlot, ShowRecordedValues, nullptr);
                ready = true;
                last = Timer();
                dt = 0;
            }
            if (ledOn && dt >= kLedOnSeconds) {
                SetCtrlVal(pPA, PANEL_LED_IN0, 0);
                ledOn = g_in0Lit = false;
            }
        }

        if (ready) {
            SetRecStatus("APPEND TO DATA-FILE...");
            // Counted even when lost, so that the run still ends after S samples;
            // the losses are shown instead of hidden.
            if (AppendSample() < 0) notWritten++;
            count++;
            SetCtrlVal(pRec, REC_NUM_COUNT, (int)count);
            ShowActiveStatus(count, notWritten);
            if (mode == 1) {
                SetCtrlVal(pPA, PANEL_LED_IN0, 1);
                ledOn = g_in0Lit = true;
            }
        }

        const int seconds = (int)(Timer() - start);
        if (seconds != shownSeconds) {  // the displays repaint on every set
            CalcRecTime(seconds);
            shownSeconds = seconds;
        }
        if (count >= samples || count >= REC_MAX_SAMPLES) stop_flag = 2;

        if (stop_flag == 0)
            WaitForNextPass(mode, interval, start, last, ledOn);
        else
            ProcessSystemEvents();
    }

    FlushFrameCall(kRecFrameSlot);
    running_loop = LOOP_NONE;
    g_run.count = count;
    g_run.notWritten = notWritten;
    g_run.start = start;
    ShowRunEnd(notWritten);
    stop_flag = 1;
}

static void ShowActiveStatus(long count, long notWritten)
{
    char text[96];
    if (notWritten > 0)
        snprintf(text, sizeof text, "Data-Recorder active!   Sample: %ld - NOT WRITTEN: %ld", count, notWritten);
    else if (g_run.gap > 0 && g_run.interval > 0)  // the link was gone for a while: the samples missed then
        snprintf(text, sizeof text, "Data-Recorder active!   Sample: %ld - GAP %.1f s, %ld MISSED", count, g_run.gap,
                 g_run.missed);
    else if (g_run.gap > 0)  // triggered: the frames sent meanwhile are not known
        snprintf(text, sizeof text, "Data-Recorder active!   Sample: %ld - GAP %.1f s", count, g_run.gap);
    else if (g_skippedBytes > 0)
        snprintf(text, sizeof text, "Data-Recorder active!   Sample: %ld - SKIPPED: %ld BYTES", count, g_skippedBytes);
    else
        snprintf(text, sizeof text, "Data-Recorder active!   Sample: %ld", count);
    SetStatus(text);
    ShowStatusText();
}

int CC_CBTNStartRecord(int, int, int event, void *, int, int)
{
    if (event == EVENT_COMMIT) RecordingRun(false);
    return 0;
}

double RecordingInterval(void) { return g_run.interval; }

void ResumeRecording(long missed, double gapSeconds)
{
    if (missed > 0) g_run.missed += missed;
    g_run.gap += gapSeconds;
    RecordingRun(true);
}
