// SettingsItemManager: the five items and their requirements, the flags over
// a seeded registry, events per changed item in item order on the UI thread
// for changes made by another process, and collections that share the items
// and outlive the manager.

#include <memory>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "services/machine_status/communications/settings_item_manager.h"
#include "tests/support/status_fixture.h"

using namespace Lumvik::Services::CommunicationsSettings;

namespace {

const char16_t* const kPowerState = u"System\\CurrentControlSet\\Control\\Power\\State";
const char16_t* const kPhone = u"System\\State\\Phone";
const char16_t* const kHardware = u"System\\State\\Hardware";
const char16_t* const kShellSettings = u"Software\\Qor\\Lumvik";
// The bit is set when the phone is off, so a status of 0 means that the phone is on.
constexpr std::uint32_t kPhoneOffBit = 0x10;
constexpr std::uint32_t kWifiOnBit = 0x2;

// Records the types the event fires with and the thread it fires on.
struct EnabledChanges {
  void OnEnabledChanged(std::int32_t type) {
    // Both lists grow together, so the thread at a position belongs to the type at the same
    // position.
    types.push_back(type);
    threads.push_back(std::this_thread::get_id());
  }
  std::vector<std::int32_t> types;
  std::vector<std::thread::id> threads;
};

// Holds a collection's one reference.
struct CollectionReference {
  void operator()(SettingsItemCollection* collection) const { SettingsItemCollection::Release(collection); }
};
using CollectionPtr = std::unique_ptr<SettingsItemCollection, CollectionReference>;

class SettingsItemManagerTest : public StatusFixture {
 protected:
  // Turns plain facts into the stored numbers, which do not all point the same way: Wireless is 1
  // when flight mode is off, and the phone's bit is set when it is off.
  void SetDevice(bool flightModeOff, bool phoneOn, bool wifiOn, bool syncConfigured) {
    SetDword(kMachine, kPowerState, u"Wireless", flightModeOff ? 1 : 0);
    SetDword(kMachine, kPhone, u"Status", phoneOn ? 0 : kPhoneOffBit);
    SetDword(kMachine, kHardware, u"WiFi", wifiOn ? kWifiOnBit : 0);
    SetDword(kUser, kShellSettings, u"ActiveSyncConfigured", syncConfigured ? 1 : 0);
  }
  static std::vector<bool> Flags(const SettingsItemManager& manager) {
    std::vector<bool> flags;
    // Walks the type numbers from NONE to MicrosoftPush, so the vector has seven flags and not
    // five: NONE and DataConnections are asked for too, though no item exists for them.
    for (std::int32_t type = SettingType::NONE; type <= SettingType::MicrosoftPush; ++type) {
      flags.push_back(manager.GetEnabled(type));
    }
    return flags;
  }
};

TEST_F(SettingsItemManagerTest, FiveFixedItemsWithTheirRequirements) {
  SettingsItemManager manager;
  // The caller owns one reference to the collection. Holding it in CollectionPtr releases it even
  // when an ASSERT leaves the test early.
  const CollectionPtr items(manager.GetAllSettingsItems());
  ASSERT_EQ(items->GetCount(), 5);
  const std::int32_t types[] = {SettingType::AirplaneMode, SettingType::Phone, SettingType::Bluetooth,
                                SettingType::WiFi, SettingType::MicrosoftPush};
  for (std::int32_t i = 0; i < 5; ++i) EXPECT_EQ(items->GetItem(i)->Type, types[i]);
  // Flight mode itself depends on nothing, so its item stays enabled in every state the tests
  // below set up.
  EXPECT_TRUE(items->GetItem(0)->Requirements.empty());
  EXPECT_EQ(items->GetItem(1)->Requirements,
            std::vector<SettingsRequirementsValue>{SettingsRequirements::AirplaneModeOff});
  EXPECT_EQ(items->GetItem(4)->Requirements,
            (std::vector<SettingsRequirementsValue>{SettingsRequirements::InternetAccess,
                                                    SettingsRequirements::SyncConfigured,
                                                    SettingsRequirements::AirplaneModeOff}));
  // A position outside 0 to 4 gives null on either side.
  EXPECT_EQ(items->GetItem(-1), nullptr);
  EXPECT_EQ(items->GetItem(5), nullptr);
}

TEST_F(SettingsItemManagerTest, FlagsFollowTheRequirements) {
  struct Case {
    const char* name;
    bool flightModeOff, phoneOn, wifiOn, syncConfigured;
    // NONE, AirplaneMode, Phone, Bluetooth, WiFi, DataConnections, MicrosoftPush
    std::vector<bool> flags;
  };
  // Push needs internet access, a sync partner and flight mode off, and either Wi-Fi or the phone
  // provides the internet. In the fourth row both are off, so push is disabled, while the Wi-Fi
  // item stays enabled because it asks only for flight mode to be off.
  const Case cases[] = {
      {"flight mode on", false, true, true, true, {false, true, false, false, false, false, false}},
      {"push over wifi, phone off", true, false, true, true, {false, true, true, true, true, false, true}},
      {"push over the phone", true, true, false, true, {false, true, true, true, true, false, true}},
      {"no internet", true, false, false, true, {false, true, true, true, true, false, false}},
      {"no sync partner", true, true, true, false, {false, true, true, true, true, false, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The registry is filled before the manager is built, so the flags checked are those computed
    // at construction, without any notification.
    SetDevice(c.flightModeOff, c.phoneOn, c.wifiOn, c.syncConfigured);
    EXPECT_EQ(Flags(SettingsItemManager()), c.flags);
  }
}

TEST_F(SettingsItemManagerTest, ChangesByAnotherProcessFireOnTheUiThreadInItemOrder) {
  SettingsItemManager manager;  // flight mode off, phone on, no sync partner (its key does not exist yet)
  EXPECT_TRUE(manager.GetEnabled(SettingType::AirplaneMode));
  EXPECT_FALSE(manager.GetEnabled(SettingType::MicrosoftPush));
  const CollectionPtr items(manager.GetAllSettingsItems());
  EnabledChanges changes;
  ASSERT_TRUE(manager.OnEnabledChanged().ConnectMember(&changes, &EnabledChanges::OnEnabledChanged));

  // The tool creates the key that was missing when the manager started, so the watch must also
  // catch a key that appears later.
  ASSERT_EQ(RunTool({"set", "HKCU\\Software\\Qor\\Lumvik", "ActiveSyncConfigured", "dword", "1"}), 0);
  ASSERT_TRUE(DispatchUntil([&] { return !changes.types.empty(); }));
  // The phone already gives internet access, so the sync partner was the one requirement unmet and
  // push is the only item that changes.
  EXPECT_EQ(changes.types, std::vector<std::int32_t>{SettingType::MicrosoftPush});
  EXPECT_EQ(changes.threads[0], std::this_thread::get_id());

  // Only the types are cleared; the threads keep their earlier entry and are not looked at again.
  changes.types.clear();
  ASSERT_EQ(RunTool({"set", "HKLM\\System\\CurrentControlSet\\Control\\Power\\State", "Wireless", "dword", "0"}), 0);
  // Waits for the last of the four events and not the first, so the comparison below sees the
  // complete series. Flight mode's own item does not change and must not appear in it.
  ASSERT_TRUE(DispatchUntil([&] { return changes.types.size() >= 4; }));
  EXPECT_EQ(changes.types, (std::vector<std::int32_t>{SettingType::Phone, SettingType::Bluetooth, SettingType::WiFi,
                                                      SettingType::MicrosoftPush}));
  // The collection taken before shows the new flags.
  EXPECT_TRUE(items->GetItem(0)->Enabled);
  for (std::int32_t i = 1; i < 5; ++i) EXPECT_FALSE(items->GetItem(i)->Enabled);
}

TEST_F(SettingsItemManagerTest, ADataRadioChangeAloneRecomputesAndFiresNothing) {
  SettingsItemManager manager;
  EnabledChanges changes;
  ASSERT_TRUE(manager.OnEnabledChanged().ConnectMember(&changes, &EnabledChanges::OnEnabledChanged));
  // This value lies in the same key as the phone's status, so the manager is woken, yet no item's
  // flag comes out different.
  SetDword(kMachine, kPhone, u"DataServicesDisabled", 1);
  // Seeing the post and then waiting for earlier notifications proves that the update was really
  // queued before it is run. Without these steps the empty list would also pass if nothing had
  // happened yet.
  ASSERT_TRUE(ui_.WaitForPost());
  ASSERT_TRUE(AwaitEarlierNotifications());
  ui_.RunPending();
  EXPECT_TRUE(changes.types.empty());
}

TEST_F(SettingsItemManagerTest, CollectionsOutliveTheManager) {
  auto manager = std::make_unique<SettingsItemManager>();
  const CollectionPtr items(manager->GetAllSettingsItems());
  // The collection keeps the items alive by itself, so the last reference may be released after
  // the manager is gone.
  manager.reset();
  ASSERT_EQ(items->GetCount(), 5);
  EXPECT_EQ(items->GetItem(4)->Type, SettingType::MicrosoftPush);
  EXPECT_TRUE(items->GetItem(0)->Enabled);
}

TEST_F(SettingsItemManagerTest, ManagersWatchOnTheirOwnAndStopWithTheirEnd) {
  auto first = std::make_unique<SettingsItemManager>();
  SettingsItemManager second;
  EnabledChanges changes;
  ASSERT_TRUE(second.OnEnabledChanged().ConnectMember(&changes, &EnabledChanges::OnEnabledChanged));
  SetDword(kMachine, kPowerState, u"Wireless", 0);
  // The first manager has to be destroyed after the change and before the dispatcher runs; this
  // wait and the late RunPending hold that gap open.
  ASSERT_TRUE(ui_.WaitForPost());
  first.reset();  // its pending update is cancelled
  // Makes sure that the second manager's update is queued too, since the post seen above may have
  // come from the first.
  ASSERT_TRUE(AwaitEarlierNotifications());
  ui_.RunPending();
  EXPECT_EQ(changes.types.size(), 3u);  // Phone, Bluetooth, WiFi; push was never enabled
}

}  // namespace
