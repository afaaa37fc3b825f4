/*
 * Holds the one definition of each variable that globals.h declares extern, so that all modules
 * including the header share the same records, buffers, flags and link state.
 */
#include "globals.h"

int pPA, pPH;
int pPara1, pPara2, pPara3, pCalib, pRec, pConn;
int pCal1, pCal2;

char szSoftName[72];
char szSoftBuildDate[72];
char szSoftwareVersion[72];
char szVersion[72];
char szFirmwareVersion[73];
char szStatus[72];
char dir_name[260], proj_dir[260];
char appini_pathname[260];
char rec_fname[260];
char para_pathname[260];
char calib_fname[260];
char hwini_pathname[260];

unsigned char szWriteBuf[4096];
unsigned char szReadBuf[4096];
FrameHeader head;
int dataSizeRec;
// The two time-outs differ in unit: this one is in seconds, TCP_TIMEOUT in milliseconds.
const double TIMEOUT = 1.5;
const unsigned int TCP_TIMEOUT = 2000;
int busy_flag;
int check_flag;
int heldHeaderBytes;
double lastEventPass = -1.0;  // the first wait runs the events at once

unsigned short comtype;
unsigned short rs232port;
unsigned short rs232baudrate;
int rs232con;
int rs232openport;
char szIPhostName[260];
char szPortNum[260];
int tcpport;
unsigned int tcp_hconversation;
int tcpcon;
int err_flag;

ParaSet pset;
CalRecord cal;
HwInfo hwinfo;
RawRecord raw;
short adbuf[256];
unsigned short thdArray[256], thdArrayDYN[256], thdArrayEE[256];
short vtbuf[256];
unsigned char linArray[4096];
unsigned char datbuf[512];
double arrayNORM[600];

// A const at file level is private to its file in C++. Only the extern declarations in globals.h,
// included above, make these visible to other modules.
const int RAM = 1, EEPROM = 2, DATFILE = 3;
int target;

int stop_flag;
int exit_flag;
int send_flag, get_flag, teach_flag, reset_flag;
int cal_start_flag, cal_save_flag, cal_exit_flag, cal_file_flag;
int hide_flag, deco_flag;
int arrow_flag;

double xArray_pi[256], xArray_mm[256];
// Points at the x axis in use; it owns no memory and must not be freed.
double *xARRAY = xArray_pi;
int mm_flag;
double YSCALE_FAC;
double MAXRANGE_MM;
unsigned short ADCMAX;
unsigned short PRECISION;
double MIN_ITIME;
unsigned short HWTYPE;
short pixB, pixE;

double DSLOPE_UM;
double slopeval;

int service_code_hwinfo;
int service_unlock_code;
