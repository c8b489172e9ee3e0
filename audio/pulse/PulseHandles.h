#pragma once

#include <memory>
#include <pulse/pulseaudio.h>

// Owners of the sound server client's objects. Those that the main loop's thread also uses
// (context, stream, operation) must be reset under pulse::MainloopLock.
namespace pulse {

struct MainloopFree {
    // Stops the loop's thread first; a loop that never started just goes.
    void operator()(pa_threaded_mainloop* mainloop) const
    {
        pa_threaded_mainloop_stop(mainloop);
        pa_threaded_mainloop_free(mainloop);
    }
};
struct ContextUnref {
    void operator()(pa_context* context) const
    {
        pa_context_set_state_callback(context, nullptr, nullptr);
        pa_context_disconnect(context);
        pa_context_unref(context);
    }
};
struct StreamUnref {
    void operator()(pa_stream* stream) const
    {
        pa_stream_set_state_callback(stream, nullptr, nullptr);
        pa_stream_set_write_callback(stream, nullptr, nullptr);
        pa_stream_disconnect(stream);
        pa_stream_unref(stream);
    }
};
struct OperationUnref {
    void operator()(pa_operation* operation) const { pa_operation_unref(operation); }
};
struct ProplistFree {
    void operator()(pa_proplist* proplist) const { pa_proplist_free(proplist); }
};

using Mainloop = std::unique_ptr<pa_threaded_mainloop, MainloopFree>;
using Context = std::unique_ptr<pa_context, ContextUnref>;
using Stream = std::unique_ptr<pa_stream, StreamUnref>;
using Operation = std::unique_ptr<pa_operation, OperationUnref>;
using Proplist = std::unique_ptr<pa_proplist, ProplistFree>;

// Drops our reference to an operation we do not follow.
inline void forget(pa_operation* operation)
{
    Operation dropped(operation);
}

} // namespace pulse
