#pragma once

#include <pulse/pulseaudio.h>

#include <string>

// The libpulse functions the PulseAudio output calls, looked up in the
// library at run time. Linked in, libpulse and what it pulls in (its common
// library, libsndfile and the codecs behind it, libsystemd, libgcrypt) would
// be loaded and relocated before the first line of the program runs, and
// partly stay resident while nothing plays.
struct PulseLibrary {
    decltype(&pa_threaded_mainloop_new) threaded_mainloop_new;
    decltype(&pa_threaded_mainloop_free) threaded_mainloop_free;
    decltype(&pa_threaded_mainloop_start) threaded_mainloop_start;
    decltype(&pa_threaded_mainloop_stop) threaded_mainloop_stop;
    decltype(&pa_threaded_mainloop_lock) threaded_mainloop_lock;
    decltype(&pa_threaded_mainloop_unlock) threaded_mainloop_unlock;
    decltype(&pa_threaded_mainloop_wait) threaded_mainloop_wait;
    decltype(&pa_threaded_mainloop_signal) threaded_mainloop_signal;
    decltype(&pa_threaded_mainloop_get_api) threaded_mainloop_get_api;

    decltype(&pa_context_new_with_proplist) context_new_with_proplist;
    decltype(&pa_context_set_state_callback) context_set_state_callback;
    decltype(&pa_context_connect) context_connect;
    decltype(&pa_context_disconnect) context_disconnect;
    decltype(&pa_context_unref) context_unref;
    decltype(&pa_context_get_state) context_get_state;
    decltype(&pa_context_errno) context_errno;
    decltype(&pa_context_set_sink_input_volume) context_set_sink_input_volume;

    decltype(&pa_stream_new_with_proplist) stream_new_with_proplist;
    decltype(&pa_stream_set_state_callback) stream_set_state_callback;
    decltype(&pa_stream_set_latency_update_callback) stream_set_latency_update_callback;
    decltype(&pa_stream_set_write_callback) stream_set_write_callback;
    decltype(&pa_stream_connect_playback) stream_connect_playback;
    decltype(&pa_stream_disconnect) stream_disconnect;
    decltype(&pa_stream_unref) stream_unref;
    decltype(&pa_stream_get_state) stream_get_state;
    decltype(&pa_stream_get_index) stream_get_index;
    decltype(&pa_stream_writable_size) stream_writable_size;
    decltype(&pa_stream_begin_write) stream_begin_write;
    decltype(&pa_stream_cancel_write) stream_cancel_write;
    decltype(&pa_stream_write) stream_write;
    decltype(&pa_stream_cork) stream_cork;
    decltype(&pa_stream_flush) stream_flush;
    decltype(&pa_stream_trigger) stream_trigger;
    decltype(&pa_stream_update_timing_info) stream_update_timing_info;
    decltype(&pa_stream_get_timing_info) stream_get_timing_info;
    decltype(&pa_stream_get_latency) stream_get_latency;

    decltype(&pa_operation_get_state) operation_get_state;
    decltype(&pa_operation_unref) operation_unref;
    decltype(&pa_proplist_new) proplist_new;
    decltype(&pa_proplist_free) proplist_free;
    decltype(&pa_proplist_sets) proplist_sets;
    decltype(&pa_sw_volume_from_linear) sw_volume_from_linear;
    decltype(&pa_usec_to_bytes) usec_to_bytes;
    decltype(&pa_strerror) strerror;
    decltype(&pa_rtclock_now) rtclock_now;
    decltype(&pa_gettimeofday) gettimeofday;
    decltype(&pa_timeval_add) timeval_add;
    decltype(&pa_timeval_age) timeval_age;
};

// The library, loaded on the first call and kept for the life of the
// program; nullptr when it cannot be loaded or lacks a function, with the
// reason in error. QY_PULSE_LIBRARY, when set, names the file to load in
// place of libpulse.so.0 (the tests name a missing one to see the player
// play through SDL).
const PulseLibrary* LoadPulseLibrary(std::string& error);
