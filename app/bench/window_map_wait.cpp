// Starts a program and prints, in microseconds from the exec, when the X
// server mapped its first top-level window and when the first drawing reached
// that window; then ends the program.
//
//   window_map_wait PROGRAM [ARGUMENT...]     prints "MAPPED DRAWN"
//
// Runs against $DISPLAY. Meant for a server of its own (no other client
// mapping windows, no window manager): the first window mapped on the root is
// the program's. Exit status 0 with the times on stdout; 1 when the program
// ended or 20 s passed first, 2 on a usage or display error.
#include <xcb/damage.h>
#include <xcb/xcb.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>

namespace {

long long nowUs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<long long>(t.tv_sec) * 1000000 + t.tv_nsec / 1000;
}

void endChild(pid_t child) {
    // SIGTERM first: the program ends as on the user's quit.
    kill(child, SIGTERM);
    for (int i = 0; i < 500; ++i) {
        if (waitpid(child, nullptr, WNOHANG) == child) return;
        usleep(10000);
    }
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
}

template <class T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: window_map_wait PROGRAM [ARGUMENT...]\n");
        return 2;
    }
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (!c || xcb_connection_has_error(c)) {
        std::fprintf(stderr, "window_map_wait: cannot open the display\n");
        return 2;
    }
    const xcb_query_extension_reply_t* damage = xcb_get_extension_data(c, &xcb_damage_id);
    if (!damage || !damage->present) {
        std::fprintf(stderr, "window_map_wait: the display has no DAMAGE extension\n");
        return 2;
    }
    // The extension answers only a client that asked for its version.
    std::free(xcb_damage_query_version_reply(c, xcb_damage_query_version(c, 1, 1), nullptr));
    const uint8_t damageNotify = damage->first_event + XCB_DAMAGE_NOTIFY;

    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(c, root, XCB_CW_EVENT_MASK, &mask);
    // A round trip: the selection holds before the program starts.
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));

    const long long start = nowUs();
    const pid_t child = fork();
    if (child < 0) return 2;
    if (child == 0) {
        execvp(argv[1], argv + 1);
        std::perror("window_map_wait: exec");
        _exit(127);
    }

    const long long deadline = start + 20 * 1000000LL;
    pollfd fd{xcb_get_file_descriptor(c), POLLIN, 0};
    // Each new top-level window is watched for drawing from its creation on,
    // before it can be mapped and drawn.
    std::map<xcb_window_t, xcb_damage_damage_t> watched;
    xcb_window_t window = XCB_NONE;
    long long mapped = -1, drawn = -1;
    while (drawn < 0) {
        while (xcb_generic_event_t* e = xcb_poll_for_event(c)) {
            const Reply<xcb_generic_event_t> owned(e, &std::free);
            const uint8_t type = e->response_type & 0x7f;
            if (type == XCB_CREATE_NOTIFY) {
                const auto* n = reinterpret_cast<const xcb_create_notify_event_t*>(e);
                if (n->parent != root || n->override_redirect) continue;
                const xcb_damage_damage_t d = xcb_generate_id(c);
                xcb_damage_create(c, d, n->window, XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY);
                watched[n->window] = d;
                xcb_flush(c);
            } else if (type == XCB_MAP_NOTIFY && mapped < 0) {
                const auto* m = reinterpret_cast<const xcb_map_notify_event_t*>(e);
                // Tool tips and menus are not the window.
                if (m->event != root || m->override_redirect) continue;
                mapped = nowUs();
                window = m->window;
            } else if (type == damageNotify && mapped >= 0) {
                const auto* n = reinterpret_cast<const xcb_damage_notify_event_t*>(e);
                if (n->drawable != window) continue;
                drawn = nowUs();
                break;
            }
        }
        if (drawn >= 0) break;
        if (xcb_connection_has_error(c)) break;
        if (waitpid(child, nullptr, WNOHANG) == child) {
            std::fprintf(stderr, "window_map_wait: %s ended without a window drawn\n", argv[1]);
            return 1;
        }
        const long long left = deadline - nowUs();
        if (left <= 0) break;
        poll(&fd, 1, static_cast<int>(left / 1000 < 50 ? left / 1000 + 1 : 50));
    }
    endChild(child);
    xcb_disconnect(c);
    if (drawn < 0) {
        std::fprintf(stderr, "window_map_wait: no window of %s %s within 20 s\n", argv[1],
                     mapped < 0 ? "mapped" : "drawn");
        return 1;
    }
    std::printf("%lld %lld\n", mapped - start, drawn - start);
    return 0;
}
