/*
 * Drives a log with a settable clock and switch, and compares the file it leaves, byte by byte,
 * with text encoded by hand. The fixture keeps the time and the setting as plain members that the
 * log reads through lambdas, so a test moves the clock or flips the switch by assigning to them.
 * The usual order is setPath, begin, write: begin reads the setting and puts down the day mark,
 * and the first write on a later date does both again.
 */
#include "platform/usblog.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <ostream>

using namespace Qt::StringLiterals;

namespace {

QByteArray readFile(const QString& path) {
    QFile file(path);
    // The marker text keeps a missing log from passing for an empty one in a comparison.
    if (!file.open(QIODevice::ReadOnly))
        return "<unreadable>";
    return file.readAll();
}

// The file's form written out by hand: UTF-16LE, low byte first, no BOM.
QByteArray utf16le(const QString& text) {
    QByteArray out;
    for (const QChar c : text) {
        // U+0416 becomes the bytes 16 04. A QChar is one UTF-16 unit, so a character beyond U+FFFF
        // comes out as its two surrogates.
        out.append(char(c.unicode() & 0xFF));
        out.append(char(c.unicode() >> 8));
    }
    return out;
}

QDateTime at(int year, int month, int day, int h, int m, int s, int ms) {
    return QDateTime(QDate(year, month, day), QTime(h, m, s, ms));
}

class UsbLogTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tmp.isValid());
        // Only the name is made here; a test can put a file or a folder there before it calls
        // setPath.
        file = tmp.path() + "/LogUSB.log";
        log.setSettingProvider([this] {
            ++settingReads;
            return setting;
        });
    }

    QTemporaryDir tmp;
    QString file;
    // One-digit hour, minute and second and a two-digit millisecond make the zero padding visible:
    // 09:05:03.042.
    QDateTime now = at(2026, 6, 17, 9, 5, 3, 42);
    QString setting = "Y";
    int settingReads = 0;
    // Declared last and so destroyed first, before the members its lambdas read and before the
    // temporary folder is removed.
    UsbLog log{QString(), [this] { return now; }};
};

TEST_F(UsbLogTest, DayMarkAndLineAreExactBytes) {
    log.setPath(file);
    log.begin();
    // U+0416 needs its high byte, so a file written in a one-byte encoding could not match.
    log.write(u"Out: 0x55 \u0416"_s);
    const QByteArray expected = utf16le(u"\r\n"
                                        u"========== 17.06.2026 ==========\r\n"
                                        u"09:05:03.042 Out: 0x55 \u0416\r\n"_s);
    EXPECT_EQ(readFile(file), expected);
    // The length 2 is given because the second byte is a null, which would otherwise end the
    // literal.
    EXPECT_EQ(readFile(file).left(2), QByteArray("\r\0", 2)); // no byte-order mark
}

TEST_F(UsbLogTest, LinesAreAppendedToWhatIsThere) {
    {
        // The block closes the file, so its bytes are on disk before the log appends to them.
        QFile existing(file);
        ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
        existing.write(utf16le("earlier run\r\n"));
    }
    log.setPath(file);
    log.begin();
    log.write("a");
    now = now.addMSecs(1);
    log.write("b");
    EXPECT_EQ(readFile(file), utf16le("earlier run\r\n\r\n========== 17.06.2026 ==========\r\n"
                                      "09:05:03.042 a\r\n09:05:03.043 b\r\n"));
}

TEST_F(UsbLogTest, OnlyAnUpperCaseYSwitchesItOn) {
    struct Case {
        const char* setting;
        bool on;
    };
    // The first character alone decides: "Yes" is on, while " Y" is off because blanks are not
    // skipped.
    for (const Case& c :
         {Case{"Y", true}, Case{"Yes", true}, Case{"YES", true}, Case{"y", false},
          Case{"yes", false}, Case{"N", false}, Case{"", false}, Case{" Y", false}}) {
        SCOPED_TRACE(c.setting);
        // A file left by the case before would make an "off" case look as if it had written.
        QFile::remove(file);
        setting = QString::fromLatin1(c.setting);
        log.setPath(file);
        log.begin();
        log.write("line");
        EXPECT_EQ(log.enabled(), c.on);
        EXPECT_EQ(QFileInfo::exists(file), c.on);
    }
}

