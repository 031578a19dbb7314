// The generators of dialog items: lists over the item tree of a simple
// dialog, plain or grouped (sequential). They report no misuse.
#pragma once

#include "app/dialogs/dialog_item.h"
#include "molvo/include/GeneratorInstance.h"
#include "molvo/include/ListSequentialGenerator.h"

template <>
struct molvo::GeneratorTraits<Lumvik::DialogItem> : molvo::QuietGenerator {};

MOLVO_DECLARE_GENERATORS(Lumvik::DialogItem);
MOLVO_DECLARE_SEQUENTIAL_GENERATORS(Lumvik::DialogItem);
