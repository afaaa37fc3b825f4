// The window program's side of the change journal: FILE -> "Change
// journal..." and the message when the journal cannot be written.
#include <cstdio>
#include <string>

#include "append.h"
#include "globals.h"
#include "journal.h"
#include "journalviewer.h"
#include "mainmenu.h"
#include "status.h"
#include "ui.h"

// The write to the sensor has happened and its status stays in the status
// line; the journal's failure goes to the connection log every time and, the
// first time in a run, into a message the user has to acknowledge.
static void JournalFailed(const char *text)
{
    static bool told = false;
    AppendConnLog(text);
    AppendConnLog("\n");
    if (told) return;
    told = true;
    std::string message = std::string(text) +
                          "\n\nThe sensor has been written all the same. Later writes are listed in the "
                          "connection log when the journal still cannot be written.";
    MessagePopup("CHANGE JOURNAL", message.c_str());
}

void InstallJournalMessages(void) { journal_failed_hook = JournalFailed; }

int ShowChangeJournal(void)
{
    const std::string path = JournalPath();
    std::string bytes, message;
    const int r = path.empty() ? 0 : ReadFileBytes(path.c_str(), bytes);
    int skipped = 0;
    const std::vector<JournalEntry> all = JournalParse(bytes, &skipped);
    if (r == 0)
        message = "No change journal yet (" + path + "): it is started by the first write to a sensor.";
    else if (r < 0)
        message = "The change journal " + path + " cannot be read.";
    else if (skipped > 0)
        message = path + ": " + std::to_string(skipped) + " lines are no journal entries and are not shown.";
    JournalView v;
    v.title = "Change journal";
    v.columns = {"TIME", "PROGRAM", "VERSION", "SERIAL NUMBER", "FIRMWARE", "TARGET", "FIELD", "OLD VALUE",
                 "NEW VALUE", "OUTCOME"};
    for (const JournalEntry &e : JournalSelect(all, ""))
        v.rows.push_back({e.time, e.program, e.version, e.serial, e.firmware, e.target, e.field, e.oldValue,
                          e.newValue, e.outcome});
    v.serialColumn = 3;
    const std::string serial = err_flag ? "" : std::to_string((unsigned short)hwinfo.serialNo);
    v.serial = serial.c_str();
    v.message = message.c_str();
    return ShowJournalViewer(&v);
}

void MenuChangeJournal(int, int, void *, int) { ShowChangeJournal(); }
