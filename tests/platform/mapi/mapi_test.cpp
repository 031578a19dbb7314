// The messaging store stand-in: sessions outliving the last Uninitialize,
// tables, entry ids across moves, notifications, planned failures and the
// file under the device root.
#include "platform/mapi/mapi.h"

#include <cstdlib>
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

#include "platform/device/device_path.h"
#include "platform/mapi/message_stores.h"
#include "platform/mapi/test_control.h"

namespace {

using namespace mapi;
using testing_face = mapi::testing::Control;
using mapi::testing::FolderKind;
using mapi::testing::MessageData;
using wintypes::Failed;

// Records notifications in three parallel lists: the same index in types, ids and threads
// describes one event. Ids are copied, since they are compared long after the callback has
// returned.
struct RecordingSink : IAdviseSink {
  void OnNotify(std::span<const Notification> notifications) override {
    for (const Notification& n : notifications) {
      types.push_back(n.eventType);
      ids.emplace_back(n.entryId.begin(), n.entryId.end());
      threads.push_back(std::this_thread::get_id());
    }
  }
  std::vector<std::uint32_t> types;
  std::vector<EntryId> ids;
  std::vector<std::thread::id> threads;
};

class MapiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/lumvik-mapi-XXXXXX";
    root_ = mkdtemp(pattern);
    // The root is set before the store is added, so that the messaging file ends up in this test's
    // own folder.
    device::SetRoot(root_);
    store_ = control_.AddStore(u"SMS");
    // The order is fixed: Logon is refused without Initialize, and the store is opened through the
    // session.
    ASSERT_FALSE(Failed(Initialize()));
    ASSERT_FALSE(Failed(Logon(session_)));
    ASSERT_FALSE(Failed(session_->OpenMsgStore(store_, msgStore_)));
  }
  void TearDown() override {
    // Releases store, then session, then the Initialize count from SetUp. Reopen comes while the
    // root is still set and its folder exists.
    msgStore_.reset();
    session_.reset();
    Uninitialize();
    testing_face::Reopen();
    device::SetRoot({});
    std::filesystem::remove_all(root_);
  }
  // Writes to the Inbox through the control and not the session, so it also works when the session
  // side is uninitialized.
  EntryId Add(const char16_t* subject, std::uint64_t time) {
    MessageData data;
    data.subject = subject;
    data.deliveryTime = time;
    return control_.AddMessage(control_.Folder(store_, FolderKind::Inbox), data);
  }
  // Takes the same two steps a client would: ask the store for its receive folder's id, then open
  // that id.
  std::shared_ptr<Folder> Inbox() {
    EntryId id;
    EXPECT_FALSE(Failed(msgStore_->GetReceiveFolder(id)));
    std::shared_ptr<Folder> folder;
    EXPECT_FALSE(Failed(msgStore_->OpenEntry(id, folder)));
    return folder;
  }

  std::filesystem::path root_;
  testing_face control_;
  EntryId store_;
  std::shared_ptr<Session> session_;
  std::shared_ptr<MsgStore> msgStore_;
};

TEST_F(MapiTest, ContentsTablesSortProjectAndReadInBatches) {
  Add(u"b", 2);
  Add(u"a", 3);
  Add(u"c", 1);
  std::shared_ptr<Table> table;
  ASSERT_FALSE(Failed(Inbox()->GetContentsTable(table)));
  // Here false means ascending: times 1, 2, 3 give c, b, a, which is neither the order of adding
  // nor that of the subjects. The sort key need not be among the columns.
  table->SortTable(PR_MESSAGE_DELIVERY_TIME, false);
  table->SetColumns({PR_SUBJECT_W, PR_SENDER_NAME_W});
  std::uint32_t count = 0;
  table->GetRowCount(count);
  EXPECT_EQ(count, 3u);
  std::vector<Row> rows;
  table->QueryRows(2, rows);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0][0].text, u"c");
  EXPECT_TRUE(rows[0][1].IsError());  // no sender: the error type, never a value
  EXPECT_EQ(rows[0][1].number, static_cast<std::uint32_t>(MAPI_E_NOT_FOUND));
  // Each query goes on where the last one stopped, so three rows come as 2, 1 and 0.
  table->QueryRows(2, rows);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0][0].text, u"a");
  table->QueryRows(2, rows);
  EXPECT_TRUE(rows.empty());
  // Holds the batch sizes asked for, not the numbers of rows returned.
  EXPECT_EQ(control_.RowBatches(), (std::vector<std::uint32_t>{2, 2, 2}));
}

