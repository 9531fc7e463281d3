// A small Wayland client for the tests against kwin.
//
//   kwin_client keys COMBO...   presses each combination ("alt+x") through
//                               kwin's fake-input protocol, one after the
//                               other, as real key presses
//   kwin_client click X Y       a left click at (X, Y) on the screen, the
//                               same way
//   kwin_client window TITLE    a window of 300 x 200 with that title; it
//                               prints "activated 1" or "activated 0" each
//                               time the compositor makes it the active
//                               window or takes that away, and for each
//                               line "token" on its standard input asks the
//                               compositor for an activation token and
//                               prints "token TOKEN"
//
// kwin offers fake input only to a program whose desktop file names
// org_kde_kwin_fake_input in X-KDE-Wayland-Interfaces: without it, keys
// and click end with 3 and say so.
#define _GNU_SOURCE
#include "fake-input-client-protocol.h"
#include "xdg-activation-v1-client-protocol.h"
#include "xdg-shell-client-protocol.h"

#include <linux/input-event-codes.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

// Connects to the Wayland display, binds the interfaces it knows in one round trip, and runs one
// of three modes whose exit status main returns. The file-level pointers are filled by the
// registry callback and stay null when the compositor does not announce the interface, so each
// mode tests the ones it needs before use. Keys and clicks go out step by step with a round trip
// after each step. The window mode instead runs an event loop, in which the callbacks draw the
// window and print its state while lines from standard input ask for tokens.
static struct org_kde_kwin_fake_input* fake_input;
static struct wl_compositor* compositor;
static struct wl_shm* shm;
static struct xdg_wm_base* wm_base;
static struct xdg_activation_v1* activation;

static void global(void* data, struct wl_registry* registry, uint32_t name, const char* interface, uint32_t version)
{
    (void)data;
    // An interface older than version 4 fails this test, matches none of the later names and
    // leaves fake_input null, so keys and click end with 3. Version 4 is needed for the
    // keyboard_key request.
    if (strcmp(interface, org_kde_kwin_fake_input_interface.name) == 0 && version >= 4)
        fake_input = wl_registry_bind(registry, name, &org_kde_kwin_fake_input_interface, 4);
    else if (strcmp(interface, wl_compositor_interface.name) == 0)
        compositor = wl_registry_bind(registry, name, &wl_compositor_interface, 4);
    else if (strcmp(interface, wl_shm_interface.name) == 0)
        shm = wl_registry_bind(registry, name, &wl_shm_interface, 1);
    else if (strcmp(interface, xdg_wm_base_interface.name) == 0)
        wm_base = wl_registry_bind(registry, name, &xdg_wm_base_interface, 1);
    else if (strcmp(interface, xdg_activation_v1_interface.name) == 0)
        activation = wl_registry_bind(registry, name, &xdg_activation_v1_interface, 1);
}

// Does nothing, but must exist: libwayland aborts when an event arrives for which the listener
// holds a null function.
static void global_remove(void* data, struct wl_registry* registry, uint32_t name)
{
    (void)data;
    (void)registry;
    (void)name;
}

static const struct wl_registry_listener registry_listener = {global, global_remove};

