#include "System.h"

System* the_system = nullptr;
