#include "app/dialogs/dialog_item_generator.h"

MOLVO_DEFINE_GENERATORS(Lumvik::DialogItem);
