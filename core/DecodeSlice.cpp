/*
 * Budgets one slice of decoding work: begin opens it with a time limit, spend charges work and
 * says whether decoding may go on, end closes it, and stop leaves slices off so spending is
 * unbounded.
 */
#include "DecodeSlice.h"

#include "System.h"

DecodeSlice decode_slice{SLICE_WORK_LIMIT};

void DecodeSlice_begin(DecodeSlice* slice, uint32_t time_limit) {
    slice->running = true;
    slice->over = false;
    slice->time_limit = time_limit;
    // Read lazily: a key that decodes nothing does not read the clock for it.
    slice->clock_read = false;
    slice->spent = 0;
    slice->looked = 0;
}

void DecodeSlice_end(DecodeSlice* slice) {
    if (slice->running) slice->over = true;
}

void DecodeSlice_stop(DecodeSlice* slice) {
    slice->running = false;
    slice->over = false;
}

bool DecodeSlice_open(const DecodeSlice* slice) {
    return !slice->running || !slice->over;
}

bool DecodeSlice_spend(DecodeSlice* slice, uint64_t work) {
    // Outside a running slice, no work is ever refused.
    if (!slice->running) return true;
    if (slice->over) return false;
    if (!slice->clock_read) {
        slice->clock_read = true;
        slice->started = the_system->get_ticks();
    }
    // Saturating add, so a huge work value cannot wrap spent back below work_limit.
    slice->spent = work > UINT64_MAX - slice->spent ? UINT64_MAX : slice->spent + work;
    if (slice->spent >= slice->work_limit) {
        slice->over = true;
    } else if (slice->spent - slice->looked >= slice->look_work) {
        slice->looked = slice->spent;
        if (the_system->get_ticks() - slice->started >= slice->time_limit || the_system->input_pending())
            slice->over = true;
    }
    return !slice->over;
}

bool DecodeSlice_input_waits(const DecodeSlice* slice) {
    return slice->running && the_system->input_pending();
}