// The evdev code of a key name: a letter, a digit or a modifier.
static int key_code(const char* name)
{
    static const struct {
        const char* name;
        int code;
    } named[] = {{"alt", KEY_LEFTALT}, {"ctrl", KEY_LEFTCTRL}, {"shift", KEY_LEFTSHIFT}, {"super", KEY_LEFTMETA}};
    // Evdev numbers follow the rows of a keyboard, not the alphabet, so a letter cannot be
    // computed from KEY_A. "c" gives index 2 and so KEY_C.
    static const int letters[] = {KEY_A, KEY_B, KEY_C, KEY_D, KEY_E, KEY_F, KEY_G, KEY_H, KEY_I,
                                  KEY_J, KEY_K, KEY_L, KEY_M, KEY_N, KEY_O, KEY_P, KEY_Q, KEY_R,
                                  KEY_S, KEY_T, KEY_U, KEY_V, KEY_W, KEY_X, KEY_Y, KEY_Z};
    static const int digits[] = {KEY_0, KEY_1, KEY_2, KEY_3, KEY_4, KEY_5, KEY_6, KEY_7, KEY_8, KEY_9};
    for (size_t i = 0; i < sizeof named / sizeof named[0]; ++i)
        if (strcmp(name, named[i].name) == 0)
            return named[i].code;
    // The length test keeps longer words such as "tab" from being taken for their first letter.
    // Capitals are not accepted and end in -1.
    if (strlen(name) == 1 && name[0] >= 'a' && name[0] <= 'z')
        return letters[name[0] - 'a'];
    if (strlen(name) == 1 && name[0] >= '0' && name[0] <= '9')
        return digits[name[0] - '0'];
    return -1;
}

// Must come before the first fake input request of a mode. Returns 0 when input may be sent,
// otherwise the exit status for the caller to pass on.
static int need_fake_input(struct wl_display* display)
{
    if (!fake_input) {
        fprintf(stderr, "kwin offers no org_kde_kwin_fake_input to this program\n");
        return 3;
    }
    org_kde_kwin_fake_input_authenticate(fake_input, "qingyou tests", "key presses and clicks for the tests");
    wl_display_roundtrip(display);
    return 0;
}

static int press_keys(struct wl_display* display, int count, char** combos)
{
    int status = need_fake_input(display);
    if (status)
        return status;
    for (int i = 0; i < count; ++i) {
        int codes[8];
        int n = 0;
        // strtok writes terminators into the string it splits, so it works on a copy and the
        // argument stays whole.
        char* copy = strdup(combos[i]);
        for (char* part = strtok(copy, "+"); part && n < 8; part = strtok(NULL, "+")) {
            codes[n] = key_code(part);
            // The whole combination is translated before its first key goes down, so an unknown
            // name leaves no key held. Combinations before it have already been pressed.
            if (codes[n] < 0) {
                fprintf(stderr, "unknown key '%s'\n", part);
                free(copy);
                return 2;
            }
            ++n;
        }
        free(copy);
        // Keys go down in the written order and come up in reverse: "ctrl+alt+x" presses ctrl,
        // alt, x and releases x, alt, ctrl, so the modifiers are held around the last key.
        for (int k = 0; k < n; ++k)
            org_kde_kwin_fake_input_keyboard_key(fake_input, codes[k], WL_KEYBOARD_KEY_STATE_PRESSED);
        // The round trip returns only once the compositor has handled the presses, before the
        // releases are sent.
        wl_display_roundtrip(display);
        for (int k = n - 1; k >= 0; --k)
            org_kde_kwin_fake_input_keyboard_key(fake_input, codes[k], WL_KEYBOARD_KEY_STATE_RELEASED);
        wl_display_roundtrip(display);
        usleep(100000);
    }
    return 0;
}

static int click(struct wl_display* display, double x, double y)
{
    int status = need_fake_input(display);
    if (status)
        return status;
    // The position travels as wl_fixed, in steps of 1/256: 10.5 is sent as 2688.
    org_kde_kwin_fake_input_pointer_motion_absolute(fake_input, wl_fixed_from_double(x), wl_fixed_from_double(y));
    wl_display_roundtrip(display);
    usleep(100000);
    org_kde_kwin_fake_input_button(fake_input, BTN_LEFT, WL_POINTER_BUTTON_STATE_PRESSED);
    wl_display_roundtrip(display);
    org_kde_kwin_fake_input_button(fake_input, BTN_LEFT, WL_POINTER_BUTTON_STATE_RELEASED);
    wl_display_roundtrip(display);
    return 0;
}

static struct wl_surface* surface;
static struct wl_buffer* buffer;
static int configured;
// Neither 0 nor 1, so the first configure event prints a line whichever state it reports.
static int activated = -1;

