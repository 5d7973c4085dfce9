/* Waits for the first top-level window of a given WM_CLASS to be mapped on the X display and prints the wall
 * clock of its MapNotify in seconds. Prints "ready" once it listens, so the caller starts its program after it.
 *
 *     map_watch CLASS TIMEOUT_SECONDS      (display from DISPLAY; exit 0 when seen, 1 on time-out or error)
 */
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <xcb/xcb.h>

static int has_class(xcb_connection_t* c, xcb_window_t window, const char* wanted) {
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        c, xcb_get_property(c, 0, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 256), NULL);
    if (reply == NULL) return 0;
    int length = xcb_get_property_value_length(reply);
    const char* value = xcb_get_property_value(reply);
    int found = 0;
    /* WM_CLASS holds the instance and the class name, each ended by a zero byte. */
    for (int at = 0; at < length && !found; at += (int)strnlen(value + at, (size_t)(length - at)) + 1) {
        found = strncmp(value + at, wanted, (size_t)(length - at)) == 0;
    }
    free(reply);
    return found;
}

static double now_seconds(void) {
    struct timespec t;
    clock_gettime(CLOCK_REALTIME, &t);
    return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

int main(int argc, char** argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: map_watch CLASS TIMEOUT_SECONDS\n");
        return 1;
    }
    xcb_connection_t* c = xcb_connect(NULL, NULL);
    if (xcb_connection_has_error(c)) {
        fprintf(stderr, "map_watch: no X display\n");
        return 1;
    }
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_request_check(c, xcb_change_window_attributes_checked(c, screen->root, XCB_CW_EVENT_MASK, &mask));
    printf("ready\n");
    fflush(stdout);
    double deadline = now_seconds() + atof(argv[2]);
    struct pollfd fd = {.fd = xcb_get_file_descriptor(c), .events = POLLIN};
    for (;;) {
        xcb_generic_event_t* event;
        while ((event = xcb_poll_for_event(c)) != NULL) {
            double seen = now_seconds();
            if ((event->response_type & 0x7f) == XCB_MAP_NOTIFY) {
                xcb_map_notify_event_t* map = (xcb_map_notify_event_t*)event;
                if (!map->override_redirect && has_class(c, map->window, argv[1])) {
                    printf("%.6f\n", seen);
                    free(event);
                    return 0;
                }
            }
            free(event);
        }
        if (xcb_connection_has_error(c)) return 1;
        int left = (int)((deadline - now_seconds()) * 1000);
        if (left <= 0 || poll(&fd, 1, left) == 0) {
            fprintf(stderr, "map_watch: no window of class %s mapped\n", argv[1]);
            return 1;
        }
    }
}
