// The list generators of the messaging records: mail accounts and messages
// in plain lists, conversation entries in grouped (sequential) lists,
// compiled once here. The records are script-visible, so the generators'
// events reach scripts with them.
#pragma once

#include "foundation/script/script_object.h"
#include "molvo/include/GeneratorInstance.h"
#include "molvo/include/ListSequentialGenerator.h"
#include "services/messaging/accounts/mail_account.h"
#include "services/messaging/mail/mail_message.h"
#include "services/messaging/threads/threaded_message.h"

template <>
struct calvane::ScriptType<Lumvik::database::MailAccount> : calvane::ScriptTypeSlot<Lumvik::database::MailAccount> {};
template <>
struct calvane::ScriptType<Lumvik::database::MailMessage> : calvane::ScriptTypeSlot<Lumvik::database::MailMessage> {};
template <>
struct calvane::ScriptType<Lumvik::database::IThreadedMessage>
    : calvane::ScriptTypeSlot<Lumvik::database::IThreadedMessage> {};

MOLVO_DECLARE_GENERATORS(Lumvik::database::MailAccount);
MOLVO_DECLARE_GENERATORS(Lumvik::database::MailMessage);
MOLVO_DECLARE_SEQUENTIAL_GENERATORS(Lumvik::database::IThreadedMessage);