TEST_F(UsbLogTest, WithoutASettingItStaysOff) {
    UsbLog bare(file, [this] { return now; });
    bare.begin();
    bare.write("line");
    EXPECT_FALSE(bare.enabled());
    EXPECT_FALSE(QFileInfo::exists(file));
}

TEST_F(UsbLogTest, ANewDayStartsWithItsDayMark) {
    log.setPath(file);
    now = at(2026, 12, 31, 23, 59, 59, 500);
    log.begin();
    log.write("before");
    // Just 600 ms have passed: the change of date brings the mark, not the time elapsed.
    now = at(2027, 1, 1, 0, 0, 0, 100);
    log.write("after");
    log.write("again");
    EXPECT_EQ(readFile(file), utf16le("\r\n========== 31.12.2026 ==========\r\n"
                                      "23:59:59.500 before\r\n"
                                      "\r\n========== 01.01.2027 ==========\r\n"
                                      "00:00:00.100 after\r\n"
                                      "00:00:00.100 again\r\n"));
    // One read in begin() and one at "after"; "again" falls on the same day and adds none.
    EXPECT_EQ(settingReads, 2); // read again on the new day
}

TEST_F(UsbLogTest, TheFirstLineAfterMidnightGetsItsMarkEvenWithoutEarlierLines) {
    log.setPath(file);
    now = at(2026, 6, 17, 23, 59, 0, 0);
    log.begin();
    now = at(2026, 6, 18, 0, 1, 0, 0);
    log.write("first");
    EXPECT_EQ(readFile(file), utf16le("\r\n========== 17.06.2026 ==========\r\n"
                                      "\r\n========== 18.06.2026 ==========\r\n"
                                      "00:01:00.000 first\r\n"));
}

TEST_F(UsbLogTest, SwitchedOffOnTheNewDayNothingMoreIsWritten) {
    log.setPath(file);
    log.begin();
    setting = "N";
    // The "N" takes effect at the read on the new day, before the mark, so neither mark nor line
    // for the 18th appears.
    now = now.addDays(1);
    log.write("dropped");
    EXPECT_FALSE(log.enabled());
    EXPECT_EQ(readFile(file), utf16le("\r\n========== 17.06.2026 ==========\r\n"));
}

TEST_F(UsbLogTest, AnUnopenableFileDropsTheLines) {
    ASSERT_TRUE(QDir().mkpath(file)); // a folder where the file should be
    log.setPath(file);
    log.begin();
    // enabled() reports the setting, not whether the file could be opened.
    EXPECT_TRUE(log.enabled());
    log.write("dropped");
    now = now.addDays(1);
    log.write("dropped too");
    EXPECT_TRUE(QFileInfo(file).isDir());
    EXPECT_TRUE(QDir(file).isEmpty());
}

TEST_F(UsbLogTest, TheProgramsLogWritesThroughLogUSBWrite) {
    usbLog().setPath(file);
    usbLog().setSettingProvider([] { return QStringLiteral("Y"); });
    usbLog().begin();
    LogUSBWrite("hello");
    const QByteArray bytes = readFile(file);
    // This log is shared by the whole process, so it is switched off again: begin() without a
    // provider leaves it off. The bytes were read beforehand.
    usbLog().setSettingProvider({});
    usbLog().begin();
    usbLog().setPath({});
    // No clock is set here, so just the fixed text before the date and after the time is compared.
    EXPECT_TRUE(bytes.endsWith(utf16le(" hello\r\n"))) << bytes.toHex().toStdString();
    EXPECT_TRUE(bytes.startsWith(utf16le("\r\n========== ")));
}

} // namespace
