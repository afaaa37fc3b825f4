// Runs the whole program in the test process against an in-process simulator,
// in a program directory of its own, and drives it with real input events.
#pragma once

#include <QString>
#include <QStringList>
#include <QList>

#include "lcxsim.h"

class QWidget;

namespace apphost {

// Scripted answers for pop-ups; every pop-up is recorded in log as "title|text".
struct PopupScript {
    QList<int> confirm;    // answers to ConfirmPopup in order; default 1 (yes) when empty
    QStringList files;     // paths for FileSelectPopup in order; "" cancels; default cancel
    QStringList log;
};
PopupScript &Popups();

// Starts the simulator with command-line style options, writes LCX-Pilot.ini
// selecting TCP/IP to it (plus extraIni appended), and starts the program.
// With connect == false the settings point at a closed port (no sensor).
bool Start(const QStringList &simArgs = {}, const QString &extraIni = {}, bool connect = true);
// Files written into the program directory by the next Start (e.g. serial-ports.ini).
void AddFileBeforeStart(const QString &name, const QByteArray &content);
// As Start, but LCX-Pilot.ini gets exactly iniText (no file when it is null).
bool StartWithIni(const QStringList &simArgs, const QString &iniText);
// Replaces the running simulator by one with other options (new TCP port).
bool RestartSim(const QStringList &simArgs);
// Points the connection page at the simulator (TCP/IP, 127.0.0.1, its port)
// and presses CONNECT with real clicks.
void ConnectToSim();
// As a user reaches the serial line: COM7 mapped to the device in serial-ports.ini,
// SERIAL and 115200 baud on the connection page, CONNECT. True when connected.
bool ConnectSerialCom7(const QString &device);
void Finish();  // real close event on the main window, close sequence, AppFinish
lcxsim::Simulator *sim();
QString ProgramDir();

QWidget *W(int control);
void Click(int control);
void Press(int control);
void RightClick(int control);
void Choose(int ringControl, int value);
void Type(int control, const QString &text);
QString StatusLine();
QString ConnLog();
int ActivePage();  // active page of the main tab control

}  // namespace apphost
