#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// The files where the player keeps its own state between sessions, each by a plain name
// ("resume"). It exists so that what is recorded and what is restored is plain logic, tested
// without the file system.
//
// Interface thread only; neither call waits for the disk to take a write.
class StateStore {
public:
    virtual ~StateStore() = default;
    // The bytes last saved; nullopt when there are none or they cannot be read.
    virtual std::optional<QByteArray> load(const QString& name) const = 0;
    // Replaces the bytes as a whole: a crash in between leaves the old ones or the new ones.
    // False when they cannot be written.
    virtual bool save(const QString& name, const QByteArray& bytes) = 0;
};
