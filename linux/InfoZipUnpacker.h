#pragma once

#include "updater/UpdateServices.h"

#include <QObject>

// Info-ZIP's unzip as a child process: "/usr/bin/unzip -o -d FOLDER ARCHIVE". The process
// runs in a session of its own, without a terminal to prompt on, and is killed after a
// time-out, so a hostile archive can neither hang it nor the installer.
class InfoZipUnpacker : public QObject, public Unpacker {
public:
    explicit InfoZipUnpacker(QObject* parent = nullptr) : QObject(parent) {}

    void unzip(const QString& archive, const QString& folder,
               std::function<void()> completion) override;
};
