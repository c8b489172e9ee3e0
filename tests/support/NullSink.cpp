/*
 * Loads a null sink through pactl and points PULSE_SINK at it, then undoes both on destruction.
 * The process id in the name keeps test processes running side by side apart.
 */
#include "support/NullSink.h"

#include <QCoreApplication>
#include <QProcess>

NullSink::NullSink()
    : name_(QStringLiteral("platterly_test_%1").arg(QCoreApplication::applicationPid()))
{
    QProcess pactl;
    pactl.start(QStringLiteral("pactl"),
                {QStringLiteral("load-module"), QStringLiteral("module-null-sink"),
                 QStringLiteral("sink_name=") + name_, QStringLiteral("rate=48000")});
    // Leaving module_ empty marks the failure: isLoaded() is false and the destructor touches
    // nothing.
    if (!pactl.waitForFinished(10000) || pactl.exitCode() != 0)
        return;
    module_ = QString::fromUtf8(pactl.readAllStandardOutput()).trimmed();
    saved_ = qgetenv("PULSE_SINK");
    qputenv("PULSE_SINK", name_.toUtf8());
}

NullSink::~NullSink()
{
    if (module_.isEmpty())
        return;
    // Null means the variable was unset, which differs from set but empty.
    if (saved_.isNull())
        qunsetenv("PULSE_SINK");
    else
        qputenv("PULSE_SINK", saved_);
    QProcess::execute(QStringLiteral("pactl"), {QStringLiteral("unload-module"), module_});
}
