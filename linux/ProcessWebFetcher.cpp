/*
 * Runs one child process per transfer and turns its end into a single completion call. fetch() and
 * download() both go through run(), which starts the helper and collects its output only for a
 * fetch. The handlers of a transfer share one State: givenUp turns any later end into a failure,
 * and done lets only the first end count. The processes are direct children of the fetcher, which
 * is how the destructor finds them.
 */
#include "linux/ProcessWebFetcher.h"

#include "core/InterfaceThread.h"
#include "core/ModuleFile.h"

#include <QFileInfo>
#include <QMetaObject>
#include <QProcess>
#include <QTimer>
#include <memory>

ProcessWebFetcher::ProcessWebFetcher(QStringList candidates, QObject* parent)
    : QObject(parent), candidates_(std::move(candidates))
{
}

ProcessWebFetcher::~ProcessWebFetcher()
{
    for (QProcess* process : findChildren<QProcess*>(Qt::FindDirectChildrenOnly)) {
        // Disconnected before the kill: waitForFinished() emits finished, and run()'s handler
        // would then work on a fetcher that is being destroyed.
        QObject::disconnect(process, nullptr, this, nullptr);
        if (process->state() != QProcess::NotRunning) {
            // Killed: an interrupted download leaves the earlier file as it was.
            process->kill();
            process->waitForFinished();
        }
        delete process;
    }
}

QStringList ProcessWebFetcher::defaultCandidates()
{
    return helperFileCandidates(QStringLiteral(PLATTERLY_FETCH_FILE));
}

// Looks through the candidates anew for each transfer. An empty answer makes run() report a
// failure.
QString ProcessWebFetcher::helper() const
{
    for (const QString& candidate : candidates_) {
        const QFileInfo info(candidate);
        if (info.isFile() && info.isExecutable())
            return info.absoluteFilePath();
    }
    return {};
}

void ProcessWebFetcher::fetch(const QUrl& url, const FetchLimits& limits,
                              std::function<void(std::optional<QByteArray>)> completion)
{
    PLATTERLY_ASSERT_INTERFACE_THREAD();
    run(QStringLiteral("fetch"), url, limits, {}, true, std::move(completion));
}

void ProcessWebFetcher::download(const QUrl& url, const QString& path, const FetchLimits& limits,
                                 std::function<void(bool)> completion)
{
    PLATTERLY_ASSERT_INTERFACE_THREAD();
    // Success without captured output is an empty QByteArray, still a value; only a failure is
    // nullopt.
    run(QStringLiteral("download"), url, limits, {path}, false,
        [completion](std::optional<QByteArray> output) { completion(output.has_value()); });
}

void ProcessWebFetcher::run(const QString& mode, const QUrl& url, const FetchLimits& limits,
                            const QStringList& extra, bool capture,
                            std::function<void(std::optional<QByteArray>)> finish)
{
    struct State {
        QByteArray output;
        bool givenUp = false; // refused or past the deadline: whatever follows is a failure
        bool done = false;
    };
    auto state = std::make_shared<State>();
    // Always from the event loop, so never before the call has returned; dropped with the
    // fetcher.
    auto end = [this, state, finish](QProcess* process, bool ok) {
        if (state->done)
            return;
        state->done = true;
        // Deleted later, because this runs inside one of the process's own signals.
        if (process)
            process->deleteLater();
        std::optional<QByteArray> result;
        if (ok)
            result = std::move(state->output);
        QMetaObject::invokeMethod(
            this, [finish, result] { finish(result); }, Qt::QueuedConnection);
    };

    const QString program = helper();
    if (program.isEmpty())
        return end(nullptr, false);

    auto* process = new QProcess(this);
    process->setProgram(program);
    // The order is the helper's contract: mode, encoded URL, byte limit, time limit, then the
    // target path for a download.
    process->setArguments(QStringList{mode, url.toString(QUrl::FullyEncoded),
                                      QString::number(limits.maxBytes),
                                      QString::number(limits.timeout.count())} +
                          extra);
    // With no input to wait for, the helper reads end-of-file at once; its error text is discarded
    // rather than buffered.
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    if (!capture)
        process->setStandardOutputFile(QProcess::nullDevice());

    // Copied, as the caller's limits need not outlive this call.
    const qint64 maxBytes = limits.maxBytes;
    auto take = [process, state, maxBytes] {
        // Read even after giving up, so that late output does not pile up in the process's buffer.
        const QByteArray chunk = process->readAllStandardOutput();
        if (state->givenUp)
            return;
        state->output += chunk;
        // With a limit of 1000, exactly 1000 bytes pass and the 1001st fails the whole transfer.
        if (state->output.size() > maxBytes) {
            state->givenUp = true;
            state->output.clear();
            process->kill();
        }
    };
    connect(process, &QProcess::readyReadStandardOutput, this, take);
    connect(process, &QProcess::finished, this,
            [process, state, take, end](int code, QProcess::ExitStatus status) {
                // Takes the last bytes before judging, since they may be the ones that exceed the
                // limit and set givenUp.
                take();
                end(process, !state->givenUp && status == QProcess::NormalExit && code == 0);
            });
    connect(process, &QProcess::errorOccurred, this, [process, end](QProcess::ProcessError error) {
        // A helper that never started emits no finished; other errors, such as a crash, are left
        // to that signal.
        if (error == QProcess::FailedToStart)
            end(process, false);
    });
    // The helper keeps the time limit itself; this stops one that hangs regardless.
    QTimer::singleShot(limits.timeout + margin_, process, [process, state] {
        // Set before the kill, so finished reports a failure even if the helper ends with code 0
        // first.
        state->givenUp = true;
        process->kill();
    });
    // Started last: a failure to start may be signalled at once, and its handler must be
    // connected.
    process->start();
}
