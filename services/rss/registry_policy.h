// RSSReader_Registry: the ticker provider that lives in the registry. An
// outside ticker program (HKLM "Software\Jeyo\MobileRssTicker.Vqz" "launch",
// started by Init with "hidden") learns from "Enable" (1 while the reader
// runs, 0 after Stop) that the home screen wants messages, writes each
// message into the settings values "Title", "Description", "DateTime",
// "Image" and "Channel" and announces it by writing "Id". The reader
// watches "Id" between Start and Stop; Launch starts the ticker program with
// the current Id as its command line. A message without Title and
// Description fires nothing. UI thread only (rss_reader.h).
#pragma once

#include "services/rss/rss_reader.h"

namespace Qor::Services::RSSReader {

inline constexpr char16_t kVqzTickerKey[] = u"Software\\Jeyo\\MobileRssTicker.Vqz";

class RSSReader_Registry {
 public:
  explicit RSSReader_Registry(RegistryKeyPtr settings);
  ~RSSReader_Registry();
  RSSReader_Registry(const RSSReader_Registry&) = delete;
  RSSReader_Registry& operator=(const RSSReader_Registry&) = delete;

  // Always true.
  bool Init(RSSInfo& info);
  void Start();
  void Stop();
  void Launch();

  calvane::event<void()> OnDataChanged;

 private:
  void Fetch();

  RSSInfo* m_Info = nullptr;
  RegistryValue<BString> m_Title;
  RegistryValue<BString> m_Description;
  RegistryValue<BString> m_DateTime;
  RegistryValue<BString> m_Image;
  RegistryValue<BString> m_Channel;
  RegistryValue<unsigned int> m_Id;
  RegistryValue<unsigned int> m_Enable;
  RegistryValue<BString> m_TickerProgram;
};

}  // namespace Qor::Services::RSSReader
