// Watches an X server for top-level windows being mapped and prints, for each, the time of the
// map (CLOCK_MONOTONIC, seconds), the window, its class ("-" for none) and its name, one line
// each:
//   1234.567890 4194310 Platterly Tone 1 — Bench
// Prints "ready" first, once it watches. Benchmarks start it before the program they time, so a
// map is seen when the server makes it, not when a poll happens to look.
//
//   platterly-map-watch [--popups] [--space-on NAME]
// With --popups, windows that bypass the window manager (menus, popovers) are printed too.
// With --space-on, the first window whose class is NAME or whose name contains it gets the input
// focus and a press of Space (XTest) the moment it maps, as a user who presses it as soon as the
// window shows. The class counts because the name is read after the map, and a player that
// opened an album may have renamed its window for the track by then.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

namespace {
double now()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

std::string nameOf(xcb_connection_t* c, xcb_window_t window)
{
    const char atomName[] = "_NET_WM_NAME";
    xcb_intern_atom_reply_t* atom =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, sizeof atomName - 1, atomName), nullptr);
    std::string name;
    for (xcb_atom_t property :
         {atom ? atom->atom : xcb_atom_t(XCB_ATOM_WM_NAME), xcb_atom_t(XCB_ATOM_WM_NAME)}) {
        xcb_get_property_reply_t* reply = xcb_get_property_reply(
            c, xcb_get_property(c, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 256),
            nullptr);
        if (reply && xcb_get_property_value_length(reply) > 0)
            name.assign(static_cast<const char*>(xcb_get_property_value(reply)),
                        std::size_t(xcb_get_property_value_length(reply)));
        std::free(reply);
        if (!name.empty())
            break;
    }
    std::free(atom);
    return name;
}
// The class part of the window's WM_CLASS ("instance\0class\0"); empty for none.
std::string classOf(xcb_connection_t* c, xcb_window_t window)
{
    std::string value;
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        c, xcb_get_property(c, 0, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 256), nullptr);
    if (reply && xcb_get_property_value_length(reply) > 0)
        value.assign(static_cast<const char*>(xcb_get_property_value(reply)),
                     std::size_t(xcb_get_property_value_length(reply)));
    std::free(reply);
    const std::size_t instanceEnd = value.find('\0');
    if (instanceEnd == std::string::npos)
        return {};
    const std::string klass = value.substr(instanceEnd + 1);
    return klass.substr(0, klass.find('\0'));
}

// The key code that gives Space in the server's keyboard mapping; 0 when none does.
xcb_keycode_t spaceKey(xcb_connection_t* c)
{
    const xcb_setup_t* setup = xcb_get_setup(c);
    const int count = setup->max_keycode - setup->min_keycode + 1;
    xcb_get_keyboard_mapping_reply_t* map = xcb_get_keyboard_mapping_reply(
        c, xcb_get_keyboard_mapping(c, setup->min_keycode, uint8_t(count)), nullptr);
    if (!map)
        return 0;
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(map);
    xcb_keycode_t found = 0;
    for (int i = 0; i < count * map->keysyms_per_keycode && !found; ++i) {
        if (syms[i] == 0x20)
            found = xcb_keycode_t(setup->min_keycode + i / map->keysyms_per_keycode);
    }
    std::free(map);
    return found;
}

// The server's keyboard takes its keys from the XTest device from here on. A user's own
// keyboard is the one the server last heard from when a program starts; the first fake key would
// otherwise switch devices under the program timed, which then reloads its keyboard map before it
// reads the key.
void useFakeKeyboard(xcb_connection_t* c)
{
    const xcb_setup_t* setup = xcb_get_setup(c);
    const xcb_keycode_t unused = setup->max_keycode; // no keysym on the last code of a PC layout
    xcb_test_fake_input(c, XCB_KEY_PRESS, unused, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_test_fake_input(c, XCB_KEY_RELEASE, unused, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

void pressSpace(xcb_connection_t* c, xcb_window_t window, xcb_keycode_t key)
{
    xcb_set_input_focus(c, XCB_INPUT_FOCUS_POINTER_ROOT, window, XCB_CURRENT_TIME);
    xcb_test_fake_input(c, XCB_KEY_PRESS, key, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_test_fake_input(c, XCB_KEY_RELEASE, key, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_flush(c);
}
} // namespace

int main(int argc, char* argv[])
{
    const char* spaceOn = nullptr;
    bool popups = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--popups") == 0) {
            popups = true;
        } else if (std::strcmp(argv[i], "--space-on") == 0 && i + 1 < argc) {
            spaceOn = argv[++i];
        } else {
            std::fprintf(stderr, "usage: %s [--popups] [--space-on NAME]\n", argv[0]);
            return 2;
        }
    }
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        std::fprintf(stderr, "cannot connect to the X server\n");
        return 1;
    }
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(c, screen->root, XCB_CW_EVENT_MASK, &mask);
    const xcb_keycode_t space = spaceOn ? spaceKey(c) : 0;
    if (spaceOn)
        useFakeKeyboard(c);
    xcb_flush(c);
    std::printf("ready\n");
    std::fflush(stdout);
    while (xcb_generic_event_t* event = xcb_wait_for_event(c)) {
        if ((event->response_type & 0x7f) == XCB_MAP_NOTIFY) {
            const double at = now();
            auto* map = reinterpret_cast<xcb_map_notify_event_t*>(event);
            if (!map->override_redirect || popups) {
                const std::string name = nameOf(c, map->window);
                const std::string klass = classOf(c, map->window);
                if (spaceOn && (klass == spaceOn || name.find(spaceOn) != std::string::npos)) {
                    pressSpace(c, map->window, space);
                    spaceOn = nullptr;
                }
                std::printf("%.6f %u %s %s\n", at, map->window,
                            klass.empty() || klass.find(' ') != std::string::npos ? "-"
                                                                                  : klass.c_str(),
                            name.c_str());
                std::fflush(stdout);
            }
        }
        std::free(event);
    }
    xcb_disconnect(c);
    return 0;
}
