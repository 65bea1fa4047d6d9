/*
 * Lets picture tests stand up loose members without a data file. The constructor saves the_system
 * and the container's member tree, then replaces both. add puts bytes into the fake and a File
 * into the tree. The destructor deletes that tree and restores the saved pair, so instances can
 * nest.
 */
#include "PictureMembers.h"

#include <cstring>

#include "File.h"
#include "Image.h"
#include "MagazineConfig.h"
#include "StringHelpers.h"
#include "containr.h"

namespace {

void reset_picture_globals() {
    ani_frame_index = 0;
    ani_tick_count = 0;
    ani_frame_delay = 0;
    current_cursor_handle = nullptr;
    current_cursor = nullptr;
    random_seeded = 0;
    random_state = 0;
}

} // namespace

PictureMembers::PictureMembers(FakeSystem& fake)
    : fake_(fake), outer_system_(the_system), outer_members_(the_container.members) {
    the_system = &fake;
    the_container.members = nullptr;
    the_parameters.row_align = 1;
    the_parameters.bytes_per_pixel = 4;
    the_parameters.bgr = 1;
    the_parameters.effects = 1;
    the_parameters.fast_dct = 0;
    reset_picture_globals();
}

PictureMembers::~PictureMembers() {
    delete the_container.members;
    the_container.members = nullptr;
    // Cleared with the tree, which it may point into.
    the_container.last_found = nullptr;
    reset_picture_globals();
    the_container.members = outer_members_;
    the_system = outer_system_;
}

File* PictureMembers::add(const std::string& name, const std::string& bytes) {
    fake_.working[name] = bytes;
    // The name is copied into a new[] buffer, which both file_type and the File get.
    char* holder = new char[name.size() + 1];
    std::memcpy(holder, name.c_str(), name.size() + 1);
    File* member = new File(holder, file_type(holder));
    if (the_container.members == nullptr)
        the_container.members = member;
    else
        Tree::insert(the_container.members, member);
    return member;
}
