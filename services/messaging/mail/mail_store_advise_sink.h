// MailStoreAdviseSink: the mail database's notification sink on a message
// store. It turns the store's object notifications into four events:
// created (id, parent folder), deleted (id), modified (id, changed tags) and
// moved (new id, new parent, old id, old parent); new-mail, copied and other
// notifications are ignored.
//
// The store calls OnNotify on any thread, with ids valid only during the
// call: the sink copies them and posts the firing to the main Dispatcher, so
// handlers always run on the UI thread (without a Dispatcher nothing fires).
// Shared by the database and its query results; events and handlers belong
// to the UI thread.
#pragma once

#include <memory>
#include <vector>

#include "foundation/script/event.h"
#include "platform/mapi/mapi.h"
#include "services/messaging/mail/message_id.h"

namespace Lumvik::database {

class MailStoreAdviseSink final : public mapi::IAdviseSink, public std::enable_shared_from_this<MailStoreAdviseSink> {
 public:
  // The notifications the database asks the store for: created, deleted, modified, moved, copied.
  static constexpr std::uint32_t kEventMask = 0x7C;

  void OnNotify(std::span<const mapi::Notification> notifications) override;

  calvane::event<void(const MessageID&, const MessageID&)> OnObjectCreated;
  calvane::event<void(const MessageID&)> OnObjectDeleted;
  calvane::event<void(const MessageID&, const std::vector<mapi::PropTag>&)> OnObjectModified;
  calvane::event<void(const MessageID&, const MessageID&, const MessageID&, const MessageID&)> OnObjectMoved;

 private:
  // One notification with its ids copied.
  struct Copied {
    std::uint32_t type;
    MessageID id, parent, oldId, oldParent;
    std::vector<mapi::PropTag> tags;
  };
  void Fire(const Copied& notification);
};

}  // namespace Lumvik::database
