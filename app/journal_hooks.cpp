// The entries each kind of write makes, from what this program knows the
// sensor held before and what it sent.
#include <cstdio>
#include <cstring>

#include "globals.h"
#include "gui/gui.h"
#include "journal.h"
#include "marks.h"
#include "link/com232.h"

// Contents of the target memory before the write in progress, filled by JournalBeforeParaWrite and
// compared with pset in JournalAfterParaWrite. Both memories share it, so a further Before call
// replaces what an earlier one stored.
static ParaSet g_before;
static int g_beforeKnown;

void JournalParaRead(unsigned short tgt)
{
    KnownSet &k = KnownFor(tgt);
    k.set = pset;
    k.valid = 1;
}

// Reads into a local set and changes the known set only after LCX_OK, so a failed read leaves the
// earlier knowledge as it was.
static int ReadKnown(unsigned short tgt)
{
    ParaSet read;
    if (ReadParaFromSensor(tgt, &read) != LCX_OK) return 0;
    KnownSet &k = KnownFor(tgt);
    k.set = read;
    k.valid = 1;
    return 1;
}

void JournalBeforeParaWrite(unsigned short tgt)
{
    KnownSet &k = KnownFor(tgt);
    // Read once when this program has not seen the memory in this connection
    // (the EEPROM before a GET from it); failing that the entries say "not known".
    g_beforeKnown = k.valid || ReadKnown(tgt);
    // A copy, not a reference: after a successful write JournalParaRead puts pset into k.set, and
    // the new set would then be compared with itself.
    g_before = k.set;
}

void JournalAfterParaWrite(unsigned short tgt, int ok)
{
    if (ok) JournalParaRead(tgt);
    // The known set is already up to date here, so the next write compares with the right old
    // values even when the caller makes the entries.
    if (journal_by_caller) return;
    std::vector<JournalEntry> entries;
    JournalParaEntries(tgt == EEPROM ? "EEPROM" : "RAM", g_beforeKnown ? &g_before : nullptr, pset,
                       ok ? JOURNAL_SENT : JOURNAL_FAILED, entries);
    JournalWrite(entries);
}

// Makes the entry for one memory and then moves its known value on. With 100 known, writing 120
// gives "100" to "120"; writing 120 again gives no entry, but a failed attempt is listed even when
// the value is the same.
static void FieldEntry(unsigned short tgt, const char *key, uint16_t ParaSet::*field, uint16_t value, int outcome,
                       std::vector<JournalEntry> &out)
{
    KnownSet &k = KnownFor(tgt);
    const std::string old = k.valid ? std::to_string(k.set.*field) : "";
    if (k.valid && k.set.*field == value && outcome != JOURNAL_FAILED) return;
    out.push_back(JournalMake(tgt == EEPROM ? "EEPROM" : "RAM", key, old, std::to_string(value), outcome));
    // One field does not make the whole set known, so k.valid stays as it is.
    if (outcome != JOURNAL_FAILED) k.set.*field = value;
}

void JournalFieldWrite(unsigned short tgt, const char *key, uint16_t ParaSet::*field, uint16_t value, int ok,
                       int outcomeOk)
{
    std::vector<JournalEntry> entries;
    const int outcome = ok ? outcomeOk : JOURNAL_FAILED;
    if (ok) MarksTakeField(field, value);
    // What goes to the EEPROM takes effect in the RAM too.
    FieldEntry(RAM, key, field, value, outcome, entries);
    if (tgt == EEPROM) FieldEntry(EEPROM, key, field, value, outcome, entries);
    JournalWrite(entries);
}

void JournalSlopeWrite(uint32_t q14, int ok)
{
    KnownSet &k = known_ram;
    if (ok) MarksTakeSlope(q14);
    if (ok && k.valid && k.set.umSlope == q14) return;
    // The casts show the slope as a signed number: 0xFFFFC000 is listed as -16384.
    std::vector<JournalEntry> entries{JournalMake("RAM", "um-Slope", k.valid ? std::to_string((int32_t)k.set.umSlope) : "",
                                                  std::to_string((int32_t)q14), ok ? JOURNAL_SENT : JOURNAL_FAILED)};
    if (ok) k.set.umSlope = q14;
    JournalWrite(entries);
}

void JournalReset(int ok)
{
    char old[64] = "";
    // The old values come from raw, so it must still hold the extremes from before the reset.
    snprintf(old, sizeof old, "max %u min %u", (unsigned)raw.maxValue, (unsigned)raw.minValue);
    JournalWrite({JournalMake("RAM", "Max-Min-Values", old, "reset", ok ? JOURNAL_SENT : JOURNAL_FAILED)});
}

void JournalFlashHeader(const CalRecord &b, const CalRecord &a, int ok)
{
    struct Item {
        const char *name;
        long before, after;
    };
    const Item items[] = {
        {"Hardware-Type", b.hwType, a.hwType},         {"Objective", b.objType, a.objType},
        {"Serial-Number", b.serNo, a.serNo},           {"Table-Size", b.xfSize, a.xfSize},
        {"Slope", (long)b.umSlope, (long)a.umSlope},   {"Object-Distance", (long)b.umObjectDist, (long)a.umObjectDist},
        {"Field-Size", (long)b.umFieldSize, (long)a.umFieldSize},
    };
    std::vector<JournalEntry> entries;
    for (const Item &i : items)
        if (i.before != i.after)
            entries.push_back(JournalMake("FLASH", i.name, std::to_string(i.before), std::to_string(i.after),
                                          ok ? JOURNAL_SENT : JOURNAL_FAILED));
    JournalWrite(entries);
}

// The table is named by its size and a checksum: 2048 words do not fit a cell.
void JournalFlashTable(const unsigned char *table, int words, int ok)
{
    unsigned long sum = 0;
    // Adds 16-bit words, low byte first: 0x34 0x12 counts as 0x1234, or 4660. The table must hold
    // words * 2 bytes.
    for (int i = 0; i < words * 2; i += 2) sum = (sum + (unsigned)(table[i] | table[i + 1] << 8)) & 0xFFFFFFFFul;
    char text[64];
    snprintf(text, sizeof text, "%d words, sum %lu", words, sum);
    JournalWrite({JournalMake("FLASH", "Lookup-Table", "", text, ok ? JOURNAL_SENT : JOURNAL_FAILED)});
}
