// The generators of dialog items: lists over the item tree of a simple
// dialog. They report no misuse.
#pragma once

#include "app/dialogs/dialog_item.h"
#include "molvo/include/GeneratorInstance.h"

template <>
struct molvo::GeneratorTraits<Lumvik::DialogItem> : molvo::QuietGenerator {};

MOLVO_DECLARE_GENERATORS(Lumvik::DialogItem);