TEST_F(MapiTest, AMoveGivesANewEntryIdAndNotifiesOnTheChosenThread) {
  auto sink = std::make_shared<RecordingSink>();
  std::uint32_t connection = 0;
  // Deletion is in the mask, so its absence from the sink at the end can only come from Unadvise.
  ASSERT_FALSE(Failed(msgStore_->Advise(fnevObjectCreated | fnevObjectMoved | fnevObjectDeleted, sink, connection)));
  const EntryId id = Add(u"x", 1);
  // Switched on after the message was added: the created event arrives on the test's thread and
  // the moved event on another.
  control_.NotifyOnOwnThread(true);
  const EntryId moved = *control_.MoveMessage(id, control_.Folder(store_, FolderKind::SentItems));
  // Starts as true, so a false afterwards must have been written by the call.
  bool same = true;
  session_->CompareEntryIDs(id, moved, same);
  EXPECT_FALSE(same);
  std::shared_ptr<Message> message;
  EXPECT_EQ(msgStore_->OpenEntry(id, message), MAPI_E_NOT_FOUND);
  EXPECT_FALSE(Failed(msgStore_->OpenEntry(moved, message)));
  control_.NotifyOnOwnThread(false);
  control_.ChangeMessage(moved, {PropValue::Text(PR_SUBJECT_W, u"y")});  // not in the mask
  msgStore_->Unadvise(connection);
  control_.DeleteMessage(moved);  // no longer advised
  EXPECT_EQ(sink->types, (std::vector<std::uint32_t>{fnevObjectCreated, fnevObjectMoved}));
  // The move event carries the new id; the old one no longer opens anything.
  EXPECT_EQ(sink->ids[1], moved);
  EXPECT_EQ(sink->threads[0], std::this_thread::get_id());
  EXPECT_NE(sink->threads[1], std::this_thread::get_id());
}

TEST_F(MapiTest, ObjectsOutliveTheLastUninitializeAndLogonNeedsACount) {
  // Undoes the only Initialize, bringing the count to zero. New logons fail from here, while
  // objects already held go on working.
  Uninitialize();
  std::shared_ptr<Session> late;
  EXPECT_EQ(Logon(late), MAPI_E_NOT_INITIALIZED);
  Add(u"still", 1);
  std::shared_ptr<Table> table;
  EXPECT_FALSE(Failed(Inbox()->GetContentsTable(table)));  // the held session and store still work
  ASSERT_FALSE(Failed(Initialize()));                      // for TearDown's Uninitialize
}

TEST_F(MapiTest, PlannedFailuresAndRecordedRequests) {
  // The two failures are spent across different functions: the receive folder call takes one and
  // the first sync the other. Only the sync that succeeded is recorded, hence a single entry.
  control_.FailNextCalls(2);
  EntryId id;
  EXPECT_EQ(msgStore_->GetReceiveFolder(id), MAPI_E_CALL_FAILED);
  EXPECT_EQ(MailSyncMessages(u"SMS", 9), MAPI_E_CALL_FAILED);
  EXPECT_FALSE(Failed(MailSyncMessages(u"SMS", 9)));
  MailDisplayMessage(store_);
  MailComposeMessage(u"SMS", u"+1", u"hi");
  EXPECT_EQ(control_.Syncs().size(), 1u);
  EXPECT_EQ(control_.Displays(), std::vector<EntryId>{store_});
  // A compose request is recorded as store, recipient and text joined with bars.
  EXPECT_EQ(control_.Composes(), std::vector<std::u16string>{u"SMS|+1|hi"});
}

TEST_F(MapiTest, TheStoreLivesInTheDeviceRootFile) {
  MessageData data;
  // Quotes, a semicolon and SQL words must come back unchanged, as plain data.
  data.subject = u"it's \"quoted\"; DROP TABLE props";
  data.recipients = {{u"Bob", u"+2"}};
  data.plainBody = "body";
  const EntryId id = control_.AddMessage(control_.Folder(store_, FolderKind::Inbox), data);
  // The id taken before reopening is used for the reads after it, so both content and entry ids
  // have to survive in the file.
  testing_face::Reopen();
  EXPECT_TRUE(std::filesystem::exists(root_ / "messaging.db"));
  EXPECT_EQ(control_.ReadProp(id, PR_SUBJECT_W)->text, data.subject);
  EXPECT_EQ(control_.ReadProp(id, PR_MSG_STATUS)->number, 0x10000000u);
  EXPECT_EQ(MessageStoreNames(), std::optional(std::vector<std::u16string>{u"SMS"}));
  control_.FailLogon(true);
  // A failed logon gives no value at all, which callers can tell apart from an empty list of
  // stores.
  EXPECT_EQ(MessageStoreNames(), std::nullopt);
}

}  // namespace
