// The reference for the drop benchmark: a plain single-threaded loop that reads the title,
// artist and album of every MP3 (or files of another extension) under a folder with TagLib,
// as simply as it can be done. Prints the number of files and the seconds it took.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <taglib/fileref.h>
#include <taglib/tag.h>

int main(int argc, char* argv[])
{
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: %s FOLDER [.EXTENSION]\n", argv[0]);
        return 2;
    }
    const std::filesystem::path extension(argc == 3 ? argv[2] : ".mp3");
    const auto start = std::chrono::steady_clock::now();
    std::size_t files = 0, chars = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(argv[1])) {
        if (!entry.is_regular_file() || entry.path().extension() != extension)
            continue;
        TagLib::FileRef file(entry.path().c_str(), false);
        if (const TagLib::Tag* tag = file.tag())
            chars += tag->title().size() + tag->artist().size() + tag->album().size();
        ++files;
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%zu %.6f %zu\n", files, seconds, chars);
    return 0;
}
