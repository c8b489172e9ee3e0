/*
 * Starts one unzip child for each call and runs the completion once, from whichever signal ends
 * it. The completion carries no result: success, a failing exit code, a kill at the time-out and a
 * program that never started look alike to the caller.
 */
#include "linux/InfoZipUnpacker.h"

#include <QProcess>
#include <QTimer>
#include <memory>
#include <unistd.h>

namespace {
constexpr std::chrono::minutes unzipTimeout{5};
}

void InfoZipUnpacker::unzip(const QString& archive, const QString& folder,
                            std::function<void()> completion)
{
    auto* process = new QProcess(this);
    process->setProgram(QStringLiteral("/usr/bin/unzip"));
    process->setArguments({QStringLiteral("-o"), QStringLiteral("-d"), folder, archive});
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    // Without a controlling terminal an encrypted entry is skipped instead of prompted for.
    process->setChildProcessModifier([] { ::setsid(); });

    auto done = std::make_shared<bool>(false);
    auto finish = [process, done, completion] {
        if (*done)
            return;
        *done = true;
        process->deleteLater();
        completion();
    };
    connect(process, &QProcess::finished, this, finish);
    // A process that fails to start emits no finished signal. Other errors, such as the crash
    // reported after a kill, are left to finished.
    connect(process, &QProcess::errorOccurred, this, [finish](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            finish();
    });
    QTimer::singleShot(unzipTimeout, process, [process] { process->kill(); });
    process->start();
}
