// The settings-file dialect: what the writer puts on disk byte for byte, what
// the reader accepts, and the replace-by-rename of the file.
#include "ini.h"

#include <QtTest>

#include <climits>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <dirent.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace std::string_literals;

namespace {

// One put call held as data, so a table row can list a whole document. The field kind decides
// which of i, d and s is used; the other two stay zero or empty. The section and tag are bare
// pointers, so they must point to literals or other storage that outlives the table.
struct PutOp {
    char kind;  // 'i' int, 'd' double, 's' string
    const char *section;
    const char *tag;
    long i;
    double d;
    std::string s;
};
// These three builders fill PutOp by position, so a change in the order of its fields must be
// followed here. Each sets kind together with the one value field that Apply will read for it.
PutOp I(const char *sec, const char *tag, long v) { return {'i', sec, tag, v, 0, {}}; }
PutOp D(const char *sec, const char *tag, double v) { return {'d', sec, tag, 0, v, {}}; }
PutOp S(const char *sec, const char *tag, std::string v) { return {'s', sec, tag, 0, 0, std::move(v)}; }

// Runs the puts in table order, which matters because the expected text depends on first use of
// sections and on later puts replacing earlier ones. The handle is a pointer, so the caller's
// document changes. A failed QCOMPARE leaves only this helper: the test is marked failed, but its
// caller carries on.
void Apply(IniText ini, const std::vector<PutOp> &ops)
{
    for (const PutOp &op : ops) {
        // Any kind other than 'i' or 'd' goes to the string put. The text is passed as a C string,
        // so a value with a NUL inside would end there.
        int r = op.kind == 'i'   ? Ini_PutInt(ini, op.section, op.tag, op.i)
                : op.kind == 'd' ? Ini_PutDouble(ini, op.section, op.tag, op.d)
                                 : Ini_PutString(ini, op.section, op.tag, op.s.c_str());
        QCOMPARE(r, 0);
    }
}

// A row of the writer table: the puts to make on a new document and the exact bytes the serialised
// document must have, CR LF line ends and the blank line after each section included.
struct WriteCase {
    const char *name;
    std::vector<PutOp> ops;
    std::string expected;
};

// Sample values around the 80-character chunk limit. The letter in k200 changes at 80 and at 160,
// so each of its chunks (80, 80 and 40) can be told apart in the expected text.
const std::string k80(80, 'a'), k81(81, 'b'), k200 = std::string(80, 'x') + std::string(80, 'y') + std::string(40, 'z');

// The expected texts show the writer's limits. In "length counted after escaping", 79 letters and
// a newline are 80 bytes but 81 characters once the newline is written as backslash and n; the cut
// after 80 leaves the backslash on Line0001 and the n on Line0002. The LONG_MIN row assumes a
// 64-bit long.
const std::vector<WriteCase> &WriteCases()
{
    // Built once on the first call, so the row references and name pointers handed out stay valid.
    // The first-run settings file must remain the last row: fileRoundTripKeepsBytes takes it with
    // back() and looks up items in it.
    static const std::vector<WriteCase> cases = {
        {"integers", {I("S", "a", 0), I("S", "b", -42), I("S", "c", LONG_MIN)},
         "[S]\r\na = 0\r\nb = -42\r\nc = -9223372036854775808\r\n\r\n"},
        {"doubles",
         {D("S", "a", 0.1), D("S", "b", 1.0 / 3), D("S", "c", 1e20), D("S", "d", -2.5e-7),
          D("S", "e", 123456789012345678.0), D("S", "f", 1e15), D("S", "g", 1234.5)},
         "[S]\r\na = 0.1\r\nb = 0.3333333333333333\r\nc = 1e+20\r\nd = -2.5e-07\r\n"
         "e = 1.234567890123457e+17\r\nf = 1000000000000000\r\ng = 1234.5\r\n\r\n"},
        {"string escapes", {S("S", "s", "a\tb\nc\rd\"e\\f\x01g\x7fh\xb5i\x1f")},
         "[S]\r\ns = \"a\\tb\\nc\\rd\\\"e\\\\f\\x01g\\x7fh\xb5i\\x1f\"\r\n\r\n"},
        {"empty string", {S("S", "s", "")}, "[S]\r\ns = \"\"\r\n\r\n"},
        {"second put replaces in place", {I("S", "a", 1), I("S", "b", 2), S("S", "a", "x")},
         "[S]\r\na = \"x\"\r\nb = 2\r\n\r\n"},
        {"sections in first-use order", {I("S1", "x", 1), I("S2", "y", 2), I("S1", "z", 3)},
         "[S1]\r\nx = 1\r\nz = 3\r\n\r\n[S2]\r\ny = 2\r\n\r\n"},
        {"tag with trailing blank", {I("APPLICATION", "Panel width ", 780)},
         "[APPLICATION]\r\nPanel width  = 780\r\n\r\n"},
        {"exactly 80 stays one line", {S("S", "T", k80)}, "[S]\r\nT = \"" + k80 + "\"\r\n\r\n"},
        {"81 makes two chunks", {S("S", "T", k81)},
         "[S]\r\nT Line0001 = \"" + k81.substr(0, 80) + "\"\r\nT Line0002 = \"b\"\r\n\r\n"},
        {"200 makes 80/80/40", {S("S", "T", k200)},
         "[S]\r\nT Line0001 = \"" + std::string(80, 'x') + "\"\r\nT Line0002 = \"" + std::string(80, 'y') +
             "\"\r\nT Line0003 = \"" + std::string(40, 'z') + "\"\r\n\r\n"},
        {"length counted after escaping", {S("S", "T", std::string(79, 'a') + "\n")},
         "[S]\r\nT Line0001 = \"" + std::string(79, 'a') + "\\\"\r\nT Line0002 = \"n\"\r\n\r\n"},
        {"settings file of a first run",
         {I("CONNECTION", "COMM TYPE", 0), I("CONNECTION", "RS232 PORT", 1), I("CONNECTION", "RS232 BAUDRATE", 4),
          S("CONNECTION", "IP ADDRESS", ""), S("CONNECTION", "PORT NUMBER", "5000"),
          I("IP ADDRESSES", "LIST ITEMS", 0), I("APPLICATION", "Panel max", 0),
          I("APPLICATION", "Panel pos. x", 100), I("APPLICATION", "Panel pos. y", 50),
          I("APPLICATION", "Panel width ", 780), I("APPLICATION", "Panel height", 548),
          I("APPLICATION", "GUI mmButtonState", 0), I("HARDWAREINFO", "Hardware-Type", 3)},
         "[CONNECTION]\r\nCOMM TYPE = 0\r\nRS232 PORT = 1\r\nRS232 BAUDRATE = 4\r\nIP ADDRESS = \"\"\r\n"
         "PORT NUMBER = \"5000\"\r\n\r\n[IP ADDRESSES]\r\nLIST ITEMS = 0\r\n\r\n[APPLICATION]\r\nPanel max = 0\r\n"
         "Panel pos. x = 100\r\nPanel pos. y = 50\r\nPanel width  = 780\r\nPanel height = 548\r\n"
         "GUI mmButtonState = 0\r\n\r\n[HARDWAREINFO]\r\nHardware-Type = 3\r\n\r\n"},
    };
    return cases;
}

// A row of the reader table: a text to parse, one look-up in it and the outcome. The defaults at
// the end let most rows stop after value.
struct ReadCase {
    const char *name;
    std::string text;
    const char *section;
    const char *tag;
    char kind;     // 'i', 'd', 's'
    int result;    // 1 read, 0 missing, -1 stands for any negative result
    // Compared as text for 'i' and 's' rows that expect result 1; double rows leave it empty and
    // use number instead.
    std::string value;
    // Used by 's' rows only. Double rows write 0 here just to reach the next field by position.
    int size = 256;  // string buffer size
    double number = 0;  // the value a double row must read, as a literal
};

// Each row does a single look-up, so a text that tests two things, such as the long line, appears
// in two rows.
const std::vector<ReadCase> &ReadCases()
{
    // The x line is longer than the 1024-byte line limit. Its "x = " takes 4 bytes, so 1020 of the
    // 1100 letters survive the cut, and the rest must not spill into the y line.
    const std::string longLine = "[A]\r\nx = " + std::string(1100, 'q') + "\r\ny = 1\r\n";
    static const std::vector<ReadCase> cases = {
        // integers
        {"int", "[A]\r\nx = 12\r\n", "A", "x", 'i', 1, "12"},
        {"int blanks around", "[A]\r\nx =   12   \r\n", "A", "x", 'i', 1, "12"},
        {"int plus sign", "[A]\nx = +7\n", "A", "x", 'i', 1, "7"},
        {"int minimum", "[A]\nx = -2147483648\n", "A", "x", 'i', 1, "-2147483648"},
        {"int maximum", "[A]\nx = 2147483647\n", "A", "x", 'i', 1, "2147483647"},
        {"int too large", "[A]\nx = 2147483648\n", "A", "x", 'i', -1, ""},
        {"int far too large", "[A]\nx = 99999999999999999999999\n", "A", "x", 'i', -1, ""},
        {"int too small", "[A]\nx = -2147483649\n", "A", "x", 'i', -1, ""},
        {"int quoted is not a number", "[A]\nx = \"1\"\n", "A", "x", 'i', -1, ""},
        {"int with fraction", "[A]\nx = 1.5\n", "A", "x", 'i', -1, ""},
        {"int with trailing text", "[A]\nx = 12abc\n", "A", "x", 'i', -1, ""},
        {"int blank inside", "[A]\nx = - 5\n", "A", "x", 'i', -1, ""},
        {"int sign only", "[A]\nx = -\n", "A", "x", 'i', -1, ""},
        {"int blank value is missing", "[A]\nx =    \n", "A", "x", 'i', 0, ""},
        {"int missing tag", "[A]\nx = 1\n", "A", "y", 'i', 0, ""},
        {"int missing section", "[A]\nx = 1\n", "B", "x", 'i', 0, ""},
        // an editor's UTF-8 byte-order mark before the first section
        {"byte-order mark before the first section", "\xEF\xBB\xBF[A]\r\nx = 3\r\n", "A", "x", 'i', 1, "3"},
        {"byte-order mark elsewhere is text", "[A]\r\n\xEF\xBB\xBFx = 3\r\n", "A", "x", 'i', 0, ""},
        // doubles
        {"double", "[A]\nd = 0.1\n", "A", "d", 'd', 1, "", 0, 0.1},
        {"double exponent", "[A]\nd = -2.5e-07\n", "A", "d", 'd', 1, "", 0, -2.5e-07},
        {"double decimal comma is not a number", "[A]\nd = 0,5\n", "A", "d", 'd', -1, ""},
        {"double integer text", "[A]\nd = 12\n", "A", "d", 'd', 1, "", 0, 12.0},
        {"double not a number", "[A]\nd = abc\n", "A", "d", 'd', -1, ""},
        {"double quoted", "[A]\nd = \"1.5\"\n", "A", "d", 'd', -1, ""},
        // look-up
        {"case-insensitive", "[CONNECTION]\r\nCOMM TYPE = 1\r\n", "connection", "Comm Type", 'i', 1, "1"},
        {"written with trailing blank", "[APPLICATION]\r\nPanel width  = 780\r\n", "APPLICATION", "Panel width", 'i',
         1, "780"},
        {"looked up with blanks", "[APPLICATION]\r\nPanel width = 780\r\n", " application ", " PANEL WIDTH  ", 'i', 1,
         "780"},
        {"first item wins", "[A]\nx = 1\nx = 2\n", "A", "x", 'i', 1, "1"},
        {"first section wins", "[A]\nx = 1\n[B]\ny = 5\n[a]\nx = 2\nz = 3\n", "A", "x", 'i', 1, "1"},
        {"only the first section is searched", "[A]\nx = 1\n[B]\ny = 5\n[a]\nz = 3\n", "A", "z", 'i', 0, ""},
        // line structure
        {"comments", "[A]\n;x = 1\n   ; y = 2\nx = 3\n", "A", "x", 'i', 1, "3"},
        {"commented item is missing", "[A]\n  ;y = 2\n", "A", "y", 'i', 0, ""},
        {"leading blanks", "   [A]  \r\n\t  x = 1\r\n", "A", "x", 'i', 1, "1"},
        {"section without ] is ignored", "[A]\nx = 1\n[B\ny = 2\n", "A", "y", 'i', 1, "2"},
        {"text after ] is no section", "[A]\n[C] junk\nz = 1\n", "A", "z", 'i', 1, "1"},
        {"section name trimmed", "[  D  ]\nz = 1\n", "D", "z", 'i', 1, "1"},
        {"name runs to the last ]", "[a]b] \nz = 1\n", "a]b", "z", 'i', 1, "1"},
        {"item before any section", "x = 1\n[A]\ny = 2\n", "A", "x", 'i', 0, ""},
        {"line without =", "[A]\nx 1\n", "A", "x", 'i', 0, ""},
        {"empty tag", "[A]\n = 5\n", "A", "", 'i', 0, ""},
        {"tag up to the first =", "[A]\nx = a=b\n", "A", "x", 's', 1, "a=b"},
        {"CR ends a line", "[A]\rx = 1\ry = 2\r", "A", "y", 'i', 1, "2"},
        {"LF ends a line", "[A]\nx = 1\ny = 2", "A", "y", 'i', 1, "2"},
        {"NUL ends a line", "[A]\nx = 1\0y = 2\0"s, "A", "y", 'i', 1, "2"},
        {"line cut at 1024", longLine, "A", "x", 's', 1, std::string(1020, 'q'), 2048},
        {"next line after a long one", longLine, "A", "y", 'i', 1, "1"},
        // strings
        {"string quotes removed", "[A]\ns = \"abc\"\n", "A", "s", 's', 1, "abc"},
        {"string unquoted", "[A]\ns = abc def\n", "A", "s", 's', 1, "abc def"},
        {"string single quote kept", "[A]\ns = \"\n", "A", "s", 's', 1, "\""},
        {"string empty", "[A]\ns = \"\"\n", "A", "s", 's', 1, ""},
        {"string inner quote", "[A]\ns = \"a\\\"b\"\n", "A", "s", 's', 1, "a\"b"},
        {"string escapes", "[A]\ns = \"\\x41\\x4a\\x4A\\q\\\\\\t\\r\\n\\x4g\"\n", "A", "s", 's', 1,
         "AJJq\\\t\r\n\x04g"},
        {"string cut to size - 1", "[A]\ns = \"abcdef\"\n", "A", "s", 's', 1, "abc", 4},
        {"string missing", "[A]\ns = 1\n", "A", "t", 's', 0, ""},
        // chunks
        {"chunks joined", "[A]\nT Line0001 = \"abc\"\nT Line0002 = \"def\"\nT Line0003 = \"g\"\n", "A", "T", 's', 1,
         "abcdefg"},
        {"escape split over chunks", "[A]\nT Line0001 = \"ab\\\"\nT Line0002 = \"\"cd\"\n", "A", "T", 's', 1,
         "ab\"cd"},
        {"chunks stop at another item", "[A]\nT Line0001 = \"ab\"\nU = 1\nT Line0002 = \"cd\"\n", "A", "T", 's', 1,
         "ab"},
        {"stray chunk keeps its tag", "[A]\nT Line0001 = \"ab\"\nU = 1\nT Line0002 = \"cd\"\n", "A", "T Line0002",
         's', 1, "cd"},
        {"chunks must start at 1", "[A]\nT Line0002 = \"cd\"\n", "A", "T", 's', 0, ""},
        {"chunks in number order only", "[A]\nT Line0001 = \"ab\"\nT Line0003 = \"ef\"\n", "A", "T", 's', 1, "ab"},
        {"chunked tag with trailing blank", "[A]\nPanel width  Line0001 = \"ab\"\n", "A", "panel width", 's', 1,
         "ab"},
    };
    return cases;
}

// Reads in binary mode so that line ends arrive unchanged. A file that cannot be opened gives an
// empty string, which fails the comparisons here because they all expect some text.
std::string ReadFileBytes(const std::string &path)
{
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

// The stream is closed on return, so the bytes are in the file before a test changes its mode or
// forks a child.
void WriteFileBytes(const std::string &path, const std::string &bytes)
{
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f << bytes;
}

// Lists every entry but "." and "..", hidden names included, so a leftover temporary file shows up
// whatever it is called. A directory that cannot be opened gives an empty list, which also fails
// the tests' check for exactly one entry.
std::vector<std::string> DirEntries(const std::string &dir)
{
    std::vector<std::string> names;
    if (DIR *d = opendir(dir.c_str())) {
        while (dirent *e = readdir(d))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.push_back(e->d_name);
        closedir(d);
    }
    return names;
}

// Runs fn in a child process (for privilege drops and resource limits that
// must not touch the test process); true when fn returned true.
template <typename Fn>
bool InChild(Fn fn)
{
    // The child works on a copy of the process, so whatever fn changes in captured variables is
    // lost; only its bool comes back, as exit code 0 or 1.
    const pid_t pid = fork();
    // Ends the child with _exit so that it neither runs the parent's exit handlers nor writes out
    // buffered test output a second time.
    if (pid == 0) _exit(fn() ? 0 : 1);
    int status = 0;
    waitpid(pid, &status, 0);
    // A child killed by a signal counts as false, so a crash inside fn is not mistaken for the
    // refused write a test expects.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

// Qt Test runs every private slot as a test, and a slot ending in _data first, to supply the rows
// for its namesake. The first two pairs walk the tables above, roundTrip checks writer against
// reader, and the remaining slots work on real files in temporary directories.
class IniTest : public QObject {
    Q_OBJECT
private slots:
    void writer_data();
    void writer();
    void reader_data();
    void reader();
    void roundTrip_data();
    void roundTrip();
    void fileRoundTripKeepsBytes();
    void readMissingOrUnreadable();
    void unwritableDirectoryKeepsOldFile();
    void failedWriteKeepsOldFileAndRemovesTemp();
    void replacementKeepsPermissions();
    void readOnlyFileIsNotReplaced();
};

void IniTest::writer_data()
{
    // Only the row index travels through Qt's test data; the slot fetches the row from the table
    // itself. The table structs therefore need no meta-type registration.
    QTest::addColumn<int>("row");
    for (size_t i = 0; i < WriteCases().size(); ++i) QTest::newRow(WriteCases()[i].name) << int(i);
}

void IniTest::writer()
{
    QFETCH(int, row);
    const WriteCase &c = WriteCases()[size_t(row)];
    IniText ini = Ini_New(0);
    Apply(ini, c.ops);
    // Both sides become QByteArray so that a mismatch is printed with control bytes made visible.
    QCOMPARE(QByteArray::fromStdString(IniSerialize(*ini)), QByteArray::fromStdString(c.expected));
    Ini_Dispose(ini);
}

void IniTest::reader_data()
{
    QTest::addColumn<int>("row");
    for (size_t i = 0; i < ReadCases().size(); ++i) QTest::newRow(ReadCases()[i].name) << int(i);
}

void IniTest::reader()
{
    QFETCH(int, row);
    const ReadCase &c = ReadCases()[size_t(row)];
    IniDoc doc = IniParse(c.text);
    // The handle only borrows doc, which lives on the stack, so unlike the handles from Ini_New it
    // gets no Ini_Dispose.
    IniText ini = &doc;
    int r = 0;
    std::string got;
    if (c.kind == 'i') {
        // A start value that no row expects, so a getter that reports 1 without storing anything
        // is caught. Plain INT_MIN would not do, as the "int minimum" row expects exactly that.
        int v = INT_MIN + 1;
        r = Ini_GetInt(ini, c.section, c.tag, &v);
        if (r == 1) got = std::to_string(v);
    } else if (c.kind == 'd') {
        double v = -99.0;
        r = Ini_GetDouble(ini, c.section, c.tag, &v);
        if (r == 1) QCOMPARE(v, c.number);  // exact: the text is the shortest form of the literal
    } else {
        // The buffer has exactly the size passed to the getter. With size 4, "abcdef" must come
        // back as "abc" and a terminator; the '#' filler makes bytes that were never written stand
        // out.
        std::vector<char> buf(size_t(c.size), '#');
        r = Ini_GetStringIntoBuffer(ini, c.section, c.tag, buf.data(), c.size);
        if (r == 1) got.assign(buf.data());
    }
    // Negative codes are not told apart: a row with -1 accepts any of them, and the value is not
    // looked at.
    if (c.result < 0) {
        QVERIFY2(r < 0, qPrintable(QString("result %1").arg(r)));
    } else {
        QCOMPARE(r, c.result);
        if (r == 1 && c.kind != 'd') QCOMPARE(QByteArray::fromStdString(got), QByteArray::fromStdString(c.value));
    }
}

void IniTest::roundTrip_data()
{
    QTest::addColumn<QByteArray>("value");
    std::string all;
    // Starts at 1 because the value is handed over as a C string, where a zero byte would end it.
    for (int b = 1; b < 256; ++b) all += char(b);
    QTest::newRow("every byte 1..255") << QByteArray::fromStdString(all);
    QTest::newRow("79 chars") << QByteArray(79, 'm');
    QTest::newRow("80 chars") << QByteArray(80, 'm');
    QTest::newRow("81 chars") << QByteArray(81, 'm');
    // At 80 characters a line this needs 13 chunks, so the joining runs past a two-digit chunk
    // number.
    QTest::newRow("1000 chars") << QByteArray(1000, 'm');
    // The quote is escaped to two characters, which puts its backslash at position 80 and the
    // quote itself at the start of the second chunk.
    QTest::newRow("quote on chunk edge") << QByteArray(79, 'q') + "\"" + QByteArray(10, 'r');
    QTest::newRow("backslash on chunk edge") << QByteArray(79, 'q') + "\\" + QByteArray(10, 'r');
    // Here the cut falls inside a hex escape: after 78 letters, \x fills positions 79 and 80 and
    // the digits 01 open the next chunk.
    QTest::newRow("hex escape on chunk edge") << QByteArray(78, 'q') + "\x01\x02" + QByteArray(10, 'r');
    QTest::newRow("blanks kept inside quotes") << QByteArray("  two blanks  ");
    QTest::newRow("looks like a comment") << QByteArray("; not a comment = [x]");
}

// Sends one value through put, serialise, parse and get, all in memory. The number items put after
// the string check that the reader finds what follows a chunked value.
void IniTest::roundTrip()
{
    QFETCH(QByteArray, value);
    IniText ini = Ini_New(0);
    QCOMPARE(Ini_PutString(ini, "Sec", "Key", value.constData()), 0);
    QCOMPARE(Ini_PutInt(ini, "Sec", "After", -5), 0);
    // Large enough to be written with an exponent, so that form is read back as well.
    const double d = 6.02214076e23;
    QCOMPARE(Ini_PutDouble(ini, "Sec", "Dbl", d), 0);
    IniDoc back = IniParse(IniSerialize(*ini));
    std::vector<char> buf(4096);
    QCOMPARE(Ini_GetStringIntoBuffer(&back, "Sec", "Key", buf.data(), int(buf.size())), 1);
    QCOMPARE(QByteArray(buf.data()), value);
    int i = 0;
    QCOMPARE(Ini_GetInt(&back, "Sec", "After", &i), 1);
    QCOMPARE(i, -5);
    double dd = 0;
    QCOMPARE(Ini_GetDouble(&back, "Sec", "Dbl", &dd), 1);
    QCOMPARE(dd, d);
    // Checks the escape pair on its own, without chunks or quotes around it, which helps to tell
    // an escaping error from a chunking error.
    QCOMPARE(QByteArray::fromStdString(IniUnescape(IniEscape(value.toStdString()))), value);
    Ini_Dispose(ini);
}

void IniTest::fileRoundTripKeepsBytes()
{
    QTemporaryDir dir;
    const std::string path = dir.filePath("settings.ini").toStdString();
    IniText ini = Ini_New(0);
    // Apply, the expected bytes and the look-ups below all depend on this one row, the last in the
    // table.
    Apply(ini, WriteCases().back().ops);
    QCOMPARE(Ini_WriteToFile(ini, path.c_str()), 0);
    QCOMPARE(QByteArray::fromStdString(ReadFileBytes(path)), QByteArray::fromStdString(WriteCases().back().expected));
    QCOMPARE(DirEntries(dir.path().toStdString()).size(), size_t(1));  // no temporary left behind

    IniText back = Ini_New(0);
    QCOMPARE(Ini_ReadFromFile(back, path.c_str()), 0);
    char text[260];
    QCOMPARE(Ini_GetStringIntoBuffer(back, "CONNECTION", "PORT NUMBER", text, sizeof text), 1);
    QCOMPARE(QByteArray(text), QByteArray("5000"));
    int v = 0;
    // The item was put as "Panel width " with a trailing blank; the look-up without it must still
    // find it after the trip through the file.
    QCOMPARE(Ini_GetInt(back, "APPLICATION", "Panel width", &v), 1);
    QCOMPARE(v, 780);
    Ini_Dispose(back);
    Ini_Dispose(ini);
}

void IniTest::readMissingOrUnreadable()
{
    QTemporaryDir dir;
    IniText ini = Ini_New(0);
    QVERIFY(Ini_ReadFromFile(ini, dir.filePath("absent.ini").toLocal8Bit().constData()) < 0);
    // On Linux a directory can be opened for reading and only the read itself fails, so this
    // covers an error that shows up after the open.
    QVERIFY(Ini_ReadFromFile(ini, dir.path().toLocal8Bit().constData()) < 0);  // a directory
    // Failed reads must leave no half-filled document behind.
    QVERIFY(ini->sections.empty());
    Ini_Dispose(ini);
}

void IniTest::unwritableDirectoryKeepsOldFile()
{
    QTemporaryDir tmp;
    // QTemporaryDir makes its directory accessible to its owner only; without the search bit for
    // others the child could not even reach the file inside.
    QVERIFY(chmod(tmp.path().toLocal8Bit().constData(), 0711) == 0);  // "nobody" may pass through
    const std::string dir = tmp.filePath("ro").toStdString();
    QVERIFY(mkdir(dir.c_str(), 0755) == 0);
    const std::string path = dir + "/LCX-Pilot.ini";
    const std::string old = "[OLD]\r\nx = 1\r\n\r\n";
    WriteFileBytes(path, old);
    // The file itself is writable for everyone, so the only thing that can make the write fail is
    // the directory, which refuses new entries.
    chmod(path.c_str(), 0666);
    // As root the directory's permissions do not bind; drop to "nobody".
    const bool root = geteuid() == 0;
    // A normal user owns the directory and must take away their own write permission. As root it
    // can stay 0755, since the child becomes a user who has no write permission there.
    if (!root) QVERIFY(chmod(dir.c_str(), 0555) == 0);
    const bool failed = InChild([&] {
        // The group must go first: once the user id is no longer root, setgid would be refused. If
        // either call fails the child reports false, so the test fails instead of writing as root.
        if (root && (setgid(65534) != 0 || setuid(65534) != 0)) return false;
        IniText ini = Ini_New(0);
        Ini_PutInt(ini, "NEW", "y", 2);
        const int r = Ini_WriteToFile(ini, path.c_str());
        Ini_Dispose(ini);
        return r < 0;
    });
    // Gives the write permission back before any check can leave the function, because the
    // temporary directory can only remove the file from a writable one.
    chmod(dir.c_str(), 0755);
    QVERIFY(failed);
    QCOMPARE(QByteArray::fromStdString(ReadFileBytes(path)), QByteArray::fromStdString(old));
    QCOMPARE(DirEntries(dir).size(), size_t(1));
}

void IniTest::failedWriteKeepsOldFileAndRemovesTemp()
{
    // A file-size limit makes the write fail half-way, like a full disk.
    QTemporaryDir tmp;
    const std::string path = tmp.filePath("params.ini").toStdString();
    const std::string old = "[OLD]\r\nx = 1\r\n\r\n";
    WriteFileBytes(path, old);
    const bool failed = InChild([&] {
        // By default this signal kills a process that exceeds the limit. Ignored, it lets the
        // write return an error that the writer has to handle.
        std::signal(SIGXFSZ, SIG_IGN);
        // 100 bytes is above the 16 bytes of the old file but well below the new text, whose value
        // alone has 500 characters. The limit binds the child only.
        rlimit lim{100, 100};
        if (setrlimit(RLIMIT_FSIZE, &lim) != 0) return false;
        IniText ini = Ini_New(0);
        Ini_PutString(ini, "NEW", "long", std::string(500, 'w').c_str());
        const int r = Ini_WriteToFile(ini, path.c_str());
        Ini_Dispose(ini);
        return r < 0;
    });
    QVERIFY(failed);
    QCOMPARE(QByteArray::fromStdString(ReadFileBytes(path)), QByteArray::fromStdString(old));
    // The one remaining entry is params.ini, so the partly written temporary file has been
    // removed.
    QCOMPARE(DirEntries(tmp.path().toStdString()).size(), size_t(1));
}

void IniTest::replacementKeepsPermissions()
{
    QTemporaryDir tmp;
    const std::string path = tmp.filePath("hw.ini").toStdString();
    WriteFileBytes(path, "old");
    // A new file under the common umask 022 would get 0644, so finding 0640 afterwards shows that
    // the mode was carried over to the replacement.
    QVERIFY(chmod(path.c_str(), 0640) == 0);
    IniText ini = Ini_New(0);
    Ini_PutInt(ini, "A", "x", 1);
    QCOMPARE(Ini_WriteToFile(ini, path.c_str()), 0);
    Ini_Dispose(ini);
    struct stat st;
    QVERIFY(stat(path.c_str(), &st) == 0);
    // The mask drops the file-type bits that st_mode also holds.
    QCOMPARE(int(st.st_mode & 07777), 0640);
    QCOMPARE(QByteArray::fromStdString(ReadFileBytes(path)), QByteArray("[A]\r\nx = 1\r\n\r\n"));
}

// A settings file its owner made read-only stays as it is, although the
// directory would allow replacing it.
void IniTest::readOnlyFileIsNotReplaced()
{
    QTemporaryDir tmp;
    QVERIFY(chmod(tmp.path().toLocal8Bit().constData(), 0711) == 0);  // "nobody" may pass through
    const std::string dir = tmp.filePath("rw").toStdString();
    QVERIFY(mkdir(dir.c_str(), 0777) == 0);
    // The mode given to mkdir is reduced by the umask, so it is set again here. Others must be
    // able to create and rename entries, or the write would fail because of the directory and not
    // because of the read-only file.
    QVERIFY(chmod(dir.c_str(), 0777) == 0);
    const std::string path = dir + "/LCX-Pilot.ini";
    const std::string old = "[OLD]\r\nx = 1\r\n\r\n";
    WriteFileBytes(path, old);
    // As root no permission binds: the file belongs to "nobody", who writes.
    const bool root = geteuid() == 0;
    // The writer has to be the file's owner, as the rule under test concerns a file its own owner
    // made read-only.
    if (root) QVERIFY(chown(path.c_str(), 65534, 65534) == 0);
    // Removes the write bit for the owner too. A rename asks only for permission on the directory,
    // so the writer must check the target file itself to refuse.
    QVERIFY(chmod(path.c_str(), 0444) == 0);
    const bool failed = InChild([&] {
        if (root && (setgid(65534) != 0 || setuid(65534) != 0)) return false;
        IniText ini = Ini_New(0);
        Ini_PutInt(ini, "NEW", "y", 2);
        const int r = Ini_WriteToFile(ini, path.c_str());
        Ini_Dispose(ini);
        return r < 0;
    });
    QVERIFY(failed);
    QCOMPARE(QByteArray::fromStdString(ReadFileBytes(path)), QByteArray::fromStdString(old));
    QCOMPARE(DirEntries(dir).size(), size_t(1));
    struct stat st;
    QVERIFY(stat(path.c_str(), &st) == 0);
    // The refusal must leave the mode alone as well as the content; making the file writable for a
    // moment and not restoring it would show here.
    QCOMPARE(int(st.st_mode & 07777), 0444);
}

// Generates a main without an application object, which is enough because no test here needs an
// event loop. The moc file is included after it because the Q_OBJECT class is declared in a source
// file and not in a header.
QTEST_APPLESS_MAIN(IniTest)
#include "test_ini.moc"
