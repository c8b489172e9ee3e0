// The pointer and keyboard of a headless Wayland compositor, which has neither: a client of
// the wlroots virtual-pointer and virtual-keyboard protocols. It reads one command a line on
// its standard input and answers "ok" once the compositor has taken it (a round trip), or
// "error" for a line it cannot carry out.
//
//   move X Y W H      the pointer to (X, Y) of a layout W x H logical pixels wide and high
//   press | release   the left button
//   key COMBO...      each combination pressed and released in turn: keysym names joined by
//                     "+", such as "space", "ctrl+Right", "ctrl+shift+o"
//   token             an XDG activation token, as a launcher asks one for a program it starts:
//                     answers "ok TOKEN"
//
// It lives as long as the compositor (tests/e2e/wayland.py starts it first), so the seat has
// one keyboard and one pointer from the start, as a desktop's seat has: a client's first key
// is not lost to a keyboard appearing, and no key reloads the client's keyboard map.
#include "virtual-keyboard-unstable-v1-client-protocol.h"
#include "wlr-virtual-pointer-unstable-v1-client-protocol.h"
#include "xdg-activation-v1-client-protocol.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <linux/input-event-codes.h>
#include <memory>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

namespace {
wl_seat* seat = nullptr;
zwlr_virtual_pointer_manager_v1* pointers = nullptr;
zwp_virtual_keyboard_manager_v1* keyboards = nullptr;
xdg_activation_v1* activation = nullptr;

void global(void*, wl_registry* registry, uint32_t name, const char* interface, uint32_t)
{
    if (std::strcmp(interface, wl_seat_interface.name) == 0)
        seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
    else if (std::strcmp(interface, zwlr_virtual_pointer_manager_v1_interface.name) == 0)
        pointers = static_cast<zwlr_virtual_pointer_manager_v1*>(
            wl_registry_bind(registry, name, &zwlr_virtual_pointer_manager_v1_interface, 1));
    else if (std::strcmp(interface, zwp_virtual_keyboard_manager_v1_interface.name) == 0)
        keyboards = static_cast<zwp_virtual_keyboard_manager_v1*>(
            wl_registry_bind(registry, name, &zwp_virtual_keyboard_manager_v1_interface, 1));
    else if (std::strcmp(interface, xdg_activation_v1_interface.name) == 0)
        activation = static_cast<xdg_activation_v1*>(
            wl_registry_bind(registry, name, &xdg_activation_v1_interface, 1));
}

void globalRemove(void*, wl_registry*, uint32_t) {}

const wl_registry_listener registryListener = {global, globalRemove};

void tokenDone(void* data, xdg_activation_token_v1*, const char* token)
{
    *static_cast<std::string*>(data) = token;
}

const xdg_activation_token_v1_listener tokenListener = {tokenDone};

std::string activationToken(wl_display* display)
{
    if (!activation)
        return {};
    std::string token;
    xdg_activation_token_v1* request = xdg_activation_v1_get_activation_token(activation);
    xdg_activation_token_v1_add_listener(request, &tokenListener, &token);
    xdg_activation_token_v1_commit(request);
    while (token.empty() && wl_display_roundtrip(display) >= 0) {
    }
    xdg_activation_token_v1_destroy(request);
    return token;
}

uint32_t nowMs()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<uint32_t>(t.tv_sec * 1000 + t.tv_nsec / 1000000);
}

class Keyboard {
public:
    Keyboard(zwp_virtual_keyboard_v1* keyboard, xkb_keymap* keymap)
        : keyboard_(keyboard), keymap_(keymap), state_(xkb_state_new(keymap))
    {
        char* text = xkb_keymap_get_as_string(keymap, XKB_KEYMAP_FORMAT_TEXT_V1);
        const size_t size = std::strlen(text) + 1;
        const int fd = memfd_create("keymap", MFD_CLOEXEC);
        if (fd >= 0 && write(fd, text, size) == static_cast<ssize_t>(size))
            zwp_virtual_keyboard_v1_keymap(keyboard, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, fd,
                                           static_cast<uint32_t>(size));
        if (fd >= 0)
            close(fd);
        std::free(text);
    }

    ~Keyboard()
    {
        xkb_state_unref(state_);
        zwp_virtual_keyboard_v1_destroy(keyboard_);
    }

    Keyboard(const Keyboard&) = delete;
    Keyboard& operator=(const Keyboard&) = delete;

    // Presses the keys of "ctrl+shift+o" in order and releases them the other way round.
    bool combination(const std::string& text)
    {
        std::vector<xkb_keycode_t> codes;
        size_t start = 0;
        while (start <= text.size()) {
            const size_t end = std::min(text.find('+', start), text.size());
            const xkb_keycode_t code = keycode(text.substr(start, end - start));
            if (code == XKB_KEYCODE_INVALID)
                return false;
            codes.push_back(code);
            start = end + 1;
        }
        for (const xkb_keycode_t code : codes)
            send(code, XKB_KEY_DOWN);
        for (auto it = codes.rbegin(); it != codes.rend(); ++it)
            send(*it, XKB_KEY_UP);
        return true;
    }

private:
    xkb_keycode_t keycode(std::string name) const
    {
        static const struct {
            const char* alias;
            const char* keysym;
        } modifiers[] = {
            {"ctrl", "Control_L"}, {"shift", "Shift_L"}, {"alt", "Alt_L"}, {"super", "Super_L"}};
        for (const auto& m : modifiers)
            if (name == m.alias)
                name = m.keysym;
        const xkb_keysym_t wanted = xkb_keysym_from_name(name.c_str(), XKB_KEYSYM_NO_FLAGS);
        if (wanted == XKB_KEY_NoSymbol)
            return XKB_KEYCODE_INVALID;
        for (xkb_keycode_t code = xkb_keymap_min_keycode(keymap_);
             code <= xkb_keymap_max_keycode(keymap_); ++code) {
            const xkb_keysym_t* syms = nullptr;
            const int count = xkb_keymap_key_get_syms_by_level(keymap_, code, 0, 0, &syms);
            for (int i = 0; i < count; ++i)
                if (syms[i] == wanted)
                    return code;
        }
        return XKB_KEYCODE_INVALID;
    }

