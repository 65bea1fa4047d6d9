// The pictures a screen shows are decoded in slices bounded by what is really spent, so
// that an input is answered at once whatever the pictures cost: the input's own screen
// is drawn with what its first slice decoded, and the main loop, with no input waiting,
// decodes the rest slice after slice and draws each picture as it arrives.
//
// A slice ends on whichever comes first: FIRST_SLICE_MS (for the input answered) or
// LATER_SLICE_MS (the main loop's own) on the System clock, the work limit counted as the
// work is done (bytes unpacked or walked, pixels of the rows a decoder made), or an input
// waiting (System::input_pending). The clock and the input are looked at between units of
// work and within a decode, each time SLICE_LOOK_WORK more has been spent; a slice always
// spends a unit of work (a row or so) before it can end, so every slice makes progress.
//
// Outside the main loop (start-up, tests that draw directly) no slice runs: work is not
// bounded and every picture is decoded whole when drawn.
//
// Records and functions only; nothing here allocates. Main thread only.
#pragma once

#include <cstdint>

// The input's own slice: its screen is drawn within about this many ms of decoding.
constexpr uint32_t FIRST_SLICE_MS = 100;
// The main loop's later slices: an input arriving meanwhile waits at most about this.
constexpr uint32_t LATER_SLICE_MS = 50;
// Work between two looks at the clock and the input: pixels of a plain picture's rows,
// or bytes unpacked, about a millisecond of the reader's decoding.
constexpr uint64_t SLICE_LOOK_WORK = uint64_t(1) << 18;
// No work bound of its own by default: the clock ends a slice (tests lower it, so that
// they do not depend on the machine's speed).
constexpr uint64_t SLICE_WORK_LIMIT = UINT64_MAX;

struct DecodeSlice {
    uint64_t work_limit;                  // the work one slice may spend; tests lower it
    uint64_t look_work = SLICE_LOOK_WORK; // tests lower it too
    bool running = false;                 // a slice of the main loop is on (else nothing is bounded)
    bool over = false; // the slice running has ended: nothing more is begun or resumed in it
    uint32_t time_limit = 0;
    bool clock_read = false; // the clock is read at the first work of the slice
    uint32_t started = 0;    // the clock then (ms)
    uint64_t spent = 0;      // work spent in the slice
    uint64_t looked = 0;     // spent when the clock and the input were last looked at
    // A redraw of the screen shown for the pictures that arrived: what it draws belongs to
    // the screen shown, and no new screen of the pictures' total begins.
    bool redrawing = false;
};

extern DecodeSlice decode_slice;

// Where a decode that goes on across slices stands after a call.
enum DecodeStep {
    DECODE_MORE,   // the slice ended first: called again, it goes on where it stopped
    DECODE_DONE,   // the picture is whole
    DECODE_FAILED, // the data is broken: nothing more comes of it
};

// A slice of time_limit ms begins (nothing is spent yet).
void DecodeSlice_begin(DecodeSlice* slice, uint32_t time_limit);

// The slice ends: nothing more is decoded until the next begins.
void DecodeSlice_end(DecodeSlice* slice);

// The main loop has ended: work is no longer bounded.
void DecodeSlice_stop(DecodeSlice* slice);

// Whether work may be begun or resumed now: no slice runs, or the one running is not over.
bool DecodeSlice_open(const DecodeSlice* slice);

// Counts work done and answers whether the slice goes on (see the header's first lines);
// always true with no slice running.
bool DecodeSlice_spend(DecodeSlice* slice, uint64_t work);

// Whether an input waits now, for work that cannot be resumed (a member's unpacking) and
// stops only for that: false with no slice running.
bool DecodeSlice_input_waits(const DecodeSlice* slice);
