// The reactive component framework in one include.
#pragma once

#include "platform/ui/cell.hpp"
#include "platform/ui/component.hpp"
#include "platform/ui/element.hpp"
