#pragma once

#include <QByteArray>
#include <QString>

// A null sink of the test's own on the sound server, the default for this process's new
// streams (PULSE_SINK) while it lives, so that other tests playing on the server at the same
// time are not heard here, nor this one there. Its monitor gives back what it played.
class NullSink {
public:
    NullSink();
    ~NullSink();
    NullSink(const NullSink&) = delete;
    NullSink& operator=(const NullSink&) = delete;

    bool isLoaded() const { return !module_.isEmpty(); }
    QString monitor() const { return name_ + QStringLiteral(".monitor"); }

private:
    QString name_;
    QString module_;
    QByteArray saved_; // PULSE_SINK before
};
