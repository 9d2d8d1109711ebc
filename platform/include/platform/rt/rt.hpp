// The async runtime in one include.
#pragma once

#include "platform/rt/block_on.hpp"
#include "platform/rt/executor.hpp"
#include "platform/rt/loop.hpp"
#include "platform/rt/pool.hpp"
#include "platform/rt/spawn.hpp"
#include "platform/rt/task.hpp"
#include "platform/rt/timer.hpp"
