/*
 * Stores and answers the panel whose children a layout manager places.
 */
#include "GUI/LayoutManager.h"

namespace SDLGUI {

LayoutManager::LayoutManager() : _container(nullptr) {}

void LayoutManager::setContainer(Panel* container) {
    _container = container;
}

Panel* LayoutManager::getContainer() {
    return _container;
}

} // namespace SDLGUI
