#pragma once

#include "core/Mailbox.h"
#include "editing/MetadataSource.h"
#include "playback/LyricsSource.h"

#include <QStringList>
#include <QThreadPool>
#include <QTimer>
#include <chrono>
#include <memory>
#include <mutex>

// Tags and lyrics through the tag module (TagLib), which is loaded by the first read that needs it,
// on that reader's thread, and unloaded once no read has come for `idle`. A launch does not pay for
// the tag library, and a player that just plays does not keep it.
//
// Made and destroyed on the interface thread, after everything that reads through it; read()
// and length() may be called from any thread, as MetadataSource allows.
class TagReaderLoader final : public MetadataSource, public EmbeddedLyricsSource {
public:
    explicit TagReaderLoader(QStringList candidates = defaultCandidates(),
                             std::chrono::milliseconds idle = std::chrono::seconds(3));
    ~TagReaderLoader() override;
    TagReaderLoader(const TagReaderLoader&) = delete;
    TagReaderLoader& operator=(const TagReaderLoader&) = delete;

    // Where an installed player or an update bundle keeps the module, and next to the
    // executable (the build tree).
    static QStringList defaultCandidates();

    // A module that cannot be loaded reads every file as untagged, of unknown length.
    Tags read(const QString& path, bool wantArtwork, bool wantLength) const override;
    std::int64_t length(const QString& path) const override;
    // No lyrics from a module that cannot be loaded. Thread-safe, as read() is.
    EmbeddedLyrics embeddedLyrics(const QString& path) const override;
    // Loads the module on a thread of its own; it goes again after `idle` unless read.
    void prepare() const override;

    bool isLoaded() const;

private:
    class Use; // a read under way: the module stays while one is
    const MetadataSource* acquire() const;
    void release() const;
    void unloadWhenIdle();
    void unloadLocked(); // with mutex_ held and nothing reading

    const QStringList candidates_;
    const std::chrono::milliseconds idle_;
    mutable std::mutex mutex_;
    mutable void* module_ = nullptr;
    mutable std::unique_ptr<MetadataSource> reader_;
    mutable std::unique_ptr<EmbeddedLyricsSource> lyricsReader_; // with reader_
    mutable int busy_ = 0;
    mutable bool failed_ = false;
    mutable bool idleCheckPosted_ = false;
    mutable bool preparing_ = false;
    mutable std::chrono::steady_clock::time_point lastUse_;
    mutable Mailbox mailbox_; // "a read ended", to the interface thread
    mutable QTimer idleTimer_;
    mutable QThreadPool preparer_; // one thread, waited for before the module goes
};
