/*
 * Defines the plain and sequential generators declared for dialog items.
 */
#include "app/dialogs/dialog_item_generator.h"

MOLVO_DEFINE_GENERATORS(Lumvik::DialogItem);
MOLVO_DEFINE_SEQUENTIAL_GENERATORS(Lumvik::DialogItem);
