/*
 * Fills a table of libpulse function pointers at run time, so that the PulseAudio output can call
 * the library without being linked to it. The loader picks the file name and hands it to bindOnce
 * together with bindAll, which looks up each function by its exported name and stores it in the
 * matching field. The table is usable only if the whole chain of lookups succeeds; a failure
 * reaches the caller as a null pointer with the reason in error.
 */
#include "platform/media/PulseLibrary.h"

#include "platform/media/SharedLibrary.h"

#include <cstdlib>

namespace {

// Returns true only when every lookup succeeded. The && chain stops at the first one that fails,
// so the fields after it are not filled and f must not be used after a false.
bool bindAll(SharedLibrary& library, PulseLibrary& f)
{
    // The compiler does not check a name against its field: pa_threaded_mainloop_lock and
    // pa_threaded_mainloop_unlock have the same type, so swapping their fields would still build.
    // A field added to PulseLibrary needs its own line here, or nothing sets it.
    return library.bind("pa_threaded_mainloop_new", f.threaded_mainloop_new)
        && library.bind("pa_threaded_mainloop_free", f.threaded_mainloop_free)
        && library.bind("pa_threaded_mainloop_start", f.threaded_mainloop_start)
        && library.bind("pa_threaded_mainloop_stop", f.threaded_mainloop_stop)
        && library.bind("pa_threaded_mainloop_lock", f.threaded_mainloop_lock)
        && library.bind("pa_threaded_mainloop_unlock", f.threaded_mainloop_unlock)
        && library.bind("pa_threaded_mainloop_wait", f.threaded_mainloop_wait)
        && library.bind("pa_threaded_mainloop_signal", f.threaded_mainloop_signal)
        && library.bind("pa_threaded_mainloop_get_api", f.threaded_mainloop_get_api)
        && library.bind("pa_context_new_with_proplist", f.context_new_with_proplist)
        && library.bind("pa_context_set_state_callback", f.context_set_state_callback)
        && library.bind("pa_context_connect", f.context_connect)
        && library.bind("pa_context_disconnect", f.context_disconnect)
        && library.bind("pa_context_unref", f.context_unref)
        && library.bind("pa_context_get_state", f.context_get_state)
        && library.bind("pa_context_errno", f.context_errno)
        && library.bind("pa_context_set_sink_input_volume", f.context_set_sink_input_volume)
        && library.bind("pa_stream_new_with_proplist", f.stream_new_with_proplist)
        && library.bind("pa_stream_set_state_callback", f.stream_set_state_callback)
        && library.bind("pa_stream_set_latency_update_callback", f.stream_set_latency_update_callback)
        && library.bind("pa_stream_set_write_callback", f.stream_set_write_callback)
        && library.bind("pa_stream_connect_playback", f.stream_connect_playback)
        && library.bind("pa_stream_disconnect", f.stream_disconnect)
        && library.bind("pa_stream_unref", f.stream_unref)
        && library.bind("pa_stream_get_state", f.stream_get_state)
        && library.bind("pa_stream_get_index", f.stream_get_index)
        && library.bind("pa_stream_writable_size", f.stream_writable_size)
        && library.bind("pa_stream_begin_write", f.stream_begin_write)
        && library.bind("pa_stream_cancel_write", f.stream_cancel_write)
        && library.bind("pa_stream_write", f.stream_write)
        && library.bind("pa_stream_cork", f.stream_cork)
        && library.bind("pa_stream_flush", f.stream_flush)
        && library.bind("pa_stream_trigger", f.stream_trigger)
        && library.bind("pa_stream_update_timing_info", f.stream_update_timing_info)
        && library.bind("pa_stream_get_timing_info", f.stream_get_timing_info)
        && library.bind("pa_stream_get_latency", f.stream_get_latency)
        && library.bind("pa_operation_get_state", f.operation_get_state)
        && library.bind("pa_operation_unref", f.operation_unref)
        && library.bind("pa_proplist_new", f.proplist_new)
        && library.bind("pa_proplist_free", f.proplist_free)
        && library.bind("pa_proplist_sets", f.proplist_sets)
        && library.bind("pa_sw_volume_from_linear", f.sw_volume_from_linear)
        && library.bind("pa_usec_to_bytes", f.usec_to_bytes)
        && library.bind("pa_strerror", f.strerror)
        && library.bind("pa_rtclock_now", f.rtclock_now)
        && library.bind("pa_gettimeofday", f.gettimeofday)
        && library.bind("pa_timeval_add", f.timeval_add)
        && library.bind("pa_timeval_age", f.timeval_age);
}

} // namespace

const PulseLibrary* LoadPulseLibrary(std::string& error)
{
    // The null test has to come before *file is read. Unset and set but empty both select
    // libpulse.so.0. The variable must be set before the first call, since the library is loaded
    // then and kept.
    const char* file = std::getenv("QY_PULSE_LIBRARY");
    return bindOnce(file && *file ? file : "libpulse.so.0", "libpulse", bindAll, error);
}
