#pragma once

#include "platform/media/output/SharedLibrary.h"

#include <pulse/pulseaudio.h>

#include <string>

// Every libpulse function the PulseAudio output calls.
// clang-format off
#define QY_LIBPULSE_FUNCTIONS(X)                                                                                   \
    X(pa_threaded_mainloop_new)                                                                                    \
    X(pa_threaded_mainloop_free)                                                                                   \
    X(pa_threaded_mainloop_start)                                                                                  \
    X(pa_threaded_mainloop_stop)                                                                                   \
    X(pa_threaded_mainloop_lock)                                                                                   \
    X(pa_threaded_mainloop_unlock)                                                                                 \
    X(pa_threaded_mainloop_wait)                                                                                   \
    X(pa_threaded_mainloop_signal)                                                                                 \
    X(pa_threaded_mainloop_get_api)                                                                                \
    X(pa_context_new_with_proplist)                                                                                \
    X(pa_context_set_state_callback)                                                                               \
    X(pa_context_connect)                                                                                          \
    X(pa_context_disconnect)                                                                                       \
    X(pa_context_unref)                                                                                            \
    X(pa_context_get_state)                                                                                        \
    X(pa_context_errno)                                                                                            \
    X(pa_context_set_sink_input_volume)                                                                            \
    X(pa_stream_new_with_proplist)                                                                                 \
    X(pa_stream_set_state_callback)                                                                                \
    X(pa_stream_set_write_callback)                                                                                \
    X(pa_stream_set_latency_update_callback)                                                                       \
    X(pa_stream_connect_playback)                                                                                  \
    X(pa_stream_disconnect)                                                                                        \
    X(pa_stream_ref)                                                                                               \
    X(pa_stream_unref)                                                                                             \
    X(pa_stream_get_state)                                                                                         \
    X(pa_stream_get_index)                                                                                         \
    X(pa_stream_writable_size)                                                                                     \
    X(pa_stream_begin_write)                                                                                       \
    X(pa_stream_cancel_write)                                                                                      \
    X(pa_stream_write)                                                                                             \
    X(pa_stream_cork)                                                                                              \
    X(pa_stream_flush)                                                                                             \
    X(pa_stream_trigger)                                                                                           \
    X(pa_stream_update_timing_info)                                                                                \
    X(pa_stream_get_timing_info)                                                                                   \
    X(pa_operation_get_state)                                                                                      \
    X(pa_operation_unref)                                                                                          \
    X(pa_proplist_new)                                                                                             \
    X(pa_proplist_free)                                                                                            \
    X(pa_proplist_sets)                                                                                            \
    X(pa_sw_volume_from_linear)                                                                                    \
    X(pa_usec_to_bytes)                                                                                            \
    X(pa_strerror)                                                                                                 \
    X(pa_rtclock_now)                                                                                              \
    X(pa_gettimeofday)                                                                                             \
    X(pa_timeval_add)                                                                                              \
    X(pa_timeval_age)
// clang-format on

// libpulse's functions by their own names, for the output that derives
// from this. With QY_LOAD_LIBPULSE set (the build's default) the library is
// looked up at the first Load: linked in, libpulse and what it pulls in
// (its common library, libsndfile and the codecs behind it, libsystemd,
// libgcrypt) would be loaded and relocated at every start, before the first
// line of the program runs, also by starts that never play.
struct PulseLibrary {
#if QY_LOAD_LIBPULSE
    QY_LIBPULSE_FUNCTIONS(QY_LOADED_FUNCTION)
#else
    QY_LIBPULSE_FUNCTIONS(QY_LINKED_FUNCTION)
#endif

    // Loads the library on the first call and keeps it for the life of the
    // program; false when it cannot be loaded or lacks a function, with the
    // reason in error. QY_PULSE_LIBRARY, when set, names the file to load
    // in place of libpulse.so.0 (the tests name a missing one to see the
    // player play through SDL). Linked, always true.
    static bool Load(std::string& error);
};
