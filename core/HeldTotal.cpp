#include "HeldTotal.h"

namespace {

void unlink(HeldTotal* total, HeldEntry* entry) {
    (entry->older ? entry->older->newer : total->oldest) = entry->newer;
    (entry->newer ? entry->newer->older : total->newest) = entry->older;
    entry->older = nullptr;
    entry->newer = nullptr;
}

void link_newest(HeldTotal* total, HeldEntry* entry) {
    entry->older = total->newest;
    entry->newer = nullptr;
    (total->newest ? total->newest->newer : total->oldest) = entry;
    total->newest = entry;
}

void link_oldest(HeldTotal* total, HeldEntry* entry) {
    entry->older = nullptr;
    entry->newer = total->oldest;
    (total->oldest ? total->oldest->older : total->newest) = entry;
    total->oldest = entry;
}

bool on_screen(const HeldTotal* total, const HeldEntry* entry) {
    return entry->screen == total->screen;
}

// Whether bytes more fit beside what is counted as used already (no wrap: a hostile size
// may be anything).
bool fits_beside(uint64_t used, uint64_t bytes, uint64_t limit) {
    return bytes <= limit && used <= limit - bytes;
}

} // namespace

void HeldTotal_new_screen(HeldTotal* total) {
    ++total->screen;
    total->shown = 0;
}

bool HeldTotal_fits(const HeldTotal* total, uint64_t bytes) {
    return fits_beside(total->shown, bytes, total->limit);
}

bool HeldTotal_make_room(HeldTotal* total, uint64_t bytes) {
    if (!HeldTotal_fits(total, bytes)) return false;
    // The screen's entries are all at the newest end: the oldest is off the screen until
    // the walk reaches them. The list is read afresh each time round, since a give_up may
    // let go of other entries too.
    while (!fits_beside(total->held, bytes, total->limit)) {
        HeldEntry* entry = total->oldest;
        if (entry == nullptr || on_screen(total, entry)) break;
        const uint64_t size = entry->bytes;
        HeldTotal_let_go(total, entry);
        // What cannot make way is in use as it is: counted back in, on the screen.
        if (!entry->give_up(entry->owner)) HeldTotal_hold(total, entry, size);
    }
    return fits_beside(total->held, bytes, total->limit);
}

void HeldTotal_hold(HeldTotal* total, HeldEntry* entry, uint64_t bytes) {
    HeldTotal_let_go(total, entry);
    entry->held = true;
    entry->bytes = bytes;
    entry->screen = total->screen;
    total->held += bytes;
    total->shown += bytes;
    link_newest(total, entry);
}

void HeldTotal_use(HeldTotal* total, HeldEntry* entry) {
    if (!entry->held) return;
    if (!on_screen(total, entry)) {
        entry->screen = total->screen;
        total->shown += entry->bytes;
    }
    if (total->newest == entry) return;
    unlink(total, entry);
    link_newest(total, entry);
}

void HeldTotal_set_aside(HeldTotal* total, HeldEntry* entry) {
    if (!entry->held) return;
    if (on_screen(total, entry)) total->shown -= entry->bytes;
    // Screens count up from 1: 0 is none.
    entry->screen = 0;
    unlink(total, entry);
    link_oldest(total, entry);
}

void HeldTotal_let_go(HeldTotal* total, HeldEntry* entry) {
    if (!entry->held) return;
    if (on_screen(total, entry)) total->shown -= entry->bytes;
    total->held -= entry->bytes;
    unlink(total, entry);
    entry->held = false;
    entry->bytes = 0;
    entry->screen = 0;
}
