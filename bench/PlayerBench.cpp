// The player as the user meets it: the built platterly binary, in a process of its own, on the
// session bus (run it under dbus-run-session, or a running player takes the album instead).
//  - Launch: started with an album document until its window is shown with the album loaded
//    (wall time, median over the repetitions), and until the audio engine is loaded behind it
//    (counter "ready_ms"); the player reports both and quits when PLATTERLY_QUIT_WHEN_SHOWN is set.
//  - Playing: started with an MP3 album and told to play over its desktop media controls, through
//    the sound server (PULSE_SERVER or the session's): its resident memory (counter "rss_MB") and
//    CPU time as a share of one core ("cpu_percent") over ten seconds of playing.
#include "core/TrackRecord.h"
#include "documents/AlbumDocument.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <memory>
#include <unistd.h>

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

QProcessEnvironment playerEnvironment()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    return env;
}

// Reads the player's next report line, up to the deadline.
QByteArray nextLine(QProcess& player, int milliseconds)
{
    QElapsedTimer clock;
    clock.start();
    while (!player.canReadLine()) {
        const int left = milliseconds - int(clock.elapsed());
        if (left <= 0 || !player.waitForReadyRead(left))
            return {};
    }
    return player.readLine().trimmed();
}

void Launch(benchmark::State& state)
{
    const QString album = mp3Album(12, 30);
    QProcessEnvironment env = playerEnvironment();
    env.insert(QStringLiteral("PLATTERLY_QUIT_WHEN_SHOWN"), QStringLiteral("1"));
    double ready = 0;
    for (auto _ : state) {
        QProcess player;
        player.setProcessEnvironment(env);
        player.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QElapsedTimer clock;
        clock.start();
        player.start(QStringLiteral(PLATTERLY_BINARY), {album});
        if (nextLine(player, 10000) != "shown") {
            state.SkipWithError("the player did not show its window");
            return;
        }
        const double shown = double(clock.nsecsElapsed()) / 1e9;
        if (nextLine(player, 10000) != "ready" || !player.waitForFinished(10000)) {
            state.SkipWithError("the player did not load its audio engine");
            return;
        }
        ready = double(clock.nsecsElapsed()) / 1e6;
        state.SetIterationTime(shown);
    }
    state.counters["ready_ms"] = ready;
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

// The player's CPU seconds so far, and its resident memory.
double cpuSeconds(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray line = stat.readAll();
    // Fields after the command name, which may hold spaces: utime and stime are 14 and 15.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return 0;
    return (fields.at(11).toDouble() + fields.at(12).toDouble()) / double(sysconf(_SC_CLK_TCK));
}

double residentMegabytes(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    return 0;
}

// The player's desktop media controls, once it has published them.
std::unique_ptr<QDBusInterface> mediaControls(int milliseconds)
{
    QElapsedTimer clock;
    clock.start();
    const QString name = QStringLiteral("org.mpris.MediaPlayer2.platterly");
    while (clock.elapsed() < milliseconds) {
        if (QDBusConnection::sessionBus().interface()->isServiceRegistered(name))
            return std::make_unique<QDBusInterface>(
                name, QStringLiteral("/org/mpris/MediaPlayer2"),
                QStringLiteral("org.mpris.MediaPlayer2.Player"));
        wait(20);
    }
    return nullptr;
}

void Playing(benchmark::State& state)
{
    const QString album = mp3Album(12, 30);
    QProcess player;
    player.setProcessEnvironment(playerEnvironment());
    player.setProcessChannelMode(QProcess::ForwardedChannels);
    player.start(QStringLiteral(PLATTERLY_BINARY), {album});
    const auto controls = mediaControls(10000);
    if (!controls) {
        state.SkipWithError("the player published no media controls");
        return;
    }
    controls->call(QStringLiteral("Play"));
    wait(2000); // past the start
    const qint64 pid = player.processId();
    double rss = 0, cpu = 0;
    for (auto _ : state) {
        const double cpuBefore = cpuSeconds(pid);
        QElapsedTimer clock;
        clock.start();
        wait(10000);
        cpu = (cpuSeconds(pid) - cpuBefore) / (double(clock.elapsed()) / 1000.0) * 100.0;
        rss = residentMegabytes(pid);
        state.SetIterationTime(double(clock.elapsed()) / 1000.0);
    }
    if (controls->property("PlaybackStatus").toString() != QStringLiteral("Playing"))
        state.SkipWithError("the album did not play");
    player.terminate();
    player.waitForFinished(5000);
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
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
