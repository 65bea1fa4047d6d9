// What the reader holds for the run and can make again (decoded pictures, laid-out
// articles) stays within a total of its kind, and what is not on the screen makes way for
// what is: one rule for every kind.
//
// The owner of each thing held embeds a HeldEntry, counts it in with HeldTotal_hold once
// its memory is taken, marks it with HeldTotal_use whenever it is drawn or shown, and
// counts it out with HeldTotal_let_go before that memory goes. Before taking memory for a
// new thing, the owner asks HeldTotal_make_room: entries not used on the screen now shown
// give theirs up through their give_up function, the least recently used first, and their
// owners make them again when they are next shown. A screen begins with
// HeldTotal_new_screen; what is used from then on belongs to it and never makes way, so
// only when the screen's own things would pass the total is the new one refused.
//
// Records and functions only; nothing here allocates. Main thread only.
#pragma once

#include <cstdint>

struct HeldEntry {
    // Set by the owner before the entry is first held; the total never changes them.
    void* owner = nullptr;
    // Frees what the owner holds for this entry and answers true. The total has counted
    // the entry out before the call, so the owner may hold it again later (or let it go:
    // that does nothing then). False when it cannot be given up now (the front end
    // borrows it): it is in use, so it is counted back in as used on the screen shown.
    bool (*give_up)(void* owner) = nullptr;

    // The total's own fields: read them, never write them.
    uint64_t bytes = 0;         // what the entry holds, as counted; 0 while not held
    uint64_t screen = 0;        // the screen it was last used on
    HeldEntry* older = nullptr; // neighbours in the total's order of last use
    HeldEntry* newer = nullptr;
    bool held = false;
};

struct HeldTotal {
    uint64_t limit;              // what the entries held may take together; tests lower it
    uint64_t held = 0;           // what they take now
    uint64_t shown = 0;          // what the entries used on the screen now shown take
    uint64_t screen = 1;         // the screen now shown
    HeldEntry* oldest = nullptr; // entries held, least recently used first: those of the
    HeldEntry* newest = nullptr; // screen shown are all at the newest end
};

// A new screen is being drawn: everything used before may make way from now on, until it
// is used again.
void HeldTotal_new_screen(HeldTotal* total);

// Whether bytes more could be held once every entry not on the screen shown made way.
bool HeldTotal_fits(const HeldTotal* total, uint64_t bytes);

// Makes room for bytes more: entries not used on the screen shown give theirs up, least
// recently used first, until the bytes fit. True when they fit (nothing is given up when
// they fit already). False, with nothing given up, when they cannot fit beside the
// screen's own entries (HeldTotal_fits); false too when entries that could not give up
// now, and so joined the screen, leave too little room after the others made way.
bool HeldTotal_make_room(HeldTotal* total, uint64_t bytes);

// Counts the entry in with what it takes, used now on the screen shown. The owner has
// made room for it; an entry held already is counted anew with the new size.
void HeldTotal_hold(HeldTotal* total, HeldEntry* entry, uint64_t bytes);

// The entry was drawn or shown: it becomes the most recently used and belongs to the
// screen shown. Nothing for an entry not held.
void HeldTotal_use(HeldTotal* total, HeldEntry* entry);

// The entry has left the screen shown (its theme was replaced, say): it is the first to
// make way from now on, until it is used again. Nothing for an entry not held.
void HeldTotal_set_aside(HeldTotal* total, HeldEntry* entry);

// Counts the entry out: its owner frees (or has freed) what it holds. Nothing for an
// entry not held.
void HeldTotal_let_go(HeldTotal* total, HeldEntry* entry);
