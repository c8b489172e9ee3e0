/*
 * Helpers that let engine tests wait for and inspect what playback does: its log lines, its
 * end-of-track reports, the transport stopping, and a reference decode by the ffmpeg tool.
 * Captured log lines live in file-level variables, filled by a Qt message handler under a mutex
 * because messages can come from any thread. The waits poll through QTest::qWaitFor, which keeps
 * the event loop running so that queued events still arrive.
 */
#include "EngineTestSupport.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTest>
#include <QThread>
#include <algorithm>
#include <mutex>

namespace {
std::mutex logMutex;
QStringList logLines;
QtMessageHandler previousHandler = nullptr;

void captureAudioLog(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (context.category && qstrcmp(context.category, "platterly.audio") == 0) {
        std::lock_guard lock(logMutex);
        logLines << message;
    }
    if (previousHandler)
        previousHandler(type, context, message);
}
} // namespace

AudioLogCapture::AudioLogCapture()
{
    {
        std::lock_guard lock(logMutex);
        logLines.clear();
    }
    // The handler returned here is put back by the destructor. A second capture alive at once
    // would store captureAudioLog as its own predecessor, and each message would then call itself
    // without end.
    previousHandler = qInstallMessageHandler(captureAudioLog);
}

AudioLogCapture::~AudioLogCapture()
{
    qInstallMessageHandler(previousHandler);
}

QStringList AudioLogCapture::lines() const
{
    std::lock_guard lock(logMutex);
    return logLines;
}

bool AudioLogCapture::waitFor(const QString& text, int timeoutMs) const
{
    return QTest::qWaitFor(
        [&] {
            const QStringList now = lines();
            return std::any_of(now.cbegin(), now.cend(),
                               [&](const QString& line) { return line.contains(text); });
        },
        timeoutMs);
}

QByteArray ffmpegPcm(const QString& path, const char* format)
{
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {QStringLiteral("-nostdin"), QStringLiteral("-v"), QStringLiteral("error"),
                  QStringLiteral("-i"), path, QStringLiteral("-f"), QString::fromLatin1(format),
                  QStringLiteral("-")});
    // A failed start, a run over 60 seconds and a non-zero exit all give an empty array, so a
    // caller sees them as missing samples.
    if (!ffmpeg.waitForFinished(60000) || ffmpeg.exitCode() != 0)
        return {};
    return ffmpeg.readAllStandardOutput();
}

void EndRecorder::audioPlayerDidFinishPlaying(AudioPlayer& p, bool ok)
{
    ++reports;
    successfully = ok;
    player = &p;
    // Once false it stays false: a single report from another thread marks the whole recording.
    onInterfaceThread = onInterfaceThread && QThread::currentThread() == qApp->thread();
}

bool EndRecorder::waitForEnd(int timeoutMs) const
{
    return QTest::qWaitFor([this] { return reports > 0; }, timeoutMs);
}

void EngineTransportRig::add(const QStringList& paths)
{
    for (const QString& path : paths)
        bank.addObject(makeTrackRecord(path, {}, {}, {}));
}

bool EngineTransportRig::waitForStop(int timeoutMs)
{
    return QTest::qWaitFor([this] { return transport.state() == Transport::State::Stopped; },
                           timeoutMs);
}
