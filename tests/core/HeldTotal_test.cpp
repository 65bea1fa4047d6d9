// The one make-way rule: things held within a total of 40 bytes, three of 10 held on an
// earlier screen, and what a request for room gives up, in which order, and what it
// answers.
#include "HeldTotal.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

struct Thing;

// A total of 40 with three Things of 10 each held in it; given_up records, in order, the name of
// each Thing whose give_up callback ran.
struct Things {
    HeldTotal total{40};
    std::string given_up; // the names of the things given up, in order
    Thing* a;
    Thing* b;
    Thing* c;
    Things();
    ~Things();
};

struct Thing {
    HeldEntry entry;
    Things* things;
    char name;
    // The give_up callback returns this. When it is false the Thing stays held, and the cases show
    // that it then counts with the screen.
    bool can_give_up = true;
    std::function<void()> also; // done while giving up

    Thing(Things* owner, char letter) : things(owner), name(letter) {
        entry.owner = this;
        // The total calls this with entry.owner. The name is recorded before `also` runs and
        // before the answer is returned, so a Thing that refuses still appears in given_up.
        entry.give_up = [](void* self) {
            Thing* thing = static_cast<Thing*>(self);
            thing->things->given_up += thing->name;
            if (thing->also) thing->also();
            return thing->can_give_up;
        };
    }
};

// a, b and c are held in that order, so a is the oldest. The new screen afterwards leaves 30 held
// and 0 shown, which the 41-byte case expects.
Things::Things() : a(new Thing(this, 'a')), b(new Thing(this, 'b')), c(new Thing(this, 'c')) {
    for (Thing* thing : {a, b, c})
        HeldTotal_hold(&total, &thing->entry, 10);
    HeldTotal_new_screen(&total);
}

// Each entry is let go before its Thing is deleted. The second test shows that letting go an entry
// already let go is counted out only once.
Things::~Things() {
    for (Thing* thing : {a, b, c}) {
        HeldTotal_let_go(&total, &thing->entry);
        delete thing;
    }
}

// Example, room 25: 10 is free, a gives up (20 free) and then b (30 free), so given_up is "ab".
// Holding the new 25 gives held 10 + 25 = 35 and shown 25, because the new one counts as shown.
TEST(HeldTotal, WhatIsNotOnTheScreenMakesWayLeastRecentlyUsedFirst) {
    const struct {
        const char* name;
        std::function<void(Things&)> before;
        uint64_t room; // asked for
        bool could;    // HeldTotal_fits before: room beside the screen's own
        bool fits;
        const char* given_up;
        uint64_t held; // after the room is taken
        uint64_t shown;
    } cases[] = {
        {"room left: nothing made way", [](Things&) {}, 10, true, true, "", 40, 10},
        {"least recently used first", [](Things&) {}, 25, true, true, "ab", 35, 25},
        {"used again: last", [](Things& t) { HeldTotal_use(&t.total, &t.a->entry); }, 25, true, true, "bc",
         35, 35},
        {"used on the screen shown: never",
         [](Things& t) {
             HeldTotal_use(&t.total, &t.a->entry);
             HeldTotal_use(&t.total, &t.b->entry);
         },
         20, true, true, "c", 40, 40},
        {"the screen's own would pass: refused, nothing made way",
         [](Things& t) {
             // With a and b shown, 20 + 21 passes 40, so HeldTotal_fits is false and nothing is
             // given up.
             HeldTotal_use(&t.total, &t.a->entry);
             HeldTotal_use(&t.total, &t.b->entry);
         },
         21, false, false, "", 30, 20},
        {"larger than the whole total", [](Things&) {}, 41, false, false, "", 30, 0},
        {"set aside: first",
         [](Things& t) {
             HeldTotal_use(&t.total, &t.b->entry);
             HeldTotal_use(&t.total, &t.c->entry);
             HeldTotal_set_aside(&t.total, &t.c->entry);
         },
         15, true, true, "c", 35, 25},
        {"one that cannot give up joins the screen", [](Things& t) { t.a->can_give_up = false; }, 25, true,
         true, "abc", 35, 35},
        {"one that cannot give up leaves too little room",
         [](Things& t) {
             // c is shown, so a and then b are offered. a refuses and joins the screen (shown 20),
             // and b frees 10, which leaves 20 free for 25: the room could fit but is not made.
             t.a->can_give_up = false;
             HeldTotal_use(&t.total, &t.c->entry);
         },
         25, true, false, "ab", 20, 20},
        {"a give-up that lets another go too",
         [](Things& t) { t.a->also = [&t] { HeldTotal_let_go(&t.total, &t.b->entry); }; }, 35, true, true,
         "ac", 35, 35},
        {"a new screen: everything may make way",
         [](Things& t) {
             // The new screen clears what a's use made shown. a was used last and is now the
             // newest, so it is given up after b and c.
             HeldTotal_use(&t.total, &t.a->entry);
             HeldTotal_new_screen(&t.total);
         },
         40, true, true, "bca", 40, 40},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Things things;
        c.before(things);
        EXPECT_EQ(HeldTotal_fits(&things.total, c.room), c.could);
        EXPECT_EQ(HeldTotal_make_room(&things.total, c.room), c.fits);
        EXPECT_EQ(things.given_up, c.given_up);
        // Only when room was made is the asked size held, as Thing 'n', to check held and shown.
        // It is let go before it leaves scope, as ~Things does for a, b and c.
        if (c.fits) {
            Thing taken(&things, 'n');
            HeldTotal_hold(&things.total, &taken.entry, c.room);
            EXPECT_EQ(things.total.held, c.held);
            EXPECT_EQ(things.total.shown, c.shown);
            HeldTotal_let_go(&things.total, &taken.entry);
        } else {
            EXPECT_EQ(things.total.held, c.held);
            EXPECT_EQ(things.total.shown, c.shown);
        }
    }
}

TEST(HeldTotal, EntriesAreCountedInAndOutOnce) {
    Things things;
    HeldTotal& total = things.total;
    // Using b twice on one screen counts its 10 once. Holding it again with 4 replaces its size:
    // held 30 - 10 + 4 = 24.
    HeldTotal_use(&total, &things.b->entry);
    HeldTotal_use(&total, &things.b->entry);
    EXPECT_EQ(total.shown, 10u) << "used twice on one screen, counted once";
    HeldTotal_hold(&total, &things.b->entry, 4);
    EXPECT_EQ(total.held, 24u) << "held anew with another size";
    EXPECT_EQ(total.shown, 4u);
    HeldTotal_let_go(&total, &things.b->entry);
    // Once b is no longer held, the second let_go and the use and set_aside that follow change
    // nothing: held 20, shown 0.
    HeldTotal_let_go(&total, &things.b->entry);
    HeldTotal_use(&total, &things.b->entry);
    HeldTotal_set_aside(&total, &things.b->entry);
    EXPECT_EQ(total.held, 20u) << "let go twice, used and set aside while not held: counted out once";
    EXPECT_EQ(total.shown, 0u);
    EXPECT_FALSE(things.b->entry.held);
    // What is left gives way in its order, and the list stays whole.
    EXPECT_TRUE(HeldTotal_make_room(&total, 40));
    // b is out of the list, so making room for 40 offers only a and then c, which empties the
    // list.
    EXPECT_EQ(things.given_up, "ac");
    EXPECT_EQ(total.held, 0u);
    EXPECT_EQ(total.oldest, nullptr);
    EXPECT_EQ(total.newest, nullptr);
}

} // namespace
