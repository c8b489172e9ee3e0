// openWithFfmpeg() for the engine module: FFmpeg comes in as a module of its own, beside this
// one, the first time a file needs it, and stays.
#include "audio/ffmpeg/FfmpegModule.h"

#include <QFileInfo>
#include <dlfcn.h>

namespace {

struct Loaded {
    FfmpegOpener open = nullptr;
    QString error;
};

Loaded load()
{
    Dl_info self{};
    if (!dladdr(reinterpret_cast<const void*>(&openWithFfmpeg), &self) || !self.dli_fname)
        return {nullptr, QStringLiteral("the engine module's own path is unknown")};
    const QString dir = QFileInfo(QString::fromLocal8Bit(self.dli_fname)).absolutePath();
    const QByteArray file = QFile::encodeName(dir + QStringLiteral("/" PLATTERLY_FFMPEG_FILE));
    // Local: FFmpeg's symbols and ours stay apart.
    void* module = dlopen(file.constData(), RTLD_NOW | RTLD_LOCAL);
    if (!module)
        return {nullptr, QString::fromLocal8Bit(dlerror())};
    const auto entry = reinterpret_cast<FfmpegModuleEntry>(dlsym(module, PLATTERLY_FFMPEG_ENTRY));
    FfmpegOpener open = entry ? entry(PLATTERLY_VERSION) : nullptr;
    if (!open)
        return {nullptr,
                QString::fromLocal8Bit(file) +
                    QStringLiteral(": not a decoder module of version " PLATTERLY_VERSION)};
    return {open, {}};
}

// Loaded once, by whichever thread asks first; the others wait for it.
const Loaded& loaded()
{
    static const Loaded module = load();
    return module;
}

} // namespace

AudioResult<std::unique_ptr<Decoder>> openWithFfmpeg(const QString& path)
{
    if (!loaded().open)
        return AudioError{QStringLiteral("load FFmpeg"), loaded().error};
    return loaded().open(path);
}

void prepareFfmpeg()
{
    loaded();
}
