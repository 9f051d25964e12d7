#include "model/recovery.h"

#include "model/projectfile.h"
#include "platform/inifile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSaveFile>

#include <algorithm>

namespace {

const QString Section = QStringLiteral("Recovery");
const QString Prefix = QStringLiteral("recovery-");
// More slots than copies anyone runs at once; a folder full of them is left alone.
constexpr int MaxSlots = 64;

QString lockPath(const QString& base) {
    return base + QStringLiteral(".lock");
}
QString projectPath(const QString& base) {
    return base + QStringLiteral(".vrk12");
}
QString infoPath(const QString& base) {
    return base + QStringLiteral(".ini");
}

std::unique_ptr<QLockFile> lockOf(const QString& base) {
    auto lock = std::make_unique<QLockFile>(lockPath(base));
    // A run may last for weeks: only a gone owner frees its slot, never the lock's age.
    lock->setStaleLockTime(0);
    return lock;
}

RecoveryInfo readInfo(const QString& base) {
    IniFile ini(infoPath(base));
    ini.load();
    RecoveryInfo info;
    info.projectFile = ini.readString(Section, QStringLiteral("File"), QString());
    info.left = ini.readInteger(Section, QStringLiteral("Left"), 0);
    info.top = ini.readInteger(Section, QStringLiteral("Top"), 0);
    info.right = ini.readInteger(Section, QStringLiteral("Right"), 0);
    info.bottom = ini.readInteger(Section, QStringLiteral("Bottom"), 0);
    info.written =
        QDateTime::fromString(ini.readString(Section, QStringLiteral("Written"), {}), Qt::ISODate);
    if (!info.written.isValid())
        info.written = QFileInfo(projectPath(base)).lastModified();
    return info;
}

bool writeInfo(const QString& base, const RecoveryInfo& info) {
    IniFile ini(QString(), IniFile::Encoding::Utf8);
    ini.writeString(Section, QStringLiteral("File"), info.projectFile);
    ini.writeInteger(Section, QStringLiteral("Left"), info.left);
    ini.writeInteger(Section, QStringLiteral("Top"), info.top);
    ini.writeInteger(Section, QStringLiteral("Right"), info.right);
    ini.writeInteger(Section, QStringLiteral("Bottom"), info.bottom);
    ini.writeString(Section, QStringLiteral("Written"),
                    QDateTime::currentDateTime().toString(Qt::ISODate));
    QSaveFile file(infoPath(base));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QByteArray bytes = ini.toBytes();
    return file.write(bytes) == bytes.size() && file.commit();
}

// True when nobody runs in the slot: its lock can be taken (and is given back at once).
bool ownerGone(const QString& base) {
    auto lock = lockOf(base);
    if (!lock->tryLock(0))
        return false;
    lock->unlock();
    return true;
}

} // namespace

RecoveryStore::RecoveryStore(const QString& folder)
    : folder_(folder.endsWith(u'/') ? folder : folder + u'/') {}

RecoveryStore::~RecoveryStore() = default;

bool RecoveryStore::takeSlot() {
    if (lock_)
        return true;
    if (!QDir().mkpath(folder_))
        return false;
    for (int n = 1; n <= MaxSlots; ++n) {
        const QString base = folder_ + Prefix + QString::number(n);
        auto lock = lockOf(base);
        if (!lock->tryLock(0))
            continue;
        // A slot left behind by a run that has gone waits to be offered; never write over it.
        if (QFileInfo::exists(projectPath(base))) {
            lock->unlock();
            continue;
        }
        base_ = base;
        lock_ = std::move(lock);
        return true;
    }
    return false;
}

bool RecoveryStore::write(const Archive& archive, const QByteArray& comments,
                          const RecoveryInfo& info) {
    if (!takeSlot())
        return false;
    // The description first: the project file's presence is what makes a slot worth offering.
    if (!writeInfo(base_, info))
        return false;
    return writeProjectFile(projectPath(base_), archive, comments);
}

void RecoveryStore::remove() {
    if (base_.isEmpty())
        return;
    QFile::remove(projectPath(base_));
    QFile::remove(infoPath(base_));
}

bool RecoveryStore::hasCopy() const {
    return !base_.isEmpty() && QFileInfo::exists(projectPath(base_));
}

QList<RecoverySlot> RecoveryStore::leftBehind() const {
    QList<RecoverySlot> found;
    const QStringList files =
        QDir(folder_).entryList({Prefix + QStringLiteral("*.vrk12")}, QDir::Files);
    for (const QString& name : files) {
        const QString base = folder_ + name.chopped(6);
        if (base == base_ || !ownerGone(base))
            continue;
        RecoverySlot slot;
        slot.base = base;
        slot.info = readInfo(base);
        // The counts for the question, from the header alone: a damaged file is still listed
        // (and explained when it is read).
        QFile f(projectPath(base));
        if (f.open(QIODevice::ReadOnly)) {
            const QByteArray head = f.read(ProjectHeaderSize);
            if (head.size() == ProjectHeaderSize) {
                uint32_t d = 0;
                for (int i = 3; i >= 0; --i)
                    d = (d << 8) | uint8_t(head[20 + i]);
                slot.recordCount = d / RecordBytes;
            }
        }
        found << slot;
    }
    std::sort(found.begin(), found.end(), [](const RecoverySlot& a, const RecoverySlot& b) {
        return a.info.written > b.info.written;
    });
    return found;
}

bool RecoveryStore::read(const RecoverySlot& slot, Archive& archive, QByteArray& comments) const {
    if (!ownerGone(slot.base))
        return false;
    const ProjectReadResult r = readProjectFile(projectPath(slot.base), archive);
    if (!r.ok())
        return false;
    comments = r.comments;
    return true;
}

void RecoveryStore::discard(const RecoverySlot& slot) const {
    if (!ownerGone(slot.base))
        return;
    QFile::remove(projectPath(slot.base));
    QFile::remove(infoPath(slot.base));
    QFile::remove(lockPath(slot.base));
}
