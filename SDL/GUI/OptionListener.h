// Told which option box just moved to its next option.
#pragma once

namespace SDLGUI {

class OptionBox;

class OptionListener {
public:
    virtual ~OptionListener() = default;
    virtual void optionChanged(OptionBox* box) = 0;
};

} // namespace SDLGUI
