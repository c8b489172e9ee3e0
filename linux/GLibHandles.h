/*
 * Pairs each GLib type with its own release function and wraps the pair in a unique_ptr alias. A
 * unique_ptr skips its deleter when it holds null, so a failed call's result can be stored
 * directly.
 */
#pragma once

#include <glib.h>
#include <memory>

// Owners of what GLib hands out.
namespace glib {

struct Free {
    void operator()(gpointer memory) const { g_free(memory); }
};
struct StrvFree {
    void operator()(gchar** strings) const { g_strfreev(strings); }
};
struct ErrorFree {
    void operator()(GError* error) const { g_error_free(error); }
};
struct BookmarkFileFree {
    void operator()(GBookmarkFile* file) const { g_bookmark_file_free(file); }
};

using String = std::unique_ptr<gchar, Free>;
using Strv = std::unique_ptr<gchar*, StrvFree>;
using Error = std::unique_ptr<GError, ErrorFree>;
using BookmarkFile = std::unique_ptr<GBookmarkFile, BookmarkFileFree>;

} // namespace glib
