#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>
#include <map>

// A temporary HOME with its own XDG folders for the life of a test; the earlier
// environment comes back afterwards.
class TempHome {
public:
    TempHome();
    ~TempHome();
    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;

    QString path() const { return dir_.path(); }
    // A path inside the temporary home.
    QString file(const QString& relative) const { return dir_.filePath(relative); }

private:
    QTemporaryDir dir_;
    std::map<QByteArray, QByteArray> saved_;
};
