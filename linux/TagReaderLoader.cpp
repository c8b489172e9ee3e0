/*
 * Loads the tag module when a read first needs it and unloads it after a quiet spell. A read holds
 * a Use, which calls acquire at its start and release at its end; the busy count between them
 * keeps the readers and their module in place while the read runs without the mutex. The last
 * release has idleTimer_ started, and unloadWhenIdle unloads once idle_ has passed since the last
 * use. Changes to the readers, the count and the flags are made under mutex_.
 */
#include "linux/TagReaderLoader.h"

#include "core/ModuleFile.h"
#include "linux/TagModule.h"

#include <dlfcn.h>

class TagReaderLoader::Use {
public:
    explicit Use(const TagReaderLoader& owner) : owner_(owner), reader_(owner.acquire()) {}
    ~Use() { owner_.release(); }
    // A copy would release twice for one acquire and let the module go during a read.
    Use(const Use&) = delete;
    Use& operator=(const Use&) = delete;
    const MetadataSource* reader() const { return reader_; }

private:
    const TagReaderLoader& owner_;
    const MetadataSource* reader_;
};

TagReaderLoader::TagReaderLoader(QStringList candidates, std::chrono::milliseconds idle)
    : candidates_(std::move(candidates)), idle_(idle)
{
    idleTimer_.setSingleShot(true);
    preparer_.setMaxThreadCount(1);
    QObject::connect(&idleTimer_, &QTimer::timeout, [this] { unloadWhenIdle(); });
}

TagReaderLoader::~TagReaderLoader()
{
    // Waits before locking, because the prepare job takes mutex_ itself and could not finish
    // otherwise.
    preparer_.waitForDone();
    const std::lock_guard lock(mutex_);
    unloadLocked();
}

QStringList TagReaderLoader::defaultCandidates()
{
    return helperFileCandidates(QStringLiteral(PLATTERLY_TAG_FILE));
}

MetadataSource::Tags TagReaderLoader::read(const QString& path, bool wantArtwork,
                                           bool wantLength) const
{
    const Use use(*this);
    return use.reader() ? use.reader()->read(path, wantArtwork, wantLength) : Tags{};
}

std::int64_t TagReaderLoader::length(const QString& path) const
{
    const Use use(*this);
    return use.reader() ? use.reader()->length(path) : -1;
}

EmbeddedLyrics TagReaderLoader::embeddedLyrics(const QString& path) const
{
    const Use use(*this);
    // Set with the reader, and kept while a read is under way.
    return use.reader() && lyricsReader_ ? lyricsReader_->embeddedLyrics(path) : EmbeddedLyrics{};
}

void TagReaderLoader::prepare() const
{
    {
        const std::lock_guard lock(mutex_);
        if (reader_ || failed_ || preparing_)
            return;
        preparing_ = true;
    }
    preparer_.start([this] {
        // Loads the module merely by existing; its release then starts the idle countdown.
        const Use use(*this);
        // Declared after use, so it is destroyed first and the mutex is free when release locks
        // it.
        const std::lock_guard lock(mutex_);
        preparing_ = false;
    });
}

bool TagReaderLoader::isLoaded() const
{
    const std::lock_guard lock(mutex_);
    return reader_ != nullptr;
}

const MetadataSource* TagReaderLoader::acquire() const
{
    const std::lock_guard lock(mutex_);
    // Counted even if loading fails, since the destructor of Use calls release regardless.
    ++busy_;
    if (reader_ || failed_)
        return reader_.get();
    const ModuleFile module = openModuleFile(candidates_, PLATTERLY_TAG_ENTRY);
    if (module.handle) {
        reader_.reset(reinterpret_cast<TagReaderMaker>(module.entry)(PLATTERLY_VERSION));
        if (reader_) {
            // The lyrics entry is optional: without it tags are still read, and embeddedLyrics
            // returns nothing.
            if (auto lyrics = reinterpret_cast<LyricsReaderMaker>(
                    dlsym(module.handle, PLATTERLY_LYRICS_ENTRY)))
                lyricsReader_.reset(lyrics(PLATTERLY_VERSION));
            module_ = module.handle;
            return reader_.get();
        }
        dlclose(module.handle);
    }
    // Said once: every later read would fail the same way.
    failed_ = true;
    qWarning("Platterly: tags cannot be read, the tag module could not be loaded: %s",
             qPrintable(module.handle ? QStringLiteral("not of version " PLATTERLY_VERSION)
                                      : module.error));
    return nullptr;
}

void TagReaderLoader::release() const
{
    const std::lock_guard lock(mutex_);
    lastUse_ = std::chrono::steady_clock::now();
    if (--busy_ > 0 || !reader_ || idleCheckPosted_)
        return;
    // One post per quiet moment, not per file: a drop reads thousands.
    idleCheckPosted_ = true;
    // Posted rather than called, because a QTimer must be started in its own thread and release
    // also runs on the preparer's.
    mailbox_.post([this] { idleTimer_.start(idle_); });
}

void TagReaderLoader::unloadWhenIdle()
{
    const std::lock_guard lock(mutex_);
    idleCheckPosted_ = false;
    if (busy_ > 0 || !reader_)
        return; // the read under way posts again when it ends
    const auto quiet = std::chrono::steady_clock::now() - lastUse_;
    // The module was used while the timer ran, so only the rest is waited for: with 10 seconds of
    // idle time and a last use 4 seconds ago, 6 more.
    if (quiet < idle_) {
        idleCheckPosted_ = true;
        idleTimer_.start(std::chrono::duration_cast<std::chrono::milliseconds>(idle_ - quiet));
        return;
    }
    unloadLocked();
}

void TagReaderLoader::unloadLocked()
{
    // The caller holds mutex_. The readers go before dlclose, since their destructors are code
    // inside the module.
    lyricsReader_.reset();
    reader_.reset();
    if (module_)
        dlclose(module_);
    module_ = nullptr;
}