    void send(xkb_keycode_t code, xkb_key_direction direction)
    {
        // Protocol key codes are the kernel's, 8 below the keymap's.
        zwp_virtual_keyboard_v1_key(keyboard_, nowMs(), code - 8,
                                    direction == XKB_KEY_DOWN ? WL_KEYBOARD_KEY_STATE_PRESSED
                                                              : WL_KEYBOARD_KEY_STATE_RELEASED);
        if (xkb_state_update_key(state_, code, direction) & XKB_STATE_MODS_EFFECTIVE)
            zwp_virtual_keyboard_v1_modifiers(
                keyboard_, xkb_state_serialize_mods(state_, XKB_STATE_MODS_DEPRESSED),
                xkb_state_serialize_mods(state_, XKB_STATE_MODS_LATCHED),
                xkb_state_serialize_mods(state_, XKB_STATE_MODS_LOCKED),
                xkb_state_serialize_layout(state_, XKB_STATE_LAYOUT_EFFECTIVE));
    }

    zwp_virtual_keyboard_v1* keyboard_;
    xkb_keymap* keymap_;
    xkb_state* state_;
};
} // namespace

int main()
{
    wl_display* display = wl_display_connect(nullptr);
    if (!display) {
        std::fprintf(stderr, "no Wayland display\n");
        return 1;
    }
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registryListener, nullptr);
    wl_display_roundtrip(display);
    if (!seat || !pointers || !keyboards) {
        std::fprintf(stderr, "the compositor offers no virtual pointer or keyboard\n");
        return 1;
    }
    xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    const xkb_rule_names us{"evdev", "pc105", "us", "", ""};
    xkb_keymap* keymap =
        context ? xkb_keymap_new_from_names(context, &us, XKB_KEYMAP_COMPILE_NO_FLAGS) : nullptr;
    if (!keymap) {
        std::fprintf(stderr, "no keyboard map\n");
        return 1;
    }
    zwlr_virtual_pointer_v1* pointer =
        zwlr_virtual_pointer_manager_v1_create_virtual_pointer(pointers, seat);
    auto keyboard = std::make_unique<Keyboard>(
        zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(keyboards, seat), keymap);
    wl_display_roundtrip(display);
    std::printf("ready\n");
    std::fflush(stdout);

    char line[1024];
    while (std::fgets(line, sizeof line, stdin)) {
        std::string command(line);
        while (!command.empty() && (command.back() == '\n' || command.back() == ' '))
            command.pop_back();
        unsigned x = 0, y = 0, width = 0, height = 0;
        bool ok = true;
        std::string answer;
        if (command == "token") {
            answer = activationToken(display);
            ok = !answer.empty();
        } else if (std::sscanf(command.c_str(), "move %u %u %u %u", &x, &y, &width, &height) == 4 &&
                   width && height) {
            zwlr_virtual_pointer_v1_motion_absolute(pointer, nowMs(), x, y, width, height);
            zwlr_virtual_pointer_v1_frame(pointer);
        } else if (command == "press" || command == "release") {
            zwlr_virtual_pointer_v1_button(pointer, nowMs(), BTN_LEFT,
                                           command == "press" ? WL_POINTER_BUTTON_STATE_PRESSED
                                                              : WL_POINTER_BUTTON_STATE_RELEASED);
            zwlr_virtual_pointer_v1_frame(pointer);
        } else if (command.rfind("key ", 0) == 0) {
            size_t start = 4;
            while (ok && start < command.size()) {
                const size_t end = std::min(command.find(' ', start), command.size());
                if (end > start)
                    ok = keyboard->combination(command.substr(start, end - start));
                start = end + 1;
            }
        } else {
            ok = false;
        }
        if (wl_display_roundtrip(display) < 0)
            return 1;
        std::printf("%s%s%s\n", ok ? "ok" : "error", answer.empty() ? "" : " ", answer.c_str());
        std::fflush(stdout);
    }
    // Everything let go, so that a sanitizer build reports no leaks of its own.
    keyboard.reset();
    zwlr_virtual_pointer_v1_destroy(pointer);
    wl_display_roundtrip(display);
    xkb_keymap_unref(keymap);
    xkb_context_unref(context);
    if (activation)
        xdg_activation_v1_destroy(activation);
    zwp_virtual_keyboard_manager_v1_destroy(keyboards);
    zwlr_virtual_pointer_manager_v1_destroy(pointers);
    wl_seat_destroy(seat);
    wl_registry_destroy(registry);
    wl_display_disconnect(display);
    return 0;
}
