// The production face of the window layer in one include.
#pragma once

#include "platform/windows/messages.h"
#include "platform/windows/metrics.h"
#include "platform/windows/named_mutex.h"
#include "platform/windows/queue.h"
#include "platform/windows/timer.h"
#include "platform/windows/types.h"
#include "platform/windows/window.h"