// A client that leaves pings unanswered may be treated as hung by the compositor.
static void ping(void* data, struct xdg_wm_base* base, uint32_t serial)
{
    (void)data;
    xdg_wm_base_pong(base, serial);
}

static const struct xdg_wm_base_listener wm_base_listener = {ping};

// xdg-shell allows no buffer on the surface before the first configure event, so the drawing waits
// for it. Later events only acknowledge and commit, which keeps the buffer already attached. The
// acknowledgement must precede the commit it applies to.
static void surface_configure(void* data, struct xdg_surface* xdg_surface, uint32_t serial)
{
    (void)data;
    xdg_surface_ack_configure(xdg_surface, serial);
    if (!configured) {
        wl_surface_attach(surface, buffer, 0, 0);
        wl_surface_damage(surface, 0, 0, 300, 200);
    }
    wl_surface_commit(surface);
    configured = 1;
}

static const struct xdg_surface_listener surface_listener = {surface_configure};

static void toplevel_configure(void* data, struct xdg_toplevel* toplevel, int32_t width, int32_t height,
                               struct wl_array* states)
{
    (void)data;
    (void)toplevel;
    (void)width;
    (void)height;
    // Each event carries the full set of states, so a missing activated entry means the window is
    // not active. Events that change only other states or the size print nothing.
    int now = 0;
    uint32_t* state;
    wl_array_for_each(state, states) if (*state == XDG_TOPLEVEL_STATE_ACTIVATED) now = 1;
    if (now != activated) {
        activated = now;
        printf("activated %d\n", now);
        // Standard output is fully buffered when it is a pipe, so without the flush a waiting
        // reader would not see the line.
        fflush(stdout);
    }
}

static void toplevel_close(void* data, struct xdg_toplevel* toplevel)
{
    (void)data;
    (void)toplevel;
}

// Members left out are null. The base is bound at version 1, whose toplevel sends only these two
// events.
static const struct xdg_toplevel_listener toplevel_listener = {.configure = toplevel_configure,
                                                               .close = toplevel_close};

// A token object answers once, so it is destroyed here after its text is printed.
static void token_done(void* data, struct xdg_activation_token_v1* token, const char* text)
{
    (void)data;
    printf("token %s\n", text);
    fflush(stdout);
    xdg_activation_token_v1_destroy(token);
}

static const struct xdg_activation_token_v1_listener token_listener = {token_done};

