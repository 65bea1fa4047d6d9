// Told of a check box's new state after a click on its square.
#pragma once

namespace SDLGUI {

class CheckboxListener {
public:
    virtual ~CheckboxListener() = default;
    virtual void toggled(bool checked) = 0;
};

} // namespace SDLGUI
