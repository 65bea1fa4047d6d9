// Told after every change of a list's selection by mouse or key.
#pragma once

namespace SDLGUI {

class List;

class ListListener {
public:
    virtual ~ListListener() = default;
    virtual void selectionChanged(List* list) = 0;
};

} // namespace SDLGUI