// Returns a white 300 x 200 buffer, or NULL with errno set by the failed call. A row is 300 * 4 =
// 1200 bytes, the whole 240000.
static struct wl_buffer* white_buffer(void)
{
    const int stride = 300 * 4, size = stride * 200;
    int fd = memfd_create("kwin_client", 0);
    if (fd < 0 || ftruncate(fd, size) < 0)
        return NULL;
    void* pixels = mmap(NULL, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (pixels == MAP_FAILED)
        return NULL;
    memset(pixels, 0xff, size);
    munmap(pixels, size);
    struct wl_shm_pool* pool = wl_shm_create_pool(shm, fd, size);
    struct wl_buffer* made = wl_shm_pool_create_buffer(pool, 0, 300, 200, stride, WL_SHM_FORMAT_XRGB8888);
    // The buffer keeps the pool's memory alive, and libwayland duplicated the descriptor when the
    // request was queued, so both can go now.
    wl_shm_pool_destroy(pool);
    close(fd);
    return made;
}

// Returns only on failure; otherwise it loops until the process is ended from outside.
static int window(struct wl_display* display, const char* title)
{
    if (!compositor || !shm || !wm_base || !activation) {
        fprintf(stderr, "the compositor lacks wl_compositor, wl_shm, xdg_wm_base or xdg_activation_v1\n");
        return 3;
    }
    buffer = white_buffer();
    if (!buffer) {
        perror("kwin_client: shared memory");
        return 1;
    }
    xdg_wm_base_add_listener(wm_base, &wm_base_listener, NULL);
    surface = wl_compositor_create_surface(compositor);
    struct xdg_surface* xdg_surface = xdg_wm_base_get_xdg_surface(wm_base, surface);
    xdg_surface_add_listener(xdg_surface, &surface_listener, NULL);
    struct xdg_toplevel* toplevel = xdg_surface_get_toplevel(xdg_surface);
    xdg_toplevel_add_listener(toplevel, &toplevel_listener, NULL);
    xdg_toplevel_set_title(toplevel, title);
    xdg_toplevel_set_app_id(toplevel, "kwin_client");
    // This commit without a buffer asks for the first configure event, which then puts the picture
    // up.
    wl_surface_commit(surface);

    struct pollfd fds[2] = {{wl_display_get_fd(display), POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
    char line[64];
    size_t used = 0;
    for (;;) {
        // prepare_read succeeds only when no event is queued; otherwise poll could sleep on events
        // already read. Each success must be paired with read_events or cancel_read.
        while (wl_display_prepare_read(display) != 0)
            wl_display_dispatch_pending(display);
        // Sends what the callbacks and token requests queued in the previous turn; without it the
        // compositor would never answer and poll would wait on.
        wl_display_flush(display);
        if (poll(fds, 2, -1) < 0) {
            wl_display_cancel_read(display);
            return 1;
        }
        if (fds[0].revents & POLLIN)
            wl_display_read_events(display);
        else
            wl_display_cancel_read(display);
        if (wl_display_dispatch_pending(display) < 0)
            return 1;
        if (fds[0].revents & (POLLERR | POLLHUP))
            return 1;
        if (fds[1].revents & (POLLIN | POLLHUP)) {
            // One byte is kept for the terminator, so at most 63 characters are held.
            ssize_t got = read(STDIN_FILENO, line + used, sizeof line - 1 - used);
            if (got <= 0) {
                // poll skips negative descriptors, so the window stays up after standard input
                // ends.
                fds[1].fd = -1;
                continue;
            }
            used += (size_t)got;
            line[used] = 0;
            char* end;
            while ((end = strchr(line, '\n'))) {
                *end = 0;
                if (strcmp(line, "token") == 0) {
                    struct xdg_activation_token_v1* token = xdg_activation_v1_get_activation_token(activation);
                    xdg_activation_token_v1_add_listener(token, &token_listener, NULL);
                    xdg_activation_token_v1_set_surface(token, surface);
                    xdg_activation_token_v1_commit(token);
                }
                used -= (size_t)(end + 1 - line);
                // Moves the rest to the front with its terminator: after "token\nto", used falls
                // from 8 to 2 and three bytes move.
                memmove(line, end + 1, used + 1);
            }
            // A full buffer without a line end is dropped. Otherwise the next read would ask for 0
            // bytes, return 0 and look like the end of input.
            if (used == sizeof line - 1)
                used = 0;
        }
    }
}

int main(int argc, char** argv)
{
    if (argc < 3 || (strcmp(argv[1], "click") == 0 && argc != 4)) {
        fprintf(stderr, "usage: kwin_client keys COMBO... | click X Y | window TITLE\n");
        return 2;
    }
    struct wl_display* display = wl_display_connect(NULL);
    if (!display) {
        fprintf(stderr, "kwin_client: no Wayland display\n");
        return 1;
    }
    struct wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registry_listener, NULL);
    // The registry announces its globals before this round trip ends, so the pointers are settled
    // when a mode starts.
    wl_display_roundtrip(display);
    // Stays 2, the status of wrong usage, when the first argument names no mode.
    int status = 2;
    if (strcmp(argv[1], "keys") == 0)
        status = press_keys(display, argc - 2, argv + 2);
    else if (strcmp(argv[1], "click") == 0)
        status = click(display, atof(argv[2]), atof(argv[3]));
    else if (strcmp(argv[1], "window") == 0)
        status = window(display, argv[2]);
    wl_display_disconnect(display);
    return status;
}
