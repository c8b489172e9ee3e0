// The player as the user meets it.
//  - Launch: the built platterly binary started with an album document until its window is
//    shown with the album loaded, ready for Space (it quits there when PLATTERLY_QUIT_WHEN_SHOWN
//    is set). Wall time, median over the repetitions. Run it on a private session bus
//    (dbus-run-session), or a running player takes the album instead.
//  - Playing: the whole interface in this process plays an MP3 album through the sound server
//    (PULSE_SERVER or the session's): resident memory (counter "rss_MB") and CPU time as a share
//    of one core ("cpu_percent") over ten seconds of playing.
#include "app/Interface.h"
#include "core/AlbumList.h"
#include "documents/AlbumDocument.h"
#include "playback/Transport.h"
#include "window/TuneView.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <sys/resource.h>

namespace {
QTemporaryDir& workDir()
{
    static QTemporaryDir dir;
    return dir;
}

// An album document of MP3 tones, made once with the ffmpeg tool.
QString mp3Album(int tracks, double seconds)
{
    static QString made;
    if (!made.isEmpty())
        return made;
    TrackRecords records;
    for (int i = 1; i <= tracks; ++i) {
        const QString path = workDir().filePath(QStringLiteral("%1 tone.mp3").arg(i));
        QProcess ffmpeg;
        ffmpeg.start(QStringLiteral("ffmpeg"),
                     {QStringLiteral("-nostdin"), QStringLiteral("-v"), QStringLiteral("error"),
                      QStringLiteral("-y"), QStringLiteral("-f"), QStringLiteral("lavfi"),
                      QStringLiteral("-i"),
                      QStringLiteral("sine=frequency=%1:sample_rate=44100:duration=%2")
                          .arg(220 * i)
                          .arg(seconds),
                      QStringLiteral("-ac"), QStringLiteral("2"), QStringLiteral("-c:a"),
                      QStringLiteral("libmp3lame"), QStringLiteral("-b:a"), QStringLiteral("192k"),
                      path});
        ffmpeg.waitForFinished(-1);
        records << makeTrackRecord(path, QStringLiteral("Tone %1").arg(i), QStringLiteral("Bench"),
                                   QStringLiteral("Tones"));
    }
    made = workDir().filePath(QStringLiteral("Tones.album"));
    writeAlbumDocument(made, records);
    return made;
}

void Launch(benchmark::State& state)
{
    const QString album = mp3Album(12, 30);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("PLATTERLY_QUIT_WHEN_SHOWN"), QStringLiteral("1"));
    for (auto _ : state) {
        QProcess player;
        player.setProcessEnvironment(env);
        QElapsedTimer clock;
        clock.start();
        player.start(QStringLiteral(PLATTERLY_BINARY), {album});
        if (!player.waitForFinished(10000) || player.exitCode() != 0) {
            state.SkipWithError("the player did not start and quit");
            return;
        }
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
    }
}
BENCHMARK(Launch)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(15)
    ->ReportAggregatesOnly(true);

// Runs the event loop for that long.
void wait(int milliseconds)
{
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double residentMegabytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    return 0;
}

void Playing(benchmark::State& state)
{
    const QString album = mp3Album(12, 30);
    Interface ui;
    ui.show();
    ui.delegate().openFile(album);
    wait(200);
    if (ui.bank().count() == 0) {
        state.SkipWithError("the album did not load");
        return;
    }
    ui.tuneView().playPauseAction()->trigger();
    wait(2000); // past the start
    double rss = 0, cpu = 0;
    for (auto _ : state) {
        const double cpuBefore = cpuSeconds();
        QElapsedTimer clock;
        clock.start();
        wait(10000);
        cpu = (cpuSeconds() - cpuBefore) / (double(clock.elapsed()) / 1000.0) * 100.0;
        rss = residentMegabytes();
        state.SetIterationTime(double(clock.elapsed()) / 1000.0);
    }
    if (ui.tuneView().transport()->state() != Transport::State::Playing)
        state.SkipWithError("the album did not play");
    state.counters["rss_MB"] = rss;
    state.counters["cpu_percent"] = cpu;
}
BENCHMARK(Playing)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);
} // namespace

int main(int argc, char** argv)
{
    // A private home: opening the album notes it among the recent documents.
    QTemporaryDir home;
    qputenv("HOME", QFile::encodeName(home.path()));
    for (const char* name :
         {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"})
        qunsetenv(name);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral(PLATTERLY_NAME));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
