/*
 * Carries store notifications over to the Dispatcher's thread and raises them there as events.
 * OnNotify filters and copies a whole batch and posts it as one task; that task calls Fire for
 * each copy, so the events of one call keep the order the store gave them.
 */
#include "services/messaging/mail/mail_store_advise_sink.h"

#include "foundation/dispatch/dispatcher.h"

namespace Lumvik::database {

void MailStoreAdviseSink::OnNotify(std::span<const mapi::Notification> notifications) {
  std::vector<Copied> copies;
  for (const mapi::Notification& notification : notifications) {
    switch (notification.eventType) {
      case mapi::fnevObjectCreated:
      case mapi::fnevObjectDeleted:
      case mapi::fnevObjectModified:
      case mapi::fnevObjectMoved:
        copies.push_back(
            {notification.eventType, MessageID(notification.entryId), MessageID(notification.parentId),
             MessageID(notification.oldId), MessageID(notification.oldParentId),
             std::vector<mapi::PropTag>(notification.changedTags.begin(), notification.changedTags.end())});
        break;
      default: break;  // new mail, copies and the rest are not followed
    }
  }
  Dispatcher* dispatcher = Dispatcher::Find();
  if (copies.empty() || !dispatcher) return;
  // The task holds the sink weakly, so a batch still queued when the last owner lets go is
  // dropped. Locking once around the loop keeps the sink alive through the whole batch, even if a
  // handler releases the last other reference.
  dispatcher->Post([sink = weak_from_this(), copies = std::move(copies)] {
    if (const auto alive = sink.lock()) {
      for (const Copied& notification : copies) alive->Fire(notification);
    }
  });
}

void MailStoreAdviseSink::Fire(const Copied& notification) {
  switch (notification.type) {
    case mapi::fnevObjectCreated: OnObjectCreated.Invoke(notification.id, notification.parent); break;
    case mapi::fnevObjectDeleted: OnObjectDeleted.Invoke(notification.id); break;
    case mapi::fnevObjectModified: OnObjectModified.Invoke(notification.id, notification.tags); break;
    case mapi::fnevObjectMoved:
      OnObjectMoved.Invoke(notification.id, notification.parent, notification.oldId, notification.oldParent);
      break;
    default: break;
  }
}

}  // namespace Lumvik::database
