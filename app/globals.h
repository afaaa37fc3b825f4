// The program's global state: records, buffers, flags, link state, panel
// handles. All start at zero; InitVars gives the non-zero start values.
#pragma once

#include <cstdint>

#include "records.h"

// ---- panels ------------------------------------------------------------------
extern int pPA, pPH;                                  // main window, help panel
extern int pPara1, pPara2, pPara3, pCalib, pRec, pConn;  // main tab pages 0..5
extern int pCal1, pCal2;                              // calibration sub-pages

// ---- identity and paths --------------------------------------------------------
extern char szSoftName[72];
extern char szSoftBuildDate[72];
extern char szSoftwareVersion[72];
extern char szVersion[72];
extern char szFirmwareVersion[73];  // 72 bytes from the sensor plus a terminator
extern char szStatus[72];
extern char dir_name[260], proj_dir[260];
extern char appini_pathname[260];
extern char rec_fname[260];
extern char para_pathname[260];
extern char calib_fname[260];
extern char hwini_pathname[260];

// ---- frame protocol ---------------------------------------------------------------
extern unsigned char szWriteBuf[4096];
extern unsigned char szReadBuf[4096];
extern FrameHeader head;
extern int dataSizeRec;
extern const double TIMEOUT;              // 1.5 s
extern const unsigned int TCP_TIMEOUT;    // 2000 ms
// The state of the exchange in progress (ResetLinkState, link/com232.h, sets it
// back). Only one exchange is outstanding at a time.
extern int busy_flag;         // 1 while an exchange waits for its reply
extern int check_flag;        // 1 when this exchange's header or data failed its check
extern int heldHeaderBytes;   // serial recorder: header bytes read into szReadBuf while hunting
extern double lastEventPass;  // when a reply wait last ran the events (Timer), -1 before any

// ---- link ----------------------------------------------------------------------------
extern unsigned short comtype;        // 0 RS-232, 1 TCP/IP
extern unsigned short rs232port;      // 1 = COM1
extern unsigned short rs232baudrate;  // index 0..4
extern int rs232con;                  // 1 open; 0 or negative: not open
extern int rs232openport;             // the port number actually open (0: none)
extern char szIPhostName[260];
extern char szPortNum[260];
extern int tcpport;
extern unsigned int tcp_hconversation;
extern int tcpcon;
extern int err_flag;

// ---- records ---------------------------------------------------------------------------
extern ParaSet pset;
extern CalRecord cal;
extern HwInfo hwinfo;
extern RawRecord raw;
extern short adbuf[256];
extern unsigned short thdArray[256], thdArrayDYN[256], thdArrayEE[256];
extern short vtbuf[256];
extern unsigned char linArray[4096];
extern unsigned char datbuf[512];
extern double arrayNORM[600];

// ---- transfer target -----------------------------------------------------------------------
extern const int RAM, EEPROM, DATFILE;  // 1, 2, 3
extern int target;

// ---- acquisition state and request flags ---------------------------------------------------------
extern int stop_flag;  // 0 running, 1 idle, -1 time-out stop, 2 recorder completed
extern int exit_flag;
extern int send_flag, get_flag, teach_flag, reset_flag;
extern int cal_start_flag, cal_save_flag, cal_exit_flag, cal_file_flag;
extern int hide_flag, deco_flag;
extern int arrow_flag;  // status-text arrow: 0 first state (--->), 1 second (<---)

// ---- device profile -------------------------------------------------------------------------
extern double xArray_pi[256], xArray_mm[256];
extern double *xARRAY;
extern int mm_flag;
extern double YSCALE_FAC;
extern double MAXRANGE_MM;
extern unsigned short ADCMAX;
extern unsigned short PRECISION;
extern double MIN_ITIME;
extern unsigned short HWTYPE;
extern short pixB, pixE;

// ---- calibration ----------------------------------------------------------------------------------
extern double DSLOPE_UM;
extern double slopeval;

// ---- configuration (settings file, section "SERVICE") --------------------------------------------------
extern int service_code_hwinfo;   // word of order 194
extern int service_unlock_code;   // TIME-INTERVAL value that unlocks service controls
