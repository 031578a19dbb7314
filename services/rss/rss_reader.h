// Qor::Services::RSSReader::RSSReaderBase<Policy>: the news ticker. The shell
// does not fetch feeds: a provider policy takes the current message from an
// outside provider into the reader's RSSInfo and fires its OnDataChanged;
// while the reader runs (Start to Stop) that fires onMessageInfoChange with
// the RSSInfo, and Launch asks the provider to open the message's detail.
//
// The three policies: RSSReader_API (a feed library polled by ordinals,
// kqmx_policy.h), RSSReader_API_Qvh (a ticker program and its interface
// library, qvh_policy.h) and RSSReader_Registry (a ticker program that writes
// registry values, registry_policy.h). The message stays at one address for
// the reader's life, in shared ownership (rss_info.h). Each has
//   Policy(RegistryKeyPtr settings); bool Init(RSSInfo&); void Start();
//   void Stop(); void Launch(); calvane::event<void()> OnDataChanged;
// Init binds the policy to the provider and to the RSSInfo; before a
// successful Init nothing is fetched. A missing provider makes Init false.
//
// The settings live under HKCU "Software\Qor\Tickrel"; EnableOnHomeScreen is
// only read and watched here: what it means is the script's choice. Deleting
// a reader does not Stop it. UI thread only.
#pragma once

#include <memory>

#include "foundation/registry/registry_key.h"
#include "foundation/script/event.h"
#include "services/machine_status/registryvalue/registryvalue.h"
#include "services/rss/rss_info.h"

namespace Qor::Services::RSSReader {

using Lumvik::Services::RegistryKeyPtr;
using Lumvik::Services::RegistryValue;

inline constexpr char16_t kSettingsKey[] = u"Software\\Qor\\Tickrel";

// The reader's settings key.
RegistryKeyPtr MakeSettingsKey();
bool NotZero(const unsigned int& raw);

template <class Policy>
class RSSReaderBase {
 public:
  RSSReaderBase()
      : m_Settings(MakeSettingsKey()),
        EnableOnHomeScreen(m_Settings, u"EnableOnHomeScreen", &NotZero),
        m_Policy(m_Settings) {}
  RSSReaderBase(const RSSReaderBase&) = delete;
  RSSReaderBase& operator=(const RSSReaderBase&) = delete;

  bool Init() { return m_Policy.Init(*m_Info); }
  // Starting twice connects nothing twice.
  void Start() {
    m_Policy.OnDataChanged.ConnectMember(this, &RSSReaderBase::RelayDataChanged);
    m_Policy.Start();
  }
  void Stop() {
    m_Policy.Stop();
    m_Policy.OnDataChanged.DisconnectMember(this, &RSSReaderBase::RelayDataChanged);
  }
  void Launch() { m_Policy.Launch(); }

  RSSInfo& GetInfo() { return *m_Info; }
  Policy& GetPolicy() { return m_Policy; }

 private:
  RegistryKeyPtr m_Settings;

 public:
  RegistryValue<unsigned int, bool> EnableOnHomeScreen;
  calvane::event<void(RSSInfo*)> onMessageInfoChange;

 private:
  void RelayDataChanged() { onMessageInfoChange.Invoke(m_Info.get()); }

  std::shared_ptr<RSSInfo> m_Info = std::make_shared<RSSInfo>();  // shared with the scripts that keep it
  Policy m_Policy;
};

}  // namespace Qor::Services::RSSReader
