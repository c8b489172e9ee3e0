#pragma once

#include "updater/UpdateServices.h"

#include <QObject>
#include <QStringList>
#include <chrono>

class QProcess;

// Each transfer runs in the helper executable platterly-fetch (linux/platterly_fetch.cpp), a
// child process with Qt Network, so that the network and TLS libraries are never loaded into
// the player and its resident memory. The helper's arguments are a list, never a command line.
//
// Interface thread only. Children are watched from the event loop; a child that outlives the
// transfer's time limit by the deadline margin is killed, one that sends more than the limit
// is refused and killed. Destroying the fetcher kills its children, and no completion runs
// afterwards.
class ProcessWebFetcher : public QObject, public WebFetcher {
public:
    // Helper executables to try in order; the first executable file is the helper.
    explicit ProcessWebFetcher(QStringList candidates = defaultCandidates(),
                               QObject* parent = nullptr);
    ~ProcessWebFetcher() override;

    // Where an installed player or an update bundle keeps the helper (beside the audio
    // engine), and next to the executable (the build tree).
    static QStringList defaultCandidates();

    // Time a helper gets beyond the transfer's own limit (which it keeps itself) for starting
    // and ending.
    void setDeadlineMargin(std::chrono::milliseconds margin) { margin_ = margin; }

    void fetch(const QUrl& url, const FetchLimits& limits,
               std::function<void(std::optional<QByteArray>)> completion) override;
    void download(const QUrl& url, const QString& path, const FetchLimits& limits,
                  std::function<void(bool)> completion) override;

private:
    // Runs the helper in `mode` with `extra` arguments; `finish` gets its standard output when
    // it ended well (capturing at most `limits.maxBytes` when `capture`), or none.
    void run(const QString& mode, const QUrl& url, const FetchLimits& limits,
             const QStringList& extra, bool capture,
             std::function<void(std::optional<QByteArray>)> finish);
    QString helper() const;

    QStringList candidates_;
    std::chrono::milliseconds margin_{std::chrono::seconds(10)};
};
