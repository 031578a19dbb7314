/*
 * Reads the message-store table one row at a time through a logged-on session and collects the
 * names, which keep the order of the rows.
 */
#include "platform/mapi/message_stores.h"

#include "platform/mapi/mapi.h"

namespace mapi {

std::optional<std::vector<std::u16string>> MessageStoreNames() {
  if (wintypes::Failed(Initialize())) return std::nullopt;
  std::optional<std::vector<std::u16string>> names;
  std::shared_ptr<Session> session;
  std::shared_ptr<Table> table;
  if (!wintypes::Failed(Logon(session)) && !wintypes::Failed(session->GetMsgStoresTable(table)) &&
      !wintypes::Failed(table->SetColumns({PR_DISPLAY_NAME_W}))) {
    names.emplace();
    std::vector<Row> rows;
    while (!wintypes::Failed(table->QueryRows(1, rows)) && rows.size() == 1) {
      // A column error still adds an empty name, so names and rows read stay equal in number.
      names->push_back(rows[0][0].IsError() ? std::u16string() : rows[0][0].text);
    }
    session->Logoff();
  }
  Uninitialize();
  return names;
}

}  // namespace mapi
