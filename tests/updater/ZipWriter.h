#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// Writes small zip archives with stored (uncompressed) entries, so a test can put any name
// in an archive, "../" and links included.
class ZipWriter {
public:
    void addFile(const QByteArray& name, const QByteArray& data, unsigned mode = 0644);
    void addFolder(const QByteArray& name); // name ends in "/"
    void addLink(const QByteArray& name, const QByteArray& target);
    QByteArray bytes() const;

private:
    struct Entry {
        QByteArray name;
        QByteArray data;
        unsigned mode;
    };
    QList<Entry> entries_;
};
