#include "audio/pulse/PulseConnection.h"

#include <vector>

namespace pulse {

AudioError error(pa_context* context, const char* what)
{
    const int code = context ? pa_context_errno(context) : PA_ERR_UNKNOWN;
    return {QString::fromUtf8(what), QString::fromUtf8(pa_strerror(code))};
}

} // namespace pulse

PulseConnection::PulseConnection()
{
    mainloop_.reset(pa_threaded_mainloop_new());
    if (!mainloop_)
        return;
    const pulse::Proplist props(pa_proplist_new());
    pa_proplist_sets(props.get(), PA_PROP_APPLICATION_NAME, PLATTERLY_NAME);
    pa_proplist_sets(props.get(), PA_PROP_APPLICATION_ID, PLATTERLY_APP_ID);
    pa_proplist_sets(props.get(), PA_PROP_APPLICATION_VERSION, PLATTERLY_VERSION);
    context_.reset(pa_context_new_with_proplist(pa_threaded_mainloop_get_api(mainloop()),
                                                PLATTERLY_NAME, props.get()));
    if (!context_)
        return;
    pa_context_set_state_callback(context(), &PulseConnection::contextChanged, this);
    if (pa_threaded_mainloop_start(mainloop()) < 0)
        return;
    pulse::MainloopLock lock(mainloop());
    state_ = State::Connecting;
    // No autospawn: starting a daemon could take long, and the desktop runs its own.
    if (pa_context_connect(context(), nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
        state_ = State::Failed;
}

PulseConnection::~PulseConnection()
{
    if (context_) {
        pulse::MainloopLock lock(mainloop());
        context_.reset();
    }
    // Then the main loop, stopped and freed with its member.
}

int PulseConnection::addListener(Listener listener)
{
    listeners_.emplace(++nextListener_, std::move(listener));
    return nextListener_;
}

void PulseConnection::removeListener(int id)
{
    listeners_.erase(id);
}

void PulseConnection::contextChanged(pa_context* context, void* data)
{
    auto* self = static_cast<PulseConnection*>(data);
    State state = State::Connecting;
    switch (pa_context_get_state(context)) {
    case PA_CONTEXT_READY:
        state = State::Ready;
        break;
    case PA_CONTEXT_FAILED:
    case PA_CONTEXT_TERMINATED:
        state = State::Failed;
        break;
    default:
        break;
    }
    if (self->state_.exchange(state) == state)
        return;
    // A listener may remove itself (or another) while it runs.
    std::vector<int> ids;
    for (const auto& entry : self->listeners_)
        ids.push_back(entry.first);
    for (int id : ids) {
        auto it = self->listeners_.find(id);
        if (it != self->listeners_.end()) {
            Listener listener = it->second;
            listener(state);
        }
    }
}
