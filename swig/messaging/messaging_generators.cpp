/*
 * Defines the generators that the header declares, one macro per record.
 */
#include "swig/messaging/messaging_generators.h"

MOLVO_DEFINE_GENERATORS(Lumvik::database::MailAccount);
MOLVO_DEFINE_GENERATORS(Lumvik::database::MailMessage);
MOLVO_DEFINE_SEQUENTIAL_GENERATORS(Lumvik::database::IThreadedMessage);
