// A magazine of loose members for the picture and token tests: each member's bytes lie
// in the fake System's working folder and a File for it joins the container's member
// tree, so File::get_image, masks and ANI lists find them as they would in a data file.
#pragma once

#include <string>

#include "FakeSystem.h"
#include "System.h"

class File;

class PictureMembers {
public:
    // Installs the fake as the System, with the SDL front end's picture layout and visual
    // effects on, and the picture globals at their start values.
    explicit PictureMembers(FakeSystem& fake);
    // Deletes the member tree (release the pictures first), clears the globals and puts
    // back the System and member tree it found, so one can be made inside another.
    ~PictureMembers();

    File* add(const std::string& name, const std::string& bytes);

private:
    FakeSystem& fake_;
    System* outer_system_;
    File* outer_members_;
};
