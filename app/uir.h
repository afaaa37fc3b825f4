// Panel resource ids and control ids of "Q-VOR-LCX-PilotV40.uir". The id of a
// control is its position in UIR_CONTROLS; its object name in the panel
// resource is the identifier as written here. The comment gives the widget
// class used in the panel definition and the caption.
#pragma once

enum { PANEL = 1, HELPPANEL = 2 };

#define UIR_CONTROLS(X)                                                                  \
    /* ---- main window (panel 1) ---- */                                                \
    X(PANEL_TAB_MAIN)          /* QTabWidget, pages 0..5 */                              \
    X(PANEL_STATUS)            /* QLineEdit read-only: status line */                    \
    X(PANEL_COMPORT)           /* QSpinBox read-only: "COM PORT" */                      \
    X(PANEL_IPADDRESS)         /* QLineEdit read-only: "IP ADDRESS" */                   \
    X(PANEL_BARGRAPH)          /* QCustomPlot: bar graph */                              \
    X(PANEL_STRIPCHART)        /* QCustomPlot, property stripchart=true: roll graph */   \
    X(PANEL_VIDEOGRAPH)        /* QCustomPlot: video graph */                            \
    X(PANEL_VIDEO_XCAPTION)    /* QLabel: x-axis caption of the video graph */           \
    X(PANEL_XCAPTION)          /* QLabel: x-axis caption "linear-image-sensor [pixel]" */\
    X(PANEL_MMSWITCH)          /* QCheckBox binary switch "PIXEL / MM" */                \
    X(PANEL_BTN_RUN)           /* QPushButton "RUN" */                                   \
    X(PANEL_BTN_STOP)          /* QPushButton "STOP" */                                  \
    X(PANEL_BTN_VIDEO)         /* QPushButton "VIDEO" */                                 \
    X(PANEL_BTN_RESET)         /* QPushButton "RESET" */                                 \
    X(PANEL_BTN_SEND)          /* QPushButton "SEND" */                                  \
    X(PANEL_BTN_GET)           /* QPushButton "GET" */                                   \
    X(PANEL_RBT_RAM)           /* QCheckBox (exclusive handled in code) "RAM" */         \
    X(PANEL_RBT_EEPROM)        /* QCheckBox "EEPROM" */                                  \
    X(PANEL_RBT_FILE)          /* QCheckBox "FILE" */                                    \
    X(PANEL_TOGG_ZOOM)         /* QPushButton checkable "ZOOM" */                        \
    X(PANEL_TOGG_RAW)          /* QPushButton checkable "RAW" */                         \
    X(PANEL_NUM_EBEG)          /* QSpinBox "E-BEG" */                                    \
    X(PANEL_NUM_EEND)          /* QSpinBox "E-END" */                                    \
    X(PANEL_EVALMODE_TEXT)     /* QLineEdit read-only "EVAL-MODE" */                     \
    X(PANEL_NUM_LEFTEDGE)      /* QDoubleSpinBox display "E-LEFT" */                     \
    X(PANEL_NUM_RIGHTEDGE)     /* QDoubleSpinBox display "E-RIGHT" */                    \
    X(PANEL_NUM_MVALUE)        /* QDoubleSpinBox display "M-VALUE [pixel]" */            \
    X(PANEL_NUM_MVALUE_MM)     /* QDoubleSpinBox display "M-VALUE [mm]" */               \
    X(PANEL_NUM_MAX)           /* QDoubleSpinBox display "MAX" */                        \
    X(PANEL_NUM_MIN)           /* QDoubleSpinBox display "MIN" */                        \
    X(PANEL_NUM_ANALOG)        /* QDoubleSpinBox display "ANALOG-OUT" */                 \
    X(PANEL_NUM_SCANRATE)      /* QLineEdit read-only "SCANS/s" */                       \
    X(PANEL_NUM_DARKPIX)       /* QDoubleSpinBox display "DARK-PIXEL" */                 \
    X(PANEL_NUM_TOLUP_MM)      /* QDoubleSpinBox display "TOL+ [mm]" */                  \
    X(PANEL_NUM_TOLLO_MM)      /* QDoubleSpinBox display "TOL- [mm]" */                  \
    X(PANEL_LED_IN0)           /* QLabel led=true "IN0" */                               \
    X(PANEL_LED_IN1)           /* QLabel led=true "IN1" */                               \
    X(PANEL_LED_INTTRIG)       /* QLabel led=true "INT-TRIG" */                          \
    X(PANEL_INTTRIG_TEXT)      /* QLabel caption of the internal trigger group */        \
    X(PANEL_MAXMIN_TEXT)       /* QLabel caption of the max/min group */                 \
    X(PANEL_DECO_MAXMIN)       /* QFrame decoration around the max/min group */          \
    X(PANEL_DECO_RUNSTOP)      /* QFrame decoration around RUN/STOP */                   \
    X(PANEL_DECO_BANNER)       /* QFrame banner strip at the top */                      \
    X(PANEL_PIC_LOGO)          /* QLabel picture */                                      \
    /* ---- parameter page 1 ---- */                                                     \
    X(PARA1_RING_EVALMODE)     /* QComboBox "EVALUATION-MODE" items 0..4 */              \
    X(PARA1_RING_TOLMODE)      /* QComboBox "TOLERANCE-MODE" 0..60 */                    \
    X(PARA1_RING_POLARITY)     /* QComboBox "POLARITY" 0,1 */                            \
    X(PARA1_RING_AVERAGE)      /* QComboBox "AVERAGE" 1,2,4..256 */                      \
    X(PARA1_RING_ANAMODE)      /* QComboBox "ANALOG-OUT" 0..7 */                         \
    X(PARA1_BINSW_OUTMODE)     /* QCheckBox "ANALOG-OUT-MODE" U / I */                   \
    X(PARA1_RING_ZOOMMODE)     /* QComboBox "ZOOM-MODE" */                               \
    X(PARA1_NUM_TOLHIGH)       /* QSpinBox "TOLERANCE-HIGH" */                           \
    X(PARA1_NUM_TOLLOW)        /* QSpinBox "TOLERANCE-LOW" */                            \
    X(PARA1_BTN_TEACH)         /* QPushButton "TEACH" */                                 \
    X(PARA1_NUM_TEACH)         /* QSpinBox "TEACH-VALUE [Pixel]" */                      \
    X(PARA1_NUM_TEACH_MM)      /* QDoubleSpinBox display "TEACH [mm]" */                 \
    X(PARA1_NUM_TOLHIGH_MM)    /* QDoubleSpinBox display "TOL-HIGH [mm]" */              \
    X(PARA1_NUM_TOLLOW_MM)     /* QDoubleSpinBox display "TOL-LOW [mm]" */               \
    /* ---- parameter page 2 ---- */                                                     \
    X(PARA2_SLIDE_POWER)       /* QSlider "POWER" 0..1000 */                             \
    X(PARA2_SLIDE_EXPOSURE)    /* QSlider scale=10 "EXPOSURE-TIME [ms]" (real) */        \
    X(PARA2_SLIDE_VTHD)        /* QSlider "V-THD" 10..950 */                             \
    X(PARA2_RING_VTHDMODE)     /* QComboBox "VIDEO-THD-MODE" FIXED 0, AUTO 1 */          \
    X(PARA2_BTN_SAVEVTHD)      /* QPushButton "SAVE V-THD" */                            \
    X(PARA2_BINSW_TARGET)      /* QCheckBox "TARGET SWITCH" RAM 1 / EEPROM 2 */          \
    X(PARA2_RING_FILTER)       /* QComboBox "SMOOTH-VIDEO-SIGNAL" */                     \
    X(PARA2_RING_LEDSOURCE)    /* QComboBox "LED LIGHT-SOURCE" 0..3 */                   \
    X(PARA2_RING_BGMODE)       /* QComboBox "BACKGROUND-COMP-MODE" 0,1 */                \
    X(PARA2_RING_POWERMODE)    /* QComboBox "POWER-MODE" */                              \
    /* ---- parameter page 3 ---- */                                                     \
    X(PARA3_RING_TRIGMODE)     /* QComboBox "EXT-IN0-TRIG-MODE" 0..5 */                  \
    X(PARA3_RING_HARDWARE)     /* QComboBox "HARDWARE OPERATION-MODE" 0..3 */            \
    X(PARA3_NUM_TRGPIX)        /* QSpinBox "MIN-TRIGGER-PIXEL" */                        \
    X(PARA3_RING_CCDMODE)      /* QComboBox "CCD-OPERATION-MODE" 0..2 */                 \
    X(PARA3_RING_INTTRIG)      /* QComboBox "INTERNAL-TRIGGGER-MODE" 0..2 */             \
    /* ---- calibration page ---- */                                                     \
    X(CALIB_CAPTION)           /* QLabel "CALIBRATION" (right double click) */           \
    X(CALIB_INFOBOX)           /* QPlainTextEdit read-only, information text box */      \
    X(CALIB_TAB)               /* QTabWidget, sub-pages 0..1 */                          \
    X(CALIB_BTN_WRITEXF)       /* QPushButton "WRITE XFLASH" */                          \
    X(CALIB_BTN_READXF)        /* QPushButton "READ XFLASH" */                           \
    X(CALIB_RBT_HEADER)        /* QCheckBox "HEADER" */                                  \
    X(CALIB_RBT_LOOKUP)        /* QCheckBox "LOOKUP" */                                  \
    X(CAL1_CHK_ACTIVATE)       /* QCheckBox "CALIBRATION ON" */                          \
    X(CAL1_NUM_REFLEN)         /* QDoubleSpinBox "REFERENCE [mm]" */                     \
    X(CAL1_NUM_NEWSLOPE)       /* QDoubleSpinBox display "NEW SLOPE [um/pixel]" */       \
    X(CAL1_NUM_SLOPE)          /* QDoubleSpinBox "SLOPE [um/pixel]" */                   \
    X(CAL1_NUM_MVALUE)         /* QDoubleSpinBox display "M-VALUE [pixel]" */            \
    X(CAL1_BTN_ACCEPT)         /* QPushButton "ACCEPT" */                                \
    X(CAL1_BTN_SAVE)           /* QPushButton "SAVE" */                                  \
    X(CAL1_BTN_DISCARD)        /* QPushButton "DISCARD" */                               \
    X(CAL1_BTN_FACTORY)        /* QPushButton "FACTORY SETTINGS" */                      \
    X(CAL2_NUM_SERNO)          /* QSpinBox "SERIAL-NO" */                                \
    X(CAL2_RING_HW)            /* QComboBox "HARDWARE" LCX_512_CL 472917, UNKNOWN 0 */  \
    X(CAL2_RING_OBJ)           /* QComboBox "OBJECTIVE" codes of the objective table */ \
    X(CAL2_NUM_XFSIZE)         /* QSpinBox "TABLE SIZE" */                               \
    X(CAL2_NUM_SLOPE)          /* QDoubleSpinBox "SLOPE [um/pixel]" */                   \
    X(CAL2_NUM_OBJDIST)        /* QDoubleSpinBox "OBJECT DIST. [mm]" */                  \
    X(CAL2_NUM_FIELD)          /* QDoubleSpinBox "FIELD SIZE [mm]" */                    \
    X(CAL2_STR_CALFILE)        /* QLineEdit read-only "CALIBRATION FILE" */              \
    X(CAL2_PICBTN_CALFILE)     /* QPushButton "..." */                                   \
    /* ---- recorder page ---- */                                                        \
    X(REC_STR_FILE)            /* QLineEdit read-only "RECORDER FILE" */                 \
    X(REC_PICBTN_FILE)         /* QPushButton "..." */                                   \
    X(REC_DATE)                /* QLineEdit read-only "DATE" */                          \
    X(REC_RING_RS232MODE)      /* QComboBox "RS-232-MODE" 0..3 */                        \
    X(REC_NUM_INTERVAL)        /* QDoubleSpinBox "TIME-INTERVAL [s]" */                  \
    X(REC_NUM_SAMPLES)         /* QSpinBox "SAMPLES" */                                  \
    X(REC_BTN_START)           /* QPushButton "START" */                                 \
    X(REC_BTN_STOP)            /* QPushButton "STOP" */                                  \
    X(REC_STARTDATE)           /* QLineEdit read-only "START DATE" */                    \
    X(REC_STARTTIME)           /* QLineEdit read-only "START TIME" */                    \
    X(REC_NUM_COUNT)           /* QSpinBox display "SAMPLE COUNT" */                     \
    X(REC_NUM_DAYS)            /* QSpinBox display "DAYS" */                             \
    X(REC_NUM_HOURS)           /* QSpinBox display "HOURS" */                            \
    X(REC_NUM_MINUTES)         /* QSpinBox display "MIN" */                              \
    X(REC_NUM_SECONDS)         /* QSpinBox display "SEC" */                              \
    X(REC_STATUS)              /* QLineEdit read-only "RECORDER STATUS" */               \
    /* ---- connection page ---- */                                                      \
    X(CONN_RING_COMTYPE)       /* QComboBox "COMMUNICATION" RS-232 0, TCP/IP 1 */        \
    X(CONN_NUM_COMPORT)        /* QSpinBox "COM PORT" 1..256 */                          \
    X(CONN_RING_BAUD)          /* QComboBox "BAUDRATE" 9600..115200 = 0..4 */            \
    X(CONN_BTN_CHANGEBAUD)     /* QPushButton "CHANGE BAUDRATE" */                       \
    X(CONN_STR_IPADDR)         /* QComboBox editable "IP ADDRESS" */                     \
    X(CONN_IPHELP_ANCHOR)      /* QLabel caption beside the address box */               \
    X(CONN_STR_TCPPORT)        /* QLineEdit "TCP PORT" */                                \
    X(CONN_TCPONLY)            /* QLabel TCP-only hint */                                \
    X(CONN_BTN_CONNECT)        /* QPushButton "CONNECT" */                               \
    X(CONN_BTN_DISCONNECT)     /* QPushButton "DISCONNECT" */                            \
    X(CONN_BTN_ACCEPT)         /* QPushButton "ACCEPT COM SETTINGS" */                   \
    X(CONN_BTN_GENHWINFO)      /* QPushButton "GENERATE HARDWARE INFO" */                \
    X(CONN_CHK_RECONNECT)      /* QCheckBox "RECONNECT AUTOMATICALLY" */                 \
    X(CONN_LOG)                /* QPlainTextEdit read-only "CONNECTION LOG" */           \
    /* ---- help panel (panel 2) ---- */                                                 \
    X(HELP_TEXT)               /* QPlainTextEdit read-only */

enum UirControl {
#define UIR_ENUM(name) name,
    UIR_CONTROLS(UIR_ENUM)
#undef UIR_ENUM
    UIR_CONTROL_COUNT
};

extern const char *const kUirControlNames[UIR_CONTROL_COUNT];
